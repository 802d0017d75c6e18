// What an analytics event costs the main thread (one durable outbox write, WAL with
// synchronous FULL) and what the upload worker pays to read and remove a batch.
#include "platform/services/AnalyticsOutbox.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

std::filesystem::path BenchDir(const char* name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("handoff-outbox-bench-" + std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

engine::AnalyticsRecord AdEvent() {
    engine::AnalyticsParameters parameters;
    parameters.Set("ad_type", "rewarded")
        .Set("placement", "free_gems")
        .Set("result", "success")
        .Set("connection", true);
    return {"appmetrica", engine::AnalyticsRecordKind::Event, "video_ads_available", parameters};
}

void OutboxAdd(benchmark::State& state) {
    auto dir = BenchDir("add");
    {
        engine::AnalyticsOutbox outbox(engine::AnalyticsOutbox::FileIn(dir));
        auto record = AdEvent();
        for (auto _ : state)
            benchmark::DoNotOptimize(outbox.Add(record));
        state.SetItemsProcessed(state.iterations());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(OutboxAdd)->Unit(benchmark::kMicrosecond);

// Adding at the cap also drops the oldest row in the same transaction.
void OutboxAddAtCapacity(benchmark::State& state) {
    auto dir = BenchDir("cap");
    {
        engine::AnalyticsOutboxSettings settings;
        settings.capacity = static_cast<std::size_t>(state.range(0));
        engine::AnalyticsOutbox outbox(engine::AnalyticsOutbox::FileIn(dir), settings);
        auto record = AdEvent();
        for (std::size_t i = 0; i < settings.capacity; ++i)
            outbox.Add(record);
        for (auto _ : state)
            benchmark::DoNotOptimize(outbox.Add(record));
        state.SetItemsProcessed(state.iterations());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(OutboxAddAtCapacity)->Arg(10000)->Unit(benchmark::kMicrosecond);

void OutboxReadAndRemoveBatch(benchmark::State& state) {
    auto dir = BenchDir("batch");
    {
        engine::AnalyticsOutbox outbox(engine::AnalyticsOutbox::FileIn(dir));
        auto record = AdEvent();
        auto batchSize = static_cast<std::size_t>(state.range(0));
        for (auto _ : state) {
            state.PauseTiming();
            for (std::size_t i = 0; i < batchSize; ++i)
                outbox.Add(record);
            state.ResumeTiming();
            auto batch = outbox.ReadBatch(batchSize);
            std::vector<std::string> ids;
            for (const auto& entry : batch)
                ids.push_back(entry.id);
            benchmark::DoNotOptimize(outbox.Remove(ids));
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(OutboxReadAndRemoveBatch)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
