/*
 * Reduces triangle meshes by repeatedly merging the two ends of an edge, and measures how much of
 * the shape is left. Simplifier welds the corners, gives each one a quadric built from the planes
 * of its faces, and keeps candidate merges in a heap ordered by cost. Run applies merges up to an
 * error limit and can be called again with a larger one, since all state stays in the object.
 * Result then writes the living triangles out as a new mesh. SurfaceArea and KeepsShape work on
 * finished meshes and let a caller judge a coarse copy against its source.
 */
#include "platform/render/MeshSimplifier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <queue>
#include <tuple>
#include <utility>

namespace engine {

namespace {

// Orders points by x, then y, then z. Sorting and the later binary search must share this order,
// or welded corners would not be found again.
bool Less(const glm::vec3& a, const glm::vec3& b) {
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
}

// The result is not normalised: its length is twice the triangle's area, and zero for a triangle
// without area.
glm::dvec3 Normal(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c) {
    return glm::cross(b - a, c - a);
}

// The sum of squared distances to a set of planes, as the symmetric 4 x 4 matrix of
// (x, y, z, 1): the error a corner gathers from the faces it stood on.
struct Quadric {
    // The upper triangle of the matrix, row by row: xx, xy, xz, xd, yy, yz, yd, zz, zd, dd.
    // AddPlane and Error must walk it in the same order.
    double q[10] = {};
    // Expects a unit normal, with d chosen so that dot(n, p) + d is the signed distance of p. The
    // plane y = 2 is n = (0, 1, 0), d = -2 and adds yy = 1, yd = -2, dd = 4.
    void AddPlane(const glm::dvec3& n, double d) {
        const double v[4] = {n.x, n.y, n.z, d};
        int k = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i; j < 4; ++j)
                q[k++] += v[i] * v[j];
    }
    void Add(const Quadric& o) {
        for (int k = 0; k < 10; ++k)
            q[k] += o.q[k];
    }
    // Entries off the diagonal are stored once but occur twice in the full matrix, hence the
    // factor 2. For the plane y = 2 and a point at y = 5 this gives 25 - 20 + 4 = 9, the square of
    // the distance 3.
    double Error(const glm::dvec3& p) const {
        const double v[4] = {p.x, p.y, p.z, 1.0};
        double e = 0.0;
        int k = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i; j < 4; ++j)
                e += (i == j ? 1.0 : 2.0) * q[k++] * v[i] * v[j];
        // Rounding can push a sum near zero slightly below it.
        return std::max(e, 0.0);
    }
};

struct Triangle {
    uint32_t v[3];
    // The index of the source primitive, by which Result puts the face back under its slot and
    // colour.
    size_t primitive;
    bool alive = true;
};

struct Collapse {
    double cost;
    uint32_t from, into;
    unsigned fromVersion, intoVersion; // the corners as they were when this was weighed
    glm::dvec3 at;
    // The cheapest on top of a heap; ties by corner, so that every run merges alike.
    bool operator<(const Collapse& o) const {
        // std::priority_queue keeps its largest element on top, so the comparison is turned round
        // to bring up the smallest cost.
        return std::tie(cost, into, from) > std::tie(o.cost, o.into, o.from);
    }
};

