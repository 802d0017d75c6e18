// The hero and enemy models as the game uses them: bones the ragdoll and the ball socket are found
// by, one clip per animation kind with its events, and motions that read as what they are.

#include "GltfProbe.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <set>

using namespace handoff::contenttests;

namespace {

// Every node the game looks up by name, with its parent.
const std::vector<std::pair<std::string, std::string>> kBones = {{"Root", ""},
                                                                 {"Pelvis", "Root"},
                                                                 {"Spine", "Pelvis"},
                                                                 {"Chest", "Spine"},
                                                                 {"Neck", "Chest"},
                                                                 {"Head", "Neck"},
                                                                 {"UpperArm.L", "Chest"},
                                                                 {"LowerArm.L", "UpperArm.L"},
                                                                 {"Hand.L", "LowerArm.L"},
                                                                 {"UpperArm.R", "Chest"},
                                                                 {"LowerArm.R", "UpperArm.R"},
                                                                 {"Hand.R", "LowerArm.R"},
                                                                 {"UpperLeg.L", "Pelvis"},
                                                                 {"LowerLeg.L", "UpperLeg.L"},
                                                                 {"Foot.L", "LowerLeg.L"},
                                                                 {"UpperLeg.R", "Pelvis"},
                                                                 {"LowerLeg.R", "UpperLeg.R"},
                                                                 {"Foot.R", "LowerLeg.R"},
                                                                 {"BallSocket", "Chest"}};

// The animation kinds, in the order of their enumeration; each is also a trigger and a clip.
const std::vector<std::string> kClips = {"Idle1", "Idle2", "Sidestep", "Throw", "Catch", "Run", "RunBall"};
// Throw and Catch are left out because they may end in another pose than they start in. Each name
// here must also be a clip of the model, or Clip() throws.
const std::set<std::string> kLooping = {"Idle1", "Idle2", "Sidestep", "Run", "RunBall"};

// The expected resting place of one pivot: a band for its height and the side of the body it
// belongs to. The side doubles as a sign that is multiplied into x, so one comparison serves left
// and right.
struct JointCase {
    const char* node;
    float minY, maxY; // rest height of the pivot
    int side;         // -1 left (engine -x), +1 right, 0 centre
};

// Pivots sit at the anatomical joints, so that a rotation bends the limb where a body bends.
const JointCase kJoints[] = {
    {"Pelvis", 0.88f, 1.0f, 0},       {"Neck", 1.42f, 1.55f, 0},        {"Head", 1.5f, 1.62f, 0},
    {"UpperArm.L", 1.35f, 1.5f, -1},  {"LowerArm.L", 1.1f, 1.25f, -1},  {"Hand.L", 0.85f, 1.0f, -1},
    {"UpperArm.R", 1.35f, 1.5f, 1},   {"LowerArm.R", 1.1f, 1.25f, 1},   {"Hand.R", 0.85f, 1.0f, 1},
    {"UpperLeg.L", 0.85f, 0.95f, -1}, {"LowerLeg.L", 0.42f, 0.55f, -1}, {"Foot.L", 0.05f, 0.12f, -1},
    {"UpperLeg.R", 0.85f, 0.95f, 1},  {"LowerLeg.R", 0.42f, 0.55f, 1},  {"Foot.R", 0.05f, 0.12f, 1},
};

// The first sampler stands for the whole clip: checks that step through a clip look at the poses
// on its keys, not between them. A clip without samplers makes at() throw.
std::vector<float> KeyTimes(const tinygltf::Model& m, const tinygltf::Animation& clip) {
    return Floats(m, clip.samplers.at(0).input);
}

// The pointers lead into the clip's own extras, so they are valid only while the model lives. A
// clip without an "events" entry gives an empty list, which is what the clips that raise nothing
// rely on.
std::vector<const tinygltf::Value*> Events(const tinygltf::Animation& clip) {
    std::vector<const tinygltf::Value*> out;
    if (!clip.extras.Has("events")) return out;
    const tinygltf::Value& list = clip.extras.Get("events");
    for (size_t i = 0; i < list.ArrayLen(); ++i)
        out.push_back(&list.Get(static_cast<int>(i)));
    return out;
}

// The times come in the order in which the file lists the events, which need not be ascending.
std::vector<float> EventTimes(const tinygltf::Animation& clip, const std::string& function) {
    std::vector<float> times;
    for (const tinygltf::Value* e : Events(clip))
        if (e->Get("function").Get<std::string>() == function)
            times.push_back(static_cast<float>(e->Get("time").GetNumberAsDouble()));
    return times;
}

// A point in the chest's own frame.
glm::vec3 InChest(const tinygltf::Model& m, const std::vector<glm::mat4>& pose, glm::vec3 world) {
    // Undoing the chest's posed matrix takes out the lean and twist of the body, so left and right
    // stay along x however the torso turns. The w of 1 makes the chest's position count as well as
    // its rotation.
    return glm::vec3(glm::inverse(pose[NodeIndex(m, "Chest")]) * glm::vec4(world, 1.0f));
}

// Each TEST_P on this fixture runs once per model name given at the instantiation below, and
// GetParam() is that name.
class AthleteModel : public ::testing::TestWithParam<const char*> {
protected:
    const tinygltf::Model& M() const { return CommittedModel(GetParam()); }
    const tinygltf::Animation& Clip(const std::string& name) const {
        const tinygltf::Animation* c = FindClip(M(), name);
        // Throwing makes the running test fail with the model and clip named, where dereferencing
        // the null pointer would bring down the whole test program.
        if (!c) throw std::runtime_error(std::string(GetParam()) + " has no clip " + name);
        return *c;
    }
    // Builds the full pose for a single node. Tests that need several nodes at the same time call
    // Pose once and read them all from it.
    glm::vec3 At(const std::string& clip, float t, const char* node) const {
        return Position(Pose(M(), &Clip(clip), t), NodeIndex(M(), node));
    }
};

} // namespace

