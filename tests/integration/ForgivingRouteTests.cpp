// The most forgiving route: it wins, its taps sit inside their windows, and a window ends
// where a tap stops getting its pass through.
#include "support/StoreFixture.h"

#include "app/SceneList.h"
#include "game/ForgivingRoute.h"
#include "game/LevelBot.h"
#include "game/LevelController.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

namespace handoff::testing {
namespace {

BotSettings RouteBotSettings() {
    BotSettings settings;
    settings.buildList = BuildScenes();
    return settings;
}

enum class PassEnd { Through, Lost, Open };

// Plays `taps` on `level` and tells what became of the pass of the last one: caught, with the
// catcher still holding the ball a quarter of a second later, or lost first.
PassEnd LastPass(int level, const std::vector<int>& taps) {
    ScratchSession run(level, RouteBotSettings(), taps);
    HeadlessSession& session = run.session;
    const HeroBehaviour* thrower = nullptr;
    int caughtAt = -1;
    while (session.Frame() < taps.back() + 300) {
        session.Step();
        const SessionSnapshot s = session.Snapshot();
        if (s.Ended()) return s.state == GameController::CycleState::Won ? PassEnd::Through : PassEnd::Lost;
        const HeroBehaviour* holder = session.Level()->CurrentHero();
        if (session.Frame() == taps.back() - 1) thrower = holder;
        if (session.Frame() > taps.back() && holder && holder != thrower && caughtAt < 0) caughtAt = session.Frame();
        if (caughtAt >= 0 && session.Frame() >= caughtAt + 15) return PassEnd::Through;
    }
    return PassEnd::Open;
}

class ForgivingRouteTest : public StoreFixture {
protected:
    engine::LogCapture log;
};

TEST_F(ForgivingRouteTest, TheRouteWinsAndEachWindowEndsWhereItsPassStopsGettingThrough) {
    const int level = 2;
    const ForgivingRoute route = FindForgivingRoute(level, RouteBotSettings());
    ASSERT_TRUE(route.error.empty()) << route.error;
    ASSERT_TRUE(route.found);
    const BotPlay replay = PlaySchedule(level, route.Frames(), RouteBotSettings());
    EXPECT_EQ(replay.end.state, GameController::CycleState::Won) << FormatRoute(route);
    for (const RouteTap& tap : route.taps) {
        EXPECT_LE(tap.windowFirst, tap.frame);
        EXPECT_GE(tap.windowLast, tap.frame);
    }

    // The narrowest window of a pass (not the first tap, which starts the run) ends where the
    // defender in front of its thrower shuts the lane.
    size_t narrowest = 1;
    for (size_t i = 1; i < route.taps.size(); ++i)
        if (route.taps[i].WindowFrames() < route.taps[narrowest].WindowFrames()) narrowest = i;
    const std::vector<int> frames = route.Frames();
    std::vector<int> taps(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(narrowest));
    const RouteTap& gate = route.taps[narrowest];
    taps.push_back(gate.windowLast);
    EXPECT_EQ(LastPass(level, taps), PassEnd::Through) << "the last frame of " << FormatRoute(route);
    taps.back() = gate.windowLast + 1;
    EXPECT_EQ(LastPass(level, taps), PassEnd::Lost) << "one frame late, " << FormatRoute(route);
    taps.back() = gate.frame;
    EXPECT_EQ(LastPass(level, taps), PassEnd::Through);
}

} // namespace
} // namespace handoff::testing
