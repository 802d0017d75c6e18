/*
 * Builds the body shared by both athletes: a tree of named nodes with small meshes put together
 * from lathed rings and boxes. BuildAthleteBody joins the mesh helpers to the joints, while an
 * AthleteLook supplies the shoulder width, the slot colours and the choice between defender and
 * team-mate details. Each mesh is modelled in its own node's space and overlaps its neighbours, so
 * the joints stay covered as they bend. The clip code finds nodes by name and plants the feet with
 * SoleCorners, so names, joint offsets and sole heights have to change together.
 */
#include "Character.h"

#include "MeshBuilder.h"

namespace content {

namespace {

// Colour slots of an athlete; the shader's _Color1.._Color9 override them per renderer.
enum Slot { Jersey = 1, Skin = 2, Shorts = 3, Shoes = 4, Hair = 5, Socks = 6, Trim = 7, Dark = 8, Light = 9 };

// The transform for parts already modelled in their node's space; the thumb and the tail of the
// headband knot pass one of their own.
const glm::mat4 kIdentity(1.0f);

// Octagonal sections turned by 22.5 degrees have flat fronts, backs and sides: torsos read better so.
constexpr float kFlat8 = 22.5f;

// Starts a new mesh from one lathed part; the callers then add further parts to it.
Mesh Lathe(const std::vector<Ring>& rings, int sides, int slot, float offset = 0.0f) {
    Mesh m;
    AddLathe(m, rings, sides, slot, kIdentity, offset);
    return m;
}

// The waistband spans 0.085 to 0.115, covering the join where the hips end at 0.09 and the spine
// node begins at 0.08.
Mesh PelvisMesh() {
    Mesh m = Lathe({{-0.10f, 0.170f, 0.115f}, {0.02f, 0.165f, 0.110f}, {0.09f, 0.155f, 0.100f}}, 8, Shorts,
                   kFlat8);
    // Waistband.
    AddLathe(m, {{0.085f, 0.160f, 0.105f}, {0.115f, 0.158f, 0.103f}}, 8, Trim, kIdentity, kFlat8);
    return m;
}

// The caller passes 0.97 of the shoulder width, so a hero's top ring is 0.172 * 0.97 = 0.167 wide
// and slips inside the chest's lowest ring of 0.172. It reaches 0.20 while the chest node sits at
// 0.18, which leaves an overlap for bending.
Mesh SpineMesh(float w) {
    return Lathe({{0.0f, 0.155f * w, 0.100f}, {0.20f, 0.172f * w, 0.112f}}, 8, Jersey, kFlat8);
}

// Only widths scale with the look, not depths, so a defender is broader but no thicker. Yoke and
// band scale by the same factor and are slightly larger than the jersey beneath (0.226 against
// 0.222 at height 0.24), so they stay outside it at either width.
Mesh ChestMesh(const AthleteLook& look) {
    float w = look.shoulderWidth;
    Mesh m = Lathe({{0.0f, 0.172f * w, 0.112f},
                    {0.14f, 0.205f * w, 0.122f},
                    {0.24f, 0.222f * w, 0.122f},
                    {0.30f, 0.125f * w, 0.085f}},
                   8, Jersey, kFlat8);
    // Collar round the neck.
    AddLathe(m, {{0.28f, 0.078f, 0.066f}, {0.32f, 0.070f, 0.060f}}, 8, Trim, kIdentity, kFlat8);
    if (look.defender) {
        // Defenders wear a light shoulder yoke.
        AddLathe(m, {{0.24f, 0.226f * w, 0.126f}, {0.305f, 0.130f * w, 0.090f}}, 8, Light, kIdentity, kFlat8,
                 false, true);
    } else {
        // Team-mates wear a chest band in the trim colour.
        AddLathe(m, {{0.13f, 0.206f * w, 0.126f}, {0.17f, 0.212f * w, 0.127f}}, 8, Trim, kIdentity, kFlat8,
                 false, false);
    }
    // Shirt number panel on the back.
    AddBox(m, {-0.055f, 0.09f, -0.121f}, {0.055f, 0.21f, -0.108f}, Light);
    return m;
}

// Runs from 0.03 below the neck joint, inside the collar, to 0.09 above it, which is 0.02 past the
// head joint, so nodding opens no gap.
Mesh NeckMesh() {
    return Lathe({{-0.03f, 0.052f, 0.050f}, {0.09f, 0.046f, 0.045f}}, 6, Skin);
}

Mesh HeadMesh(const AthleteLook& look) {
    Mesh m = Lathe({{0.0f, 0.060f, 0.060f, 0.0f, 0.0f},
                    {0.04f, 0.086f, 0.092f, 0.0f, 0.006f},
                    {0.10f, 0.100f, 0.106f, 0.0f, 0.010f},
                    {0.17f, 0.098f, 0.103f, 0.0f, 0.006f},
                    {0.215f, 0.070f, 0.074f},
                    {0.23f, 0.040f, 0.044f}},
                   8, Skin, kFlat8);
    // Face: eyes, brows, nose, mouth, ears.
    for (float side : {-1.0f, 1.0f}) {
        // The half width is applied after the centre is mirrored, so the first corner stays the
        // smaller one on both sides: -0.065 to -0.039 for side -1, 0.039 to 0.065 for side 1.
        AddBox(m, {side * 0.052f - 0.013f, 0.097f, 0.101f}, {side * 0.052f + 0.013f, 0.124f, 0.113f}, Dark);
        AddBox(m, {side * 0.052f - 0.020f, 0.134f, 0.099f}, {side * 0.052f + 0.020f, 0.144f, 0.112f}, Hair);
        AddBox(m, {side * 0.098f - 0.012f, 0.075f, -0.02f}, {side * 0.098f + 0.012f, 0.125f, 0.02f}, Skin);
    }
    AddTaperedBox(m, {-0.014f, 0.060f, 0.100f}, {0.014f, 0.100f, 0.128f}, {0.6f, 0.3f}, Skin, kIdentity,
                  {0.0f, -0.008f});
    AddBox(m, {-0.028f, 0.038f, 0.096f}, {0.028f, 0.048f, 0.106f}, Dark);
    if (look.defender) {
        // Headband with its knot at the back, and close-cropped hair above it.
        AddLathe(m, {{0.13f, 0.108f, 0.114f, 0.0f, 0.006f}, {0.168f, 0.106f, 0.111f, 0.0f, 0.006f}}, 8, Trim,
                 kIdentity, kFlat8, false, false);
        // Starts at 0.168, where the headband ends, with a smaller radius (0.100 against 0.106),
        // so its edge is tucked behind the band.
        AddLathe(m,
                 {{0.168f, 0.100f, 0.105f, 0.0f, 0.005f}, {0.215f, 0.076f, 0.080f}, {0.245f, 0.030f, 0.032f}},
                 8, Hair, kIdentity, kFlat8, false, true);
        AddTaperedBox(m, {-0.02f, 0.125f, -0.13f}, {0.02f, 0.165f, -0.10f}, {1.2f, 1.0f}, Trim);
        AddTaperedBox(m, {-0.012f, 0.075f, -0.14f}, {0.012f, 0.13f, -0.115f}, {1.0f, 1.0f}, Trim,
                      RotateDeg({-20, 0, 8}));
    } else {
        // A swept-back crop, longer at the back of the head.
        AddLathe(m,
                 {{0.135f, 0.106f, 0.112f, 0.0f, 0.0f},
                  {0.20f, 0.096f, 0.102f, 0.0f, -0.004f},
                  {0.245f, 0.050f, 0.056f, 0.0f, -0.01f}},
                 8, Hair, kIdentity, kFlat8, false, true);
        // Covers the nape: it reaches down to 0.055, where the crop's lowest ring stops at 0.135.
        AddTaperedBox(m, {-0.092f, 0.055f, -0.112f}, {0.092f, 0.150f, -0.045f}, {1.05f, 1.0f}, Hair);
        AddTaperedBox(m, {-0.05f, 0.205f, 0.03f}, {0.05f, 0.245f, 0.115f}, {0.8f, 0.6f}, Hair, kIdentity,
                      {0.0f, -0.02f});
    }
    return m;
}

Mesh UpperArmMesh() {
    Mesh m = Lathe({{-0.13f, 0.058f, 0.058f}, {0.0f, 0.066f, 0.066f}, {0.045f, 0.042f, 0.042f}}, 6, Jersey);
    // The bare arm starts at -0.12, inside the sleeve that ends at -0.13, so no gap shows at the
    // hem.
    AddLathe(m, {{-0.27f, 0.037f, 0.037f}, {-0.12f, 0.047f, 0.047f}}, 6, Skin, kIdentity);
    return m;
}

Mesh LowerArmMesh(bool defender) {
    Mesh m = Lathe({{-0.245f, 0.030f, 0.030f}, {-0.10f, 0.042f, 0.042f}, {0.015f, 0.038f, 0.038f}}, 6, Skin);
    // The wristband is about 0.005 wider than the forearm inside it, enough to keep the two
    // surfaces apart.
    if (defender) AddLathe(m, {{-0.235f, 0.036f, 0.036f}, {-0.18f, 0.040f, 0.040f}}, 6, Trim, kIdentity);
    return m;
}

// Side is -1 for left and 1 for right. Only the thumb depends on it, shifted by -side so that it
// lies towards the body.
Mesh HandMesh(float side) {
    Mesh m;
    AddTaperedBox(m, {-0.022f, -0.095f, -0.035f}, {0.022f, 0.005f, 0.040f}, {0.8f, 0.85f}, Skin);
    // Thumb on the inner, forward edge.
    AddBox(m, {-0.012f, -0.065f, 0.0f}, {0.012f, -0.01f, 0.022f}, Skin,
           Translate({-side * 0.028f, 0.0f, 0.032f}));
    return m;
}

// The shorts reach 0.04 above the hip joint, into the pelvis mesh, and overlap the bare thigh by
// 0.01 at the hem.
Mesh UpperLegMesh() {
    Mesh m = Lathe({{-0.18f, 0.085f, 0.085f}, {0.04f, 0.092f, 0.092f}}, 8, Shorts);
    AddLathe(m, {{-0.42f, 0.050f, 0.052f}, {-0.17f, 0.068f, 0.072f}}, 8, Skin, kIdentity);
    return m;
}

Mesh LowerLegMesh(bool defender) {
    Mesh m = Lathe(
        {{-0.20f, 0.045f, 0.045f}, {-0.09f, 0.054f, 0.058f, 0.0f, -0.01f}, {0.02f, 0.050f, 0.050f}}, 8, Skin);
    AddLathe(m, {{-0.37f, 0.036f, 0.036f}, {-0.19f, 0.048f, 0.048f}}, 8, Socks, kIdentity);
    AddLathe(m, {{-0.24f, 0.046f, 0.046f}, {-0.205f, 0.050f, 0.050f}}, 8, defender ? Light : Trim, kIdentity,
             0.0f, false, false);
    return m;
}

Mesh FootMesh() {
    Mesh m;
    AddTaperedBox(m, {-0.048f, -0.066f, -0.065f}, {0.048f, 0.030f, 0.175f}, {0.85f, 0.62f}, Shoes, kIdentity,
                  {0.0f, -0.035f});
    const std::vector<glm::vec3>& sole = SoleCorners();
    // Uses the first and last corners as opposite ends of the box, so their order in SoleCorners
    // matters. The sole fills -0.080 to -0.066 and meets the underside of the shoe.
    AddBox(m, sole.front(), sole.back() + glm::vec3(0.0f, 0.014f, 0.0f), Light);
    return m;
}

} // namespace

// Built on first call and kept for the whole run, so the returned reference stays valid. The drawn
// sole and the foot planting both read these points, which keeps the visible shoe on the ground.
const std::vector<glm::vec3>& SoleCorners() {
    static const std::vector<glm::vec3> corners = {{-0.051f, -0.080f, -0.070f},
                                                   {0.051f, -0.080f, -0.070f},
                                                   {-0.051f, -0.080f, 0.182f},
                                                   {0.051f, -0.080f, 0.182f}};
    return corners;
}

// Must match the names given to AddNode in BuildAthleteBody; the clips take their rotation
// channels from this list, leaving out BallSocket.
const std::vector<std::string>& CharacterNodeNames() {
    static const std::vector<std::string> names = {
        "Root",       "Pelvis",     "Spine",      "Chest",      "Neck",      "Head",       "UpperArm.L",
        "LowerArm.L", "Hand.L",     "UpperArm.R", "LowerArm.R", "Hand.R",    "UpperLeg.L", "LowerLeg.L",
        "Foot.L",     "UpperLeg.R", "LowerLeg.R", "Foot.R",     "BallSocket"};
    return names;
}

const std::vector<std::string>& CharacterClipNames() {
    static const std::vector<std::string> names = {"Idle1", "Idle2", "Sidestep", "Throw",
                                                   "Catch", "Run",   "RunBall"};
    return names;
}

AthleteLook HeroLook() {
    AthleteLook look;
    look.name = "Hero";
    look.colours = {
        {Jersey, {0.16f, 0.45f, 0.92f}}, {Skin, {0.94f, 0.74f, 0.58f}}, {Shorts, {0.96f, 0.96f, 0.98f}},
        {Shoes, {0.12f, 0.15f, 0.26f}},  {Hair, {0.36f, 0.22f, 0.12f}}, {Socks, {0.96f, 0.96f, 0.98f}},
        {Trim, {1.00f, 0.80f, 0.16f}},   {Dark, {0.08f, 0.08f, 0.10f}}, {Light, {0.98f, 0.98f, 0.98f}}};
    return look;
}

// The wider shoulders reach both the torso meshes and the arm joints, and the defender flag also
// selects different idle timing and arm poses in the clips.
AthleteLook EnemyLook() {
    AthleteLook look;
    look.name = "Enemy";
    look.defender = true;
    look.shoulderWidth = 1.12f;
    look.colours = {
        {Jersey, {0.86f, 0.15f, 0.13f}}, {Skin, {0.78f, 0.56f, 0.40f}}, {Shorts, {0.13f, 0.13f, 0.16f}},
        {Shoes, {0.10f, 0.10f, 0.11f}},  {Hair, {0.09f, 0.07f, 0.06f}}, {Socks, {0.86f, 0.15f, 0.13f}},
        {Trim, {0.98f, 0.98f, 0.98f}},   {Dark, {0.08f, 0.08f, 0.10f}}, {Light, {0.98f, 0.98f, 0.98f}}};
    return look;
}

// AddNode returns the index that children pass as their parent, so a parent has to be added before
// anything that hangs from it.
Model BuildAthleteBody(const AthleteLook& look) {
    Model m;
    m.name = look.name;
    m.slotColours = look.colours;
    // Gives 0.205 for a hero and about 0.230 for a defender, inside the chest's half width at that
    // height (0.222 and 0.249).
    float shoulder = 0.205f * look.shoulderWidth;
    int root = m.AddNode("Root", -1, {0, 0, 0});
    int pelvis = m.AddNode("Pelvis", root, {0, 0.94f, 0}, PelvisMesh());
    int spine = m.AddNode("Spine", pelvis, {0, 0.08f, 0}, SpineMesh(look.shoulderWidth * 0.97f));
    int chest = m.AddNode("Chest", spine, {0, 0.18f, 0}, ChestMesh(look));
    int neck = m.AddNode("Neck", chest, {0, 0.30f, 0}, NeckMesh());
    m.AddNode("Head", neck, {0, 0.07f, 0}, HeadMesh(look));
    for (float side : {-1.0f, 1.0f}) {
        std::string s = side < 0 ? ".L" : ".R";
        int upper = m.AddNode("UpperArm" + s, chest, {side * shoulder, 0.24f, 0}, UpperArmMesh());
        int lower = m.AddNode("LowerArm" + s, upper, {0, -0.27f, 0}, LowerArmMesh(look.defender));
        m.AddNode("Hand" + s, lower, {0, -0.24f, 0}, HandMesh(side));
    }
    for (float side : {-1.0f, 1.0f}) {
        std::string s = side < 0 ? ".L" : ".R";
        int upper = m.AddNode("UpperLeg" + s, pelvis, {side * 0.10f, -0.04f, 0}, UpperLegMesh());
        int lower = m.AddNode("LowerLeg" + s, upper, {0, -0.42f, 0}, LowerLegMesh(look.defender));
        // The offsets bring the ankle to 0.94 - 0.04 - 0.42 - 0.40 = 0.08, exactly the depth of
        // the sole, so the rest pose stands at ground level. Changing a leg length or the pelvis
        // height breaks that sum.
        m.AddNode("Foot" + s, lower, {0, -0.40f, 0}, FootMesh());
    }
    // Carries no mesh. The offset equals the clips' resting ball position, and the clips move this
    // node to keep a held ball with the hands.
    m.AddNode("BallSocket", chest, {0, -0.06f, 0.30f});
    return m;
}

} // namespace content
