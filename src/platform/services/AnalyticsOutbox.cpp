/*
 * Keeps analytics events in an SQLite file until the caller removes them by id. Opening checks the
 * file, adds missing columns and loads the counters; a damaged file is renamed aside and a new one
 * started. Adding events also trims the oldest ones above the capacity, while claiming marks one
 * group of events with a token and an expiry time so that another process leaves them alone. A
 * mutex guards the connection, the cached statements and the two counters, and the helpers expect
 * their caller to hold it. A null `db` means that nothing can be stored, and calls then return
 * empty results.
 */
#include "platform/services/AnalyticsOutbox.h"

#include "platform/Log.h"
#include "platform/storage/StoreDurability.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace engine {
namespace {

// One transaction: another copy of the game making the same new outbox at the same moment sees
// all of it or none of it, and neither fails on the other's tables.
constexpr const char* SchemaSql = R"sql(
BEGIN IMMEDIATE;
CREATE TABLE IF NOT EXISTS events(
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    time_ms INTEGER NOT NULL,
    service TEXT NOT NULL,
    kind TEXT NOT NULL,
    name TEXT NOT NULL,
    params TEXT NOT NULL,
    identity TEXT NOT NULL DEFAULT '',
    claim_token TEXT NOT NULL DEFAULT '',
    claim_until INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT OR IGNORE INTO meta(key, value) VALUES('dropped', 0);
COMMIT;
)sql";

// The columns of the first layout, which only lacked the identity and the claim; such a file is
// brought up to date when it is opened, its events kept.
const std::vector<std::string> FirstEventColumns = {"seq", "id", "time_ms", "service", "kind", "name", "params"};
// LayoutProblem compares names and order, so this list must match SchemaSql and also the first
// layout followed by the columns MigrateSql appends. A column added in one place only would make
// the outbox set its own file aside.
const std::vector<std::string> EventColumns = {"seq",  "id",     "time_ms",  "service",     "kind",
                                               "name", "params", "identity", "claim_token", "claim_until"};

// Existing rows get claim_until 0 and so count as unclaimed. The single transaction matters: a
// file with just some of the new columns would match neither known layout at the next open.
constexpr const char* MigrateSql = R"sql(
BEGIN IMMEDIATE;
ALTER TABLE events ADD COLUMN identity TEXT NOT NULL DEFAULT '';
ALTER TABLE events ADD COLUMN claim_token TEXT NOT NULL DEFAULT '';
ALTER TABLE events ADD COLUMN claim_until INTEGER NOT NULL DEFAULT 0;
COMMIT;
)sql";

// A checkpoint folds the log into the file once it holds this many pages (a handful of runs).
constexpr const char* WalCheckpointSql = "PRAGMA wal_autocheckpoint=32";

// ReadEntriesLocked reads these by position, from 0 for seq to 7 for identity, also for the query
// that Claim builds. A new column belongs at the end, or the positions there must change too.
constexpr const char* EntryColumns = "seq, id, time_ms, service, kind, name, params, identity";

// The statements the outbox runs again and again. Each is prepared when it is first needed: a run
// that only records events (no upload) needs one of them.
constexpr const char* InsertSql =
    "INSERT INTO events(id, time_ms, service, kind, name, params, identity) VALUES(?,?,?,?,?,?,?)";
// Its columns are EntryColumns, in that order: ReadEntriesLocked reads them by position.
const std::string SelectSql = std::string("SELECT ") + EntryColumns + " FROM events ORDER BY seq LIMIT ?";
constexpr const char* ClaimSql = "UPDATE events SET claim_token = ?, claim_until = ? WHERE seq = ?";
constexpr const char* DeleteIdSql = "DELETE FROM events WHERE id = ?";
constexpr const char* DeleteSeqSql = "DELETE FROM events WHERE seq = ?";
// seq grows with each insert, so the smallest values are the oldest events.
constexpr const char* TrimSql = "DELETE FROM events WHERE seq IN (SELECT seq FROM events ORDER BY seq LIMIT ?)";
// Adds to the stored value instead of writing the total held in memory, so drops counted by two
// processes on one file add up.
constexpr const char* DroppedSql = "UPDATE meta SET value = value + ? WHERE key = 'dropped'";

