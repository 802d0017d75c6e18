/*
 * Drives the character animation component through an inline animator controller, then through the
 * generated controllers when those are present. The inline tests build a character, give its
 * animator the parsed controller, call Init, request kinds through StartAnim and step frames so
 * that triggers are consumed. Two mechanisms run through the checks: a throw locks out further
 * requests until its clip's event arrives, and resolver states put the model back on its root at
 * the end of the frame in which they are entered. Init has to come before subscribing to the
 * throw, because it creates the event. The content tests skip themselves where no generated data
 * exists.
 */
#include "actors/AnimationOffsetResolver.h"
#include "actors/CharacterAnimBeh.h"
#include "actors/support/ActorWorld.h"
#include "platform/Log.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/Errors.h"
#include "platform/render/MeshRenderer.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/Resources.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

using namespace engine;
using handoff::AnimationOffsetResolver;
using handoff::CharacterAnimBeh;
using AnimType = CharacterAnimBeh::AnimType;
using actors_test::RefTo;

namespace {

// The order matters for one test, which stores currentAnim as 5 and expects Run, the element at
// index 5 here. A kind left out of this list would get no state in the inline controller and no
// check in the generated ones.
const AnimType kAllKinds[] = {AnimType::Idle1, AnimType::Idle2, AnimType::Sidestep, AnimType::Throw,
                              AnimType::Catch, AnimType::Run,   AnimType::RunBall};

// A controller like the characters' own, written inline: a state and a trigger per kind
// (all but those in `leaveOut`), offset resolvers on Idle1, Idle2 and Catch, a throw clip of
// 0.9 s whose release event comes at 0.42 s (none when `throwSignals` is false), and a
// sidestep that carries the model sideways on Root.
nlohmann::json CharacterController(bool throwSignals = true, const std::vector<AnimType>& leaveOut = {}) {
    using nlohmann::json;
    json c;
    c["clips"] = json::array();
    c["parameters"] = json::array();
    c["states"] = json::array();
    c["transitions"] = json::array();
    int index = 0;
    for (AnimType kind : kAllKinds) {
        // One string names the clip, the state and the trigger of a kind, so a test can compare
        // CurrentStateName and IsTriggerSet with the same CharacterAnimBeh::Name.
        const std::string name(CharacterAnimBeh::Name(kind));
        json clip = {{"name", name}, {"duration", kind == AnimType::Throw ? 0.9 : 0.6}};
        clip["tracks"] = json::array({{{"node", "Root/Arm"},
                                       {"property", "position"},
                                       {"keys", json::array({{{"time", 0}, {"value", {index, 0, 0}}}})}}});
        // Root travels 0.6 units in 0.6 s, a speed of one unit a second, which the resolver test
        // uses to predict how far the model has drifted.
        if (kind == AnimType::Sidestep)
            clip["tracks"].push_back({{"node", "Root"},
                                      {"property", "position"},
                                      {"keys", json::array({{{"time", 0}, {"value", {0, 0, 0}}},
                                                            {{"time", 0.6}, {"value", {0.6, 0, 0}}}})}});
        if (kind == AnimType::Throw && throwSignals)
            clip["events"] = json::array({{{"time", 0.42}, {"function", "OnThrowAnimCompleted"}}});
        if (kind == AnimType::Run || kind == AnimType::RunBall)
            clip["events"] = json::array({{{"time", 0.3}, {"function", "OnStepCycleCompleted"}}});
        c["clips"].push_back(clip);
        ++index;
        // Throw and Catch play once and the rest loop. Throw must come to an end for its exit
        // transition below to lead back to Idle1.
        json state = {
            {"name", name}, {"clip", name}, {"loop", kind != AnimType::Throw && kind != AnimType::Catch}};
        if (kind == AnimType::Idle1 || kind == AnimType::Idle2 || kind == AnimType::Catch)
            state["behaviours"] = json::array({{{"type", "AnimationOffsetResolver"}}});
        c["states"].push_back(state);
        // Skipping here leaves the state and clip in place but omits the trigger and its
        // transition, so a left-out kind exists yet cannot be requested.
        if (std::find(leaveOut.begin(), leaveOut.end(), kind) != leaveOut.end()) continue;
        c["parameters"].push_back({{"name", name}, {"type", "trigger"}});
        // Starting from Any lets a trigger interrupt whichever state is playing, so a trigger that
        // stays pending could pull the character away later.
        c["transitions"].push_back({{"from", "Any"}, {"to", name}, {"trigger", name}, {"duration", 0.05}});
    }
    // Taken without a trigger once the throw clip has run to its end, which is how the animator
    // can leave Throw while the driver still considers itself locked.
    c["transitions"].push_back({{"from", "Throw"}, {"to", "Idle1"}, {"exitTime", 1.0}, {"duration", 0.1}});
    c["defaultState"] = "Idle1";
    return c;
}

// Records, in the late hook, what the model looked like after the frame's animation.
class LateProbe final : public Component {
    ENGINE_COMPONENT(LateProbe)
public:
    glm::vec3 position{0.0f};
    bool rootMotion = false;

protected:
    // Runs after the frame's animation but before the end-of-frame reset, so it keeps a view of
    // the model that a test looking only after Frames(1) could no longer get.
    void LateUpdate() override {
        position = GetTransform().LocalPosition();
        if (auto* a = GetComponent<Animator>()) rootMotion = a->ApplyRootMotion();
    }
};
// Registration lets the component be created from the type name "LateProbe" in the fixture's JSON.
ENGINE_REGISTER_COMPONENT(LateProbe);

class CharacterAnimBehTests : public ::testing::Test {
protected:
    // Character -> Model (animator, driver) -> Root -> Arm.
    CharacterAnimBeh& Build(const nlohmann::json& controller,
                            const nlohmann::json& driverFields = nlohmann::json::object()) {
        // The caller's fields are copied so that the animator reference can be added without
        // changing a test's own table.
        nlohmann::json fields = driverFields;
        fields["animator"] = RefTo("Model");
        GameObject& character =
            world.Build({{"name", "Character"},
                         {"children",
                          {{{"name", "Model"},
                            {"components",
                             {{{"type", "Animator"}, {"fields", {{"applyRootMotion", true}}}},
                              {{"type", "CharacterAnimBeh"}, {"fields", fields}},
                              {{"type", "LateProbe"}}}},
                            {"children", {{{"name", "Root"}, {"children", {{{"name", "Arm"}}}}}}}}}}});
        // These pointers follow the most recently built character only, so a test that builds
        // twice must finish with the first one before calling Build again.
        model = &character.GetTransform().Find("Model")->GetGameObject();
        animator = model->GetComponent<Animator>();
        // The controller is attached after the tree is built and before any test calls Init,
        // because Init sets a trigger that has to exist in it.
        animator->SetController(AnimatorController::Parse(controller, "character.controller.json"));
        return *model->GetComponent<CharacterAnimBeh>();
    }

