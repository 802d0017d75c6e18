// The athletes' clips, written as poses over time and sampled into keyframes. Legs that stand
// are solved onto planted feet and arms that hold the ball are solved onto the ball, so nothing
// slides or floats when the body bobs, leans or twists.

#include "Character.h"

#include "Curves.h"
#include "MeshBuilder.h"
#include "Poser.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace content {

namespace {

constexpr float kRate = 30.0f; // samples per second; linear keys between them

constexpr float kBallRadius = 0.11f;

// Where a held ball sits in front of the chest when the arms do nothing special.
const glm::vec3 kBallAtChest(0.0f, -0.06f, 0.30f);

const char* Side(float side) {
    return side < 0 ? ".L" : ".R";
}
std::string Named(const char* bone, float side) {
    return std::string(bone) + Side(side);
}

// The body above the legs: hips, torso, head.
struct Upper {
    glm::vec3 pelvisOffset{0.0f};
    glm::vec3 pelvis{0.0f}; // Euler degrees
    glm::vec3 spine{0.0f};
    glm::vec3 chest{0.0f};
    glm::vec3 neck{0.0f};
    glm::vec3 head{0.0f};
};

void PoseUpper(Poser& p, const Upper& u) {
    p.Offset("Pelvis", u.pelvisOffset);
    p.Rotate("Pelvis", u.pelvis);
    p.Rotate("Spine", u.spine);
    p.Rotate("Chest", u.chest);
    p.Rotate("Neck", u.neck);
    p.Rotate("Head", u.head);
}

// A planted (or lifted) foot: the ground point under the ankle in model space, and its turn.
struct FootPlace {
    glm::vec3 ground{0.0f};
    float yaw = 0.0f;
    float pitch = 0.0f; // positive tips the toes down
};

// How far the lowest corner of a sole turned by `turn` lies below the ankle.
float SoleDepth(glm::quat turn) {
    float depth = 0.0f;
    for (const glm::vec3& c : SoleCorners())
        depth = std::max(depth, -(turn * c).y);
    return depth;
}

void PlaceFoot(Poser& p, float side, const FootPlace& f) {
    glm::quat hips = p.WorldRotation("Pelvis");
    glm::vec3 pole = hips * glm::vec3(side * 0.2f, 0.0f, 1.0f);
    glm::quat turn = EulerDeg({f.pitch, f.yaw, 0.0f});
    // A foot on its toes stands its ankle higher, so the tips of the toes, not the ankle, meet the ground.
    p.ReachWith(Named("UpperLeg", side), Named("LowerLeg", side), Named("Foot", side),
                f.ground + glm::vec3(0, SoleDepth(turn), 0), pole, Poser::Bend::Knee);
    p.SetWorldRotation(Named("Foot", side), turn);
}

// The lowest point of either sole in model space.
float LowestSole(const Poser& p) {
    float lowest = 1e9f;
    for (const char* foot : {"Foot.L", "Foot.R"}) {
        glm::mat4 m = p.World(foot);
        for (const glm::vec3& c : SoleCorners())
            lowest = std::min(lowest, (m * glm::vec4(c, 1.0f)).y);
    }
    return lowest;
}

// An arm posed joint by joint: swing (x), spread (z, positive = away from the body), elbow fold.
void SwingArm(Poser& p, float side, float swing, float spread, float elbow, float wrist = -8.0f) {
    p.Rotate(Named("UpperArm", side), {swing, 0.0f, side * spread});
    p.Rotate(Named("LowerArm", side), {-elbow, 0.0f, 0.0f});
    p.Rotate(Named("Hand", side), {wrist, 0.0f, 0.0f});
}

// Both hands on the ball at `ballInChest` (chest space); `gap` opens the hands beyond the ball's
// sides. The ball socket follows, so a held ball always sits between the palms.
void HoldBall(Poser& p, glm::vec3 ballInChest, float gap) {
    glm::mat4 chest = p.World("Chest");
    glm::quat turn = p.WorldRotation("Chest");
    glm::vec3 ball = glm::vec3(chest * glm::vec4(ballInChest, 1.0f));
    glm::vec3 fwd = turn * glm::vec3(0, 0, 1);
    glm::vec3 up = turn * glm::vec3(0, 1, 0);
    glm::vec3 right = turn * glm::vec3(1, 0, 0);
    p.SetTranslation("BallSocket", ballInChest);
    for (float side : {-1.0f, 1.0f}) {
        glm::vec3 out = right * side;
        glm::vec3 fingers = glm::normalize(fwd * 0.8f + up * 0.1f - out * 0.25f);
        glm::vec3 palm = ball + out * (kBallRadius + 0.024f + gap);
        glm::vec3 wrist = palm - fingers * 0.05f;
        glm::vec3 pole = -fwd * 0.3f + out * 0.8f - up * 0.5f;
        p.ReachWith(Named("UpperArm", side), Named("LowerArm", side), Named("Hand", side), wrist, pole,
                    Poser::Bend::Elbow);
        glm::vec3 y = -fingers;
        glm::vec3 x = glm::normalize(right - glm::dot(right, y) * y);
        glm::vec3 z = glm::cross(x, y);
        p.SetWorldRotation(Named("Hand", side), glm::quat_cast(glm::mat3(x, y, z)));
    }
}

// With both arms busy elsewhere, a ball a character has taken sits in its right hand, just ahead
// of the fingers and outside the thigh, and swings with the arm.
void BallInRightHand(Poser& p) {
    glm::mat4 hand = p.World("Hand.R");
    glm::vec3 ball = glm::vec3(hand * glm::vec4(0.06f, -0.05f, 0.12f, 1.0f));
    p.SetTranslation("BallSocket", glm::vec3(glm::inverse(p.World("Chest")) * glm::vec4(ball, 1.0f)));
}

// One stride of running: two steps, the left foot landing at a quarter of the cycle and the right
// at three quarters. `carry` keeps the chest steadier (the arms hold the ball instead of swinging).
void RunPose(Poser& p, float phase, bool carry, bool defender) {
    float a = 2.0f * kPi * (phase - 0.25f);
    float lean = carry ? 9.0f : 11.0f;
    Upper u;
    u.pelvisOffset = {0.0f, 0.0f, 0.0f};
    u.pelvis = {4.0f, 8.0f * std::cos(a), 0.0f};
    float counter = carry ? 0.45f : 1.0f;
    u.spine = {lean * 0.5f, -5.0f * std::cos(a) * counter, 0.0f};
    u.chest = {lean * 0.5f, -9.0f * std::cos(a) * counter, 0.0f};
    u.neck = {-lean * 0.6f, 5.0f * std::cos(a) * counter, 0.0f};
    u.head = {-lean * 0.3f - 2.0f * std::cos(2.0f * a), 3.0f * std::cos(a) * counter, 0.0f};
    PoseUpper(p, u);
    for (float side : {-1.0f, 1.0f}) {
        // The left leg leads at a = 0, the right half a cycle later.
        float b = side < 0 ? a : a + kPi;
        float thigh = -14.0f - 38.0f * std::cos(b);
        float swing = std::max(0.0f, -std::sin(b));
        float knee = 18.0f + 12.0f * std::max(0.0f, std::sin(b)) + 92.0f * std::pow(swing, 1.3f);
        float ankle = 4.0f + 26.0f * std::sin(b - 0.5f * kPi + 0.4f);
        p.Rotate(Named("UpperLeg", side), {thigh, 0.0f, side * 2.0f});
        p.Rotate(Named("LowerLeg", side), {knee, 0.0f, 0.0f});
        p.Rotate(Named("Foot", side), {ankle, 0.0f, 0.0f});
    }
    // The legs swing freely; the hips then ride at whatever height puts the lower foot on the
    // ground, so the stance foot neither sinks nor floats and the body bobs as the knees give.
    p.Offset("Pelvis", u.pelvisOffset - glm::vec3(0.0f, LowestSole(p), 0.0f));
    if (carry) {
        HoldBall(p, kBallAtChest + glm::vec3(0.0f, -0.02f + 0.012f * std::cos(2.0f * a), 0.0f), 0.0f);
        return;
    }
    for (float side : {-1.0f, 1.0f}) {
        // Each arm swings against the leg on its side.
        float b = side < 0 ? a : a + kPi;
        float swing = -10.0f + 40.0f * std::cos(b);
        float elbow = 82.0f - 16.0f * std::cos(b);
        SwingArm(p, side, swing, defender ? 14.0f : 9.0f, elbow, -10.0f);
    }
    BallInRightHand(p);
}

// Both idles stand on planted feet; only the hips, torso, head and arms move.
void ReadyIdle(Poser& p, float phase, bool defender) {
    float w = 2.0f * kPi * phase;
    Upper u;
    if (defender) {
        // A defender's crouch: wide feet, low hips, arms out, bouncing twice a cycle.
        u.pelvisOffset = {0.03f * std::sin(w), -0.13f + 0.014f * std::sin(2.0f * w), 0.0f};
        u.pelvis = {10.0f, 0.0f, 2.5f * std::sin(w)};
        u.spine = {12.0f, 0.0f, -1.5f * std::sin(w)};
        u.chest = {6.0f + 1.5f * std::sin(2.0f * w), 0.0f, -1.0f * std::sin(w)};
        u.neck = {-14.0f, 0.0f, 0.0f};
        u.head = {-6.0f, 6.0f * std::sin(w), 0.0f};
        PoseUpper(p, u);
        PlaceFoot(p, -1.0f, {{-0.25f, 0.0f, 0.02f}, -12.0f});
        PlaceFoot(p, 1.0f, {{0.25f, 0.0f, -0.02f}, 12.0f});
        for (float side : {-1.0f, 1.0f}) {
            float bounce = 3.0f * std::sin(2.0f * w + 0.6f);
            SwingArm(p, side, -28.0f + bounce, 42.0f - bounce, 48.0f, -12.0f);
        }
        BallInRightHand(p);
        return;
    }
    // A team-mate's ready stance: knees soft, hands in front, breathing.
    float breath = std::sin(w);
    u.pelvisOffset = {0.0f, -0.045f + 0.006f * breath, 0.0f};
    u.pelvis = {5.0f, 0.0f, 0.0f};
    u.spine = {5.0f, 0.0f, 0.0f};
    u.chest = {1.0f - 2.0f * breath, 0.0f, 0.0f};
    u.neck = {-5.0f + 1.5f * breath, 0.0f, 0.0f};
    u.head = {-2.0f, 5.0f * std::sin(w + 1.0f), 0.0f};
    PoseUpper(p, u);
    PlaceFoot(p, -1.0f, {{-0.13f, 0.0f, 0.03f}, -8.0f});
    PlaceFoot(p, 1.0f, {{0.13f, 0.0f, -0.03f}, 8.0f});
    HoldBall(p, glm::vec3(0.0f, -0.17f - 0.008f * breath, 0.27f), 0.01f);
}

void RelaxedIdle(Poser& p, float phase, bool defender) {
    float w = 2.0f * kPi * phase;
    float shift = std::sin(w);
    Upper u;
    // The weight moves from foot to foot; the hip over the loaded leg rises.
    u.pelvisOffset = {0.035f * shift, -0.018f - 0.008f * std::fabs(shift), 0.0f};
    u.pelvis = {0.0f, 3.0f * shift, 3.5f * shift};
    u.spine = {2.0f, 0.0f, -2.5f * shift};
    u.chest = {1.5f * std::sin(2.0f * w), -2.0f * shift, -1.5f * shift};
    u.neck = {-1.0f, 0.0f, 0.0f};
    u.head = {-2.0f + 3.0f * std::sin(w * 2.0f + 0.5f), 22.0f * std::sin(w + 0.8f), 0.0f};
    PoseUpper(p, u);
    PlaceFoot(p, -1.0f, {{-0.12f, 0.0f, 0.0f}, -9.0f});
    PlaceFoot(p, 1.0f, {{0.13f, 0.0f, 0.04f}, 10.0f});
    for (float side : {-1.0f, 1.0f}) {
        float sway = 3.0f * std::sin(w + (side < 0 ? 0.0f : kPi));
        SwingArm(p, side, 3.0f + sway, defender ? 12.0f : 8.0f, 14.0f, -6.0f);
    }
    BallInRightHand(p);
}

// A lateral shuffle: the right foot reaches out, the left closes up, then back the same way. The
// whole body travels on Root, so the planted feet stay put while it moves.
void SidestepPose(Poser& p, float t, float duration) {
    float h = duration * 0.5f;
    float s = 0.36f * h; // one foot's move
    // Going right the right foot leads and the left closes up; coming back the left leads.
    float rightX = Keys<float>(t, {{0.0f, 0.16f}, {s, 0.42f}, {h + s, 0.42f}, {duration, 0.16f}});
    float leftX = Keys<float>(t, {{s, -0.16f}, {h, 0.10f}, {h + s, -0.16f}});
    float rootX = (leftX + rightX) * 0.5f;
    auto lift = [&](float start, float end) {
        if (t <= start || t >= end) return 0.0f;
        return 0.05f * std::sin(kPi * (t - start) / (end - start));
    };
    float liftR = lift(0.0f, s) + lift(h + s, duration);
    float liftL = lift(s, h) + lift(h, h + s);
    p.SetTranslation("Root", {rootX, 0.0f, 0.0f});
    float w = 2.0f * kPi * t / duration;
    Upper u;
    u.pelvisOffset = {0.0f, -0.12f + 0.02f * std::cos(2.0f * w), 0.0f};
    u.pelvis = {10.0f, 0.0f, 3.0f * std::sin(w)};
    u.spine = {12.0f, 0.0f, -2.0f * std::sin(w)};
    u.chest = {5.0f, 0.0f, 0.0f};
    u.neck = {-14.0f, 0.0f, 0.0f};
    u.head = {-4.0f, 0.0f, 0.0f};
    PoseUpper(p, u);
    PlaceFoot(p, -1.0f, {{leftX, liftL, 0.0f}, -10.0f});
    PlaceFoot(p, 1.0f, {{rightX, liftR, 0.0f}, 10.0f});
    for (float side : {-1.0f, 1.0f})
        SwingArm(p, side, -22.0f, 40.0f + 4.0f * std::sin(w * 2.0f), 40.0f, -10.0f);
    BallInRightHand(p);
}

// A two-handed overhead pass: gather, cock the ball behind the head while the lead foot steps,
// whip it forward and let go in front of the forehead, follow through.
constexpr float kThrowDuration = 0.9f;
constexpr float kThrowRelease = 0.42f;

void ThrowPose(Poser& p, float t) {
    using V = glm::vec3;
    Upper u;
    u.pelvisOffset = Keys<V>(t, {{0.0f, {0.0f, -0.04f, 0.0f}},
                                 {0.30f, {0.0f, -0.05f, -0.03f}},
                                 {0.48f, {0.0f, -0.08f, 0.13f}},
                                 {0.9f, {0.0f, -0.07f, 0.12f}}});
    u.pelvis = Keys<V>(t, {{0.0f, {4, 0, 0}}, {0.30f, {0, 10, 0}}, {0.5f, {6, -4, 0}}, {0.9f, {4, -2, 0}}});
    u.spine = Keys<V>(t, {{0.0f, {4, 0, 0}},
                          {0.12f, {0, 0, 0}},
                          {0.30f, {-14, 0, 0}},
                          {0.42f, {8, 0, 0}},
                          {0.58f, {20, 0, 0}},
                          {0.9f, {10, 0, 0}}});
    u.chest = Keys<V>(
        t,
        {{0.0f, {1, 0, 0}}, {0.30f, {-9, 0, 0}}, {0.42f, {6, 0, 0}}, {0.58f, {12, 0, 0}}, {0.9f, {4, 0, 0}}});
    u.neck = -0.55f * (u.spine + u.chest);
    u.neck.y = 0.0f;
    u.head = Keys<V>(t, {{0.0f, {-2, 0, 0}}, {0.30f, {-6, 0, 0}}, {0.5f, {0, 0, 0}}});
    PoseUpper(p, u);
    // The left foot steps forward into the throw; the right stays and rolls onto its toes.
    glm::vec3 left = Keys<V>(
        t, {{0.05f, {-0.13f, 0.0f, 0.02f}}, {0.17f, {-0.14f, 0.07f, 0.18f}}, {0.30f, {-0.15f, 0.0f, 0.34f}}});
    PlaceFoot(p, -1.0f, {left, -6.0f, Keys<float>(t, {{0.05f, 0.0f}, {0.17f, -12.0f}, {0.30f, 0.0f}})});
    float heel = Keys<float>(t, {{0.35f, 0.0f}, {0.55f, 1.0f}, {0.9f, 0.8f}});
    PlaceFoot(p, 1.0f, {{0.13f, 0.0f, -0.03f}, 10.0f, 30.0f * heel});
    // The ball rises in front of the face, goes back over the head, comes forward over it again
    // and leaves the hands in front of the forehead.
    glm::vec3 ball = Spline<V>(t, {{0.0f, kBallAtChest},
                                   {0.12f, {0.0f, 0.14f, 0.30f}},
                                   {0.22f, {0.0f, 0.62f, 0.24f}},
                                   {0.30f, {0.0f, 0.70f, -0.22f}},
                                   {0.36f, {0.0f, 0.80f, 0.06f}},
                                   {kThrowRelease, {0.0f, 0.50f, 0.40f}},
                                   {0.58f, {0.0f, 0.08f, 0.50f}},
                                   {0.9f, {0.0f, -0.10f, 0.36f}}});
    float gap = Keys<float>(t, {{kThrowRelease, 0.0f}, {0.52f, 0.05f}});
    HoldBall(p, ball, gap);
}

// Hands come forward open, meet the ball, and draw it in to the chest while the knees give.
constexpr float kCatchDuration = 0.6f;

void CatchPose(Poser& p, float t) {
    using V = glm::vec3;
    Upper u;
    u.pelvisOffset = Keys<V>(
        t, {{0.0f, {0.0f, -0.04f, 0.0f}}, {0.32f, {0.0f, -0.10f, -0.03f}}, {0.6f, {0.0f, -0.055f, 0.0f}}});
    u.pelvis = Keys<V>(t, {{0.0f, {4, 0, 0}}, {0.32f, {8, 0, 0}}, {0.6f, {5, 0, 0}}});
    u.spine = Keys<V>(t, {{0.0f, {4, 0, 0}}, {0.16f, {12, 0, 0}}, {0.32f, {-5, 0, 0}}, {0.6f, {4, 0, 0}}});
    u.chest = Keys<V>(t, {{0.0f, {2, 0, 0}}, {0.16f, {5, 0, 0}}, {0.32f, {-3, 0, 0}}, {0.6f, {1, 0, 0}}});
    u.neck = -0.6f * (u.spine + u.chest);
    u.head = {-2.0f, 0.0f, 0.0f};
    PoseUpper(p, u);
    PlaceFoot(p, -1.0f, {{-0.13f, 0.0f, 0.05f}, -8.0f});
    PlaceFoot(p, 1.0f, {{0.13f, 0.0f, -0.06f}, 10.0f});
    glm::vec3 ball = Keys<V>(t, {{0.0f, {0.0f, -0.02f, 0.34f}},
                                 {0.16f, {0.0f, 0.10f, 0.53f}},
                                 {0.28f, {0.0f, 0.07f, 0.50f}},
                                 {0.45f, {0.0f, -0.04f, 0.32f}},
                                 {0.6f, kBallAtChest}});
    float gap = Keys<float>(t, {{0.0f, 0.05f}, {0.16f, 0.09f}, {0.28f, 0.0f}});
    HoldBall(p, ball, gap);
}

ChannelSet AthleteChannels() {
    ChannelSet set;
    for (const std::string& n : CharacterNodeNames())
        if (n != "BallSocket") set.rotated.push_back(n);
    set.translated = {"Root", "Pelvis", "BallSocket"};
    return set;
}

} // namespace