// A fresh random_device per id rather than a seeded engine: a forked child must not repeat
// its parent's ids.
std::string NewEventId() {
    std::random_device device;
    static constexpr char Digits[] = "0123456789abcdef";
    std::string id;
    id.reserve(32);
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = device();
        // Takes the low four bits first, so 0x1234abcd becomes "dcba4321"; four words give 32
        // digits.
        for (int nibble = 0; nibble < 8; ++nibble) {
            id += Digits[bits & 0xF];
            bits >>= 4;
        }
    }
    return id;
}

// UTC, to the second. Two calls within one second give the same text, which is why
// SetAsideAndReopen also tries suffixes.
std::string TimestampForFileName() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
    // A NULL column reads as an empty string. Using the byte count keeps text that follows an
    // embedded zero byte, and asking for it after the text gives the length of that same UTF-8
    // form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go away before the
    // statement runs. Indexes count from 1.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Runs a statement to completion and resets it; returns the last step's result code.
int StepToEnd(sqlite3_stmt* statement) {
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    // A cached statement must be reset before it can be bound again. The code kept from the last
    // step is what callers test: success here is SQLITE_DONE, not the SQLITE_OK that sqlite3_exec
    // returns.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return code;
}

} // namespace

// Replaces the file only when it is damaged. If it stays busy or fails to open for another reason,
// it is left where it is and `db` stays null for the life of this object.
AnalyticsOutbox::AnalyticsOutbox(std::filesystem::path file, AnalyticsOutboxSettings settings)
    : file(std::move(file)), settings(std::move(settings)) {
    std::lock_guard lock(mutex);
    std::string reason;
    OpenResult result = OpenDatabase(reason);
    // Each try already waited out SQLite's busy timeout; a few more for a start under heavy load.
    for (int retry = 0; result == OpenResult::Busy && retry < 3; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        result = OpenDatabase(reason);
    }
    switch (result) {
    case OpenResult::Open:
        break;
    case OpenResult::Damaged:
        SetAsideAndReopen(reason);
        break;
    case OpenResult::Busy:
    case OpenResult::Failed:
        Log::Write("Analytics outbox " + this->file.string() + " cannot be opened (" + reason +
                   "); analytics events will not be kept");
        break;
    }
}

AnalyticsOutbox::~AnalyticsOutbox() {
    std::lock_guard lock(mutex);
    CloseDatabase();
}

std::string AnalyticsOutbox::NewId() {
    return NewEventId();
}

bool AnalyticsOutbox::IsOpen() const {
    std::lock_guard lock(mutex);
    return db != nullptr;
}

// Extended result codes carry the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779, and
// 779 & 0xFF is 11, SQLITE_CORRUPT. Comparing the whole code would miss such variants.
bool AnalyticsOutbox::IsDamageCode(int code) const {
    int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// For statements used once: on success the caller must finalize it. On failure `statement` is null
// and `reason` holds SQLite's message.
bool AnalyticsOutbox::Prepare(sqlite3_stmt*& statement, const char* sql, std::string& reason) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) return true;
    reason = sqlite3_errmsg(db);
    return false;
}

// Prepares on first use and then returns the same statement until CloseDatabase finalizes it. A
// failure gives null with the cause in sqlite3_errcode, and the slot stays empty, so the next call
// tries again.
sqlite3_stmt* AnalyticsOutbox::StatementLocked(sqlite3_stmt*& slot, const char* sql) {
    if (!slot && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) {
        sqlite3_finalize(slot);
        slot = nullptr;
    }
    return slot;
}

// Returns what is wrong with the tables, or nothing when each is absent or has one of its known
// layouts. It only reads, as OpenDatabase relies on it before the first write.
std::optional<std::string> AnalyticsOutbox::LayoutProblem() {
    struct Table {
        const char* name;
        std::vector<std::vector<std::string>> layouts;
    };
    const Table tables[] = {
        {"events", {EventColumns, FirstEventColumns}},
        {"meta", {{"key", "value"}}},
    };
    for (const auto& table : tables) {
        sqlite3_stmt* query = nullptr;
        std::string reason;
        if (!Prepare(query, "SELECT name FROM pragma_table_info(?) ORDER BY cid", reason)) return reason;
        BindText(query, 1, table.name);
        std::vector<std::string> columns;
        while (sqlite3_step(query) == SQLITE_ROW)
            columns.push_back(ColumnText(query, 0));
        sqlite3_finalize(query);
        // A missing table is fine (a new file); a table with other columns is not ours.
        if (!columns.empty() &&
            std::find(table.layouts.begin(), table.layouts.end(), columns) == table.layouts.end())
            return std::string("table \"") + table.name + "\" has other columns";
    }
    return std::nullopt;
}

