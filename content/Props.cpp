/*
 * Builds the ball, coin, spinner, goal and course props from boxes, lathed profiles, stars and
 * hand-made faces. Each builder starts from Named, which sets the name and slot colours, then
 * fills meshes and hangs them on the model with AddNode. The index AddNode returns is what later
 * calls pass as parent, so a parent is added before its children; the root passes -1. The goal and
 * the flag also get a clip, sampled last from a function that poses nodes by name, so the AddNode
 * names, the channel lists and the pose code have to agree.
 */
#include "Props.h"

#include "Curves.h"
#include "MeshBuilder.h"
#include "Poser.h"

#include <algorithm>
#include <cmath>

namespace content {

namespace {

// Placement for parts whose coordinates are already those of their node.
const glm::mat4 kIdentity(1.0f);

// Props use the slots as: 1 main colour, 3 secondary material, 7 accent, 8 dark parts, 9 white parts.
enum Slot { Main = 1, Secondary = 3, Accent = 7, Dark = 8, White = 9 };

const glm::vec3 kWhite(0.97f, 0.97f, 0.97f);
const glm::vec3 kDark(0.18f, 0.19f, 0.22f);

// A football: the truncated icosahedron, 12 dark pentagons among 20 white hexagons.
Mesh FootballMesh(float radius) {
    // With the golden ratio here, the points (0, ±1, ±phi) and their cyclic shifts are the 12
    // corners of an icosahedron whose edges are exactly 2 long. That length is what `adjacent`
    // tests for, so changing the coordinates means changing the 2.0 there too.
    const float phi = (1.0f + std::sqrt(5.0f)) * 0.5f;
    std::vector<glm::vec3> v;
    for (float a : {-1.0f, 1.0f})
        for (float b : {-phi, phi}) {
            v.push_back({0.0f, a, b});
            v.push_back({a, b, 0.0f});
            v.push_back({b, 0.0f, a});
        }
    auto adjacent = [&](size_t i, size_t j) { return std::fabs(glm::distance(v[i], v[j]) - 2.0f) < 1e-3f; };
    // The cut points a third of the way along each edge.
    auto cut = [&](size_t i, size_t j) { return v[i] + (v[j] - v[i]) / 3.0f; };
    // Every cut point lies on one sphere; scale it to the ball's radius.
    size_t neighbour = 1;
    // Stops at the first neighbour of vertex 0. Any edge would do, since all cut points are
    // equally far from the centre.
    while (!adjacent(0, neighbour))
        ++neighbour;
    // The unscaled cut points lie about 1.652 from the centre, so a radius of 0.11 gives a scale
    // of about 0.0666. Only the corners touch the sphere; the flat faces lie slightly inside it.
    float scale = radius / glm::length(cut(0, neighbour));
    Mesh m;
    // One pentagon per icosahedron vertex: its five edges each give the cut point nearest to it.
    for (size_t i = 0; i < v.size(); ++i) {
        std::vector<glm::vec3> ring;
        for (size_t j = 0; j < v.size(); ++j)
            if (j != i && adjacent(i, j)) ring.push_back(cut(i, j) * scale);
        // Order the five cut points around the vertex's axis.
        glm::vec3 axis = glm::normalize(v[i]);
        // u points from the axis toward the first cut point and w is perpendicular to both, so the
        // angles come out near -144, -72, 0, 72 and 144 degrees. None falls at the ±180 seam of
        // atan2, where rounding could upset the order. The result runs counter-clockwise seen from
        // outside.
        glm::vec3 u = glm::normalize(ring[0] - axis * glm::dot(ring[0], axis));
        glm::vec3 w = glm::cross(axis, u);
        std::sort(ring.begin(), ring.end(), [&](const glm::vec3& a, const glm::vec3& b) {
            return std::atan2(glm::dot(a, w), glm::dot(a, u)) < std::atan2(glm::dot(b, w), glm::dot(b, u));
        });
        AddFace(m, ring, Accent, axis);
    }
    // Three mutually adjacent vertices of an icosahedron are always the corners of one of its
    // faces, and i < j < k visits each of the 20 once.
    for (size_t i = 0; i < v.size(); ++i)
        for (size_t j = i + 1; j < v.size(); ++j)
            for (size_t k = j + 1; k < v.size(); ++k) {
                if (!adjacent(i, j) || !adjacent(j, k) || !adjacent(i, k)) continue;
                // Walks the triangle's edges i-j, j-k, k-i, taking both cut points of each, so
                // consecutive entries are neighbours on the hexagon.
                std::vector<glm::vec3> hex = {cut(i, j), cut(j, i), cut(j, k),
                                              cut(k, j), cut(k, i), cut(i, k)};
                for (glm::vec3& c : hex)
                    c *= scale;
                // The index order says nothing about which way round the ring runs, so the outward
                // direction is passed along: the sum of three corners points away from the centre.
                AddFace(m, hex, Main, v[i] + v[j] + v[k]);
            }
    return m;
}

// A five-pointed star of thickness `depth` standing out of the plane z = 0 toward +z (before `place`).
void AddStar(Mesh& m, float outer, float inner, float depth, int slot, const glm::mat4& place) {
    std::vector<glm::vec3> points;
    for (int i = 0; i < 10; ++i) {
        // Starts straight up at 90 degrees and steps by 36, so even indices are the tips on
        // `outer` and odd ones the notches on `inner`.
        float a = kPi * 0.5f + kPi * static_cast<float>(i) / 5.0f;
        float r = i % 2 == 0 ? outer : inner;
        points.push_back({r * std::cos(a), r * std::sin(a), 0.0f});
    }
    // Built as a pentagonal core plus five tips, so every face stays convex.
    auto prism = [&](std::vector<glm::vec3> base) {
        glm::vec3 c(0.0f);
        for (const glm::vec3& b : base)
            c += b;
        c /= static_cast<float>(base.size());
        std::vector<glm::vec3> front, back;
        for (const glm::vec3& b : base) {
            front.push_back(glm::vec3(place * glm::vec4(b + glm::vec3(0, 0, depth), 1.0f)));
            back.push_back(glm::vec3(place * glm::vec4(b, 1.0f)));
        }
        // The centre is taken at half depth, so that the line from it to the middle of a side wall
        // points outward within the star's plane.
        glm::vec3 pc = glm::vec3(place * glm::vec4(c + glm::vec3(0, 0, depth * 0.5f), 1.0f));
        // The front's direction is the placed depth vector, which follows any rotation in `place`;
        // `depth` must not be zero for it to exist. No back face is made, so the star has to sit
        // against or slightly inside another surface.
        AddFace(m, front, slot, front[0] - glm::vec3(place * glm::vec4(base[0], 1.0f)));
        for (size_t i = 0; i < base.size(); ++i) {
            size_t j = (i + 1) % base.size();
            std::vector<glm::vec3> side = {back[i], back[j], front[j], front[i]};
            glm::vec3 mid = (back[i] + back[j] + front[i] + front[j]) * 0.25f;
            AddFace(m, side, slot, mid - pc);
        }
    };
    // The core joins the five notches; each tip below is a triangle of one outer point and the
    // notches on either side. For i = 0 these are points 9, 0 and 1, the + 9 stepping back by one
    // without going negative.
    prism({points[1], points[3], points[5], points[7], points[9]});
    for (int i = 0; i < 10; i += 2)
        prism({points[(i + 9) % 10], points[i], points[(i + 1) % 10]});
}

// Every slot that a builder's faces use has an entry in the map it passes here, so a part added in
// another slot needs its colour added too.
Model Named(const std::string& name, std::map<int, glm::vec3> colours) {
    Model m;
    m.name = name;
    m.slotColours = std::move(colours);
    return m;
}

} // namespace

Model BuildBall() {
    Model m = Named("Ball", {{Main, kWhite}, {Accent, {0.10f, 0.12f, 0.20f}}});
    m.AddNode("Ball", -1, {0, 0, 0}, FootballMesh(kBallDiameter * 0.5f));
    return m;
}

Model BuildCoin() {
    Model m = Named("Coin", {{Main, {1.0f, 0.80f, 0.18f}}, {Accent, {0.88f, 0.56f, 0.08f}}});
    Mesh coin;
    // The disc stands upright, facing the runners along z; its pivot is its centre.
    glm::mat4 upright = RotateDeg({90, 0, 0});
    // The bevelled rim is widest, 0.25, through the middle and narrows to 0.215 at both ends,
    // where it meets the edge of the face disc made next.
    AddLathe(coin,
             {{-0.032f, 0.215f, 0.215f},
              {-0.022f, 0.25f, 0.25f},
              {0.022f, 0.25f, 0.25f},
              {0.032f, 0.215f, 0.215f}},
             16, Accent, upright, 0.0f, false, false);
    AddLathe(coin, {{-0.032f, 0.215f, 0.215f}, {0.032f, 0.215f, 0.215f}}, 16, Main, upright, 0.0f, true,
             true);
    // The star starts at 0.031, just under the coin's face at 0.032, which hides its open back,
    // and stands out to 0.043.
    AddStar(coin, 0.13f, 0.055f, 0.012f, Accent, Translate({0, 0, 0.031f}));
    // The translation applies first and the half turn second, which carries the star to z = -0.031
    // facing the other way.
    AddStar(coin, 0.13f, 0.055f, 0.012f, Accent, RotateDeg({0, 180, 0}) * Translate({0, 0, 0.031f}));
    m.AddNode("Coin", -1, {0, 0, 0}, coin);
    return m;
}

Model BuildSpinner() {
    Model m = Named(
        "Spinner",
        {{Main, {0.90f, 0.22f, 0.16f}}, {Accent, {1.0f, 0.80f, 0.16f}}, {Dark, kDark}, {White, kWhite}});
    Mesh base;
    AddLathe(base, {{0.0f, 0.48f, 0.48f}, {0.08f, 0.46f, 0.46f}, {0.13f, 0.34f, 0.34f}}, 12, Dark, kIdentity);
    AddLathe(base, {{0.12f, 0.085f, 0.085f}, {0.94f, 0.07f, 0.07f}}, 8, White, kIdentity);
    for (float y : {0.35f, 0.65f})
        AddLathe(base, {{y, 0.078f, 0.078f}, {y + 0.1f, 0.075f, 0.075f}}, 8, Main, kIdentity, 0.0f, false,
                 false);
    int root = m.AddNode("Spinner", -1, {0, 0, 0}, base);
    // The rotor turns about its own y axis (the game spins it at a constant rate).
    Mesh rotor;
    // The hub reaches down to -0.08 and its node sits at 1.0, so it begins at 0.92 and overlaps
    // the pole's top at 0.94.
    AddLathe(rotor, {{-0.08f, 0.15f, 0.15f}, {0.08f, 0.15f, 0.15f}, {0.13f, 0.08f, 0.08f}}, 10, Accent,
             kIdentity);
    AddBox(rotor, {-1.15f, -0.055f, -0.07f}, {1.15f, 0.055f, 0.07f}, Main);
    // Bands 0.005 larger than the arm in height and depth, so their faces don't coincide with the
    // arm's.
    for (float x : {-0.85f, -0.45f, 0.45f, 0.85f})
        AddBox(rotor, {x - 0.06f, -0.06f, -0.075f}, {x + 0.06f, 0.06f, 0.075f}, White);
    // Caps laid along x by the 90 degree turn. Each spans 1.09 to 1.35 from the axis, overlapping
    // the arm's end at 1.15 and setting the rotor's full reach.
    for (float side : {-1.0f, 1.0f})
        AddLathe(rotor, {{-0.13f, 0.13f, 0.13f}, {0.13f, 0.13f, 0.13f}}, 8, Accent,
                 Translate({side * 1.22f, 0, 0}) * RotateDeg({0, 0, 90}));
    m.AddNode("Rotor", root, {0, 1.0f, 0}, rotor);
    return m;
}

Model BuildExit() {
    Model m = Named("Exit", {{Main, {0.16f, 0.45f, 0.92f}},
                             {Secondary, {0.88f, 0.90f, 0.94f}},
                             {Accent, {1.0f, 0.80f, 0.16f}},
                             {Dark, kDark},
                             {White, kWhite}});
    const float halfWidth = 1.6f, height = 2.0f, depth = 1.1f, backHeight = 1.3f, bar = 0.06f;
    // The goal mouth faces -z, toward the course; the net runs back toward +z.
    Mesh line;
    AddBox(line, {-halfWidth - 0.15f, 0.0f, -0.07f}, {halfWidth + 0.15f, 0.012f, 0.07f}, White);
    // The goal line belongs to the root and not to the frame, so it stays still when the frame
    // shudders.
    int root = m.AddNode("Exit", -1, {0, 0, 0}, line);

    Mesh frame;
    for (float side : {-1.0f, 1.0f}) {
        float x = side * halfWidth;
        AddBox(frame, {x - bar, 0.0f, -bar}, {x + bar, height + bar, bar}, White);
        // Back supports: along the ground and up to the back of the roof.
        AddBox(frame, {x - 0.025f, 0.0f, 0.0f}, {x + 0.025f, 0.05f, depth}, Dark);
        AddBox(frame, {x - 0.025f, 0.0f, depth - 0.025f}, {x + 0.025f, backHeight, depth + 0.025f}, Dark);
    }
    AddBox(frame, {-halfWidth - bar, height - bar, -bar}, {halfWidth + bar, height + bar, bar}, White);
    AddBox(frame, {-halfWidth, 0.0f, depth - 0.025f}, {halfWidth, 0.05f, depth + 0.025f}, Dark);
    // The net and the pennants are children of this node and move with it. Its origin on the
    // ground at the goal line is the point it rocks about.
    int frameNode = m.AddNode("Frame", root, {0, 0, 0}, frame);

    // The net: a lattice of cords on the back, the roof and the sides; its pivot on the goal line
    // lets the celebration bulge it backward.
    Mesh net;
    const float cord = 0.012f;
    // Nine cords 0.4 apart across the width of 3.2.
    for (int i = 0; i <= 8; ++i) {
        float x = -halfWidth + 2.0f * halfWidth * static_cast<float>(i) / 8.0f;
        AddBox(net, {x - cord, 0.05f, depth - cord}, {x + cord, backHeight, depth + cord}, Secondary);
        // Roof cords slope from the crossbar down to the back.
        glm::vec3 a(x, height, 0.0f), b(x, backHeight, depth);
        float len = glm::distance(a, b);
        // The roof drops 0.7 over a depth of 1.1, a tilt of about 32.5 degrees. The cord is built
        // along +z, turned about x so its far end goes down, then moved to the crossbar.
        float tilt = glm::degrees(std::atan2(height - backHeight, depth));
        AddBox(net, {-cord, -cord, 0.0f}, {cord, cord, len}, Secondary,
               Translate(a) * RotateDeg({tilt, 0, 0}));
    }
    for (int j = 1; j <= 4; ++j) {
        float y = backHeight * static_cast<float>(j) / 4.0f;
        AddBox(net, {-halfWidth, y - cord, depth - cord}, {halfWidth, y + cord, depth + cord}, Secondary);
    }
    // Cross cords at one and two thirds of the slope; the crossbar and the top row of the back
    // already mark its ends.
    for (int j = 1; j <= 2; ++j) {
        float f = static_cast<float>(j) / 3.0f;
        glm::vec3 p(0.0f, height + (backHeight - height) * f, depth * f);
        AddBox(net, {-halfWidth, p.y - cord, p.z - cord}, {halfWidth, p.y + cord, p.z + cord}, Secondary);
    }
    for (float side : {-1.0f, 1.0f}) {
        float x = side * halfWidth;
        for (int j = 1; j <= 3; ++j) {
            float z = depth * static_cast<float>(j) / 4.0f;
            // Upright cords stop at the sloping roof: halfway back, at z = 0.55, the top is 1.65.
            float top = height + (backHeight - height) * z / depth;
            AddBox(net, {x - cord, 0.05f, z - cord}, {x + cord, top, z + cord}, Secondary);
        }
        // Same heights as the rows on the back, so the cords meet at the corners.
        for (int j = 1; j <= 4; ++j) {
            float y = backHeight * static_cast<float>(j) / 4.0f;
            AddBox(net, {x - cord, y - cord, 0.0f}, {x + cord, y + cord, depth}, Secondary);
        }
    }
    m.AddNode("Net", frameNode, {0, 0, 0}, net);

    // Pennants on the tops of the posts, which spin up when the ball goes in.
    for (float side : {-1.0f, 1.0f}) {
        Mesh flag;
        AddLathe(flag, {{0.0f, 0.02f, 0.02f}, {0.55f, 0.016f, 0.016f}}, 6, White, kIdentity);
        AddLathe(flag, {{0.55f, 0.035f, 0.035f}, {0.6f, 0.0f, 0.0f}}, 6, Accent, kIdentity);
        // The turn of -90 degrees lays the box's height of 0.34 along +x as the pennant's length,
        // while its width of 0.26 hangs down from 0.52.
        AddTaperedBox(flag, {0.0f, 0.0f, -0.008f}, {0.26f, 0.34f, 0.008f}, {0.12f, 1.0f}, Main,
                      Translate({0.0f, 0.52f, 0.0f}) * RotateDeg({0, 0, -90}));
        m.AddNode(side < 0 ? "Flag.L" : "Flag.R", frameNode, {side * halfWidth, height + bar, 0.0f}, flag);
    }
    // A node without a mesh, marking a point inside the goal at half its height. As a child of the
    // root it is not moved by the clip.
    m.AddNode("TargetPoint", root, {0.0f, 1.0f, 0.45f});

    ChannelSet channels;
    // These lists mirror the Rotate, Offset and SetScale calls in the pose function below; keep
    // the two in step.
    channels.rotated = {"Frame", "Flag.L", "Flag.R"};
    channels.translated = {"Flag.L", "Flag.R"};
    channels.scaled = {"Net", "Flag.L", "Flag.R"};
    const float duration = 1.6f;
    m.clips.push_back(SampleClip(m, kExitClip, duration, 30.0f, channels, [&](Poser& p, float t) {
        // The net takes the ball and swings back and forth; the frame shudders; the pennants pop
        // up and spin twice before settling.
        float bulge = Keys<float>(t, {{0.0f, 1.0f},
                                      {0.12f, 1.45f},
                                      {0.32f, 0.86f},
                                      {0.52f, 1.18f},
                                      {0.72f, 0.94f},
                                      {0.92f, 1.05f},
                                      {1.15f, 1.0f}});
        // Depth takes the whole bulge, width and height a trace of it: at the peak of 1.45 the net
        // is 1.45 times as deep but only 1.036 times as wide.
        p.SetScale("Net", {1.0f + (bulge - 1.0f) * 0.08f, 1.0f + (bulge - 1.0f) * 0.05f, bulge});
        float shudder = Keys<float>(
            t, {{0.0f, 0.0f}, {0.1f, 3.5f}, {0.24f, -2.5f}, {0.4f, 1.5f}, {0.56f, -0.7f}, {0.72f, 0.0f}});
        p.Rotate("Frame", {shudder, 0.0f, 0.0f});
        // Ending on two whole turns brings the pennants back to their rest direction.
        float spin = 720.0f * Smooth(std::clamp(t / duration, 0.0f, 1.0f));
        float pop = Keys<float>(t, {{0.05f, 0.0f}, {0.3f, 1.0f}, {1.1f, 1.0f}, {1.6f, 0.0f}});
        for (const char* flag : {"Flag.L", "Flag.R"}) {
            // Index 5 is the letter after "Flag.", so the two pennants spin in opposite
            // directions.
            float side = flag[5] == 'L' ? -1.0f : 1.0f;
            p.Rotate(flag, {0.0f, side * spin, 0.0f});
            p.Offset(flag, {0.0f, 0.3f * pop, 0.0f});
            p.SetScale(flag, glm::vec3(1.0f + 0.5f * pop));
        }
    }));
    return m;
}

Model BuildCone() {
    Model m = Named("Cone", {{Main, {1.0f, 0.45f, 0.10f}}, {Dark, kDark}, {White, kWhite}});
    Mesh cone;
    AddBox(cone, {-0.18f, 0.0f, -0.18f}, {0.18f, 0.035f, 0.18f}, Dark);
    // `radiusAt` below repeats this profile's numbers; change both together.
    AddLathe(cone, {{0.035f, 0.14f, 0.14f}, {0.5f, 0.026f, 0.026f}}, 12, Main, kIdentity);
    // The reflective band sits just proud of the cone's surface.
    auto radiusAt = [](float y) {
        return 0.14f - (0.14f - 0.026f) * (y - 0.035f) / (0.5f - 0.035f) + 0.004f;
    };
    // The band shares the cone's 12 sides, so their facets line up. At 0.22 the cone's radius is
    // about 0.095 and the band's 0.099.
    AddLathe(cone, {{0.22f, radiusAt(0.22f), radiusAt(0.22f)}, {0.31f, radiusAt(0.31f), radiusAt(0.31f)}}, 12,
             White, kIdentity, 0.0f, false, false);
    m.AddNode("Cone", -1, {0, 0, 0}, cone);
    return m;
}

Model BuildFlag() {
    Model m = Named("Flag", {{Main, {1.0f, 0.80f, 0.16f}}, {Dark, kDark}, {White, kWhite}});
    Mesh pole;
    AddLathe(pole, {{0.0f, 0.09f, 0.09f}, {0.04f, 0.07f, 0.07f}}, 8, Dark, kIdentity);
    AddLathe(pole, {{0.04f, 0.02f, 0.02f}, {1.5f, 0.016f, 0.016f}}, 6, White, kIdentity);
    int root = m.AddNode("Flag", -1, {0, 0, 0}, pole);
    // Two cloth panels, so the flutter can travel from the pole to the tip.
    Mesh cloth, tip;
    glm::mat4 sideways = RotateDeg({0, 0, -90});
    AddTaperedBox(cloth, {0.0f, 0.0f, -0.006f}, {0.30f, 0.22f, 0.006f}, {0.85f, 1.0f}, Main, sideways,
                  {-0.02f, 0.0f});
    AddTaperedBox(tip, {0.0f, 0.0f, -0.006f}, {0.255f, 0.2f, 0.006f}, {0.15f, 1.0f}, Main, sideways,
                  {-0.04f, 0.0f});
    // The tip hangs from the cloth's far end, 0.22 out from the pole, so it inherits the cloth's
    // swing and adds its own. The cloth's width of 0.30 times 0.85 is 0.255, the width the tip
    // starts with.
    int clothNode = m.AddNode("Cloth", root, {0.0f, 1.46f, 0.0f}, cloth);
    m.AddNode("Cloth.Tip", clothNode, {0.22f, -0.02f, 0.0f}, tip);
    ChannelSet channels;
    channels.rotated = {"Cloth", "Cloth.Tip"};
    const float duration = 1.2f;
    m.clips.push_back(SampleClip(m, kFlagClip, duration, 30.0f, channels, [&](Poser& p, float t) {
        // One full cycle over the clip. All the sines repeat within it, so the last pose equals
        // the first and the clip loops without a jump.
        float w = 2.0f * kPi * t / duration;
        p.Rotate("Cloth", {0.0f, 14.0f * std::sin(w), 3.0f * std::sin(2.0f * w)});
        // The lag of 1.1 radians puts the tip about 0.21 seconds behind the cloth, which makes the
        // wave seem to travel outward.
        p.Rotate("Cloth.Tip", {0.0f, 24.0f * std::sin(w - 1.1f), 0.0f});
    }));
    return m;
}

Model BuildBench() {
    Model m = Named("Bench", {{Secondary, {0.72f, 0.50f, 0.30f}}, {Dark, kDark}});
    Mesh bench;
    // Two seat planks with a gap of 0.04 between them.
    for (float z : {-0.17f, 0.02f})
        AddBox(bench, {-0.8f, 0.42f, z}, {0.8f, 0.46f, z + 0.15f}, Secondary);
    // Tilted about its lower edge, so the top of the backrest leans away from the seat toward -z.
    AddBox(bench, {-0.8f, 0.0f, 0.0f}, {0.8f, 0.13f, 0.035f}, Secondary,
           Translate({0.0f, 0.56f, -0.2f}) * RotateDeg({-10, 0, 0}));
    for (float x : {-0.68f, 0.68f}) {
        AddBox(bench, {x - 0.03f, 0.0f, 0.08f}, {x + 0.03f, 0.42f, 0.14f}, Dark);
        // The rear legs go on past the seat to 0.72 to carry the backrest; the front ones stop at
        // its underside, 0.42.
        AddBox(bench, {x - 0.03f, 0.0f, -0.19f}, {x + 0.03f, 0.72f, -0.13f}, Dark);
        AddBox(bench, {x - 0.03f, 0.38f, -0.19f}, {x + 0.03f, 0.42f, 0.14f}, Dark);
    }
    m.AddNode("Bench", -1, {0, 0, 0}, bench);
    return m;
}

Model BuildPost() {
    Model m = Named("Post", {{Main, {0.90f, 0.22f, 0.16f}}, {Dark, kDark}, {White, kWhite}});
    Mesh post;
    // Every part of the post has eight sides and the same turn of 22.5 degrees, half the step
    // between sides, so the facets line up. The white bands are only 0.003 wider than the column,
    // whose corners would poke through them if the turns differed.
    AddLathe(post, {{0.0f, 0.16f, 0.16f}, {0.05f, 0.14f, 0.14f}}, 8, Dark, kIdentity, 22.5f);
    AddLathe(post, {{0.05f, 0.08f, 0.08f}, {1.1f, 0.08f, 0.08f}}, 8, Main, kIdentity, 22.5f, false, false);
    for (float y : {0.55f, 0.85f})
        AddLathe(post, {{y, 0.083f, 0.083f}, {y + 0.12f, 0.083f, 0.083f}}, 8, White, kIdentity, 22.5f, false,
                 false);
    AddLathe(post, {{1.1f, 0.09f, 0.09f}, {1.14f, 0.09f, 0.09f}, {1.18f, 0.0f, 0.0f}}, 8, Dark, kIdentity,
             22.5f);
    m.AddNode("Post", -1, {0, 0, 0}, post);
    return m;
}

} // namespace content