class Simplifier {
public:
    explicit Simplifier(const ModelMesh& mesh) {
        // Corners at the same place are one corner: the faces of a solid share them.
        std::vector<glm::vec3> all;
        for (const MeshPrimitive& prim : mesh.primitives)
            all.insert(all.end(), prim.positions.begin(), prim.positions.end());
        std::sort(all.begin(), all.end(), Less);
        // Only exactly equal positions are welded; corners a tiny distance apart stay separate.
        all.erase(std::unique(all.begin(), all.end()), all.end());
        for (const glm::vec3& p : all)
            positions.emplace_back(p);
        quadrics.resize(positions.size());
        faces.resize(positions.size());
        versions.assign(positions.size(), 0);
        gone.assign(positions.size(), false);
        // Each point looked up is in the sorted list, so the lower bound is its exact place, and
        // that place is also its index in positions.
        const auto find = [&](const glm::vec3& p) {
            return static_cast<uint32_t>(std::lower_bound(all.begin(), all.end(), p, Less) - all.begin());
        };
        for (size_t p = 0; p < mesh.primitives.size(); ++p) {
            const MeshPrimitive& prim = mesh.primitives[p];
            for (size_t i = 0; i + 2 < prim.indices.size(); i += 3) {
                const uint32_t a = prim.indices[i], b = prim.indices[i + 1], c = prim.indices[i + 2];
                if (a >= prim.positions.size() || b >= prim.positions.size() || c >= prim.positions.size()) continue;
                Triangle t{{find(prim.positions[a]), find(prim.positions[b]), find(prim.positions[c])}, p};
                // Welding can make two corners of a thin triangle the same; such a triangle has no
                // area and would confuse the edge counts below.
                if (t.v[0] == t.v[1] || t.v[1] == t.v[2] || t.v[0] == t.v[2]) continue;
                for (uint32_t v : t.v)
                    faces[v].push_back(static_cast<uint32_t>(triangles.size()));
                triangles.push_back(t);
            }
        }
        // An edge of only one face is the rim of an open surface (a band without caps): a
        // plane through it, square to the face, keeps the rim from creeping along itself.
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        for (const Triangle& t : triangles)
            for (int e = 0; e < 3; ++e)
                edges.emplace_back(std::min(t.v[e], t.v[(e + 1) % 3]), std::max(t.v[e], t.v[(e + 1) % 3]));
        std::sort(edges.begin(), edges.end());
        // Each triangle added its three edges with the smaller corner first, so both faces at an
        // edge produce the same key. One entry means a rim, two an inner edge.
        const auto isRim = [&](uint32_t a, uint32_t b) {
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            const auto range = std::equal_range(edges.begin(), edges.end(), key);
            return range.second - range.first == 1;
        };
        for (const Triangle& t : triangles) {
            const glm::dvec3 n = Normal(positions[t.v[0]], positions[t.v[1]], positions[t.v[2]]);
            const double length = glm::length(n);
            // Corners in one line give no normal, so the face adds no plane. It still takes part
            // in the merging.
            if (length <= 0.0) continue;
            const glm::dvec3 unit = n / length;
            for (uint32_t v : t.v)
                quadrics[v].AddPlane(unit, -glm::dot(unit, positions[t.v[0]]));
            for (int e = 0; e < 3; ++e) {
                const uint32_t a = t.v[e], b = t.v[(e + 1) % 3];
                if (!isRim(a, b)) continue;
                // Edge crossed with face normal lies in the face and points square to the edge,
                // which makes it the normal of the extra rim plane.
                const glm::dvec3 side = glm::cross(positions[b] - positions[a], unit);
                const double sideLength = glm::length(side);
                if (sideLength <= 0.0) continue;
                const glm::dvec3 across = side / sideLength;
                for (uint32_t v : {a, b})
                    quadrics[v].AddPlane(across, -glm::dot(across, positions[a]));
            }
        }
        // Weighing waits until all quadrics are complete, because a cost uses the sums of both
        // ends.
        for (uint32_t v = 0; v < positions.size(); ++v)
            Weigh(v);
    }

    // Collapses edges, the cheapest first, while the cheapest moves a corner at most `maxError`
    // from its planes. Called again with a larger error, it goes on from where it stopped.
    void Run(double maxError) {
        // Result needs the largest error to decide which small pieces to leave out.
        error = std::max(error, maxError);
        // Costs are sums of squared distances, so the limit is squared as well: 0.1 becomes 0.01.
        // As no term of the sum is negative, a sum within the limit keeps each single distance
        // within maxError.
        const double limit = maxError * maxError;
        while (!heap.empty() && heap.top().cost <= limit) {
            // Copied before the pop, since the reference from top() would not outlive it.
            const Collapse c = heap.top();
            heap.pop();
            if (gone[c.from] || gone[c.into] || versions[c.from] != c.fromVersion ||
                versions[c.into] != c.intoVersion)
                continue; // weighed before one of its corners moved
            // After a merge the edges of the surviving corner get fresh entries under its new
            // version. A refused merge adds nothing; its edge is weighed anew once one of its ends
            // takes in another corner.
            if (TryCollapse(c)) Weigh(c.into);
        }
    }