TEST_P(AthleteModel, HasEveryBoneUnderItsParentWithRootAsTheOnlySceneRoot) {
    const tinygltf::Model& m = M();
    for (const auto& [bone, parent] : kBones) {
        int node = NodeIndex(m, bone);
        // A negative index means that there is no such node, so this has to stop the test before
        // the index is used.
        ASSERT_GE(node, 0) << bone;
        if (parent.empty()) continue;
        int p = NodeIndex(m, parent);
        ASSERT_GE(p, 0) << parent;
        const auto& children = m.nodes[p].children;
        EXPECT_NE(std::find(children.begin(), children.end(), node), children.end())
            << bone << " under " << parent;
    }
    ASSERT_EQ(m.scenes[0].nodes.size(), 1u);
    EXPECT_EQ(m.nodes[m.scenes[0].nodes[0]].name, "Root");
    // The names in kBones are distinct and each was found above, so an equal count proves that the
    // model has no other node.
    EXPECT_EQ(m.nodes.size(), kBones.size()) << "no unnamed extra nodes";
}

TEST_P(AthleteModel, EveryBodyPartHasItsOwnMeshAndTheSocketNone) {
    const tinygltf::Model& m = M();
    for (const auto& [bone, parent] : kBones) {
        int node = NodeIndex(m, bone);
        ASSERT_GE(node, 0);
        // Root and BallSocket are pure transforms. glTF nodes without a mesh carry the index -1
        // here.
        bool empty = bone == "Root" || bone == "BallSocket";
        EXPECT_EQ(m.nodes[node].mesh < 0, empty) << bone;
    }
    // Starting b after a compares each pair once. Nodes without a mesh are skipped as `a`, because
    // Root and BallSocket both hold -1 and would count as sharing.
    for (int a = 0; a < static_cast<int>(m.nodes.size()); ++a)
        for (int b = a + 1; b < static_cast<int>(m.nodes.size()); ++b)
            if (m.nodes[a].mesh >= 0) {
                EXPECT_NE(m.nodes[a].mesh, m.nodes[b].mesh);
            }
}

