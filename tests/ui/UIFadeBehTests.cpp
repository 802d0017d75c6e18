/*
 * Checks the overlay's fades frame by frame, at 1/60 s each. Starting a fade shows the overlay and
 * counts the last frame's delta at once; after that a scheduler hosted by Initializer advances it,
 * not the overlay itself. After one second of scaled time the callback runs, and a fade-out then
 * hides the object.
 */
#include "foundation/Initializer.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/ui/Image.h"
#include "support/HeadlessWorld.h"
#include "ui/UIFadeBeh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace handoff;

namespace {

// Starts a fade from inside its frame hook, once.
class FadeStarter : public engine::Component {
    ENGINE_COMPONENT(FadeStarter)
public:
    engine::Ref<UIFadeBeh> fade;
    bool started = false;

protected:
    void Update() override {
        // Without this guard every frame would start another fade on the same image.
        if (started) return;
        started = true;
        fade->FadeIn(nullptr);
    }
};

class UIFadeBehTests : public ::testing::Test {
protected:
    // The overlay starts hidden and transparent, so a fade has to show it itself. The three colour
    // channels differ, which lets ExpectColourKept notice a fade that writes more than alpha.
    void SetUp() override {
        engine::GameObject& o = engine::GameObject::Create("FadeOverlay");
        auto& image = o.AddComponent<engine::Image>();
        image.color = {0.2f, 0.4f, 0.6f, 0.0f};
        fade = &o.AddComponent<UIFadeBeh>();
        fade->img = engine::Ref<engine::Image>(image);
        o.SetActive(false);
        world.Step(); // a frame has passed, so the frame delta is 1/60
    }
    float Alpha() const { return fade->img->color.a; }
    bool Shown() const { return fade->GetGameObject().ActiveSelf(); }
    void ExpectColourKept() const {
        EXPECT_EQ(fade->img->color.r, 0.2f);
        EXPECT_EQ(fade->img->color.g, 0.4f);
        EXPECT_EQ(fade->img->color.b, 0.6f);
    }

    testing_support::HeadlessWorld world;
    UIFadeBeh* fade = nullptr;
};

TEST_F(UIFadeBehTests, FadesRunForOneSecondAndEndOnTheExactValue) {
    struct Case {
        const char* what;
        std::function<void(UIFadeBeh&, std::function<void()>)> start;
        float halfway;
        float end;
        bool shownAfter;
    };
    const Case cases[] = {
        {"in", [](UIFadeBeh& f, std::function<void()> cb) { f.FadeIn(cb); }, std::pow(0.5f, 1.5f), 1.0f,
         true},
        {"out", [](UIFadeBeh& f, std::function<void()> cb) { f.FadeOut(cb); }, 0.5f, 0.0f, false},
    };
    // The cases share one overlay and run in order: the fade-in leaves it shown at alpha 1, where
    // the fade-out starts. Counting the starting call as one frame, the checks fall at 30 frames
    // (0.5 s, alpha 0.5^1.5 or about 0.354 for the fade-in), 57 frames and 63 frames, just past
    // the end.
    for (const Case& c : cases) {
        int done = 0;
        bool shownInCallback = false;
        // Called between frames: the call tests the condition once with the last frame's
        // delta, so after 29 more frames 0.5 s have been counted.
        c.start(*fade, [&] {
            ++done;
            shownInCallback = Shown();
        });
        EXPECT_TRUE(Shown()) << c.what;
        world.Step(29);
        EXPECT_NEAR(Alpha(), c.halfway, 1e-3f) << c.what;
        world.Step(27); // 0.95 s
        EXPECT_EQ(done, 0) << c.what;
        world.Step(6);
        EXPECT_EQ(done, 1) << c.what;
        EXPECT_TRUE(shownInCallback) << c.what; // hidden only after the callback
        EXPECT_EQ(Alpha(), c.end) << c.what;
        EXPECT_EQ(Shown(), c.shownAfter) << c.what;
        ExpectColourKept();
        // Another second of frames shows that a finished fade does not call back again.
        world.Step(60);
        EXPECT_EQ(done, 1) << c.what;
    }
}

TEST_F(UIFadeBehTests, TheStartingFrameCountsTwice) {
    auto& starter = engine::GameObject::Create("Starter").AddComponent<FadeStarter>();
    starter.fade = engine::Ref<UIFadeBeh>(fade);
    world.Step();
    // Once inside the call and once at the end of the same frame.
    EXPECT_NEAR(Alpha(), std::pow(2.0f / 60.0f, 1.5f), 1e-5f);
    // The next frame adds a single delta: the count goes from 2/60 to 3/60, and alpha from about
    // 0.0061 to 0.0112.
    world.Step();
    EXPECT_NEAR(Alpha(), std::pow(3.0f / 60.0f, 1.5f), 1e-5f);
}

TEST_F(UIFadeBehTests, AFadeStandsStillAtTimeScaleZero) {
    int done = 0;
    engine::Time::SetTimeScale(0.0f);
    // This frame makes the last delta zero before the fade starts. Otherwise the starting call
    // would count 1/60 s from the frame before, and alpha would no longer be exactly 1.
    world.Step();
    fade->FadeOut([&] { ++done; });
    world.Step(600);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Alpha(), 1.0f);
    EXPECT_TRUE(Shown());
}

TEST_F(UIFadeBehTests, EndingTheSchedulerStopsTheFadeWhereItStands) {
    int done = 0;
    fade->FadeIn([&] { ++done; });
    world.Step(20);
    // What a level load does to the scheduler's host; the host goes at the end of the frame.
    engine::Destroy(Initializer::Instance()->GetGameObject());
    world.Step();
    ASSERT_FALSE(Initializer::Instance());
    // Read only after the frame in which the host goes, since the fade may still advance during
    // it.
    const float stoppedAt = Alpha();
    world.Step(120);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Alpha(), stoppedAt);
    // Strictly between the ends, so the fade was cut off midway and had not simply finished.
    EXPECT_GT(stoppedAt, 0.0f);
    EXPECT_LT(stoppedAt, 1.0f);
}

// Neither fade cancels the other. When the fade-out starts, the fade-in has counted 31 frames; 40
// frames later it is past 60 and done, while the fade-out stands at 41. The fade-out finishes
// last, so its alpha and its hiding are what remain.
TEST_F(UIFadeBehTests, OverlappingFadesBothComplete) {
    int ins = 0, outs = 0;
    fade->FadeIn([&] { ++ins; });
    world.Step(30);
    fade->FadeOut([&] { ++outs; });
    world.Step(40);
    EXPECT_EQ(ins, 1);
    EXPECT_EQ(outs, 0);
    world.Step(30);
    EXPECT_EQ(outs, 1);
    EXPECT_EQ(Alpha(), 0.0f);
    EXPECT_FALSE(Shown());
}

} // namespace
