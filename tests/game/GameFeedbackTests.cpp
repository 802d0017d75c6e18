// What the player hears and feels while playing, through the world's sound and haptics with a
// real mixer attached (rendered one frame's worth after every frame, as a device pulls it)
// and a recording vibration backend.
#include "game/support/GameSessionFixture.h"

#include "app/SceneList.h"
#include "game/LevelBot.h"
#include "game/LevelController.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Sound.h"
#include "platform/haptics/Haptics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace handoff::testing {
namespace {

using State = GameController::CycleState;
using engine::HapticStrength;

class RecordingHaptics final : public engine::HapticsBackend {
public:
    void Vibrate(HapticStrength strength) override { pulses.push_back(strength); }
    std::vector<HapticStrength> pulses;
};

class GameFeedbackTest : public GameSessionFixture {
protected:
    static constexpr int kSamplesPerFrame = engine::Mixer::kSampleRate / 60;

    void StartWithOutputs(int level, std::vector<int> taps) {
        Start(level, std::move(taps));
        session->World().Service<engine::Sound>().Attach(&mixer);
        session->World().Service<engine::Haptics>().Attach(&haptics);
    }
    // One frame, then the frame's worth of sound; true when that sound was not silent.
    bool StepAndListen() {
        Step();
        mixer.Render(buffer.data(), kSamplesPerFrame);
        return std::any_of(buffer.begin(), buffer.end(), [](float s) { return s != 0.0f; });
    }
    // Frames (as the frame counter reads them) whose sound was not silent, until the level ends.
    std::vector<int> PlayAndListen(int maxFrames) {
        std::vector<int> audible;
        for (int i = 0; i < maxFrames && Game().State() == State::Playing; ++i)
            if (StepAndListen()) audible.push_back(Frame());
        return audible;
    }
    void TearDown() override {
        if (session) {
            session->World().Service<engine::Sound>().Attach(nullptr);
            session->World().Service<engine::Haptics>().Attach(nullptr);
        }
        GameSessionFixture::TearDown();
    }

    engine::Mixer mixer;
    RecordingHaptics haptics;
    std::vector<float> buffer = std::vector<float>(kSamplesPerFrame);
};

TEST_F(GameFeedbackTest, TheFirstTapIsHeardInItsOwnFrameAndAPassAndTheGoalAreFelt) {
    StartWithOutputs(1, kWinTemplateOne);
    const std::vector<int> audible = PlayAndListen(900);
    ASSERT_EQ(Game().State(), State::Won);
    ASSERT_FALSE(audible.empty());
    EXPECT_EQ(audible.front(), 5) << "the whistle sounds in the buffer after the tap's frame";
    // Template 1: three passes and the pass into the goal (a light pulse each throw), then the goal.
    EXPECT_EQ(haptics.pulses,
              (std::vector<HapticStrength>{HapticStrength::Light, HapticStrength::Light, HapticStrength::Light,
                                           HapticStrength::Light, HapticStrength::Medium}));
}

TEST_F(GameFeedbackTest, AnInterceptionIsAStrongPulse) {
    BotSettings settings;
    settings.buildList = BuildScenes();
    const BotReport report = SolveLevel(2, settings);
    ASSERT_TRUE(report.loss.has_value());
    StartWithOutputs(2, report.loss->taps);
    PlayAndListen(3600);
    ASSERT_EQ(Game().State(), State::Lost);
    ASSERT_FALSE(haptics.pulses.empty());
    EXPECT_EQ(haptics.pulses.back(), HapticStrength::Strong);
}

TEST_F(GameFeedbackTest, SavedSwitchesOffMeanSilenceAndNoPulses) {
    MyPlayerPrefs::SetSoundOn(false);
    MyPlayerPrefs::SetVibrationOn(false);
    StartWithOutputs(1, kWinTemplateOne);
    EXPECT_TRUE(PlayAndListen(900).empty());
    EXPECT_EQ(Game().State(), State::Won);
    EXPECT_TRUE(haptics.pulses.empty());
    EXPECT_EQ(session->World().Service<engine::Sound>().PlaysRequested(), 0);
}

TEST(CoinPitchTests, ConsecutiveCoinsClimbASemitoneEachUpToAnOctave) {
    struct Case {
        int streak;
        float pitch;
    };
    const Case cases[] = {{0, 1.0f}, {1, 1.0f}, {2, std::pow(2.0f, 1.0f / 12.0f)}, {13, 2.0f}, {40, 2.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(LevelController::CoinPitch(c.streak), c.pitch) << c.streak;
}

} // namespace
} // namespace handoff::testing