TEST_P(AthleteModel, JointPivotsSitAtTheJoints) {
    // Without a clip, Pose gives the rest pose.
    std::vector<glm::mat4> rest = Pose(M(), nullptr, 0.0f);
    for (const JointCase& j : kJoints) {
        glm::vec3 p = Position(rest, NodeIndex(M(), j.node));
        EXPECT_GE(p.y, j.minY) << j.node;
        EXPECT_LE(p.y, j.maxY) << j.node;
        if (j.side == 0) {
            EXPECT_NEAR(p.x, 0.0f, 1e-4f) << j.node;
        } else {
            // A left pivot at x = -0.2 gives -0.2 * -1 = 0.2, which passes; the same pivot on the
            // wrong side gives -0.2 and fails.
            EXPECT_GT(p.x * static_cast<float>(j.side), 0.05f) << j.node;
        }
    }
    glm::vec3 socket = Position(rest, NodeIndex(M(), "BallSocket"));
    glm::vec3 chest = Position(rest, NodeIndex(M(), "Chest"));
    EXPECT_GT(socket.z - chest.z, 0.2f) << "the held ball sits in front of the chest";
    EXPECT_NEAR(socket.y, chest.y, 0.15f);
}

TEST_P(AthleteModel, HasOneClipPerAnimationKindWithCleanKeys) {
    const tinygltf::Model& m = M();
    // The node and property pairs driven by the first clip, which the other clips are compared
    // with.
    std::set<std::pair<int, std::string>> firstChannels;
    for (const std::string& name : kClips) {
        const tinygltf::Animation& clip = Clip(name);
        float duration = ClipDuration(m, clip);
        EXPECT_GT(duration, 0.3f) << name;
        std::set<std::pair<int, std::string>> channels;
        for (const tinygltf::AnimationChannel& ch : clip.channels) {
            const tinygltf::AnimationSampler& s = clip.samplers[ch.sampler];
            // The size check below depends on this: linear keys have one output each, while cubic
            // spline keys would have three.
            EXPECT_EQ(s.interpolation, "LINEAR");
            std::vector<float> times = Floats(m, s.input);
            ASSERT_GE(times.size(), 2u);
            EXPECT_EQ(times.front(), 0.0f) << name;
            for (size_t i = 1; i < times.size(); ++i)
                EXPECT_GT(times[i], times[i - 1]) << name;
            std::vector<float> values = Floats(m, s.output);
            int comps = Components(m, s.output);
            // A rotation has 4 components, so 10 keys need 40 floats.
            ASSERT_EQ(values.size(), times.size() * comps) << name;
            if (ch.target_path == "rotation") {
                // Each group of four floats is one quaternion, and it must have unit length to be
                // a pure rotation without scaling.
                for (size_t i = 0; i < values.size(); i += 4)
                    EXPECT_NEAR(
                        glm::length(glm::vec4(values[i], values[i + 1], values[i + 2], values[i + 3])), 1.0f,
                        1e-3f);
            }
            EXPECT_TRUE(channels.insert({ch.target_node, ch.target_path}).second)
                << "one channel per property";
        }
        // Every clip drives the same properties, so a cross-fade never leaves a bone at a stale value.
        if (firstChannels.empty()) firstChannels = channels;
        EXPECT_EQ(channels, firstChannels) << name;
    }
    // All clips were found to drive the same set, so looking at the first clip's set covers them
    // all. The socket is exempt from having a rotation.
    for (const auto& [bone, parent] : kBones)
        if (bone != "BallSocket") {
            EXPECT_TRUE(firstChannels.count({NodeIndex(m, bone), "rotation"})) << bone;
        }
}

// The events expected of one clip. With a count of 0 the name is not compared, so it is left
// empty.
struct EventCase {
    const char* clip;
    const char* function;
    size_t count;
};

