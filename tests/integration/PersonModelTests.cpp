// The person model: its offsets, its rules for when a person can tap, and its trials on a
// real level, played through the game headless.
#include "support/StoreFixture.h"

#include "app/SceneList.h"
#include "game/ForgivingRoute.h"
#include "game/LevelController.h"
#include "game/PersonModel.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace handoff::testing {
namespace {

BotSettings PersonBotSettings() {
    BotSettings settings;
    settings.buildList = BuildScenes();
    return settings;
}

TEST(PersonModelTest, OffsetsAreUniformFromAHundredEarlyToTwoHundredFiftyLateInFrames) {
    PersonSettings person;
    const auto offsets = PersonOffsets(person, 10);
    ASSERT_EQ(offsets.size(), 400u);
    std::map<int, int> counts;
    double sum = 0.0;
    for (const auto& trial : offsets) {
        ASSERT_EQ(trial.size(), 10u);
        for (int offset : trial) {
            ++counts[offset];
            sum += offset;
        }
    }
    // -100 ms and +250 ms are -6 and +15 frames of 1/60 s; both ends occur.
    EXPECT_EQ(counts.begin()->first, -6);
    EXPECT_EQ(counts.rbegin()->first, 15);
    EXPECT_EQ(counts.size(), 22u);
    // Uniform: a mean near +75 ms (4.5 frames), and no frame more than twice as likely as another.
    EXPECT_NEAR(sum / 4000.0, 4.5, 0.3);
    int least = 4000, most = 0;
    for (auto [offset, count] : counts)
        if (offset > -6 && offset < 15) least = std::min(least, count), most = std::max(most, count);
    EXPECT_LT(most, 2 * least);

    EXPECT_EQ(PersonOffsets(person, 10), offsets) << "the same seed, the same person";
    person.seed = 14;
    EXPECT_NE(PersonOffsets(person, 10), offsets);
}

class PersonTrialsTest : public StoreFixture {
protected:
    engine::LogCapture log;
};

// The frames at which a hero got the ball, replaying `taps` on `level`.
std::vector<int> CatchFrames(int level, const std::vector<int>& taps) {
    ScratchSession run(level, PersonBotSettings(), taps);
    std::vector<int> catches;
    const HeroBehaviour* holder = nullptr;
    while (!run.session.Snapshot().Ended() && run.session.Frame() < 3600) {
        run.session.Step();
        const HeroBehaviour* now = run.session.Level() ? run.session.Level()->CurrentHero() : nullptr;
        if (now && now != holder && run.session.Level()->IsLevelStarted()) catches.push_back(run.session.Frame());
        holder = now;
    }
    return catches;
}

TEST_F(PersonTrialsTest, APersonNeverTapsTooSoonAfterATapOrACatch) {
    // A route that asks for taps far too close together: the person model spaces them out.
    const std::vector<int> route = {20, 21, 22, 23, 24};
    PersonSettings person;
    person.trials = 12;
    const PersonReport report = PlayAsPerson(1, route, person, PersonBotSettings());
    ASSERT_TRUE(report.error.empty()) << report.error;
    ASSERT_EQ(report.trials.size(), 12u);
    const auto offsets = PersonOffsets(person, static_cast<int>(route.size()));
    for (size_t t = 0; t < report.trials.size(); ++t) {
        const std::vector<int>& taps = report.trials[t].taps;
        ASSERT_FALSE(taps.empty());
        EXPECT_EQ(taps[0], route[0] + offsets[t][0]) << "the first tap waits for nothing";
        const std::vector<int> catches = CatchFrames(1, taps);
        for (size_t i = 1; i < taps.size(); ++i) {
            EXPECT_GE(taps[i] - taps[i - 1], 9) << "trial " << t << " tap " << i;
            EXPECT_GE(taps[i], route[i] + offsets[t][i]) << "never before the person meant to";
            // The catch the pass follows: the last one before it.
            int caught = 0;
            for (int frame : catches)
                if (frame < taps[i]) caught = frame;
            EXPECT_GE(taps[i] - caught, 9) << "trial " << t << " tap " << i << " after the catch at " << caught;
        }
    }
}

TEST_F(PersonTrialsTest, TrialsAreTheSameEveryTimeAndWinAsTheirTapsDo) {
    const ForgivingRoute route = FindForgivingRoute(2, PersonBotSettings());
    ASSERT_TRUE(route.found) << route.error;
    PersonSettings person;
    person.trials = 24;
    const PersonReport first = PlayAsPerson(2, route.Frames(), person, PersonBotSettings());
    const PersonReport second = PlayAsPerson(2, route.Frames(), person, PersonBotSettings());
    ASSERT_TRUE(first.error.empty()) << first.error;
    ASSERT_EQ(first.trials.size(), second.trials.size());
    for (size_t t = 0; t < first.trials.size(); ++t) {
        EXPECT_EQ(first.trials[t].taps, second.trials[t].taps) << t;
        EXPECT_EQ(first.trials[t].won, second.trials[t].won) << t;
    }
    // Each trial, played again on its own from a fresh session, ends as the trial said: the
    // trials' shared plays part exactly where their taps do.
    for (size_t t = 0; t < first.trials.size(); t += 5) {
        const BotPlay replay = PlaySchedule(2, first.trials[t].taps, PersonBotSettings());
        EXPECT_EQ(replay.end.state == GameController::CycleState::Won, first.trials[t].won) << t;
        EXPECT_EQ(replay.frames, first.trials[t].frames) << t;
        EXPECT_EQ(replay.end.levelCoins, first.trials[t].coins) << t;
    }
}

} // namespace
} // namespace handoff::testing
