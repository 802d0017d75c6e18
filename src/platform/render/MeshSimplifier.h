#pragma once

// Coarser copies of a model's meshes, for drawing them small on screen (far figures, shadow
// casters). A software rasteriser pays for every vertex and triangle a figure has, however few
// pixels it covers.

#include "platform/render/ModelAsset.h"

namespace engine {

// A copy of `mesh` with fewer triangles: edges are collapsed, the cheapest first, for as long as
// no corner moves further than about `maxError` (in the mesh's own units) from the planes of
// the faces it stood on, no face turns over and none collapses to nothing; a closed piece of its
// own no larger than `maxError` goes whole. Corners at the same place count as one, so the faces
// of a solid stay joined. The faces left keep their
// primitive's slot and colour and get their own flat normal, like the source; primitives stay
// in the same order, emptied ones included. maxError <= 0 copies the mesh.
ModelMesh SimplifyMesh(const ModelMesh& mesh, float maxError);

// The same for a rising list of errors at once, each level going on from the one before (one
// pass for all of them, and a coarser level only ever merges what the finer one left).
std::vector<ModelMesh> SimplifyMeshLevels(const ModelMesh& mesh, const std::vector<float>& maxErrors);

// The surface area of a mesh's triangles.
float SurfaceArea(const ModelMesh& mesh);

// Whether `coarse` still reads as `source` at a glance: it keeps at least `minArea` of the
// surface and, along every axis, at least `minExtent` of the size (a thin limb merged into a line
// keeps neither).
bool KeepsShape(const ModelMesh& source, const ModelMesh& coarse, float minArea = 0.6f, float minExtent = 0.7f);

} // namespace engine