// Which clips raise which events: the release of the throw, and each step of the runs.
const EventCase kEvents[] = {
    {"Throw", "OnThrowAnimCompleted", 1},
    {"Run", "OnStepCycleCompleted", 2},
    {"RunBall", "OnStepCycleCompleted", 2},
    {"Idle1", "", 0},
    {"Idle2", "", 0},
    {"Sidestep", "", 0},
    {"Catch", "", 0},
};

TEST_P(AthleteModel, ClipsRaiseTheirEventsInsideTheClip) {
    for (const EventCase& c : kEvents) {
        const tinygltf::Animation& clip = Clip(c.clip);
        std::vector<const tinygltf::Value*> events = Events(clip);
        ASSERT_EQ(events.size(), c.count) << c.clip;
        float duration = ClipDuration(M(), clip);
        for (const tinygltf::Value* e : events) {
            EXPECT_EQ(e->Get("function").Get<std::string>(), c.function) << c.clip;
            double t = e->Get("time").GetNumberAsDouble();
            EXPECT_GT(t, 0.0) << c.clip;
            EXPECT_LT(t, duration) << c.clip
                                   << ": strictly inside, so a loop's wrap cannot skip or double it";
        }
    }
    // The two steps of a stride are half a stride apart.
    for (const char* run : {"Run", "RunBall"}) {
        std::vector<float> steps = EventTimes(Clip(run), "OnStepCycleCompleted");
        ASSERT_EQ(steps.size(), 2u);
        // The absolute value makes the check independent of the order in the file. A stride of 0.8
        // seconds needs its steps 0.4 seconds apart, within 0.01.
        EXPECT_NEAR(std::fabs(steps[1] - steps[0]), ClipDuration(M(), Clip(run)) * 0.5f, 0.01f) << run;
    }
}

TEST_P(AthleteModel, RootStaysPutExceptWhileSidestepping) {
    const tinygltf::Model& m = M();
    int root = NodeIndex(m, "Root");
    for (const std::string& name : kClips) {
        const tinygltf::Animation& clip = Clip(name);
        // The largest deviation over all keys is kept, so a single stray key is enough to fail the
        // clip.
        float maxX = 0.0f, maxOther = 0.0f, maxTurn = 0.0f;
        for (float t : KeyTimes(m, clip)) {
            glm::mat4 r = Pose(m, &clip, t)[root];
            // glm matrices are stored by column: r[3] is the root's position and r[2] the
            // direction its z axis points in.
            maxX = std::max(maxX, std::fabs(r[3].x));
            maxOther = std::max({maxOther, std::fabs(r[3].y), std::fabs(r[3].z)});
            // A turn by a small angle moves the tip of the axis by about that angle in radians, so
            // the limit of 1e-3 allows roughly 0.06 degrees.
            maxTurn = std::max(maxTurn, glm::length(glm::vec3(r[2]) - glm::vec3(0, 0, 1)));
        }
        EXPECT_LT(maxOther, 1e-3f) << name;
        EXPECT_LT(maxTurn, 1e-3f) << name;
        if (name == "Sidestep") {
            EXPECT_GT(maxX, 0.1f) << "the shuffle travels sideways on the root";
            float end = ClipDuration(m, clip);
            // Equal ends keep a looping shuffle from snapping sideways at the wrap.
            EXPECT_NEAR(Pose(m, &clip, 0.0f)[root][3].x, Pose(m, &clip, end)[root][3].x, 1e-3f)
                << "and comes back";
        } else {
            EXPECT_LT(maxX, 1e-3f) << name;
        }
    }
}

// At the wrap a loop goes straight from its last pose to its first, so a gap between them would
// show as a jerk. Positions include the rotations of all parents, so a limb that is bent
// differently shows up in the nodes below it.
TEST_P(AthleteModel, LoopingClipsEndWhereTheyStart) {
    const tinygltf::Model& m = M();
    for (const std::string& name : kLooping) {
        const tinygltf::Animation& clip = Clip(name);
        std::vector<glm::mat4> first = Pose(m, &clip, 0.0f), last = Pose(m, &clip, ClipDuration(m, clip));
        for (size_t i = 0; i < first.size(); ++i)
            EXPECT_LT(
                glm::distance(Position(first, static_cast<int>(i)), Position(last, static_cast<int>(i))),
                1e-3f)
                << name << " " << m.nodes[i].name;
    }
}

