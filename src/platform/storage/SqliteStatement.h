#pragma once

#include "platform/storage/StoreError.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace engine {

// A statement compiled once and run many times (the store's hot paths must not recompile SQL).
// Internal to the storage code: nothing outside src/platform/storage includes this header.
class SqliteStatement {
public:
    SqliteStatement() = default;
    // Throws StoreError when the SQL does not compile.
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    sqlite3_stmt* Get() const { return statement; }

    // One run of the statement. Resets it and clears its bindings when it ends, also on an
    // exception: a statement left mid-way would keep its read open and block the next commit.
    class Run {
    public:
        explicit Run(const SqliteStatement& statement) : statement(statement.Get()) {}
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

        // Binds bytes as a BLOB; an empty span still binds an empty BLOB, never NULL.
        void BindBlob(int index, const void* data, size_t size);
        void BindInt(int index, int64_t value);
        // SQLITE_ROW, SQLITE_DONE or another result code.
        int Step();
        sqlite3_stmt* Get() const { return statement; }

    private:
        sqlite3_stmt* statement;
    };

private:
    sqlite3_stmt* statement = nullptr;
};

// The primary result code of a failed call, with SQLite's message for the connection.
std::string SqliteMessage(sqlite3* db, int resultCode);
// The player's terms for a SQLite result code.
StoreError::Cause CauseOf(int resultCode);

} // namespace engine
