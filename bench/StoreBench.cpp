// Latency of the key-value store's write, read and two-key transaction, next to the same
// statements issued through raw SQLite on the same file, with the same schema and pragmas
// (write-ahead log, synchronous FULL). The difference is the store's own overhead.
//
// The file lives in $HANDOFF_BENCH_DIR if set, else in bench-data/ under the current directory
// (see RawStore.h).

#include "RawStore.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/StoreTransaction.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using bench::KeyBytes;
using bench::RawStore;

struct Context : bench::StoreFixture {
    Context() : StoreFixture("store-bench") {
        // Grow the write-ahead log to its steady size (it restarts after each checkpoint of
        // about 1000 pages) so that whichever benchmark runs first does not pay for extending it.
        for (int i = 0; i < 2500; ++i) {
            store->SetInt(u"0x0c1a0fad", i);
            store->SetInt(u"coins", i);
        }
    }
};

Context& Shared() {
    static Context context;
    return context;
}

const std::u16string LevelKey = u"0x0c1a0fad";
const std::u16string CoinsKey = u"coins";

void StoreWrite(benchmark::State& state) {
    engine::KeyValueStore& store = *Shared().store;
    int value = 0;
    for (auto _ : state)
        store.SetInt(LevelKey, ++value);
}

void RawWrite(benchmark::State& state) {
    RawStore& raw = *Shared().raw;
    const std::vector<unsigned char> key = KeyBytes(LevelKey);
    int value = 0;
    for (auto _ : state)
        raw.SetInt(key, ++value);
}

void StoreRead(benchmark::State& state) {
    engine::KeyValueStore& store = *Shared().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.GetInt(LevelKey));
}

void RawRead(benchmark::State& state) {
    RawStore& raw = *Shared().raw;
    const std::vector<unsigned char> key = KeyBytes(LevelKey);
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.GetInt(key));
}

void StoreTwoKeyTransaction(benchmark::State& state) {
    engine::KeyValueStore& store = *Shared().store;
    int value = 0;
    for (auto _ : state) {
        engine::StoreTransaction transaction(store);
        store.SetInt(LevelKey, ++value);
        store.SetInt(CoinsKey, value * 10);
        transaction.Commit();
    }
}

void RawTwoKeyTransaction(benchmark::State& state) {
    RawStore& raw = *Shared().raw;
    const std::vector<unsigned char> level = KeyBytes(LevelKey);
    const std::vector<unsigned char> coins = KeyBytes(CoinsKey);
    int value = 0;
    for (auto _ : state) {
        raw.Begin();
        raw.SetInt(level, ++value);
        raw.SetInt(coins, value * 10);
        raw.Commit();
    }
}

// Commits wait on the disk, not the processor: wall-clock time is the figure that matters.
BENCHMARK(StoreWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RawWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(StoreRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RawRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(StoreTwoKeyTransaction)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RawTwoKeyTransaction)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