    ModelMesh Result(const ModelMesh& source) const {
        ModelMesh out;
        out.name = source.name;
        out.primitives.resize(source.primitives.size());
        for (size_t p = 0; p < source.primitives.size(); ++p) {
            out.primitives[p].colorSlot = source.primitives[p].colorSlot;
            out.primitives[p].baseColor = source.primitives[p].baseColor;
        }
        // A closed piece of its own no larger than the error (an eye, a stud) would be left as a
        // few slivers: it goes whole.
        std::vector<uint32_t> piece(positions.size());
        for (uint32_t v = 0; v < piece.size(); ++v)
            piece[v] = v;
        // Follows the links to the corner that stands for the piece, shortening the path on the
        // way so that later lookups are quick.
        const auto root = [&](uint32_t v) {
            while (piece[v] != v)
                v = piece[v] = piece[piece[v]];
            return v;
        };
        // Faces that share a corner end up under one root, so each root names one connected piece.
        for (const Triangle& t : triangles)
            if (t.alive)
                for (int i = 1; i < 3; ++i)
                    piece[root(t.v[i])] = root(t.v[0]);
        // The boxes start inside out, so the first corner sets both ends. Only the entries at
        // roots are filled.
        std::vector<glm::dvec3> lo(positions.size(), glm::dvec3(1e300)), hi(positions.size(), glm::dvec3(-1e300));
        for (const Triangle& t : triangles)
            if (t.alive)
                for (uint32_t v : t.v) {
                    const uint32_t r = root(v);
                    lo[r] = glm::min(lo[r], positions[v]);
                    hi[r] = glm::max(hi[r], positions[v]);
                }
        for (const Triangle& t : triangles) {
            if (!t.alive) continue;
            const uint32_t r = root(t.v[0]);
            // The size is the diagonal of the piece's box: sides of 0.02, 0.03 and 0.06 give 0.07,
            // which is dropped at an error of 0.1.
            if (glm::length(hi[r] - lo[r]) <= error) continue;
            const glm::dvec3 n = Normal(positions[t.v[0]], positions[t.v[1]], positions[t.v[2]]);
            // The lower bound on the length avoids a division by zero for a face without area.
            const glm::vec3 normal(n / std::max(glm::length(n), 1e-30));
            MeshPrimitive& prim = out.primitives[t.primitive];
            for (uint32_t v : t.v) {
                // Each face gets three corners of its own, because a corner shared between faces
                // could not carry a flat normal for each.
                prim.indices.push_back(static_cast<uint32_t>(prim.positions.size()));
                prim.positions.emplace_back(positions[v]);
                prim.normals.push_back(normal);
            }
        }
        return out;
    }

private:
    // Puts every edge of `v` on the heap, at the cheapest of its two ends and its middle.
    void Weigh(uint32_t v) {
        for (uint32_t f : faces[v]) {
            const Triangle& t = triangles[f];
            if (!t.alive) continue;
            // An inner edge is met once from each of its two faces and so is pushed twice. The
            // spare entry goes stale as soon as the merge is made.
            for (uint32_t other : t.v) {
                if (other == v) continue;
                Quadric q = quadrics[v];
                q.Add(quadrics[other]);
                Collapse best{1e300, other, v, versions[other], versions[v], positions[v]};
                // With a strict comparison the first candidate wins a tie, so a corner of a flat
                // area stays where it is instead of moving to the middle.
                for (const glm::dvec3& at : {positions[v], positions[other], (positions[v] + positions[other]) * 0.5}) {
                    const double cost = q.Error(at);
                    if (cost < best.cost) {
                        best.cost = cost;
                        best.at = at;
                    }
                }
                heap.push(best);
            }
        }
    }

    // Moves `from` and `into` to `at` as one corner, unless a face that stays would turn over or
    // shrink to nothing.
    bool TryCollapse(const Collapse& c) {
        // All faces are tested before anything is changed, so a refusal leaves the mesh as it was.
        for (uint32_t corner : {c.from, c.into})
            for (uint32_t f : faces[corner]) {
                const Triangle& t = triangles[f];
                if (!t.alive) continue;
                const bool hasFrom = t.v[0] == c.from || t.v[1] == c.from || t.v[2] == c.from;
                const bool hasInto = t.v[0] == c.into || t.v[1] == c.into || t.v[2] == c.into;
                // A face holding both ends shrinks to an edge and is removed below, so its shape
                // does not matter.
                if (hasFrom && hasInto) continue; // it goes
                glm::dvec3 p[3];
                for (int i = 0; i < 3; ++i)
                    p[i] = t.v[i] == c.from || t.v[i] == c.into ? c.at : positions[t.v[i]];
                const glm::dvec3 before = Normal(positions[t.v[0]], positions[t.v[1]], positions[t.v[2]]);
                const glm::dvec3 after = Normal(p[0], p[1], p[2]);
                const double lb = glm::length(before), la = glm::length(after);
                // The dot product over both lengths is the cosine of the turn. Below 0.2 the face
                // would tilt by more than about 78 degrees; the first test refuses a face whose
                // area falls to a millionth or less.
                if (la <= 1e-6 * lb || glm::dot(before, after) < 0.2 * lb * la) return false;
            }
        positions[c.into] = c.at;
        // The surviving corner carries the planes of both, so error is measured against the
        // original faces through any number of merges.
        quadrics[c.into].Add(quadrics[c.from]);
        // This makes the heap entries weighed with the old position invalid without having to
        // search for them.
        ++versions[c.into];
        gone[c.from] = true;
        for (uint32_t f : faces[c.from]) {
            Triangle& t = triangles[f];
            if (!t.alive) continue;
            for (uint32_t& v : t.v)
                if (v == c.from) v = c.into;
            // The face held both ends and now names one corner twice. Otherwise it passes to the
            // surviving corner, which did not list it before.
            if (t.v[0] == t.v[1] || t.v[1] == t.v[2] || t.v[0] == t.v[2])
                t.alive = false;
            else
                faces[c.into].push_back(f);
        }
        faces[c.from].clear();
        // Drop the faces that went from the list of the corner that stays.
        std::vector<uint32_t>& list = faces[c.into];
        // The third corner of a removed face still lists it, which is why Weigh and TryCollapse
        // check alive. Triangles are never erased from their vector, so the indices in the lists
        // stay valid.
        list.erase(std::remove_if(list.begin(), list.end(), [&](uint32_t f) { return !triangles[f].alive; }),
                   list.end());
        return true;
    }

