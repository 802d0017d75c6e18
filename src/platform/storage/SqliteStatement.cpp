/*
 * Manages compiled SQLite statements and translates SQLite result codes into messages and
 * StoreError causes. A SqliteStatement owns its handle, while a Run borrows it, so the statement
 * must outlive the Run and two Runs must not overlap on it. Within a Run, callers bind, step, then
 * read columns through Get() before it ends.
 */
#include "platform/storage/SqliteStatement.h"

#include "platform/storage/StoreError.h"

#include <utility>

namespace engine {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) {
    int result = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &statement, nullptr);
    if (result != SQLITE_OK) {
        // The destructor does not run when a constructor throws, so the handle is released here;
        // finalizing null does nothing.
        sqlite3_finalize(statement);
        statement = nullptr;
        throw StoreError("cannot prepare '" + std::string(sql) + "': " + SqliteMessage(db, result));
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement(std::exchange(other.statement, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement);
        statement = std::exchange(other.statement, nullptr);
    }
    return *this;
}

SqliteStatement::Run::~Run() {
    // A reset alone keeps the bindings, so they are cleared too. The reset's result can be
    // ignored: it repeats a failure Step() already returned.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

void SqliteStatement::Run::BindBlob(int index, const void* data, size_t size) {
    // sqlite3_bind_blob with a null pointer binds NULL, which would turn an empty key or
    // text into "no value"; any non-null pointer with size 0 binds an empty BLOB.
    static const char empty = 0;
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the bytes must stay alive
    // and unchanged until the Run ends.
    sqlite3_bind_blob(statement, index, data ? data : &empty, static_cast<int>(size), SQLITE_STATIC);
}

void SqliteStatement::Run::BindInt(int index, int64_t value) {
    sqlite3_bind_int64(statement, index, value);
}

int SqliteStatement::Run::Step() {
    return sqlite3_step(statement);
}

std::string SqliteMessage(sqlite3* db, int resultCode) {
    std::string message = sqlite3_errstr(resultCode);
    if (db) {
        const char* detail = sqlite3_errmsg(db);
        if (detail && message != detail) message += std::string(" (") + detail + ")";
    }
    return message;
}

StoreError::Cause CauseOf(int resultCode) {
    // The low byte is the primary code, so extended codes land in the same cases:
    // SQLITE_IOERR_FSYNC, 1034, masks to 10, SQLITE_IOERR, and gives DiskError.
    switch (resultCode & 0xFF) {
    case SQLITE_FULL: return StoreError::Cause::DiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return StoreError::Cause::Locked;
    case SQLITE_READONLY:
    case SQLITE_PERM: return StoreError::Cause::ReadOnly;
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN: return StoreError::Cause::DiskError;
    default: return StoreError::Cause::Other;
    }
}

const char* DescribeForPlayer(StoreError::Cause cause) {
    switch (cause) {
    case StoreError::Cause::DiskFull: return "the disk is full";
    case StoreError::Cause::Locked: return "another copy of the game is using the save";
    case StoreError::Cause::ReadOnly: return "the save file is read-only";
    case StoreError::Cause::DiskError: return "the disk reported an error";
    case StoreError::Cause::Other: break;
    }
    return "the save could not be written";
}

} // namespace engine
