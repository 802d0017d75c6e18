#pragma once

#include "platform/services/AnalyticsRecord.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// One event waiting in the outbox.
struct AnalyticsOutboxEntry {
    std::string id;          // 32 lower-case hex digits, random, unique per event
    std::int64_t timeMs = 0; // wall-clock time the event reached its client, ms since the Unix epoch
    AnalyticsRecord record;
};

struct AnalyticsOutboxSettings {
    // Most events kept; adding one more drops the oldest and counts it as dropped.
    std::size_t capacity = 10000;
    // Wall clock in ms since the Unix epoch; empty means the system clock.
    std::function<std::int64_t()> clock;
};

// The durable queue of analytics events between the client facades and the uploader: its own
// SQLite file (WAL, synchronous FULL), so an event is on disk when Add returns and survives the
// process being killed. A damaged file is set aside with a log line and a fresh outbox started;
// if even that fails the outbox is unavailable (IsOpen false, Add drops with a log line).
// Safe to use from several threads: the main thread adds, the upload worker reads and removes.
class AnalyticsOutbox {
public:
    static constexpr std::string_view FileName = "analytics-outbox.db";
    static std::filesystem::path FileIn(const std::filesystem::path& dataDir) { return dataDir / FileName; }

    // Opens or creates `file` (and its directory).
    explicit AnalyticsOutbox(std::filesystem::path file, AnalyticsOutboxSettings settings = {});
    ~AnalyticsOutbox();
    AnalyticsOutbox(const AnalyticsOutbox&) = delete;
    AnalyticsOutbox& operator=(const AnalyticsOutbox&) = delete;

    bool IsOpen() const;
    const std::filesystem::path& File() const { return file; }

    // Stores `record` with a new id and the current time, durably, before returning. Returns the
    // id, or an empty text when the outbox is unavailable.
    std::string Add(const AnalyticsRecord& record);
    // Up to `maxCount` of the oldest events, oldest first. Rows that cannot be read back are
    // removed and counted as dropped.
    std::vector<AnalyticsOutboxEntry> ReadBatch(std::size_t maxCount);
    // Removes the events with these ids (unknown ids are ignored); returns how many went.
    std::size_t Remove(const std::vector<std::string>& ids);

    std::size_t Count() const;
    // Events dropped over the whole life of this file (cap reached, unreadable rows).
    std::int64_t DroppedCount() const;

private:
    enum class OpenResult { Open, Damaged, Failed };

    OpenResult OpenDatabase(std::string& reason);
    void CloseDatabase();
    void SetAsideAndReopen(const std::string& reason);
    bool Prepare(sqlite3_stmt*& statement, const char* sql, std::string& reason);
    std::optional<std::string> LayoutProblem();
    bool IsDamageCode(int code) const;
    std::int64_t Now() const;
    // Each returns an SQLite result code; the caller holds the lock.
    int InsertLocked(const AnalyticsRecord& record, const std::string& id, std::int64_t timeMs);
    int TrimLocked();
    int AddDroppedLocked(std::int64_t count);
    void DeleteSeqsLocked(const std::vector<std::int64_t>& seqs);

    std::filesystem::path file;
    AnalyticsOutboxSettings settings;
    mutable std::mutex mutex;
    sqlite3* db = nullptr;
    sqlite3_stmt* insertStatement = nullptr;
    sqlite3_stmt* selectStatement = nullptr;
    sqlite3_stmt* deleteIdStatement = nullptr;
    sqlite3_stmt* deleteSeqStatement = nullptr;
    sqlite3_stmt* trimStatement = nullptr;
    sqlite3_stmt* droppedStatement = nullptr;
    std::size_t count = 0;
    std::int64_t dropped = 0;
};

} // namespace engine
