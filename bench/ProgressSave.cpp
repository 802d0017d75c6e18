// The save of a won level's progress as the session controller does it (MyPlayerPrefs: one
// transaction with the next level number and the coin total, scrambled, through the store),
// next to the same transaction issued through raw SQLite on the same file: BEGIN, two upserts of
// the same keys and bytes, COMMIT, with the store's pragmas (write-ahead log, synchronous FULL).
// The difference is what the preference layers cost on top of SQLite; both wait for the disk.
//
// The file lives in $HANDOFF_BENCH_DIR if set, else in the build folder's bench-data/.
#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using handoff::MyPlayerPrefs;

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

// The two upserts of the progress save by hand, on a second connection.
class RawProgress {
public:
    explicit RawProgress(const std::filesystem::path& file)
        : level(KeyBytes(MyPlayerPrefs::KEY_CurrentLevelNum)),
          coins(KeyBytes(MyPlayerPrefs::KEY_CurrencyCount(handoff::CurrencyType::Coins))) {
        Check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK, db);
        Check(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr,
                           nullptr),
              SQLITE_OK, db);
        Prepare(&set, "INSERT INTO prefs (key, kind, value) VALUES (?1, 1, ?2) "
                      "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
        Prepare(&begin, "BEGIN");
        Prepare(&commit, "COMMIT");
    }
    ~RawProgress() {
        for (sqlite3_stmt* statement : {set, begin, commit})
            sqlite3_finalize(statement);
        sqlite3_close_v2(db);
    }
    void Save(int levelNum, int coinTotal) {
        Run(begin);
        SetInt(level, MyPlayerPrefs::ScrambleInt(levelNum));
        SetInt(coins, MyPlayerPrefs::ScrambleInt(coinTotal));
        Run(commit);
    }

private:
    void SetInt(const std::vector<unsigned char>& key, int value) {
        sqlite3_bind_blob(set, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(set, 2, value);
        Check(sqlite3_step(set), SQLITE_DONE, db);
        sqlite3_reset(set);
    }
    void Prepare(sqlite3_stmt** statement, const char* sql) {
        Check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr), SQLITE_OK, db);
    }
    void Run(sqlite3_stmt* statement) {
        Check(sqlite3_step(statement), SQLITE_DONE, db);
        sqlite3_reset(statement);
    }

    std::vector<unsigned char> level, coins;
    sqlite3* db = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
};

struct Context {
    std::filesystem::path directory;
    std::unique_ptr<engine::KeyValueStore> store;
    std::unique_ptr<RawProgress> raw;

    Context() {
        const char* chosen = std::getenv("HANDOFF_BENCH_DIR");
        directory = chosen ? std::filesystem::path(chosen)
                           : std::filesystem::current_path() / "bench-data" /
                                 ("progress-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        const std::filesystem::path file = directory / engine::KeyValueStore::DefaultFileName;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(file.string() + suffix);
        store = std::make_unique<engine::KeyValueStore>(file);
        engine::PlayerPrefs::Bind(store.get());
        raw = std::make_unique<RawProgress>(file);
        // Grow the write-ahead log to its steady size first, so that neither side pays for it.
        for (int i = 0; i < 2000; ++i)
            Save(i);
    }
    ~Context() {
        raw.reset();
        engine::PlayerPrefs::Bind(nullptr);
        store.reset();
        if (!std::getenv("HANDOFF_BENCH_DIR")) std::filesystem::remove_all(directory);
    }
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
    RawProgress& raw = *Shared().raw;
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