void AddAthleteClips(Model& model, const AthleteLook& look) {
    const ChannelSet channels = AthleteChannels();
    const bool d = look.defender;
    auto loop = [&](const std::string& name, float duration, std::function<void(Poser&, float)> pose) {
        model.clips.push_back(SampleClip(model, name, duration, kRate, channels, pose));
        return &model.clips.back();
    };

    loop("Idle1", d ? 1.6f : 2.4f, [&](Poser& p, float t) { ReadyIdle(p, t / (d ? 1.6f : 2.4f), d); });
    loop("Idle2", 3.2f, [&](Poser& p, float t) { RelaxedIdle(p, t / 3.2f, d); });
    loop("Sidestep", 0.8f, [&](Poser& p, float t) { SidestepPose(p, t, 0.8f); });
    Clip* thrown = loop("Throw", kThrowDuration, [&](Poser& p, float t) { ThrowPose(p, t); });
    thrown->events.push_back({kThrowRelease, kThrowReleaseEvent});
    loop("Catch", kCatchDuration, [&](Poser& p, float t) { CatchPose(p, t); });

    // Defenders jog their patrol a little slower than a team-mate sprints with the ball.
    for (bool carry : {false, true}) {
        float stride = d ? 0.70f : 0.64f;
        Clip* run = loop(carry ? "RunBall" : "Run", stride,
                         [&, carry, stride](Poser& p, float t) { RunPose(p, t / stride, carry, d); });
        run->events.push_back({stride * 0.25f, kStepEvent});
        run->events.push_back({stride * 0.75f, kStepEvent});
    }
}

} // namespace content