    std::vector<glm::dvec3> positions;
    std::vector<Quadric> quadrics;
    std::vector<Triangle> triangles;
    std::vector<std::vector<uint32_t>> faces; // of each corner
    std::vector<unsigned> versions;
    std::vector<bool> gone;
    std::priority_queue<Collapse> heap;
    double error = 0.0; // the largest Run so far
};

// The same in single precision, for the source positions that SurfaceArea reads.
glm::vec3 Normal(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    return glm::cross(b - a, c - a);
}

} // namespace

ModelMesh SimplifyMesh(const ModelMesh& mesh, float maxError) {
    // Written as a negation so that NaN also returns the plain copy.
    if (!(maxError > 0.0f)) return mesh;
    Simplifier simplifier(mesh);
    simplifier.Run(maxError);
    return simplifier.Result(mesh);
}

std::vector<ModelMesh> SimplifyMeshLevels(const ModelMesh& mesh, const std::vector<float>& maxErrors) {
    std::vector<ModelMesh> levels;
    Simplifier simplifier(mesh);
    for (const float error : maxErrors) {
        // An error of 0 or less merges nothing and repeats the state reached so far. The list
        // should rise: after a large error a smaller one finds no merge cheap enough.
        if (error > 0.0f) simplifier.Run(error);
        levels.push_back(simplifier.Result(mesh));
    }
    return levels;
}

float SurfaceArea(const ModelMesh& mesh) {
    double area = 0.0;
    for (const MeshPrimitive& prim : mesh.primitives)
        for (size_t i = 0; i + 2 < prim.indices.size(); i += 3) {
            const uint32_t a = prim.indices[i], b = prim.indices[i + 1], c = prim.indices[i + 2];
            // Triangles with an index past the positions are left out instead of read.
            if (a >= prim.positions.size() || b >= prim.positions.size() || c >= prim.positions.size()) continue;
            // Half the length of the cross product: legs of 3 and 4 at a right angle give 12, so
            // an area of 6.
            area += 0.5 * glm::length(Normal(prim.positions[a], prim.positions[b], prim.positions[c]));
        }
    return static_cast<float>(area);
}

namespace {

// Covers just the positions that indices refer to. Returns false if there are none, and then lo
// and hi are inside out and must not be used.
bool Bounds(const ModelMesh& mesh, glm::vec3& lo, glm::vec3& hi) {
    lo = glm::vec3(1e30f);
    hi = glm::vec3(-1e30f);
    bool any = false;
    for (const MeshPrimitive& prim : mesh.primitives)
        for (uint32_t index : prim.indices)
            if (index < prim.positions.size()) {
                lo = glm::min(lo, prim.positions[index]);
                hi = glm::max(hi, prim.positions[index]);
                any = true;
            }
    return any;
}

} // namespace

bool KeepsShape(const ModelMesh& source, const ModelMesh& coarse, float minArea, float minExtent) {
    glm::vec3 lo, hi, coarseLo, coarseHi;
    if (!Bounds(source, lo, hi)) return true; // nothing to lose
    // The source had something to draw and the coarse copy has nothing.
    if (!Bounds(coarse, coarseLo, coarseHi)) return false;
    if (SurfaceArea(coarse) < minArea * SurfaceArea(source)) return false;
    const glm::vec3 extent = hi - lo, coarseExtent = coarseHi - coarseLo;
    // Each axis is tested alone, so a limb 0.1 thick must keep 0.07 at a minExtent of 0.7, however
    // long it stays. An axis on which the source is flat needs 0 and passes.
    for (int axis = 0; axis < 3; ++axis)
        if (coarseExtent[axis] < minExtent * extent[axis]) return false;
    return true;
}

} // namespace engine