// Goes from reading to writing: open, integrity check, layout check, then journal settings,
// schema, migration and counters. On any result but Open the connection is closed again and
// `reason` says why. It does not set files aside itself; that is left to the caller.
AnalyticsOutbox::OpenResult AnalyticsOutbox::OpenDatabase(std::string& reason) {
    std::error_code error;
    // An error here is not examined, because opening the file in a missing directory then fails
    // and gives the reason.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);

    int code = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails; it carries the message
        // and still has to be closed.
        reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        bool damaged = IsDamageCode(code);
        CloseDatabase();
        return damaged ? OpenResult::Damaged : OpenResult::Failed;
    }
    // A statement that meets another process's lock waits up to 5 seconds before it returns
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    // From here on codes may be extended ones, hence the & 0xFF wherever a primary code is
    // compared.
    sqlite3_extended_result_codes(db, 1);

    auto exec = [&](const char* sql) {
        char* message = nullptr;
        int result = sqlite3_exec(db, sql, nullptr, nullptr, &message);
        if (result != SQLITE_OK) reason = message ? message : sqlite3_errstr(result);
        sqlite3_free(message);
        return result;
    };
    // Sorts a result code into an OpenResult and closes the connection. `reason` must be filled
    // before this, since the connection's message is gone afterwards.
    auto fail = [&](int result) {
        bool damaged = IsDamageCode(result);
        bool busy = (result & 0xFF) == SQLITE_BUSY || (result & 0xFF) == SQLITE_LOCKED;
        CloseDatabase();
        return damaged ? OpenResult::Damaged : busy ? OpenResult::Busy : OpenResult::Failed;
    };
    // Reading first: a damaged file shows itself here and is set aside as it was.
    sqlite3_stmt* check = nullptr;
    if (!Prepare(check, "PRAGMA quick_check", reason)) {
        int result = sqlite3_errcode(db);
        return fail(result);
    }
    // A sound file gives a single row, "ok", and so does a new, empty one. The row's text must be
    // copied before the statement is finalized.
    int step = sqlite3_step(check);
    std::string verdict = step == SQLITE_ROW ? ColumnText(check, 0) : std::string(sqlite3_errmsg(db));
    sqlite3_finalize(check);
    // Another process holding the file (two games starting at once) is no damage: setting the
    // file aside would take that process's events with it.
    if ((step & 0xFF) == SQLITE_BUSY || (step & 0xFF) == SQLITE_LOCKED) {
        reason = verdict;
        CloseDatabase();
        return OpenResult::Busy;
    }
    if (verdict != "ok") {
        reason = "integrity check: " + verdict;
        CloseDatabase();
        return OpenResult::Damaged;
    }

    // Everything so far only read the file. A file with our name but another program's tables
    // is set aside untouched, so it is checked before anything is written to it.
    if (auto problem = LayoutProblem()) {
        reason = "unexpected layout: " + *problem;
        CloseDatabase();
        return OpenResult::Damaged;
    }
    // The journal mode is recorded in the file itself, so this is the first write and has to
    // follow the layout check.
    if (int result = exec("PRAGMA journal_mode=WAL"); result != SQLITE_OK) return fail(result);
    // Unlike the journal mode, this setting belongs to the connection and has to be made at each
    // open.
    if (int result = exec("PRAGMA synchronous=FULL"); result != SQLITE_OK) return fail(result);
    // Each commit is synced into the write-ahead log before it returns, so folding the log into
    // the file as the outbox closes adds nothing that survives a power cut, only two syncs to the
    // end of every run: the log stays, and the next open reads it back. A short auto-checkpoint
    // keeps that log, and that reading, small.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (int result = exec(WalCheckpointSql); result != SQLITE_OK) return fail(result);
    // In a file of the first layout this leaves the events table as it is, and MigrateLocked then
    // adds the columns. In a new file it creates the full table and the migration finds nothing to
    // do.
    if (int result = exec(SchemaSql); result != SQLITE_OK) return fail(result);
    if (int result = MigrateLocked(reason); result != SQLITE_OK) return fail(result);

    // Both numbers come from one statement, so they describe the same state of the file. From here
    // on this object adjusts them itself as it changes rows.
    sqlite3_stmt* query = nullptr;
    if (!Prepare(query,
                 "SELECT (SELECT COUNT(*) FROM events), (SELECT value FROM meta WHERE key = 'dropped')",
                 reason))
        return fail(sqlite3_errcode(db));
    if (int result = sqlite3_step(query); result != SQLITE_ROW) {
        reason = sqlite3_errmsg(db);
        sqlite3_finalize(query);
        return fail(result);
    }
    // A tally from here on: what another process adds or removes later does not show in it until
    // the file is opened again.
    count = static_cast<std::size_t>(sqlite3_column_int64(query, 0));
    dropped = sqlite3_column_int64(query, 1);
    sqlite3_finalize(query);
    return OpenResult::Open;
}

