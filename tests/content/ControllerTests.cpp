// The animator controllers: the triggers the character driver fires, the states they lead to,
// and that every state plays a clip its model really has.

#include "GltfProbe.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

using namespace handoff::contenttests;
using Json = nlohmann::json;

namespace {

// The animation kinds in enumeration order: the driver fires the trigger of the kind's name.
const std::vector<std::string> kKinds = {"Idle1", "Idle2", "Sidestep", "Throw", "Catch", "Run", "RunBall"};

// A file that cannot be opened is reported by name first. The expectation does not stop the
// function, so the parse still runs and throws on the unreadable stream, which ends the calling
// test.
Json ReadController(const std::string& name) {
    std::ifstream in(AssetsDir() / "Animators" / (name + ".controller.json"));
    EXPECT_TRUE(in.good()) << name;
    return Json::parse(in);
}

struct ControllerCase {
    const char* name;
    const char* model;
    bool athlete;
};

// Each model string is used twice: it must equal the controller's "model" entry character for
// character, and it is joined to the assets directory to load the file. The name doubles as file
// name and test suffix, so keep it unique and alphanumeric.
const ControllerCase kControllers[] = {
    {"Hero", "Models/Hero.gltf", true},
    {"Enemy", "Models/Enemy.gltf", true},
    {"Exit", "Models/Exit.gltf", false}, // the goal's celebration, started when the ball goes in
    {"Flag", "Models/Flag.gltf", false},
};

class Controller : public ::testing::TestWithParam<ControllerCase> {};

} // namespace