    actors_test::ActorWorld world;
    GameObject* model = nullptr;
    Animator* animator = nullptr;
};

TEST_F(CharacterAnimBehTests, InitHandsEveryResolverTheResetAndStartsTheSceneKind) {
    struct Case {
        nlohmann::json fields;
        AnimType expected;
    };
    // Without a stored currentAnim the driver starts in Idle1; the second case shows that a value
    // saved in the scene is respected.
    const Case cases[] = {{nlohmann::json::object(), AnimType::Idle1}, {{{"currentAnim", 5}}, AnimType::Run}};
    for (const Case& c : cases) {
        CharacterAnimBeh& driver = Build(CharacterController(), c.fields);
        // Init must leave a foreign trigger pending, whereas StartAnim clears them all. Setting
        // Catch beforehand makes that difference visible.
        animator->SetTrigger("Catch"); // not touched by Init
        driver.Init();
        EXPECT_EQ(driver.GetAnimator(), animator);
        // Three because the inline controller puts a resolver on Idle1, Idle2 and Catch.
        ASSERT_EQ(driver.OffsetResolvers().size(), 3u);
        for (const auto& resolver : driver.OffsetResolvers()) {
            EXPECT_TRUE(resolver->onEnter);
            EXPECT_TRUE(resolver->onExit);
        }
        EXPECT_TRUE(animator->IsTriggerSet(CharacterAnimBeh::Name(c.expected)));
        EXPECT_TRUE(animator->IsTriggerSet("Catch"));
        EXPECT_EQ(driver.GetCurrentAnim(), c.expected);
        // Both triggers lead out of Any, so Catch has to be withdrawn before the next frame or it
        // could win over the starting kind.
        animator->ResetTrigger("Catch");
        world.Frames(1);
        EXPECT_EQ(animator->CurrentStateName(), CharacterAnimBeh::Name(c.expected));
        // Destroying the root removes the whole character, and the extra frame lets the removal
        // take effect before the next case builds another.
        Destroy(model->GetTransform().Root().GetGameObject());
        world.Frames(1);
    }
}

TEST_F(CharacterAnimBehTests, AThrowLocksTheDriverUntilItsEventThenPublishesWithTheLockReleased) {
    CharacterAnimBeh& driver = Build(CharacterController());
    driver.Init();
    world.Frames(10); // past the cross-fade into the starting kind

    int calls = 0;
    bool lockedDuringCall = true;
    int frameOfCall = -1;
    // The callback records the lock and then requests a new kind at once. That request only gets
    // through if the driver releases the lock before it publishes; in the opposite order it would
    // be dropped and the character would not reach RunBall.
    driver.SubscribeToThrow([&] {
        ++calls;
        lockedDuringCall = driver.IsThrowAnimInProgress();
        frameOfCall = world.World().FrameCount();
        driver.StartAnim(AnimType::RunBall); // the subscriber may go on at once
    });
    driver.StartAnim(AnimType::Throw);
    // The trigger is consumed in the next frame, so that frame is counted as the first one of the
    // throw.
    const int frameOfThrow = world.World().FrameCount() + 1;
    EXPECT_TRUE(driver.IsThrowAnimInProgress());

    // Requests during the throw are dropped entirely.
    driver.StartAnim(AnimType::Catch);
    // A dropped request must leave no trace: the recorded kind stays Throw, Catch is not set, and
    // the pending Throw trigger is not cleared by the attempt.
    EXPECT_EQ(driver.GetCurrentAnim(), AnimType::Throw);
    EXPECT_FALSE(animator->IsTriggerSet("Catch"));
    EXPECT_TRUE(animator->IsTriggerSet("Throw"));

    // A second and a half, longer than the 0.9 s throw clip, so a repeated event would have shown
    // up in the call count.
    world.Frames(90);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(lockedDuringCall);
    // The release is 0.42 s into the throw clip.
    const float secondsToRelease = static_cast<float>(frameOfCall - frameOfThrow + 1) / 60.0f;
    EXPECT_GE(secondsToRelease, 0.42f);
    EXPECT_LT(secondsToRelease, 0.42f + 2.0f / 60.0f);
    EXPECT_EQ(driver.GetCurrentAnim(), AnimType::RunBall);
    EXPECT_EQ(animator->CurrentStateName(), "RunBall");
    EXPECT_FALSE(driver.IsThrowAnimInProgress());
}

// The lock depends on the clip's event, not on the animator's state. After three seconds the
// animator has left Throw through its exit transition, yet the later RunBall request is still
// dropped, so a throw clip without the event keeps the driver in Throw.
TEST_F(CharacterAnimBehTests, AThrowThatNeverSignalsKeepsTheDriverLocked) {
    CharacterAnimBeh& driver = Build(CharacterController(false));
    driver.Init();
    int calls = 0;
    driver.SubscribeToThrow([&] { ++calls; });
    driver.StartAnim(AnimType::Throw);
    world.Frames(180);
    driver.StartAnim(AnimType::RunBall);
    world.Frames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(driver.IsThrowAnimInProgress());
    EXPECT_EQ(driver.GetCurrentAnim(), AnimType::Throw);
    EXPECT_EQ(animator->CurrentStateName(), "Idle1"); // where the throw's exit led
}

TEST_F(CharacterAnimBehTests, ARequestClearsEveryTriggerStillPending) {
    CharacterAnimBeh& driver = Build(CharacterController());
    driver.Init();
    world.Frames(10);
    // Planted directly on the animator, past the driver, to show that StartAnim resets the
    // triggers of all kinds and not only the one it fired last.
    animator->SetTrigger("Sidestep"); // fired earlier by someone, not consumed yet
    driver.StartAnim(AnimType::Catch);
    driver.StartAnim(AnimType::RunBall); // the same frame, as a catching hero does
    for (AnimType kind : kAllKinds)
        EXPECT_EQ(animator->IsTriggerSet(CharacterAnimBeh::Name(kind)), kind == AnimType::RunBall)
            << CharacterAnimBeh::Name(kind);
    world.Frames(1);
    EXPECT_EQ(animator->CurrentStateName(), "RunBall");
    // Ten more frames give a leftover trigger time to act; the character must still be running,
    // not caught by a delayed Catch or Sidestep.
    world.Frames(10);
    EXPECT_EQ(animator->CurrentStateName(), "RunBall");
}

// Each Init creates a fresh throw event, so earlier subscribers are silently dropped and have to
// subscribe again.
TEST_F(CharacterAnimBehTests, ASecondInitReplacesTheThrowEvent) {
    CharacterAnimBeh& driver = Build(CharacterController());
    driver.Init();
    int early = 0, late = 0;
    driver.SubscribeToThrow([&] { ++early; });
    driver.Init();
    driver.SubscribeToThrow([&] { ++late; });
    // Called directly, without a throw in progress, to show that the handler publishes on its own
    // account and reaches only the subscriber of the second event.
    driver.OnThrowAnimCompleted();
    EXPECT_EQ(early, 0);
    EXPECT_EQ(late, 1);
}

TEST_F(CharacterAnimBehTests, EnteringAResolverStateSnapsTheModelBackAtTheEndOfTheFrame) {
    CharacterAnimBeh& driver = Build(CharacterController());
    auto* probe = model->GetComponent<LateProbe>();
    driver.Init();
    world.Frames(2);
    driver.StartAnim(AnimType::Sidestep); // no resolver: root motion carries the model sideways
    // Half a second at one unit a second carries the model about 0.5 units, comfortably past the
    // 0.25 asked for below even though the cross-fade takes away a little.
    world.Frames(30);
    // The sidestep does not turn the model, so a turn is added by hand; otherwise the check that
    // rotation is reset would prove nothing.
    model->GetTransform().SetLocalEulerAngles({0, 20, 0});
    EXPECT_GT(model->GetTransform().LocalPosition().x, 0.25f);

    // Entering Idle2 runs its resolver's callback, which switches root motion off for the rest of
    // the frame and postpones the reset to its end. The probe catches the state in between, the
    // direct checks the state afterwards.
    driver.StartAnim(AnimType::Idle2);
    world.Frames(1);
    // Within the frame of entering, the model was still off its root and root motion was off...
    EXPECT_GT(probe->position.x, 0.25f);
    EXPECT_FALSE(probe->rootMotion);
    // ...and at its end it stands on the root again, facing forward, with root motion back on.
    EXPECT_EQ(model->GetTransform().LocalPosition(), glm::vec3(0.0f));
    EXPECT_EQ(model->GetTransform().LocalEulerAngles(), glm::vec3(0.0f));
    EXPECT_TRUE(animator->ApplyRootMotion());
}

TEST_F(CharacterAnimBehTests, FailureRules) {
    {
        // A kind whose trigger the controller lacks is still recorded; the animator stays put.
        CharacterAnimBeh& driver = Build(CharacterController(true, {AnimType::Sidestep}));
        // Init and one frame bring the character into Idle1 first, so the later state check shows
        // that the failed request moved nothing.
        driver.Init();
        world.Frames(1);
        // Opened after Init so that the message found can only come from the request that follows.
        LogCapture log;
        driver.StartAnim(AnimType::Sidestep);
        world.Frames(5);
        EXPECT_EQ(driver.GetCurrentAnim(), AnimType::Sidestep);
        EXPECT_EQ(animator->CurrentStateName(), "Idle1");
        EXPECT_TRUE(log.Contains("parameter 'Sidestep' does not exist"));
        // Removes this character before the next block builds its own under the same names.
        Destroy(model->GetTransform().Root().GetGameObject());
        world.Frames(1);
    }
    {
        // Before Init there is no throw event; resolvers without callbacks do nothing.
        CharacterAnimBeh& driver = Build(CharacterController());
        // The throw event does not exist until Init, and subscribing early fails loudly instead of
        // losing the callback.
        EXPECT_THROW(driver.SubscribeToThrow([] {}), PlainError);
        model->GetTransform().SetLocalPosition({1, 0, 0});
        // With root motion off, only a resolver could move the model from x = 1. Idle2 is entered
        // straight through the animator, so its resolver runs without the callbacks that Init
        // would have given it, and the position stays.
        animator->SetApplyRootMotion(false);
        animator->SetTrigger("Idle2");
        world.Frames(3);
        EXPECT_EQ(animator->CurrentStateName(), "Idle2");
        EXPECT_EQ(model->GetTransform().LocalPosition(), glm::vec3(1, 0, 0));
        driver.animator = nullptr;
        EXPECT_THROW(driver.Init(), MissingReferenceError);
    }
}

// The characters' real controllers and models, when the content has been generated.
TEST(CharacterContentTests, RealControllersServeTheDriver) {
    const std::filesystem::path animators = Resources::Root() / "Animators";
    const char* characters[] = {"Hero", "Enemy"};
    bool any = false;
    for (const char* name : characters) {
        const std::string path = std::string("Animators/") + name + ".controller.json";
        // A missing controller is passed over, so one character can be checked without the other;
        // the test is skipped only when neither is found.
        if (!std::filesystem::exists(Resources::Root() / path)) continue;
        any = true;
        auto controller = AnimatorController::Load(path);
        ASSERT_NE(controller, nullptr) << path;
        bool anyResolver = false;
        for (AnimType kind : kAllKinds) {
            const std::string kindName(CharacterAnimBeh::Name(kind));
            // A negative index means that the parameter is absent. The assertion stops the test
            // there, before the index is compared with the transitions below.
            int trigger = controller->FindParameter(kindName);
            ASSERT_GE(trigger, 0) << path << ": " << kindName;
            // Having the trigger is not enough: some transition must use it and end in the state
            // of the same name, or a request would be recorded without being seen.
            bool leadsThere = false;
            for (const AnimatorTransition& t : controller->transitions)
                if (t.trigger == trigger && controller->states[static_cast<size_t>(t.to)].name == kindName)
                    leadsThere = true;
            EXPECT_TRUE(leadsThere) << path << ": " << kindName;
        }
        for (const AnimatorState& s : controller->states)
            for (const std::string& b : s.behaviours)
                anyResolver = anyResolver || b == "AnimationOffsetResolver";
        EXPECT_TRUE(anyResolver) << path;
        auto throwClip = controller->states[static_cast<size_t>(controller->FindState("Throw"))].clip;
        // Exactly one event, because each one would release the lock and publish the throw again.
        ASSERT_EQ(throwClip->events.size(), 1u) << path;
        EXPECT_EQ(throwClip->events[0].function, "OnThrowAnimCompleted");
        // The event must lie strictly inside the clip, so that the throw has begun when it fires
        // and has not yet reached the end that leads out of the state.
        EXPECT_GT(throwClip->events[0].time, 0.0f);
        EXPECT_LT(throwClip->events[0].time, throwClip->duration);
        for (const char* run : {"Run", "RunBall"})
            for (const AnimationEvent& e :
                 controller->states[static_cast<size_t>(controller->FindState(run))].clip->events)
                EXPECT_EQ(e.function, "OnStepCycleCompleted") << path;

        // Played on the model's own node tree: the throw signals once, and running follows.
        actors_test::ActorWorld world;
        // Capturing begins before the character is built, so that messages from loading the model
        // and binding the clips are included in the checks at the end.
        LogCapture log;
        GameObject& character = world.Build(
            {{"name", name},
             {"components",
              {{{"type", "ModelInstance"}, {"fields", {{"model", "Models/" + std::string(name) + ".gltf"}}}},
               {{"type", "Animator"}, {"fields", {{"controller", path}, {"applyRootMotion", true}}}},
               {{"type", "CharacterAnimBeh"}, {"fields", {{"animator", RefTo(".")}}}}}}});
        auto& driver = *character.GetComponent<CharacterAnimBeh>();
        driver.Init();
        int calls = 0;
        driver.SubscribeToThrow([&] { ++calls; });
        world.Frames(30);
        driver.StartAnim(AnimType::Throw);
        // Half a second beyond the whole clip, so the event has fired and the lock is released;
        // only then can the RunBall request below be accepted.
        world.RunFor(throwClip->duration + 0.5);
        EXPECT_EQ(calls, 1) << path;
        driver.StartAnim(AnimType::RunBall);
        world.RunFor(1.0);
        EXPECT_EQ(character.GetComponent<Animator>()->CurrentStateName(), "RunBall") << path;
        EXPECT_FALSE(log.Contains("has no receiver")) << path;
        EXPECT_FALSE(log.Contains("which is not below the animator")) << path;
    }
    if (!any) GTEST_SKIP() << "no character controllers in " << animators;
}

// Every generated controller (the characters', the exit's, the flag's) is one the animator
// accepts, with its model and its state behaviours.
TEST(CharacterContentTests, EveryGeneratedControllerLoads) {
    const std::filesystem::path dir = Resources::Root() / "Animators";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no generated controllers in " << dir;
    int count = 0;
    LogCapture log;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // The suffix has 16 characters. The size is checked first because the subtraction would
        // wrap around for a shorter name and substr would throw.
        if (name.size() < 16 || name.substr(name.size() - 16) != ".controller.json") continue;
        ++count;
        EXPECT_NE(AnimatorController::Load("Animators/" + name), nullptr) << name;
    }
    // An existing but empty directory counts as a failure, unlike a missing one, which only skips
    // the test.
    EXPECT_GT(count, 0);
    // Loading can succeed and still log a complaint about a model or behaviour, so each captured
    // line is reported as its own failure.
    for (const std::string& line : log.Lines())
        ADD_FAILURE() << line;
}

} // namespace
