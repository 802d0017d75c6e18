// Latency of the key-value store's write, read and two-key transaction, next to the same
// statements issued through raw SQLite on the same file, with the same schema and pragmas
// (write-ahead log, synchronous FULL). The difference is the store's own overhead.
//
// The file lives in $HANDOFF_BENCH_DIR if set, else in the system's temporary directory; a
// commit waits for the disk, so the figures say as much about that disk as about the code.

#include "platform/storage/KeyValueStore.h"
#include "platform/storage/StoreTransaction.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> KeyBytes(std::u16string_view key) {
    std::vector<unsigned char> bytes;
    for (char16_t unit : key) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

void Check(int result, int expected, sqlite3* db) {
    if (result != expected) throw std::runtime_error(sqlite3_errmsg(db));
}

// A second connection to the store's file that runs the store's statements by hand.
class RawStore {
public:
    explicit RawStore(const std::filesystem::path& file) {
        Check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK, db);
        Check(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr,
                           nullptr),
              SQLITE_OK, db);
        Prepare(&set, "INSERT INTO prefs (key, kind, value) VALUES (?1, 1, ?2) "
                      "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
        Prepare(&get, "SELECT kind, value FROM prefs WHERE key = ?1");
        Prepare(&begin, "BEGIN");
        Prepare(&commit, "COMMIT");
    }
    ~RawStore() {
        for (sqlite3_stmt* statement : {set, get, begin, commit})
            sqlite3_finalize(statement);
        sqlite3_close_v2(db);
    }

    void SetInt(const std::vector<unsigned char>& key, int value) {
        sqlite3_bind_blob(set, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(set, 2, value);
        Check(sqlite3_step(set), SQLITE_DONE, db);
        sqlite3_reset(set);
    }
    int GetInt(const std::vector<unsigned char>& key) {
        sqlite3_bind_blob(get, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        int value = 0;
        if (sqlite3_step(get) == SQLITE_ROW && sqlite3_column_int(get, 0) == 1)
            value = sqlite3_column_int(get, 1);
        sqlite3_reset(get);
        return value;
    }
    void Begin() { Run(begin); }
    void Commit() { Run(commit); }

private:
    void Prepare(sqlite3_stmt** statement, const char* sql) {
        Check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr), SQLITE_OK, db);
    }
    void Run(sqlite3_stmt* statement) {
        Check(sqlite3_step(statement), SQLITE_DONE, db);
        sqlite3_reset(statement);
    }

    sqlite3* db = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
};

struct Context {
    std::filesystem::path directory;
    std::unique_ptr<engine::KeyValueStore> store;
    std::unique_ptr<RawStore> raw;

    Context() {
        const char* chosen = std::getenv("HANDOFF_BENCH_DIR");
        directory = chosen ? std::filesystem::path(chosen)
                           : std::filesystem::temp_directory_path() /
                                 ("handoff-store-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        std::filesystem::path file = directory / engine::KeyValueStore::DefaultFileName;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(file.string() + suffix);
        store = std::make_unique<engine::KeyValueStore>(file);
        raw = std::make_unique<RawStore>(file);
        // Grow the write-ahead log to its steady size (it restarts after each checkpoint of
        // about 1000 pages) so that whichever benchmark runs first does not pay for extending it.
        for (int i = 0; i < 2500; ++i) {
            store->SetInt(u"0x0c1a0fad", i);
            store->SetInt(u"coins", i);
        }
    }
    ~Context() {
        raw.reset();
        store.reset();
        if (!std::getenv("HANDOFF_BENCH_DIR")) std::filesystem::remove_all(directory);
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
