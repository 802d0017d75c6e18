#pragma once
// What the store benchmarks share: a scratch copy of the key-value store's file and a second
// connection to it that runs the store's statements by hand through raw SQLite, with the same
// schema and pragmas (write-ahead log, synchronous FULL), the baseline of every store figure.
// Header only: each bench/*.cpp is a program of its own.

#include "platform/storage/KeyValueStore.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace bench {

// A key as the store keeps it: its 16-bit code units, little-endian.
inline std::vector<unsigned char> KeyBytes(std::u16string_view key) {
    std::vector<unsigned char> bytes;
    for (char16_t unit : key) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

// A second connection to an existing store file; throws std::runtime_error on any SQLite error.
class RawStore {
public:
    explicit RawStore(const std::filesystem::path& file) {
        Check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        Check(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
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
    RawStore(const RawStore&) = delete;
    RawStore& operator=(const RawStore&) = delete;

    void SetInt(const std::vector<unsigned char>& key, int value) {
        sqlite3_bind_blob(set, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(set, 2, value);
        Check(sqlite3_step(set), SQLITE_DONE);
        sqlite3_reset(set);
    }
    // The integer under `key`; 0 when there is none or it holds another kind.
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
    void Check(int result, int expected) const {
        if (result != expected) throw std::runtime_error(sqlite3_errmsg(db));
    }
    void Prepare(sqlite3_stmt** statement, const char* sql) {
        Check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr), SQLITE_OK);
    }
    void Run(sqlite3_stmt* statement) {
        Check(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_reset(statement);
    }

    sqlite3* db = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
};

// A fresh store file and the raw connection beside the store's own, in $HANDOFF_BENCH_DIR if
// set, else in bench-data/<name>-<pid> under the current directory (removed at the end). A
// commit waits for the disk, so the figures say as much about that disk as about the code.
struct StoreFixture {
    std::filesystem::path directory;
    std::unique_ptr<engine::KeyValueStore> store;
    std::unique_ptr<RawStore> raw;

    explicit StoreFixture(const std::string& name) {
        const char* chosen = std::getenv("HANDOFF_BENCH_DIR");
        directory = chosen ? std::filesystem::path(chosen)
                           : std::filesystem::current_path() / "bench-data" /
                                 (name + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        const std::filesystem::path file = directory / engine::KeyValueStore::DefaultFileName;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(file.string() + suffix);
        store = std::make_unique<engine::KeyValueStore>(file);
        raw = std::make_unique<RawStore>(file);
    }
    ~StoreFixture() {
        raw.reset();
        store.reset();
        if (!std::getenv("HANDOFF_BENCH_DIR")) std::filesystem::remove_all(directory);
    }
    StoreFixture(const StoreFixture&) = delete;
    StoreFixture& operator=(const StoreFixture&) = delete;
};

} // namespace bench
