// One replay test per level template: the bot's winning taps, played twice in fresh sessions
// (once animating only the poses something reads, as headless runs do, once animating every
// node, as a drawn run does), give the same play frame for frame; and its losing taps lose,
// the same way both ways.
#include "support/StoreFixture.h"

#include "actors/BallBeh.h"
#include "actors/EnemyBeh.h"
#include "actors/HeroBehaviour.h"
#include "app/SceneList.h"
#include "game/BotSearch.h"
#include "game/HeadlessSession.h"
#include "game/LevelController.h"
#include "game/LevelInstancesLocator.h"
#include "platform/Log.h"
#include "platform/physics/Rigidbody.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace handoff::testing {
namespace {

// What one frame looked like: the session, the holder, every actor's exact position and the
// pose of every simulated body (the ragdolls of tackled actors).
struct FrameDigest {
    int frame = 0;
    int state = 0;
    int holder = -2;
    int coins = 0;
    std::vector<float> positions;

    bool operator==(const FrameDigest&) const = default;
    std::string Describe() const {
        std::ostringstream out;
        out << "frame " << frame << " state " << state << " holder " << holder << " coins " << coins;
        return out.str();
    }
};

struct Play {
    std::vector<FrameDigest> frames;
    SessionSnapshot end;
};

void Append(std::vector<float>& out, const glm::vec3& v) {
    out.insert(out.end(), {v.x, v.y, v.z});
}

void AppendSimulatedBodies(std::vector<float>& out, engine::GameObject& actor) {
    for (engine::Rigidbody* body : actor.GetComponentsInChildren<engine::Rigidbody>(false)) {
        if (body->IsKinematic()) continue;
        const engine::Transform& t = body->GetTransform();
        Append(out, t.Position());
        const glm::quat q = t.Rotation();
        out.insert(out.end(), {q.x, q.y, q.z, q.w});
    }
}

enum class Animate { WhatIsRead, Everything };

// Plays until the level ends (and `framesAfterEnd` frames more) or `maxFrames` frames have run.
Play Record(int level, const std::vector<int>& taps, int maxFrames, Animate animate = Animate::WhatIsRead,
            int framesAfterEnd = 0) {
    HeadlessSession::Settings settings;
    settings.buildList = BuildScenes();
    settings.level = level;
    settings.taps = taps;
    settings.animateEverything = animate == Animate::Everything;
    HeadlessSession session(settings);
    Play play;
    while (session.Frame() < maxFrames) {
        session.Step();
        FrameDigest digest;
        digest.frame = session.Frame();
        const SessionSnapshot s = session.Snapshot();
        digest.state = static_cast<int>(s.state);
        digest.coins = s.levelCoins;
        if (LevelController* controller = session.Level(); controller && controller->InstancesLocator()) {
            LevelInstancesLocator& locator = *controller->InstancesLocator();
            const HeroList& heroes = *locator.Heroes();
            digest.holder = -1;
            for (size_t i = 0; i < heroes.size(); ++i) {
                if (heroes[i].Get() == controller->CurrentHero()) digest.holder = static_cast<int>(i);
                if (!heroes[i]) continue;
                Append(digest.positions, heroes[i]->GetTransform().Position());
                AppendSimulatedBodies(digest.positions, heroes[i]->GetGameObject());
            }
            for (const auto& enemy : *locator.Enemies()) {
                if (!enemy) continue;
                Append(digest.positions, enemy->GetTransform().Position());
                AppendSimulatedBodies(digest.positions, enemy->GetGameObject());
            }
            if (BallBeh* ball = controller->Ball()) Append(digest.positions, ball->GetTransform().Position());
        }
        play.frames.push_back(std::move(digest));
        if (!play.end.Ended()) play.end = s;
        if (s.Ended() && --framesAfterEnd < 0) break;
    }
    return play;
}

class LevelReplayTest : public StoreFixture, public ::testing::WithParamInterface<int> {
protected:
    engine::LogCapture log;
};

void ExpectTheSamePlay(const Play& first, const Play& second) {
    ASSERT_EQ(first.frames.size(), second.frames.size());
    for (size_t i = 0; i < first.frames.size(); ++i)
        ASSERT_TRUE(first.frames[i] == second.frames[i])
            << "the plays part at " << first.frames[i].Describe() << " vs " << second.frames[i].Describe();
    EXPECT_EQ(first.end.state, second.end.state);
    EXPECT_EQ(first.end.coins, second.end.coins);
}

TEST_P(LevelReplayTest, TheSameTapsGiveTheSamePlayFrameForFrame) {
    const int level = GetParam();
    BotSettings settings;
    settings.buildList = BuildScenes();
    const bot::SearchResult win = bot::Search(level, bot::Goal::Win, bot::Order::EarliestFirst, settings);
    ASSERT_TRUE(win.error.empty()) << win.error;
    ASSERT_TRUE(win.found) << "no winning taps found for level " << level;

    const Play first = Record(level, win.taps, settings.maxFrames);
    const Play second = Record(level, win.taps, settings.maxFrames, Animate::Everything);
    EXPECT_EQ(first.end.state, GameController::CycleState::Won);
    EXPECT_EQ(static_cast<int>(first.frames.size()), win.endFrame) << "the search saw the same play";
    EXPECT_EQ(first.end.levelCoins, win.coins);
    ExpectTheSamePlay(first, second);

    // The teaching level has no defender, so nothing can lose it.
    if (level == 1) return;
    const bot::SearchResult loss = bot::Search(level, bot::Goal::Lose, bot::Order::EarliestFirst, settings);
    ASSERT_TRUE(loss.found);
    const Play lost = Record(level, loss.taps, settings.maxFrames);
    EXPECT_EQ(lost.end.state, GameController::CycleState::Lost);
    EXPECT_EQ(static_cast<int>(lost.frames.size()), loss.endFrame);
    // Both ways, and on past the loss: the tackled actors' ragdolls fall from the poses they
    // were animated to.
    ExpectTheSamePlay(Record(level, loss.taps, settings.maxFrames, Animate::WhatIsRead, 90),
                      Record(level, loss.taps, settings.maxFrames, Animate::Everything, 90));
}

INSTANTIATE_TEST_SUITE_P(EveryTemplate, LevelReplayTest, ::testing::Range(1, 11),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Level" + std::to_string(info.param);
                         });

} // namespace
} // namespace handoff::testing