// Can be called at any point, also when nothing is open or opening stopped halfway: finalizing a
// null statement does nothing. The slots must be emptied, as a statement belongs to the connection
// it was prepared on and StatementLocked would otherwise hand it out for the next one.
void AnalyticsOutbox::CloseDatabase() {
    for (sqlite3_stmt** statement : {&insertStatement, &selectStatement, &deleteIdStatement,
                                     &deleteSeqStatement, &trimStatement, &droppedStatement, &claimStatement}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    // The v2 close accepts statements that are still alive. Claim's `rows` is one when
    // ReadEntriesLocked sets the file aside; SQLite then frees the old connection once that
    // statement is finalized.
    if (db) sqlite3_close_v2(db);
    db = nullptr;
    count = 0;
    dropped = 0;
}

// Closes the file, renames it with its journal files, and opens a new one under the old name.
// Afterwards `db` is either a different connection or null, and the cached statements are gone, so
// callers must check `db` again and keep no statement from before. The events in the damaged file
// stay in the renamed copy, and both counters start again from the new file.
void AnalyticsOutbox::SetAsideAndReopen(const std::string& reason) {
    CloseDatabase();
    std::filesystem::path aside = file;
    aside += ".damaged-" + TimestampForFileName();
    // Finds a free name: the plain time stamp first, then the same with "-2", "-3" and so on.
    for (int suffix = 2; std::filesystem::exists(aside); ++suffix) {
        aside = file;
        aside += ".damaged-" + TimestampForFileName() + "-" + std::to_string(suffix);
    }
    std::error_code error;
    std::filesystem::rename(file, aside, error);
    // The journal files belong to the damaged copy; a fresh database must not replay them.
    for (const char* journal : {"-wal", "-shm"}) {
        std::filesystem::path from = file;
        from += journal;
        std::filesystem::path to = aside;
        to += journal;
        std::error_code ignored;
        if (std::filesystem::exists(from, ignored)) std::filesystem::rename(from, to, ignored);
    }
    if (error) {
        Log::Write("Analytics outbox " + file.string() + " is damaged (" + reason +
                   ") and cannot be set aside (" + error.message() + "); analytics events will not be kept");
        return;
    }
    std::string freshReason;
    // Opening does not call back into this method, so a new file that fails as well ends here with
    // `db` null instead of looping.
    if (OpenDatabase(freshReason) == OpenResult::Open) {
        Log::Write("Analytics outbox " + file.string() + " is damaged (" + reason + "); set aside as " +
                   aside.string() + ", started a fresh outbox");
    } else {
        Log::Write("Analytics outbox " + file.string() + " is damaged (" + reason + "); set aside as " +
                   aside.string() + ", but a fresh outbox cannot be opened (" + freshReason +
                   "); analytics events will not be kept");
    }
}

// Milliseconds since the Unix epoch, or whatever the clock in the settings returns. Only Add uses
// it: events given to AddAll bring their own time, and Claim takes the time from its request.
std::int64_t AnalyticsOutbox::Now() const {
    if (settings.clock) return settings.clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Looking for the identity column is enough, because LayoutProblem has let through just the first
// layout and the full one. Returns SQLITE_OK when there is nothing to do.
int AnalyticsOutbox::MigrateLocked(std::string& reason) {
    sqlite3_stmt* query = nullptr;
    if (!Prepare(query, "SELECT COUNT(*) FROM pragma_table_info('events') WHERE name = 'identity'", reason))
        return sqlite3_errcode(db);
    bool current = sqlite3_step(query) == SQLITE_ROW && sqlite3_column_int(query, 0) == 1;
    sqlite3_finalize(query);
    if (current) return SQLITE_OK;
    char* message = nullptr;
    int result = sqlite3_exec(db, MigrateSql, nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        reason = message ? message : sqlite3_errstr(result);
        // sqlite3_exec stops at the statement that failed, which leaves the transaction begun by
        // MigrateSql open.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_free(message);
    return result;
}

// Returns SQLITE_DONE on success and must run inside the caller's transaction. The claim columns
// are not named in the insert, so their defaults make a new event free to claim.
int AnalyticsOutbox::InsertLocked(const AnalyticsQueuedEvent& event, const std::string& id) {
    const AnalyticsRecord& record = event.record;
    // Invalid UTF-8 in a text is replaced rather than losing the whole event.
    std::string params =
        record.parameters.ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    sqlite3_stmt* insert = StatementLocked(insertStatement, InsertSql);
    if (!insert) return sqlite3_errcode(db);
    BindText(insert, 1, id);
    sqlite3_bind_int64(insert, 2, event.timeMs);
    BindText(insert, 3, record.service);
    BindText(insert, 4, AnalyticsRecordKindName(record.kind));
    BindText(insert, 5, record.name);
    BindText(insert, 6, params);
    BindText(insert, 7, event.identity);
    return StepToEnd(insert);
}

// Changes the stored total only. The caller adjusts `dropped`, so that it can do so at the moment
// that suits its transaction.
int AnalyticsOutbox::AddDroppedLocked(std::int64_t extra) {
    sqlite3_stmt* add = StatementLocked(droppedStatement, DroppedSql);
    if (!add) return sqlite3_errcode(db);
    sqlite3_bind_int64(add, 1, extra);
    return StepToEnd(add);
}

// Deletes the oldest events above the capacity and counts them as dropped. With a capacity of 1000
// and a count of 1003, excess is 3 and the three smallest seq values go. Runs in AddAllLocked's
// transaction and returns SQLITE_DONE also when there is nothing to trim.
int AnalyticsOutbox::TrimLocked() {
    if (count <= settings.capacity) return SQLITE_DONE;
    std::int64_t excess = static_cast<std::int64_t>(count - settings.capacity);
    sqlite3_stmt* trim = StatementLocked(trimStatement, TrimSql);
    if (!trim) return sqlite3_errcode(db);
    sqlite3_bind_int64(trim, 1, excess);
    int code = StepToEnd(trim);
    if (code != SQLITE_DONE) return code;
    // Must be read before AddDroppedLocked, whose UPDATE would replace the number with its own. It
    // can be below excess when another process has removed rows that `count` still includes.
    std::int64_t removed = sqlite3_changes64(db);
    code = AddDroppedLocked(removed);
    if (code != SQLITE_DONE) return code;
    count -= static_cast<std::size_t>(removed);
    dropped += removed;
    return SQLITE_DONE;
}

// Returns the new event's id, or an empty string when it was not stored. `lastId` is still this
// event's, as the lock is held from the insert to the return.
std::string AnalyticsOutbox::Add(const AnalyticsRecord& record) {
    std::lock_guard lock(mutex);
    std::vector<AnalyticsQueuedEvent> one{{Now(), std::string(), record}};
    if (AddAllLocked(one, 0) != 1) return {};
    return lastId;
}

// `alsoDropped` is a number of events lost before they got here; it joins the stored total in the
// same transaction. The result is the number of events stored, so a call that only reports drops
// returns 0 even when it succeeds.
std::size_t AnalyticsOutbox::AddAll(const std::vector<AnalyticsQueuedEvent>& events, std::uint64_t alsoDropped) {
    std::lock_guard lock(mutex);
    return AddAllLocked(events, alsoDropped);
}

// Stores all the events or none. Insertions, the dropped total and the trim share one transaction,
// and the counters move along with them and are put back if it fails.
std::size_t AnalyticsOutbox::AddAllLocked(const std::vector<AnalyticsQueuedEvent>& events,
                                          std::uint64_t alsoDropped) {
    if (events.empty() && alsoDropped == 0) return 0;
    // Two tries: the second after a damaged file was replaced or an id collided.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!db) break;
        // Kept for the rollback: the counters change before the commit is known to succeed.
        std::size_t countBefore = count;
        std::int64_t droppedBefore = dropped;
        int code = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // The helpers report success as SQLITE_DONE and sqlite3_exec as SQLITE_OK. Turning one
        // into the other lets each step below test a single value; after the COMMIT success is
        // SQLITE_OK again.
        if (code == SQLITE_OK) code = SQLITE_DONE;
        for (const auto& event : events) {
            if (code != SQLITE_DONE) break;
            // Made inside the attempt, so a retry after an id collision uses new ids.
            lastId = NewEventId();
            code = InsertLocked(event, lastId);
            if (code == SQLITE_DONE) ++count;
        }
        if (code == SQLITE_DONE && alsoDropped > 0) {
            code = AddDroppedLocked(static_cast<std::int64_t>(alsoDropped));
            if (code == SQLITE_DONE) dropped += static_cast<std::int64_t>(alsoDropped);
        }
        if (code == SQLITE_DONE) code = TrimLocked();
        if (code == SQLITE_DONE) code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK) {
            StoreDurability::Written(file);
            return events.size();
        }

        // Taken before the ROLLBACK, which would overwrite the connection's message.
        std::string reason = sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // Has to precede SetAsideAndReopen, which loads the counters of the new file; restoring
        // later would overwrite them with those of the old one.
        count = countBefore;
        dropped = droppedBefore;
        if (IsDamageCode(code)) {
            SetAsideAndReopen(reason);
        } else if ((code & 0xFF) != SQLITE_CONSTRAINT) {
            Log::Write("Analytics outbox " + file.string() + ": " + std::to_string(events.size()) +
                       " events could not be stored (" + reason + ")");
            return 0;
        }
    }
    Log::Write("Analytics outbox " + file.string() + " is unavailable; " +
               (events.size() == 1 ? std::string("an event was dropped")
                                   : std::to_string(events.size()) + " events were dropped"));
    return 0;
}

// Deletes unreadable rows and counts them as dropped, with both changes in one transaction.
void AnalyticsOutbox::DeleteSeqsLocked(const std::vector<std::int64_t>& seqs) {
    // Inside a claim's transaction the deletes become part of it.
    bool own = sqlite3_get_autocommit(db) != 0;
    if (own) sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    std::int64_t removed = 0;
    if (sqlite3_stmt* remove = StatementLocked(deleteSeqStatement, DeleteSeqSql))
        for (std::int64_t seq : seqs) {
            sqlite3_bind_int64(remove, 1, seq);
            if (StepToEnd(remove) == SQLITE_DONE) removed += sqlite3_changes64(db);
        }
    AddDroppedLocked(removed);
    if (!own) {
        count -= static_cast<std::size_t>(removed);
        dropped += removed;
    } else if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
        count -= static_cast<std::size_t>(removed);
        dropped += removed;
    } else {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// Turns the rows of a statement that selects EntryColumns into entries, with the seq of each at
// the same index in `seqs`. Rows that cannot be parsed are deleted, so they do not come back with
// each read; they still use up the statement's LIMIT, so of 5 rows with 2 unreadable the caller
// gets 3. False means the file was replaced: both lists are empty and a cached statement is
// already finalized.
bool AnalyticsOutbox::ReadEntriesLocked(sqlite3_stmt* statement, std::vector<AnalyticsOutboxEntry>& entries,
                                        std::vector<std::int64_t>& seqs) {
    std::vector<std::int64_t> unreadable;
    std::string firstProblem;
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        std::int64_t seq = sqlite3_column_int64(statement, 0);
        AnalyticsOutboxEntry entry;
        entry.id = ColumnText(statement, 1);
        entry.timeMs = sqlite3_column_int64(statement, 2);
        entry.record.service = ColumnText(statement, 3);
        entry.record.name = ColumnText(statement, 5);
        entry.identity = ColumnText(statement, 7);
        // Caught row by row, so one bad kind or parameter text costs that event and not the batch.
        try {
            auto kind = AnalyticsRecordKindFromName(ColumnText(statement, 4));
            if (!kind) throw std::runtime_error("unknown kind \"" + ColumnText(statement, 4) + "\"");
            entry.record.kind = *kind;
            entry.record.parameters = AnalyticsParameters::FromJson(nlohmann::json::parse(ColumnText(statement, 6)));
            // Both lists grow only after the whole row has been parsed, which keeps their indexes
            // matched.
            entries.push_back(std::move(entry));
            seqs.push_back(seq);
        } catch (const std::exception& problem) {
            if (firstProblem.empty()) firstProblem = problem.what();
            unreadable.push_back(seq);
        }
    }
    // Ends the read before rows are deleted below; the unreadable ones were collected for this
    // instead of being deleted under the running query.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (code != SQLITE_DONE) {
        std::string reason = sqlite3_errmsg(db);
        if (IsDamageCode(code)) {
            SetAsideAndReopen(reason);
            // These entries came from the file just set aside, and their seq values mean nothing
            // in the new one.
            entries.clear();
            seqs.clear();
            return false;
        }
        Log::Write("Analytics outbox " + file.string() + ": events could not be read (" + reason + ")");
    }
    if (!unreadable.empty()) {
        Log::Write("Analytics outbox " + file.string() + ": dropped " + std::to_string(unreadable.size()) +
                   " unreadable events (" + firstProblem + ")");
        DeleteSeqsLocked(unreadable);
    }
    return true;
}

