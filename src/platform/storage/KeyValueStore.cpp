#include "platform/storage/KeyValueStore.h"

#include "platform/Log.h"
#include "platform/storage/SqliteStatement.h"
#include "platform/storage/StoreDurability.h"
#include "platform/storage/StoreError.h"
#include "platform/storage/StoreFile.h"
#include "platform/storage/Utf16.h"

#include <sqlite3.h>

#include <unistd.h>

#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace engine {
namespace {

const std::string TableSql =
    "CREATE TABLE prefs (key BLOB NOT NULL PRIMARY KEY, kind INTEGER NOT NULL, value NOT NULL) WITHOUT ROWID";

// Another process holding the file (a second copy of the game) gets this long before a
// read or write gives up with SQLITE_BUSY.
constexpr int BusyTimeoutMilliseconds = 2000;

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

// Keys and texts are stored as UTF-16LE bytes. On a little-endian machine those are the
// string's own bytes; elsewhere they are swapped into a scratch buffer.
class Utf16Bytes {
public:
    explicit Utf16Bytes(std::u16string_view text) : text(text) {
        if constexpr (std::endian::native != std::endian::little) {
            swapped.reserve(text.size() * 2);
            for (char16_t unit : text) {
                swapped.push_back(static_cast<char>(unit & 0xFF));
                swapped.push_back(static_cast<char>(unit >> 8));
            }
        }
    }
    const void* Data() const {
        if constexpr (std::endian::native == std::endian::little) return text.data();
        return swapped.data();
    }
    size_t Size() const { return text.size() * 2; }

private:
    std::u16string_view text;
    std::string swapped;
};

std::u16string FromUtf16Bytes(const void* data, int size) {
    std::u16string text(static_cast<size_t>(size) / 2, u'\0');
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return text;
}

void Execute(sqlite3* db, const char* sql) {
    char* message = nullptr;
    int result = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    std::string detail = message ? message : sqlite3_errstr(result);
    sqlite3_free(message);
    if (result != SQLITE_OK) throw StoreError(std::string("'") + sql + "' failed: " + detail, CauseOf(result));
}

Database Open(const std::filesystem::path& file, int flags) {
    sqlite3* raw = nullptr;
    int result = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    Database db(raw);
    if (result != SQLITE_OK)
        throw StoreError("cannot open the store '" + file.string() + "': " + SqliteMessage(raw, result),
                         CauseOf(result));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, BusyTimeoutMilliseconds);
    return db;
}

bool HasContent(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::file_size(file, error) > 0 && !error;
}

// Whether closing `db` folds its write-ahead log into the file. Off while a file not yet known
// to be ours is looked at: the connection then leaves the file and its log as it found them.
void SetCheckpointOnClose(sqlite3* db, bool on) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, on ? 0 : 1, nullptr);
}

void ConfigureDurability(sqlite3* db, const std::filesystem::path& file) {
    // The write-ahead log makes a commit one sequential append; with synchronous FULL that
    // append is synced before the commit returns, so a finished write survives power loss.
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &statement, nullptr);
    int result = sqlite3_step(statement);
    // Changing the journal mode needs the file to itself for a moment, and SQLite reports a
    // second copy of the game opening the same new store at that moment as busy without
    // waiting: wait here, as long as any other read or write would.
    for (int waited = 0; (result & 0xFF) == SQLITE_BUSY && waited < BusyTimeoutMilliseconds; waited += 10) {
        sqlite3_reset(statement);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        result = sqlite3_step(statement);
    }
    std::string mode = result == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                                            : std::string();
    sqlite3_finalize(statement);
    if (result != SQLITE_ROW)
        throw StoreError("cannot set the journal mode of '" + file.string() + "': " + SqliteMessage(db, result),
                         CauseOf(result));
    if (mode != "wal")
        Log::Write("KeyValueStore: '" + file.string() + "' keeps journal mode '" + mode +
                   "' (no write-ahead log here); writes stay durable but are slower");
    Execute(db, "PRAGMA synchronous = FULL");
    // A clean close folds the log into the file and leaves the log in place, emptied, rather than
    // deleting it: the file holds everything on its own (what its checks at the next start read),
    // and the next save writes into a log that is already there instead of creating one.
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    Execute(db, "PRAGMA journal_size_limit = 0");
}

