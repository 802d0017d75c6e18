#pragma once

// Which of a mesh's levels of detail to draw, from how large its detail is on screen.

namespace engine {

// Level k of a mesh merges its corners on a grid of cubes; cellPixels[k] is how many pixels
// one cube spans where the mesh is drawn (0 for the full mesh, level 0, and growing with k).
// The answer is the coarsest level whose cube spans at most `threshold` pixels; a mesh drawn
// at a coarser level last frame (`previous`) keeps it while its cube spans at most
// threshold * band, so that a mesh near a switch does not flicker between two levels.
int ChooseDetail(const float* cellPixels, int levels, int previous, float threshold, float band);

} // namespace engine