// Returns the oldest events, whether claimed or not, and leaves the readable ones in the file;
// Remove takes them out.
std::vector<AnalyticsOutboxEntry> AnalyticsOutbox::ReadBatch(std::size_t maxCount) {
    std::lock_guard lock(mutex);
    std::vector<AnalyticsOutboxEntry> batch;
    if (!db || maxCount == 0) return batch;
    sqlite3_stmt* select = StatementLocked(selectStatement, SelectSql.c_str());
    if (!select) {
        Log::Write("Analytics outbox " + file.string() + ": events could not be read (" +
                   std::string(sqlite3_errmsg(db)) + ")");
        return batch;
    }
    std::vector<std::int64_t> seqs;
    sqlite3_bind_int64(select, 1, static_cast<std::int64_t>(maxCount));
    ReadEntriesLocked(select, batch, seqs);
    return batch;
}

// Picks the group of free events, same identity and service, that holds the oldest one the caller
// can send, and marks up to maxCount of them with the caller's token until nowMs + leaseMs. An
// empty batch comes back when nothing fits or a step fails, and in the latter case no claim is
// kept.
AnalyticsOutboxBatch AnalyticsOutbox::Claim(const AnalyticsClaimRequest& request) {
    std::lock_guard lock(mutex);
    AnalyticsOutboxBatch batch;
    if (!db || request.maxCount == 0 || !request.sendableAs) return batch;
    // The groups are read and claimed in one write transaction, so that two processes on one
    // file cannot both take the same events.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return batch;
    auto rollback = [&] {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        batch = {};
        return batch;
    };
    // Free means that the lease has run out or the token is the caller's own, so asking again with
    // the same token returns the same events until they are removed. The parameters are numbered
    // because both queries below share this text, and the second goes on from ?3.
    const char* free = "(claim_until <= ?1 OR claim_token = ?2)";
    sqlite3_stmt* groups = nullptr;
    std::string reason;
    std::string groupSql = std::string("SELECT identity, service, MIN(seq) AS first FROM events WHERE ") + free +
                           " GROUP BY identity, service ORDER BY first";
    if (!Prepare(groups, groupSql.c_str(), reason)) return rollback();
    sqlite3_bind_int64(groups, 1, request.nowMs);
    BindText(groups, 2, request.token);
    std::string identity, service, sendAs;
    // Groups come in order of their oldest event. An empty answer from `sendableAs` skips a group,
    // so events that cannot be sent now do not hold up the others.
    while (sqlite3_step(groups) == SQLITE_ROW) {
        std::string candidate = ColumnText(groups, 0);
        std::string candidateService = ColumnText(groups, 1);
        std::string as = request.sendableAs(candidate, candidateService);
        if (as.empty()) continue;
        identity = std::move(candidate);
        service = std::move(candidateService);
        sendAs = std::move(as);
        break;
    }
    sqlite3_finalize(groups);
    // Nothing was changed, but the transaction still has to end, or the write lock would keep
    // other processes out.
    if (sendAs.empty()) return rollback();

    sqlite3_stmt* rows = nullptr;
    std::string rowSql = std::string("SELECT ") + EntryColumns + " FROM events WHERE " + free +
                         " AND identity = ?3 AND service = ?4 ORDER BY seq LIMIT ?5";
    if (!Prepare(rows, rowSql.c_str(), reason)) return rollback();
    sqlite3_bind_int64(rows, 1, request.nowMs);
    BindText(rows, 2, request.token);
    BindText(rows, 3, identity);
    BindText(rows, 4, service);
    sqlite3_bind_int64(rows, 5, static_cast<std::int64_t>(request.maxCount));
    std::vector<std::int64_t> seqs;
    bool readable = ReadEntriesLocked(rows, batch.entries, seqs);
    sqlite3_finalize(rows);
    // No rollback here: the transaction ended with the old connection, and `db` is now null or a
    // new file.
    if (!readable || !db) {
        batch = {};
        return batch;
    }

    int code = SQLITE_DONE;
    sqlite3_stmt* claim = StatementLocked(claimStatement, ClaimSql);
    if (!claim) code = sqlite3_errcode(db);
    for (std::int64_t seq : seqs) {
        if (!claim) break;
        BindText(claim, 1, request.token);
        // With nowMs 10000 and leaseMs 60000 this stores 70000. Another token finds the event
        // taken up to 69999 and free from 70000, when claim_until <= ?1 holds.
        sqlite3_bind_int64(claim, 2, request.nowMs + request.leaseMs);
        sqlite3_bind_int64(claim, 3, seq);
        if ((code = StepToEnd(claim)) != SQLITE_DONE) break;
    }
    if (code != SQLITE_DONE || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Log::Write("Analytics outbox " + file.string() + ": events could not be claimed (" +
                   std::string(sqlite3_errmsg(db)) + ")");
        return rollback();
    }
    // Set only after the commit, so a nonempty identity tells that a group was found. The entries
    // can still be empty if all the rows read were unreadable and got deleted; later events may be
    // waiting then.
    batch.identity = std::move(sendAs);
    return batch;
}

