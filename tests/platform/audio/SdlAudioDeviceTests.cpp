// The audio device through SDL's "disk" driver, which writes what the callback renders to a
// file instead of a sound card: the mixer's output as a player would hear it.
#include "platform/audio/Mixer.h"
#include "platform/audio/SdlAudioDevice.h"
#include "platform/audio/SoundBank.h"
#include "support/FileBytes.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

class SdlAudioDeviceTests : public ::testing::Test {
protected:
    void SetUp() override {
        file = directory.Path() / "out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        // The driver's thread waits this long (ms) between buffers: faster than real time.
        setenv("SDL_DISKAUDIODELAY", "2", 1);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }
    // Waits until the device has rendered `count` more samples.
    void WaitFor(uint64_t count) {
        const uint64_t until = mixer.RenderedSamples() + count;
        for (int i = 0; i < 2000 && mixer.RenderedSamples() < until; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(mixer.RenderedSamples(), until);
    }
    std::vector<float> Output() {
        const std::string bytes = testing_support::ReadFileBytes(file);
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }

    handoff::testing::TempDirectory directory;
    std::filesystem::path file;
    engine::Mixer mixer;
    engine::SoundBank bank;
};

} // namespace

TEST_F(SdlAudioDeviceTests, AnEffectIsInTheOutputFromTheNextBufferAndMutedOutputIsSilent) {
    const engine::SoundClip& coin = *bank.Find("Coin");
    uint64_t playedAt = 0, mutedAt = 0;
    {
        engine::SdlAudioDevice device(mixer);
        ASSERT_EQ(device.BufferSamples(), engine::SdlAudioDevice::kBufferSamples);
        WaitFor(4 * engine::SdlAudioDevice::kBufferSamples);
        playedAt = mixer.RenderedSamples();
        mixer.Play(coin);
        WaitFor(coin.samples.size() + 2 * engine::SdlAudioDevice::kBufferSamples);
        mixer.SetMuted(true);
        mutedAt = mixer.RenderedSamples();
        mixer.Play(coin);
        mixer.Play(*bank.Find("Goal"));
        WaitFor(4 * engine::SdlAudioDevice::kBufferSamples);
    }
    const std::vector<float> out = Output();
    ASSERT_GE(out.size(), mutedAt + 4 * engine::SdlAudioDevice::kBufferSamples);

    for (uint64_t i = 0; i < playedAt; ++i) ASSERT_EQ(out[i], 0.0f) << "silence before the play, at " << i;
    // The clip starts where the next buffer starts: at the count read before the play, or one
    // buffer later when a buffer was being rendered at that moment. 11 ms either way, less
    // than a frame.
    size_t start = 0;
    for (uint64_t candidate : {playedAt, playedAt + engine::SdlAudioDevice::kBufferSamples}) {
        bool matches = true;
        for (size_t i = 0; i < coin.samples.size() && matches; ++i)
            matches = std::fabs(out[candidate + i] - coin.samples[i]) < 1e-6f;
        if (matches) start = candidate;
    }
    ASSERT_NE(start, 0u) << "the coin's samples are in the output from the next buffer";
    for (size_t i = start + coin.samples.size(); i < mutedAt; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    for (size_t i = mutedAt; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << "muted, at " << i;
}

TEST_F(SdlAudioDeviceTests, APausedDeviceRendersNothingAndResumesWhereItStood) {
    const engine::SoundClip& goal = *bank.Find("Goal");
    engine::SdlAudioDevice device(mixer);
    WaitFor(engine::SdlAudioDevice::kBufferSamples);
    mixer.Play(goal);
    WaitFor(2 * engine::SdlAudioDevice::kBufferSamples);
    device.SetPaused(true);
    // The callback may be inside one last buffer when the pause is asked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t pausedAt = mixer.RenderedSamples();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(mixer.RenderedSamples(), pausedAt);
    EXPECT_EQ(mixer.ActiveVoices(), 1) << "the effect waits, unfinished";
    device.SetPaused(false);
    WaitFor(goal.samples.size());
    EXPECT_EQ(mixer.ActiveVoices(), 0) << "and plays to its end after the resume";
}
