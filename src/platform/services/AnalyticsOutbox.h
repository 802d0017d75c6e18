#pragma once

#include "platform/services/AnalyticsEventQueue.h"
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
    // Fingerprint of the service identity the event was recorded under (AnalyticsIdentity);
    // empty for events kept by builds that did not record one.
    std::string identity;
    AnalyticsRecord record;
};

// What an uploader asks for when it takes a batch to send.
struct AnalyticsClaimRequest {
    std::string token;          // this uploader's own, random per run
    std::int64_t nowMs = 0;     // wall clock
    std::int64_t leaseMs = 0;   // how long the claim holds; then another uploader may take the events
    std::size_t maxCount = 100;
    // The identity a group of events may be sent under now, or an empty text when it may not
    // (its identity is not configured any more). Called with the events' recorded identity and
    // their service.
    std::function<std::string(const std::string& identity, const std::string& service)> sendableAs;
};

// Events of one identity, claimed for sending.
struct AnalyticsOutboxBatch {
    std::string identity; // what sendableAs answered for them
    std::vector<AnalyticsOutboxEntry> entries;
};

struct AnalyticsOutboxSettings {
    // Most events kept; adding one more drops the oldest and counts it as dropped.
    std::size_t capacity = 10000;
    // Wall clock in ms since the Unix epoch; empty means the system clock.
    std::function<std::int64_t()> clock;
};

// The durable store of analytics events between the event queue and the collector: its own
// SQLite file (WAL, synchronous FULL), so an event is on disk once its commit returns and
// survives the process being killed. A damaged file is set aside with a log line and a fresh
// outbox started; if even that fails the outbox is unavailable (IsOpen false, adds drop with a
// log line). In the game only the outbox writer's thread uses it (AnalyticsOutboxWriter); the
// calls are locked all the same. Several processes may share one file: an event being sent is
// claimed for a while (a lease), so that no two uploaders send it.
class AnalyticsOutbox {
public:
    static constexpr std::string_view FileName = "analytics-outbox.db";
    static std::filesystem::path FileIn(const std::filesystem::path& dataDir) { return dataDir / FileName; }

    // Opens or creates `file` (and its directory).
    explicit AnalyticsOutbox(std::filesystem::path file, AnalyticsOutboxSettings settings = {});
    ~AnalyticsOutbox();
    AnalyticsOutbox(const AnalyticsOutbox&) = delete;
    AnalyticsOutbox& operator=(const AnalyticsOutbox&) = delete;

    // A new random id: 32 lower-case hex digits.
    static std::string NewId();

    bool IsOpen() const;
    const std::filesystem::path& File() const { return file; }

    // Stores `record` with a new id, the current time and no identity, durably, before
    // returning. Returns the id, or an empty text when the outbox is unavailable.
    std::string Add(const AnalyticsRecord& record);
    // Stores `events` in one transaction, each with a new id, and adds `alsoDropped` to the
    // dropped count. Returns how many were stored (all or none).
    std::size_t AddAll(const std::vector<AnalyticsQueuedEvent>& events, std::uint64_t alsoDropped = 0);
    // Up to `maxCount` of the oldest events, oldest first, claimed or not. Rows that cannot be
    // read back are removed and counted as dropped.
    std::vector<AnalyticsOutboxEntry> ReadBatch(std::size_t maxCount);
    // Claims up to `maxCount` of the oldest events that nobody else holds, all of one identity
    // that may be sent now, and returns them oldest first; empty when there is none. Events the
    // same token claimed before count as free.
    AnalyticsOutboxBatch Claim(const AnalyticsClaimRequest& request);
    // Gives back every claim of `token`, so that the events can be sent at once by the next run.
    void Release(const std::string& token);
    // Removes the events with these ids (unknown ids are ignored); returns how many went.
    std::size_t Remove(const std::vector<std::string>& ids);
    // Removes every event (the player stopped sharing usage data); the dropped count stays.
    void Clear();

    std::size_t Count() const;
    // Events dropped over the whole life of this file (cap reached, unreadable rows).
    std::int64_t DroppedCount() const;

private:
    enum class OpenResult { Open, Damaged, Busy, Failed };

    OpenResult OpenDatabase(std::string& reason);
    void CloseDatabase();
    void SetAsideAndReopen(const std::string& reason);
    bool Prepare(sqlite3_stmt*& statement, const char* sql, std::string& reason);
    // The statement kept in `slot`, prepared by the first call; null when it cannot be prepared
    // (sqlite3_errcode says why). The caller holds the lock.
    sqlite3_stmt* StatementLocked(sqlite3_stmt*& slot, const char* sql);
    std::optional<std::string> LayoutProblem();
    bool IsDamageCode(int code) const;
    std::int64_t Now() const;
    // Each returns an SQLite result code; the caller holds the lock.
    int InsertLocked(const AnalyticsQueuedEvent& event, const std::string& id);
    int MigrateLocked(std::string& reason);
    std::size_t AddAllLocked(const std::vector<AnalyticsQueuedEvent>& events, std::uint64_t alsoDropped);
    int TrimLocked();
    int AddDroppedLocked(std::int64_t count);
    void DeleteSeqsLocked(const std::vector<std::int64_t>& seqs);
    // Reads the rows `statement` selects (EntryColumns); unreadable ones are dropped and counted.
    // False when the file turned out damaged (it has been replaced).
    bool ReadEntriesLocked(sqlite3_stmt* statement, std::vector<AnalyticsOutboxEntry>& entries,
                           std::vector<std::int64_t>& seqs);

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
    sqlite3_stmt* claimStatement = nullptr;
    std::size_t count = 0;
    std::int64_t dropped = 0;
    std::string lastId;
};

} // namespace engine
