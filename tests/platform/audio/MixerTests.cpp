/*
 * Checks the mixer by calling its Render directly, without an audio device, and comparing output
 * samples with values worked out from ramp clips. Tests start clips with Play and pull buffers
 * with Render; each buffer moves the playing voices on, so the order and the frame counts of the
 * calls decide which clip sample is seen. The sound bank's effects are checked at the end for
 * length, loudness and a quiet finish.
 */
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using engine::Mixer;
using engine::SoundClip;

namespace {

// The samples rise evenly from height / length to height, so each position has a value of its own
// and none is zero: Ramp(100, 0.5f) starts at 0.005 and holds 0.05 at index 9.
SoundClip Ramp(int length, float height) {
    SoundClip clip{"Ramp", {}};
    for (int i = 0; i < length; ++i) clip.samples.push_back(height * static_cast<float>(i + 1) / static_cast<float>(length));
    return clip;
}

std::vector<float> Render(Mixer& mixer, int frames) {
    // Filled with a value no test expects, so that a sample the mixer leaves unwritten shows.
    std::vector<float> out(static_cast<size_t>(frames), 123.0f);
    mixer.Render(out.data(), frames);
    return out;
}

bool AllZero(const std::vector<float>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; });
}

} // namespace

TEST(MixerTests, AClipStartsAtTheNextBufferAndEndsAtItsLength) {
    Mixer mixer;
    EXPECT_TRUE(AllZero(Render(mixer, 64))) << "nothing playing is silence, whatever the buffer held";
    const SoundClip clip = Ramp(100, 0.5f);
    mixer.Play(clip);
    const std::vector<float> first = Render(mixer, 64);
    const std::vector<float> second = Render(mixer, 64);
    for (int i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(first[i], clip.samples[i]) << i;
    // The first buffer took 64 of the 100 samples, which leaves 36 for this one and silence after
    // them.
    for (int i = 0; i < 36; ++i) EXPECT_FLOAT_EQ(second[i], clip.samples[64 + i]) << i;
    EXPECT_TRUE(AllZero({second.begin() + 36, second.end()}));
    EXPECT_EQ(mixer.ActiveVoices(), 0);
    // The silent buffer before the clip counts as well.
    EXPECT_EQ(mixer.RenderedSamples(), 64u * 3u);
}

TEST(MixerTests, VoicesSumGainAndPitchApplyAndTheSumIsClamped) {
    Mixer mixer;
    const SoundClip clip = Ramp(100, 0.5f);
    struct Case {
        const char* what;
        float gain, pitch;
        int at;         // output sample looked at
        float expected; // with one voice
    };
    // At pitch p, output sample n reads clip position n * p: sample 9 at pitch 2 reads index 18,
    // and sample 1 at pitch 1.5 falls halfway between indices 1 and 2.
    const Case cases[] = {
        {"as made", 1.0f, 1.0f, 9, clip.samples[9]},
        {"half as loud", 0.5f, 1.0f, 9, clip.samples[9] * 0.5f},
        {"an octave up reads every second sample", 1.0f, 2.0f, 9, clip.samples[18]},
        {"between samples it interpolates", 1.0f, 1.5f, 1, (clip.samples[1] + clip.samples[2]) * 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mixer.Play(clip, c.gain, c.pitch);
        // 200 frames outlast the 100-sample clip at each of these pitches, so no voice is left to
        // add to the next case.
        EXPECT_NEAR(Render(mixer, 200)[static_cast<size_t>(c.at)], c.expected, 1e-6f);
    }
    // An octave up ends in half the samples.
    mixer.Play(clip, 1.0f, 2.0f);
    const std::vector<float> fast = Render(mixer, 100);
    // Output 49 reads index 98, the last one inside the clip. Output 50 would read index 100, just
    // past the end, and is left unchecked.
    EXPECT_GT(fast[49], 0.0f);
    EXPECT_TRUE(AllZero({fast.begin() + 51, fast.end()}));

    // Three loud voices add up and stop at full scale.
    const SoundClip loud = Ramp(10, 0.9f);
    for (int i = 0; i < 3; ++i) mixer.Play(loud);
    const std::vector<float> summed = Render(mixer, 10);
    // The first samples are 0.09 each and add up to 0.27; the last are 0.9 each, and their 2.7 is
    // cut to 1.
    EXPECT_FLOAT_EQ(summed[0], 3.0f * loud.samples[0]);
    EXPECT_FLOAT_EQ(summed[9], 1.0f);
}

TEST(MixerTests, MutingSilencesWhatPlaysAndIgnoresNewStarts) {
    Mixer mixer;
    const SoundClip clip = Ramp(1000, 0.5f);
    mixer.Play(clip);
    EXPECT_FALSE(AllZero(Render(mixer, 10)));
    mixer.SetMuted(true);
    EXPECT_TRUE(AllZero(Render(mixer, 10)));
    mixer.Play(clip);
    EXPECT_TRUE(AllZero(Render(mixer, 10)));
    mixer.SetMuted(false);
    // Only 40 frames have been rendered by now, so a clip of 1000 samples cannot be silent because
    // it ended.
    EXPECT_TRUE(AllZero(Render(mixer, 10))) << "what was muted does not come back";
    mixer.Play(clip);
    EXPECT_FLOAT_EQ(Render(mixer, 10)[0], clip.samples[0]);
}

TEST(MixerTests, AFullMixerGivesUpTheVoiceNearestItsEnd) {
    Mixer mixer;
    // Low heights keep the full mix at 0.17 or less, far below the clamp, which would hide a wrong
    // voice.
    const SoundClip shortClip = Ramp(20, 0.01f), longClip = Ramp(5000, 0.01f), fresh = Ramp(5000, 0.02f);
    mixer.Play(shortClip);
    for (int i = 1; i < Mixer::kVoices; ++i) mixer.Play(longClip);
    Render(mixer, 5);
    mixer.Play(fresh);
    EXPECT_EQ(mixer.ActiveVoices(), Mixer::kVoices);
    // The short clip was replaced: 15 long voices and the fresh one, no short one ending.
    const std::vector<float> out = Render(mixer, 30);
    // The long voices are five samples ahead, at index 30, when the fresh one is at 25. The 15 is
    // kVoices - 1 and has to follow that constant.
    const float expected = 15.0f * longClip.samples[5 + 25] + fresh.samples[25];
    EXPECT_NEAR(out[25], expected, 1e-5f);
}

TEST(SoundBankTests, EveryEffectIsMadeShortAudibleAndWithinFullScale) {
    const engine::SoundBank bank;
    const char* names[] = {"RunStart", "Throw", "Catch", "Coin", "Intercept", "Goal", "Victory", "Defeat", "Button"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const SoundClip* clip = bank.Find(name);
        ASSERT_NE(clip, nullptr);
        const double seconds = static_cast<double>(clip->samples.size()) / Mixer::kSampleRate;
        EXPECT_GT(seconds, 0.02);
        EXPECT_LT(seconds, 1.5);
        float peak = 0.0f;
        for (float s : clip->samples) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.05f) << "audible";
        EXPECT_LE(peak, 1.0f);
        // A last sample far from zero would jump to silence, which is heard as a click.
        EXPECT_LT(std::fabs(clip->samples.back()), 1e-3f) << "ends without a click";
    }
    EXPECT_EQ(bank.Find("Trumpet"), nullptr);
    // Made the same on every run.
    const engine::SoundBank again;
    EXPECT_EQ(again.Find("Goal")->samples, bank.Find("Goal")->samples);
}
