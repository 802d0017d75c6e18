// What an analytics event costs the main thread now that recording is a push onto the writer's
// queue, against the synchronous durable insert it replaced (OutboxAdd: one WAL transaction
// with synchronous FULL per event); a frame with a level-start report against one without; and
// how fast the writer's thread commits (events per second when each wake-up finds one event,
// or a burst of them).
#include "analytics/AnalyticsController.h"
#include "platform/core/World.h"
#include "platform/services/AnalyticsEventQueue.h"
#include "platform/services/AnalyticsOutbox.h"
#include "platform/services/AnalyticsOutboxWriter.h"
#include "platform/services/AnalyticsServices.h"
#include "platform/services/AppMetricaClient.h"
#include "platform/services/OutboxAnalyticsClient.h"
#include "platform/Log.h"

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

const engine::AnalyticsSettings::Environment NoEnvironment = [](const char*) -> std::optional<std::string> {
    return std::nullopt;
};

// The main thread's cost of one event: the backend call the facades make, with the writer
// committing on its own thread meanwhile.
void RecordOneEvent(benchmark::State& state) {
    auto dir = BenchDir("record");
    {
        engine::AnalyticsOutbox outbox(engine::AnalyticsOutbox::FileIn(dir));
        engine::AnalyticsEventQueue queue;
        engine::AnalyticsOutboxWriter writer(outbox, queue);
        writer.Start();
        engine::OutboxAnalyticsClient client(queue, writer, engine::AnalyticsIdentities::From({}));
        auto record = AdEvent();
        std::int64_t recorded = 0;
        for (auto _ : state) {
            client.Record(record);
            // A game records a handful of events a frame; pushing millions a second would fill
            // the queue (4096) and time its overflow instead. So the writer catches up now and then.
            if (++recorded % 2048 == 0) {
                state.PauseTiming();
                writer.CommitNow();
                state.ResumeTiming();
            }
        }
        state.SetItemsProcessed(state.iterations());
        writer.Stop();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(RecordOneEvent)->Unit(benchmark::kMicrosecond);

// The write each event cost the main thread before: one durable transaction.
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

// One headless frame of a world holding the analytics controller over the game's services (the
// outbox and its writer in a temporary folder), with (1) or without (0) a level-start report in
// it: the report makes two events and a flush request.
void FrameWithLevelStart(benchmark::State& state) {
    auto dir = BenchDir("frame");
    {
        engine::LogCapture quiet;
        auto services = engine::AnalyticsServices::Open(dir, {}, NoEnvironment);
        engine::AnalyticsServices::SetCurrent(services.get());
        engine::World world;
        world.CreateObject("Analytics").AddComponent<handoff::AnalyticsController>();
        world.Step(1.0 / 60);
        bool report = state.range(0) == 1;
        for (auto _ : state) {
            if (report) handoff::AnalyticsController::Instance().OnLevelStart(3);
            world.Step(1.0 / 60);
        }
        state.SetItemsProcessed(state.iterations());
        engine::AnalyticsServices::SetCurrent(nullptr);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(FrameWithLevelStart)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The writer's commit rate: each iteration pushes a burst of events and waits until the writer
// has committed it (one transaction for the burst).
void WriterCommit(benchmark::State& state) {
    auto dir = BenchDir("commit");
    {
        engine::AnalyticsOutbox outbox(engine::AnalyticsOutbox::FileIn(dir));
        engine::AnalyticsEventQueue queue;
        engine::AnalyticsOutboxWriter writer(outbox, queue);
        writer.Start();
        auto record = AdEvent();
        auto burst = state.range(0);
        for (auto _ : state) {
            for (int i = 0; i < burst; ++i)
                queue.Push(record, "");
            writer.CommitNow();
        }
        state.SetItemsProcessed(state.iterations() * burst);
        state.counters["commits_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
        writer.Stop();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(WriterCommit)->Arg(1)->Arg(6)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

void OutboxClaimAndRemoveBatch(benchmark::State& state) {
    auto dir = BenchDir("batch");
    {
        engine::AnalyticsOutbox outbox(engine::AnalyticsOutbox::FileIn(dir));
        auto record = AdEvent();
        auto batchSize = static_cast<std::size_t>(state.range(0));
        engine::AnalyticsClaimRequest claim;
        claim.token = "bench";
        claim.leaseMs = 60000;
        claim.maxCount = batchSize;
        claim.sendableAs = [](const std::string&, const std::string& service) { return service; };
        for (auto _ : state) {
            state.PauseTiming();
            for (std::size_t i = 0; i < batchSize; ++i)
                outbox.Add(record);
            state.ResumeTiming();
            auto batch = outbox.Claim(claim);
            std::vector<std::string> ids;
            for (const auto& entry : batch.entries)
                ids.push_back(entry.id);
            benchmark::DoNotOptimize(outbox.Remove(ids));
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(OutboxClaimAndRemoveBatch)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
