// The save of a won level's progress as the session controller does it (MyPlayerPrefs: one
// transaction with the next level number and the coin total, scrambled, through the store),
// next to the same transaction issued through raw SQLite on the same file: BEGIN, two upserts of
// the same keys and bytes, COMMIT, with the store's pragmas (write-ahead log, synchronous FULL).
// The difference is what the preference layers cost on top of SQLite; both wait for the disk.
//
// The file lives in $HANDOFF_BENCH_DIR if set, else in bench-data/ under the current directory
// (see RawStore.h).
#include "RawStore.h"
#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/storage/PlayerPrefs.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using handoff::MyPlayerPrefs;

// The two upserts of the progress save by hand, on the raw connection.
class RawProgress {
public:
    explicit RawProgress(bench::RawStore& raw)
        : raw(raw), level(bench::KeyBytes(MyPlayerPrefs::KEY_CurrentLevelNum)),
          coins(bench::KeyBytes(MyPlayerPrefs::KEY_CurrencyCount(handoff::CurrencyType::Coins))) {}
    void Save(int levelNum, int coinTotal) {
        raw.Begin();
        raw.SetInt(level, MyPlayerPrefs::ScrambleInt(levelNum));
        raw.SetInt(coins, MyPlayerPrefs::ScrambleInt(coinTotal));
        raw.Commit();
    }
    // What the raw connection reads back, unscrambled by the game's own reader.
    void Expect(int levelNum, int coinTotal) const {
        if (MyPlayerPrefs::GetCurrentLevelNum() != levelNum ||
            MyPlayerPrefs::GetCurrencyCount(handoff::CurrencyType::Coins) != coinTotal)
            throw std::runtime_error("the raw save does not read back through the game's preferences");
    }

private:
    bench::RawStore& raw;
    std::vector<unsigned char> level, coins;
};

struct Context : bench::StoreFixture {
    RawProgress rawProgress;

    Context() : StoreFixture("progress"), rawProgress(*raw) {
        engine::PlayerPrefs::Bind(store.get());
        // Grow the write-ahead log to its steady size first, so that neither side pays for it.
        for (int i = 0; i < 2000; ++i)
            Save(i);
        // Both sides must write what the game reads, or the figures compare nothing.
        if (MyPlayerPrefs::GetCurrentLevelNum() != 2001 ||
            MyPlayerPrefs::GetCurrencyCount(handoff::CurrencyType::Coins) != 1999 * 7)
            throw std::runtime_error("the progress save does not read back");
        rawProgress.Save(5, 123);
        rawProgress.Expect(5, 123);
    }
    ~Context() { engine::PlayerPrefs::Bind(nullptr); }
    static void Save(int i) {
        MyPlayerPrefs::Transaction progress;
        MyPlayerPrefs::SetCurrentLevelNum(i + 2);
        MyPlayerPrefs::SetCurrencyCount(handoff::CurrencyType::Coins, i * 7);
        progress.Commit();
    }
};

Context& Shared() {
    static Context context;
    return context;
}

void ProgressSave(benchmark::State& state) {
    Shared();
    int i = 0;
    for (auto _ : state)
        Context::Save(i++);
}

void RawSqliteProgressSave(benchmark::State& state) {
    RawProgress& raw = Shared().rawProgress;
    int i = 0;
    for (auto _ : state) {
        raw.Save(i + 2, i * 7);
        ++i;
    }
}

BENCHMARK(ProgressSave)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RawSqliteProgressSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
