// Whole-level measurements, headless on the virtual clock:
//   LevelFrame/N      the cost of one frame while template N is played by the bot's
//                     winning taps: median and 99th percentile over the play's frames;
//   LevelSetUp/N      from the scene-loaded notification to a playable level (the end of
//                     the frame in which the level controller set it up);
//   LevelCheck        the wall time of the level check (validation and bot) over all ten.
// Each repeats whole plays, so the figures are real time per frame, not per iteration.
#include "app/SceneList.h"
#include "game/BotSearch.h"
#include "game/HeadlessSession.h"
#include "game/LevelBot.h"
#include "game/LevelCheck.h"
#include "platform/Log.h"
#include "platform/core/World.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

handoff::BotSettings Settings() {
    handoff::BotSettings settings;
    settings.buildList = handoff::BuildScenes();
    return settings;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[index];
}

// The bot's winning taps for a template, found once per process.
const std::vector<int>& WinningTaps(int level) {
    static std::map<int, std::vector<int>> found;
    auto it = found.find(level);
    if (it == found.end()) {
        handoff::bot::SearchResult win = handoff::bot::Search(level, handoff::bot::Goal::Win,
                                                              handoff::bot::Order::EarliestFirst, Settings());
        it = found.emplace(level, win.taps).first;
    }
    return it->second;
}

void LevelFrame(benchmark::State& state) {
    engine::Log::SetStderrEnabled(false);
    const int level = static_cast<int>(state.range(0));
    const std::vector<int>& taps = WinningTaps(level);
    std::vector<double> frameMicros;
    for (auto _ : state) {
        handoff::ScratchStore store;
        handoff::HeadlessSession::Settings settings;
        settings.buildList = handoff::BuildScenes();
        settings.level = level;
        settings.taps = taps;
        handoff::HeadlessSession session(settings);
        session.Step(); // the level set-up is measured by LevelSetUp
        while (!session.Snapshot().Ended() && session.Frame() < 3600) {
            const auto start = Clock::now();
            session.Step();
            frameMicros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    state.counters["frames"] = static_cast<double>(frameMicros.size());
    state.counters["median_us"] = Percentile(frameMicros, 0.5);
    state.counters["p99_us"] = Percentile(frameMicros, 0.99);
}
BENCHMARK(LevelFrame)->DenseRange(1, 10)->Iterations(3)->Unit(benchmark::kMillisecond);

void LevelSetUp(benchmark::State& state) {
    engine::Log::SetStderrEnabled(false);
    const int level = static_cast<int>(state.range(0));
    std::vector<double> setUpMicros;
    for (auto _ : state) {
        handoff::ScratchStore store;
        handoff::HeadlessSession::Settings settings;
        settings.buildList = handoff::BuildScenes();
        settings.level = level;
        handoff::HeadlessSession session(settings);
        // Added before the session controller subscribes, so it runs first at the notification.
        Clock::time_point loaded;
        session.World().AddSceneLoadedListener([&](engine::Scene&) { loaded = Clock::now(); });
        session.Step();
        setUpMicros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - loaded).count());
    }
    state.counters["median_us"] = Percentile(setUpMicros, 0.5);
    state.counters["max_us"] = Percentile(setUpMicros, 1.0);
}
BENCHMARK(LevelSetUp)->DenseRange(1, 10)->Iterations(10)->Unit(benchmark::kMillisecond);

void LevelCheck(benchmark::State& state) {
    engine::Log::SetStderrEnabled(false);
    bool passed = true;
    for (auto _ : state) {
        for (int n = 1; n <= 10; ++n)
            passed = passed && handoff::CheckLevel(n, Settings()).Passed();
    }
    state.counters["all_passed"] = passed ? 1 : 0;
}
BENCHMARK(LevelCheck)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
