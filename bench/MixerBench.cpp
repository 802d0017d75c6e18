// Cost of sound: the mixer rendering one frame's worth of samples (800 at 48 kHz, what the
// device pulls per 1/60 s) with 0 to 16 voices playing, the game's play request, and the
// one-off synthesis of every effect at start-up.
//
//   cmake --build build/release --target bench_MixerBench
//   build/release/bench/bench_MixerBench

#include "platform/audio/Mixer.h"
#include "platform/audio/SoundBank.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kSamplesPerFrame = engine::Mixer::kSampleRate / 60;

void BM_MixerFrame(benchmark::State& state) {
    const engine::SoundBank bank;
    engine::Mixer mixer;
    std::vector<float> out(kSamplesPerFrame);
    const engine::SoundClip& goal = *bank.Find("Goal"); // the longest effect: voices stay busy
    const int voices = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        mixer.StopAll();
        // Raised pitches take the interpolating path, as climbing coins do.
        for (int i = 0; i < voices; ++i) mixer.Play(goal, 0.5f, 1.0f + 0.05f * static_cast<float>(i));
        state.ResumeTiming();
        mixer.Render(out.data(), kSamplesPerFrame);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = voices;
}
BENCHMARK(BM_MixerFrame)->Arg(0)->Arg(1)->Arg(4)->Arg(16);

void BM_MixerPlay(benchmark::State& state) {
    const engine::SoundBank bank;
    engine::Mixer mixer;
    const engine::SoundClip& coin = *bank.Find("Coin");
    for (auto _ : state) mixer.Play(coin, 1.0f, 1.2f);
}
BENCHMARK(BM_MixerPlay);

void BM_SynthesiseEffects(benchmark::State& state) {
    for (auto _ : state) {
        engine::SoundBank bank;
        benchmark::DoNotOptimize(bank.Clips().data());
    }
}
BENCHMARK(BM_SynthesiseEffects)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