TEST_P(AthleteModel, FeetMeetTheGroundAndNeverSinkIntoIt) {
    const tinygltf::Model& m = M();
    for (const std::string& name : kClips) {
        const tinygltf::Animation& clip = Clip(name);
        // A run has moments with both feet in the air, so it is excused from touching the ground
        // at each key, but lowestEver still requires contact at one key or more.
        bool running = name == "Run" || name == "RunBall";
        float lowestEver = 1e9f;
        for (float t : KeyTimes(m, clip)) {
            glm::vec3 lo, hi;
            // The bounds cover the posed vertices of the whole body rather than the foot pivots,
            // which sit above the soles.
            Bounds(PosedVertices(m, Pose(m, &clip, t)), lo, hi);
            EXPECT_GT(lo.y, -0.03f) << name << " at " << t;
            // Standing clips keep a foot planted all the time.
            if (!running) {
                EXPECT_LT(lo.y, 0.03f) << name << " at " << t;
            }
            EXPECT_GT(hi.y, 1.2f) << name << " stays upright at " << t;
            lowestEver = std::min(lowestEver, lo.y);
        }
        EXPECT_LT(lowestEver, 0.03f) << name;
    }
}

TEST_P(AthleteModel, RunAlternatesLegsAndSwingsArmsAgainstThem) {
    for (const char* name : {"Run", "RunBall"}) {
        std::vector<float> steps = EventTimes(Clip(name), "OnStepCycleCompleted");
        ASSERT_EQ(steps.size(), 2u);
        // Both values are left minus right along z, so a positive stride means that the left foot
        // leads.
        float stride[2], arms[2];
        for (int i = 0; i < 2; ++i) {
            stride[i] = At(name, steps[i], "Foot.L").z - At(name, steps[i], "Foot.R").z;
            arms[i] = At(name, steps[i], "Hand.L").z - At(name, steps[i], "Hand.R").z;
            EXPECT_GT(std::fabs(stride[i]), 0.3f) << name << ": a real stride at each step";
        }
        // Opposite signs give a negative product: strides of 0.5 and -0.5 make -0.25, while the
        // same foot leading twice would make a positive number.
        EXPECT_LT(stride[0] * stride[1], 0.0f) << name << ": the leading foot changes each step";
        // RunBall is left out because both hands are on the ball there and cannot swing. In Run, a
        // left foot 0.5 ahead with the left hand 0.3 behind gives -0.15 and passes.
        if (std::string(name) == "Run") {
            for (int i = 0; i < 2; ++i)
                EXPECT_LT(stride[i] * arms[i], 0.0f) << "each arm swings against its leg";
        }
        // The body bobs up and down.
        float lo = 1e9f, hi = -1e9f;
        // The range of the pelvis height is taken over the whole clip, since the two step moments
        // alone could have the same height.
        for (float t : KeyTimes(M(), Clip(name))) {
            float y = At(name, t, "Pelvis").y;
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
        EXPECT_GT(hi - lo, 0.03f) << name;
    }
}

// Hands and socket are measured against each other at each key, so the ball's path may be changed
// freely as long as the hands follow it.
TEST_P(AthleteModel, HandsHoldTheBallWhereverTheSocketGoes) {
    struct Hold {
        const char* clip;
        float from, to; // seconds; to < 0 means the clip's end
    };
    // The stretches in which the ball is in the hands: running with it, the ready stance, a throw
    // up to its release, a catch from the moment the hands close.
    const Hold holds[] = {{"RunBall", 0.0f, -1.0f}, {"Idle1", 0.0f, -1.0f}, {"Catch", 0.3f, -1.0f}};
    // Copied into a vector so that a row can be dropped for the enemy and the throw added once its
    // release time is known.
    std::vector<Hold> all(std::begin(holds), std::end(holds));
    // Removes the Idle1 row by its position, so the order of `holds` matters here.
    if (std::string(GetParam()) == "Enemy") all.erase(all.begin() + 1); // a defender's stance is arms out
    // The end of the hold is read from the clip's own event, so retiming the throw moves the
    // checked stretch with it.
    std::vector<float> release = EventTimes(Clip("Throw"), "OnThrowAnimCompleted");
    ASSERT_EQ(release.size(), 1u);
    all.push_back({"Throw", 0.0f, release[0]});
    for (const Hold& h : all) {
        const tinygltf::Animation& clip = Clip(h.clip);
        float to = h.to < 0 ? ClipDuration(M(), clip) : h.to;
        for (float t : KeyTimes(M(), clip)) {
            // The small allowance keeps the key at the release itself in the check when rounding
            // puts it slightly later than the event.
            if (t < h.from || t > to + 1e-4f) continue;
            std::vector<glm::mat4> pose = Pose(M(), &clip, t);
            glm::vec3 socket = InChest(M(), pose, Position(pose, NodeIndex(M(), "BallSocket")));
            glm::vec3 left = InChest(M(), pose, Position(pose, NodeIndex(M(), "Hand.L")));
            glm::vec3 right = InChest(M(), pose, Position(pose, NodeIndex(M(), "Hand.R")));
            // Together these limits put one hand on each side of the ball: with the socket at x =
            // 0, hands at -0.12 and 0.12 pass if they are near it in y and z, while two hands on
            // the same side fail.
            EXPECT_LT(left.x, socket.x - 0.08f) << h.clip << " at " << t;
            EXPECT_GT(right.x, socket.x + 0.08f) << h.clip << " at " << t;
            EXPECT_LT(glm::distance(left, socket), 0.2f) << h.clip << " at " << t;
            EXPECT_LT(glm::distance(right, socket), 0.2f) << h.clip << " at " << t;
        }
    }
}

TEST_P(AthleteModel, WithArmsFreeTheBallRidesInTheRightHand) {
    std::vector<std::string> clips = {"Run", "Idle2", "Sidestep"};
    if (std::string(GetParam()) == "Enemy") clips.push_back("Idle1"); // the defender's crouch, arms out
    for (const std::string& name : clips) {
        const tinygltf::Animation& clip = Clip(name);
        for (float t : KeyTimes(M(), clip)) {
            std::vector<glm::mat4> pose = Pose(M(), &clip, t);
            glm::vec3 socket = Position(pose, NodeIndex(M(), "BallSocket"));
            // Distances are the same in any frame, so the positions need no conversion to the
            // chest. The two limits exclude a two-handed hold, in which both hands are closer than
            // 0.2.
            EXPECT_LT(glm::distance(socket, Position(pose, NodeIndex(M(), "Hand.R"))), 0.2f)
                << name << " at " << t;
            EXPECT_GT(glm::distance(socket, Position(pose, NodeIndex(M(), "Hand.L"))), 0.3f)
                << name << " at " << t;
        }
    }
}

TEST_P(AthleteModel, ThrowWindsUpBehindTheHeadAndReleasesInFront) {
    const tinygltf::Model& m = M();
    const tinygltf::Animation& clip = Clip("Throw");
    // at(0) throws when the clip has no release event, which fails the test before the time is
    // used.
    float release = EventTimes(clip, "OnThrowAnimCompleted").at(0);
    bool woundUp = false;
    for (float t : KeyTimes(m, clip)) {
        // Key times ascend, so the first key at or after the release ends the wind-up.
        if (t >= release) break;
        std::vector<glm::mat4> pose = Pose(m, &clip, t);
        glm::vec3 ball = Position(pose, NodeIndex(m, "BallSocket"));
        glm::vec3 head = Position(pose, NodeIndex(m, "Head"));
        // Both conditions have to hold at the same key. Forward is +z, so a smaller z than the
        // head's is behind it; a ball that is low behind the back does not count.
        if (ball.z < head.z && ball.y > head.y) woundUp = true;
    }
    EXPECT_TRUE(woundUp) << "the ball goes back over the head before the release";
    std::vector<glm::mat4> pose = Pose(m, &clip, release);
    glm::vec3 ball = Position(pose, NodeIndex(m, "BallSocket"));
    glm::vec3 head = Position(pose, NodeIndex(m, "Head"));
    EXPECT_GT(ball.z, head.z + 0.2f) << "released in front";
    EXPECT_GT(ball.y, head.y - 0.1f) << "at about head height";
    // Release comes after the wind-up and leaves time for a follow-through.
    float duration = ClipDuration(m, clip);
    // In a clip of 1 second the release has to fall between 0.25 and 0.75 seconds.
    EXPECT_GT(release, 0.25f * duration);
    EXPECT_LT(release, 0.75f * duration);
}

TEST_P(AthleteModel, CatchBringsTheHandsForwardThenIn) {
    const tinygltf::Model& m = M();
    const tinygltf::Animation& clip = Clip("Catch");
    float duration = ClipDuration(m, clip);
    // How far the midpoint of the hands is in front of the chest. Measuring from the chest keeps a
    // lean or step of the whole body from counting as a reach.
    auto reach = [&](float t) {
        std::vector<glm::mat4> pose = Pose(m, &clip, t);
        glm::vec3 hands =
            (Position(pose, NodeIndex(m, "Hand.L")) + Position(pose, NodeIndex(m, "Hand.R"))) * 0.5f;
        return hands.z - Position(pose, NodeIndex(m, "Chest")).z;
    };
    float furthest = 0.0f;
    for (float t : KeyTimes(m, clip))
        if (t < duration * 0.5f) furthest = std::max(furthest, reach(t));
    // Reaches of 0.2 at the start, 0.5 at the furthest and 0.3 at the end pass both checks; hands
    // that stay out at 0.5 fail the second.
    EXPECT_GT(furthest, reach(0.0f) + 0.1f);
    EXPECT_LT(reach(duration), furthest - 0.1f);
}

// The strings serve three purposes: the model to load, the value compared with "Enemy" in the
// tests above, and the suffix of the test name, which gtest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Athletes, AthleteModel, ::testing::Values("Hero", "Enemy"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST(AthleteTests, DefendersAreBroaderAndWearAHeadband) {
    // The width is taken from the chest mesh's own vertices, without any pose, so neither
    // animation nor the placement of the node affects it.
    auto chestWidth = [](const tinygltf::Model& m) {
        glm::vec3 lo(1e9f), hi(-1e9f);
        const tinygltf::Mesh& mesh = m.meshes[m.nodes[NodeIndex(m, "Chest")].mesh];
        for (const tinygltf::Primitive& p : mesh.primitives) {
            std::vector<float> pos = Floats(m, p.attributes.at("POSITION"));
            // Positions are packed as x, y, z, so a step of 3 visits the x of each vertex.
            for (size_t v = 0; v < pos.size(); v += 3) {
                lo.x = std::min(lo.x, pos[v]);
                hi.x = std::max(hi.x, pos[v]);
            }
        }
        return hi.x - lo.x;
    };
    // A hero's chest 0.40 wide needs an enemy's wider than 0.42.
    EXPECT_GT(chestWidth(CommittedModel("Enemy")), chestWidth(CommittedModel("Hero")) * 1.05f);
    // The headband is drawn in the trim slot on the head; the hero's head has no trim.
    auto headHasTrim = [](const tinygltf::Model& m) {
        // The material is matched by name rather than by index, since the two models may list
        // their materials in different orders.
        for (const tinygltf::Primitive& p : m.meshes[m.nodes[NodeIndex(m, "Head")].mesh].primitives)
            if (m.materials[p.material].name == "Color7") return true;
        return false;
    };
    EXPECT_TRUE(headHasTrim(CommittedModel("Enemy")));
    EXPECT_FALSE(headHasTrim(CommittedModel("Hero")));
}