TEST_P(Controller, StatesPlayClipsTheModelHasAndTransitionsNameRealStates) {
    const ControllerCase& c = GetParam();
    Json ctl = ReadController(c.name);
    // Fatal, because the clip checks below would otherwise be made against a different model than
    // the controller plays.
    ASSERT_EQ(ctl.at("model").get<std::string>(), c.model);
    std::string error;
    tinygltf::Model m = LoadGltf(AssetsDir() / c.model, error);
    // LoadGltf puts loader warnings into the same string, so a model that loads with a warning
    // stops here too.
    ASSERT_EQ(error, "");
    std::set<std::string> states;
    for (const Json& s : ctl.at("states")) {
        std::string name = s.at("name");
        // insert reports false in second when the name is already there. The set must be complete
        // before the default state and the transitions are looked up in it.
        EXPECT_TRUE(states.insert(name).second) << "duplicate state " << name;
        EXPECT_NE(FindClip(m, s.at("clip")), nullptr) << name << " plays " << s.at("clip");
        EXPECT_GT(s.at("speed").get<double>(), 0.0);
        EXPECT_TRUE(s.at("loop").is_boolean());
        for (const Json& b : s.at("behaviours"))
            EXPECT_EQ(b.at("type"), "AnimationOffsetResolver");
    }
    EXPECT_TRUE(states.count(ctl.at("defaultState")));
    std::set<std::string> triggers;
    for (const Json& p : ctl.at("parameters")) {
        EXPECT_EQ(p.at("type"), "trigger");
        triggers.insert(p.at("name"));
    }
    for (const Json& t : ctl.at("transitions")) {
        std::string from = t.at("from");
        // "Any" is accepted as a source without being listed as a state; a target gets no such
        // exception.
        EXPECT_TRUE(from == "Any" || states.count(from)) << from;
        EXPECT_TRUE(states.count(t.at("to"))) << t.at("to");
        EXPECT_GE(t.at("duration").get<double>(), 0.0);
        // A transition fires on a trigger, or when its state's clip reaches the exit time.
        EXPECT_NE(t.contains("trigger"), t.contains("exitTime"));
        // The check above does not stop the test, so both keys or neither may still be present
        // here. Each is tested before at(), which throws on a missing key.
        if (t.contains("trigger")) {
            EXPECT_TRUE(triggers.count(t.at("trigger")));
        }
        if (t.contains("exitTime")) {
            EXPECT_GT(t.at("exitTime").get<double>(), 0.0);
            EXPECT_LE(t.at("exitTime").get<double>(), 1.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Controllers, Controller, ::testing::ValuesIn(kControllers),
                         [](const ::testing::TestParamInfo<ControllerCase>& info) {
                             return std::string(info.param.name);
                         });

class AthleteController : public ::testing::TestWithParam<const char*> {};

TEST_P(AthleteController, EachAnimationKindIsATriggerLeadingToItsOwnState) {
    Json ctl = ReadController(GetParam());
    std::vector<std::string> parameters;
    for (const Json& p : ctl.at("parameters"))
        parameters.push_back(p.at("name"));
    // Vectors compare element by element, so order matters as well as content: swapping Run and
    // RunBall fails.
    EXPECT_EQ(parameters, kKinds);
    for (const std::string& kind : kKinds) {
        int leading = 0;
        // value() supplies a default where at() would throw, since a timed transition carries no
        // trigger.
        for (const Json& t : ctl.at("transitions"))
            if (t.value("trigger", "") == kind) {
                ++leading;
                EXPECT_EQ(t.at("from"), "Any") << "a kind can be requested from any state";
                EXPECT_EQ(t.at("to"), kind);
            }
        // Zero would leave the trigger without effect, and two would make its target ambiguous.
        EXPECT_EQ(leading, 1) << kind;
    }
    EXPECT_EQ(ctl.at("defaultState"), "Idle1");
}

TEST_P(AthleteController, EveryStateSnapsRootMotionDriftAndOnlyThrowAndCatchPlayOnce) {
    Json ctl = ReadController(GetParam());
    ASSERT_EQ(ctl.at("states").size(), kKinds.size());
    for (const Json& s : ctl.at("states")) {
        std::string name = s.at("name");
        EXPECT_EQ(s.at("clip"), name);
        // Fatal, because the next line indexes the first behaviour.
        ASSERT_EQ(s.at("behaviours").size(), 1u) << name;
        EXPECT_EQ(s.at("behaviours")[0].at("type"), "AnimationOffsetResolver");
        bool once = name == "Throw" || name == "Catch";
        EXPECT_EQ(s.at("loop").get<bool>(), !once) << name;
    }
    // Only the throw hands over by itself when it ends: the thrower stands ready again.
    int timed = 0;
    for (const Json& t : ctl.at("transitions"))
        if (t.contains("exitTime")) {
            ++timed;
            EXPECT_EQ(t.at("from"), "Throw");
            EXPECT_EQ(t.at("to"), "Idle1");
        }
    // Without this count the loop would pass even if no timed transition existed.
    EXPECT_EQ(timed, 1);
}

INSTANTIATE_TEST_SUITE_P(Athletes, AthleteController, ::testing::Values("Hero", "Enemy"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST(ControllerTests, TheGoalCelebratesOnceAndMovesItsNet) {
    Json ctl = ReadController("Exit");
    ASSERT_EQ(ctl.at("states").size(), 1u);
    EXPECT_FALSE(ctl.at("states")[0].at("loop").get<bool>());
    std::string error;
    tinygltf::Model m = LoadGltf(AssetsDir() / "Models/Exit.gltf", error);
    ASSERT_EQ(error, "");
    const tinygltf::Animation* clip = FindClip(m, ctl.at("states")[0].at("clip"));
    ASSERT_NE(clip, nullptr);
    int net = NodeIndex(m, "Net");
    // NodeIndex gives -1 for a missing node, and net is used as an index below.
    ASSERT_GE(net, 0);
    ASSERT_GE(NodeIndex(m, "TargetPoint"), 0) << "where the final pass comes to rest";
    // Column 2 of a node's matrix is its z axis, whose length is the z scale. The limit of 1.2
    // therefore asks for a stretch of more than 20 percent, not for a distance moved.
    float biggest = 0.0f;
    for (float t : Floats(m, clip->samplers[0].input))
        biggest = std::max(biggest, glm::length(glm::vec3(Pose(m, clip, t)[net][2])));
    EXPECT_GT(biggest, 1.2f) << "the net bulges back as the ball hits it";
    float end = ClipDuration(m, *clip);
    // With a null clip Pose returns the rest pose and ignores the time. All four matrix columns
    // are compared, so leftover rotation or scale fails as well as leftover movement.
    std::vector<glm::mat4> rest = Pose(m, nullptr, 0.0f), last = Pose(m, clip, end);
    for (size_t i = 0; i < rest.size(); ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_LT(glm::distance(rest[i][c], last[i][c]), 1e-3f)
                << m.nodes[i].name << " settles back to rest";
}
