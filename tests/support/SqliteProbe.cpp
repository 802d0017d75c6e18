/*
 * Reads and changes a store's `prefs` table through an SQLite connection of its own. The
 * constructor opens the handle that the methods share, the two queries prepare and finalize a
 * statement per call, and failures come out as std::runtime_error.
 */
#include "support/SqliteProbe.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string_view>
#include <vector>

namespace handoff::testing {

SqliteProbe::SqliteProbe(const std::filesystem::path& file) {
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. SQLite can
    // hand back a handle even when opening fails, so the message is copied and the handle closed
    // before the throw.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        throw std::runtime_error("SqliteProbe: cannot open " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(db, 2000);
}

SqliteProbe::~SqliteProbe() {
    sqlite3_close_v2(db);
}

std::optional<int64_t> SqliteProbe::IntegerUnder(std::u16string_view key) const {
    std::vector<unsigned char> bytes;
    // Keys are looked up as blobs of UTF-16 units, low byte first: 'A' (0x0041) becomes 41 00.
    for (char16_t unit : key) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    // Binding a null pointer would bind NULL, which equals no key; a non-null pointer with length
    // 0 binds an empty blob.
    static const unsigned char empty = 0;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &statement, nullptr);
    sqlite3_bind_blob(statement, 1, bytes.empty() ? &empty : bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_TRANSIENT);
    std::optional<int64_t> value;
    int result = sqlite3_step(statement);
    if (result == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        throw std::runtime_error(std::string("SqliteProbe: ") + sqlite3_errmsg(db));
    return value;
}

int64_t SqliteProbe::RowCount() const {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs", -1, &statement, nullptr);
    int result = sqlite3_step(statement);
    int64_t count = result == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    if (result != SQLITE_ROW) throw std::runtime_error(std::string("SqliteProbe: ") + sqlite3_errmsg(db));
    return count;
}

void SqliteProbe::Execute(const std::string& sql) const {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is copied first because sqlite3_free releases SQLite's buffer.
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error("SqliteProbe: " + sql + ": " + text);
    }
}

} // namespace handoff::testing