// Makes the events held under `token` free at once instead of when their lease ends. Events that
// another token has claimed since then no longer match and keep their claim.
void AnalyticsOutbox::Release(const std::string& token) {
    std::lock_guard lock(mutex);
    if (!db) return;
    sqlite3_stmt* release = nullptr;
    std::string reason;
    if (!Prepare(release, "UPDATE events SET claim_token = '', claim_until = 0 WHERE claim_token = ?", reason))
        return;
    BindText(release, 1, token);
    StepToEnd(release);
    sqlite3_finalize(release);
}

// Deletes claimed events too. They are not counted as dropped, and the stored dropped total stays.
void AnalyticsOutbox::Clear() {
    std::lock_guard lock(mutex);
    if (!db) return;
    if (sqlite3_exec(db, "DELETE FROM events", nullptr, nullptr, nullptr) == SQLITE_OK) {
        count = 0;
        StoreDurability::Written(file);
    }
}

// Deletes events by id in one transaction and returns how many rows went. An id that is no longer
// there, for example after a trim, is no error: with three ids and one already gone the result is
// 2. If a step fails, nothing is deleted and the result is 0.
std::size_t AnalyticsOutbox::Remove(const std::vector<std::string>& ids) {
    std::lock_guard lock(mutex);
    if (!db || ids.empty()) return 0;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return 0;
    std::int64_t removed = 0;
    int code = SQLITE_DONE;
    sqlite3_stmt* remove = StatementLocked(deleteIdStatement, DeleteIdSql);
    if (!remove) code = sqlite3_errcode(db);
    for (const auto& id : ids) {
        if (!remove) break;
        BindText(remove, 1, id);
        code = StepToEnd(remove);
        if (code != SQLITE_DONE) break;
        // Added up per id, since sqlite3_changes64 tells only about the latest statement.
        removed += sqlite3_changes64(db);
    }
    if (code == SQLITE_DONE && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
        count -= static_cast<std::size_t>(removed);
        StoreDurability::Written(file);
        return static_cast<std::size_t>(removed);
    }
    // Read first, because the ROLLBACK replaces the connection's message.
    std::string reason = sqlite3_errmsg(db);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (IsDamageCode(code))
        SetAsideAndReopen(reason);
    else
        Log::Write("Analytics outbox " + file.string() + ": sent events could not be removed (" + reason +
                   ")");
    return 0;
}

// The tally of this object, not a query, so it costs no file access; 0 when no database is open.
std::size_t AnalyticsOutbox::Count() const {
    std::lock_guard lock(mutex);
    return count;
}

// Covers earlier runs on the same file as well, since the total is loaded from the meta table at
// opening.
std::int64_t AnalyticsOutbox::DroppedCount() const {
    std::lock_guard lock(mutex);
    return dropped;
}

} // namespace engine