void CreateSchema(sqlite3* db, const std::filesystem::path& file) {
    Execute(db, "BEGIN IMMEDIATE");
    try {
        // Another copy of the game starting at the same moment on the same new folder may have
        // made the store between our look at the file and this write lock: then it is ours.
        StoreFileVerdict verdict =
            StoreFile::Inspect(db, file, KeyValueStore::ApplicationId, KeyValueStore::SchemaVersion, TableSql);
        if (verdict.kind == StoreFileVerdict::Kind::Ours) {
            Execute(db, "COMMIT");
            return;
        }
        if (verdict.kind == StoreFileVerdict::Kind::Unusable)
            throw StoreError("'" + file.string() + "' changed while it was opened: " + verdict.reason);
        Execute(db, TableSql.c_str());
        Execute(db, ("PRAGMA application_id = " + std::to_string(KeyValueStore::ApplicationId)).c_str());
        Execute(db, ("PRAGMA user_version = " + std::to_string(KeyValueStore::SchemaVersion)).c_str());
        Execute(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace

struct KeyValueStore::Connection {
    Database db;
    SqliteStatement has;
    SqliteStatement get;
    SqliteStatement set;
    SqliteStatement savepoint;
    SqliteStatement release;
    SqliteStatement rollbackTo;
};

KeyValueStore::KeyValueStore(const std::filesystem::path& file) : path(file) {
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        throw StoreError("cannot create the directory of the store '" + path.string() +
                         "': " + error.message());
    std::filesystem::path finished = StoreFile::FinishInterruptedMove(path);
    if (!finished.empty())
        LogMovedAside(path, "an earlier start was stopped while moving it aside", finished);
    OpenConnection();
}

void KeyValueStore::LogMovedAside(const std::filesystem::path& file, const std::string& reason,
                                  const std::filesystem::path& movedTo) {
    Log::Write("KeyValueStore: '" + file.string() + "' is not a usable store (" + reason + "); moved it aside to '" +
               movedTo.string() + "' and started a fresh store");
}

void KeyValueStore::OpenConnection() {
    // A store that cannot be written (a read-only file or folder, a read-only file system) is
    // said at the start, not at the first won level.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if ((exists && access(path.c_str(), W_OK) != 0) || access(folder.c_str(), W_OK) != 0)
        throw StoreError("the store '" + path.string() + "' is read-only (" + std::strerror(errno) +
                             "), so no progress could be saved",
                         StoreError::Cause::ReadOnly);
    // An unusable file must be moved aside exactly as it was found. The connection that inspects
    // it may write (it becomes the store's connection when the file is ours), but closes without
    // folding a write-ahead log into the file or deleting the log. Only a rollback journal beside
    // the file would be played back into it by reading: then a read-only connection inspects it.
    std::error_code journalError;
    const bool inspectReadOnly =
        HasContent(path) && std::filesystem::exists(path.string() + "-journal", journalError);
    constexpr int readWrite = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    Database db = Open(path, inspectReadOnly ? SQLITE_OPEN_READONLY : readWrite);
    SetCheckpointOnClose(db.get(), false);
    StoreFileVerdict verdict = StoreFile::Inspect(db.get(), path, ApplicationId, SchemaVersion, TableSql);
    if (verdict.kind == StoreFileVerdict::Kind::Unusable) {
        db.reset();
        LogMovedAside(path, verdict.reason, StoreFile::MoveAside(path));
        verdict.kind = StoreFileVerdict::Kind::Blank;
    }
    if (!db || inspectReadOnly) {
        db.reset();
        db = Open(path, readWrite);
    }
    SetCheckpointOnClose(db.get(), true);
    // SQLite quietly opens a file it may not write read-only; every save would then fail. Say
    // so now, at the start, rather than at the first won level.
    if (sqlite3_db_readonly(db.get(), "main") == 1)
        throw StoreError("the store '" + path.string() + "' is read-only, so no progress could be saved",
                         StoreError::Cause::ReadOnly);
    ConfigureDurability(db.get(), path);
    if (verdict.kind == StoreFileVerdict::Kind::Blank) CreateSchema(db.get(), path);

    sqlite3* raw = db.get();
    connection.reset(new Connection{
        std::move(db),
        SqliteStatement(raw, "SELECT 1 FROM prefs WHERE key = ?1"),
        SqliteStatement(raw, "SELECT kind, value FROM prefs WHERE key = ?1"),
        SqliteStatement(raw, "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
                             "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value"),
        SqliteStatement(raw, "SAVEPOINT store_scope"),
        SqliteStatement(raw, "RELEASE store_scope"),
        SqliteStatement(raw, "ROLLBACK TO store_scope"),
    });
}

void KeyValueStore::SetAsideAndStartFresh(const std::string& reason) {
    if (savepointDepth != 0) throw std::logic_error("KeyValueStore: cannot start fresh inside a transaction");
    connection.reset();
    LogMovedAside(path, reason, StoreFile::MoveAside(path));
    OpenConnection();
}

KeyValueStore::StoredKind KeyValueStore::KindUnder(std::u16string_view key) const {
    Utf16Bytes keyBytes(key);
    SqliteStatement::Run run(connection->get);
    run.BindBlob(1, keyBytes.Data(), keyBytes.Size());
    int result = run.Step();
    if (result == SQLITE_DONE) return StoredKind::Missing;
    if (result != SQLITE_ROW)
        throw StoreError("cannot read '" + ToUtf8(key) + "': " + SqliteMessage(connection->db.get(), result));
    const int kind = sqlite3_column_int(run.Get(), 0);
    const int type = sqlite3_column_type(run.Get(), 1);
    const int64_t number = type == SQLITE_INTEGER ? sqlite3_column_int64(run.Get(), 1) : 0;
    if (kind == static_cast<int>(ValueKind::Int) && type == SQLITE_INTEGER && number >= INT32_MIN &&
        number <= INT32_MAX)
        return StoredKind::Int;
    if (kind == static_cast<int>(ValueKind::Float) && type == SQLITE_INTEGER && number >= 0 && number <= UINT32_MAX)
        return StoredKind::Float;
    if (kind == static_cast<int>(ValueKind::Text) && type == SQLITE_BLOB && sqlite3_column_bytes(run.Get(), 1) % 2 == 0)
        return StoredKind::Text;
    return StoredKind::Other;
}

KeyValueStore::~KeyValueStore() = default;

bool KeyValueStore::HasKey(std::u16string_view key) const {
    Utf16Bytes keyBytes(key);
    SqliteStatement::Run run(connection->has);
    run.BindBlob(1, keyBytes.Data(), keyBytes.Size());
    int result = run.Step();
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        throw StoreError("cannot read '" + ToUtf8(key) + "': " + SqliteMessage(connection->db.get(), result));
    return result == SQLITE_ROW;
}

int32_t KeyValueStore::GetInt(std::u16string_view key) const {
    Utf16Bytes keyBytes(key);
    SqliteStatement::Run run(connection->get);
    run.BindBlob(1, keyBytes.Data(), keyBytes.Size());
    int result = run.Step();
    if (result == SQLITE_ROW && sqlite3_column_int(run.Get(), 0) == static_cast<int>(ValueKind::Int))
        return static_cast<int32_t>(sqlite3_column_int64(run.Get(), 1));
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        throw StoreError("cannot read '" + ToUtf8(key) + "': " + SqliteMessage(connection->db.get(), result));
    return 0;
}

float KeyValueStore::GetFloat(std::u16string_view key) const {
    Utf16Bytes keyBytes(key);
    SqliteStatement::Run run(connection->get);
    run.BindBlob(1, keyBytes.Data(), keyBytes.Size());
    int result = run.Step();
    if (result == SQLITE_ROW && sqlite3_column_int(run.Get(), 0) == static_cast<int>(ValueKind::Float))
        return std::bit_cast<float>(static_cast<uint32_t>(sqlite3_column_int64(run.Get(), 1)));
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        throw StoreError("cannot read '" + ToUtf8(key) + "': " + SqliteMessage(connection->db.get(), result));
    return 0.0f;
}

std::u16string KeyValueStore::GetString(std::u16string_view key) const {
    Utf16Bytes keyBytes(key);
    SqliteStatement::Run run(connection->get);
    run.BindBlob(1, keyBytes.Data(), keyBytes.Size());
    int result = run.Step();
    if (result == SQLITE_ROW && sqlite3_column_int(run.Get(), 0) == static_cast<int>(ValueKind::Text)) {
        const void* data = sqlite3_column_blob(run.Get(), 1);
        int size = sqlite3_column_bytes(run.Get(), 1);
        return data ? FromUtf16Bytes(data, size) : std::u16string();
    }
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        throw StoreError("cannot read '" + ToUtf8(key) + "': " + SqliteMessage(connection->db.get(), result));
    return {};
}

void KeyValueStore::SetInt(std::u16string_view key, int32_t value) {
    Write(key, ValueKind::Int, value, {});
}

void KeyValueStore::SetFloat(std::u16string_view key, float value) {
    // Kept as its bit pattern: SQLite's REAL would turn NaN into NULL.
    Write(key, ValueKind::Float, std::bit_cast<uint32_t>(value), {});
}

void KeyValueStore::SetString(std::u16string_view key, std::u16string_view value) {
    Write(key, ValueKind::Text, 0, value);
}

void KeyValueStore::Write(std::u16string_view key, ValueKind kind, int64_t number, std::u16string_view text) {
    Utf16Bytes keyBytes(key);
    Utf16Bytes textBytes(text);
    SqliteStatement::Run run(connection->set);
    run.BindBlob(1, keyBytes.Data(), keyBytes.Size());
    run.BindInt(2, static_cast<int>(kind));
    if (kind == ValueKind::Text) {
        run.BindBlob(3, textBytes.Data(), textBytes.Size());
    } else {
        run.BindInt(3, number);
    }
    int result = run.Step();
    if (result != SQLITE_DONE)
        throw StoreError("cannot write '" + ToUtf8(key) + "': " + SqliteMessage(connection->db.get(), result),
                         CauseOf(result));
    if (savepointDepth == 0) StoreDurability::Written(path);
}

std::string KeyValueStore::ReadPragma(std::string_view name) const {
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            throw StoreError("not a pragma name: '" + std::string(name) + "'");
    sqlite3* db = connection->db.get();
    sqlite3_stmt* statement = nullptr;
    std::string sql = "PRAGMA " + std::string(name);
    int result = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (result == SQLITE_OK) result = sqlite3_step(statement);
    std::string value;
    if (result == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        value = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        throw StoreError("cannot read pragma '" + std::string(name) + "': " + SqliteMessage(db, result));
    return value;
}

int KeyValueStore::BeginSavepoint() {
    SqliteStatement::Run run(connection->savepoint);
    int result = run.Step();
    if (result != SQLITE_DONE)
        throw StoreError("cannot begin a transaction: " + SqliteMessage(connection->db.get(), result), CauseOf(result));
    return ++savepointDepth;
}

void KeyValueStore::ReleaseSavepoint(int depth) {
    if (depth != savepointDepth)
        throw std::logic_error("StoreTransaction: an inner transaction is still open");
    SqliteStatement::Run run(connection->release);
    int result = run.Step();
    if (result != SQLITE_DONE)
        throw StoreError("cannot commit: " + SqliteMessage(connection->db.get(), result), CauseOf(result));
    --savepointDepth;
    if (savepointDepth == 0) StoreDurability::Written(path);
}

void KeyValueStore::RollbackSavepoint(int depth) {
    if (depth != savepointDepth)
        throw std::logic_error("StoreTransaction: an inner transaction is still open");
    --savepointDepth;
    // A failed commit may already have ended the whole transaction; then there is nothing left.
    if (sqlite3_get_autocommit(connection->db.get())) {
        savepointDepth = 0;
        return;
    }
    int result = SQLITE_OK;
    {
        SqliteStatement::Run run(connection->rollbackTo);
        result = run.Step();
    }
    if (result == SQLITE_DONE) {
        SqliteStatement::Run run(connection->release);
        result = run.Step();
    }
    if (result != SQLITE_DONE)
        throw StoreError("cannot roll back: " + SqliteMessage(connection->db.get(), result), CauseOf(result));
}

} // namespace engine
