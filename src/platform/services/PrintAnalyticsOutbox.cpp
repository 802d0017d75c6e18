/*
 * Reads the outbox database row by row and writes it out as text. A missing file, a file that will
 * not open and a database without an events table are dealt with first, in that order. Then the
 * settings are loaded, so that the identity stored with a row can be looked up among the
 * configured ones. A read error can still come after some rows have been printed.
 */
#include "platform/services/PrintAnalyticsOutbox.h"

#include "platform/services/AnalyticsIdentity.h"
#include "platform/services/AnalyticsOutbox.h"
#include "platform/services/AnalyticsParameters.h"
#include "platform/services/AnalyticsRecord.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <ctime>
#include <ostream>

namespace engine {
namespace {

std::string UtcTime(std::int64_t timeMs) {
    std::time_t seconds = static_cast<std::time_t>(timeMs / 1000);
    int millis = static_cast<int>(timeMs % 1000);
    // Division truncates toward zero, so a time before the epoch must borrow a second: -1 gives
    // seconds 0 and millis -1, which become -1 and 999 and print as 1969-12-31T23:59:59.999Z.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[48];
    std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", millis);
    return text;
}

// The text is fetched before the byte count because sqlite3_column_text may convert the value, and
// the count must describe the converted form. SQL NULL becomes an empty string.
std::string Text(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

// The outbox opened for reading only; closed on every way out.
struct ReadOnlyDatabase {
    sqlite3* db = nullptr;
    // sqlite3_open_v2 usually leaves a handle even when it fails, so closing depends on the
    // pointer and not on a successful open.
    ~ReadOnlyDatabase() {
        if (db) sqlite3_close_v2(db);
    }
};

} // namespace

int PrintAnalyticsOutbox(const std::filesystem::path& dataDir, std::ostream& out,
                         const AnalyticsSettings::Environment& environment,
                         const std::filesystem::path& settingsFile) {
    const auto file = AnalyticsOutbox::FileIn(dataDir);
    std::error_code error;
    // A read-only open fails on a missing file, so that case is answered here as an empty outbox.
    if (!std::filesystem::exists(file, error)) {
        out << "events: 0, dropped: 0\n";
        return 0;
    }
    auto cannotRead = [&](const std::string& reason) {
        out << "the analytics outbox " << file.string() << " cannot be read (" << reason << ")\n";
        return 1;
    };
    ReadOnlyDatabase database;
    if (sqlite3_open_v2(file.c_str(), &database.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return cannotRead(database.db ? sqlite3_errmsg(database.db) : "no memory");
    // Waits up to five seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(database.db, 5000);

    // A file kept by a build that recorded no identity has no such column.
    bool hasIdentity = false;
    sqlite3_stmt* columns = nullptr;
    if (sqlite3_prepare_v2(database.db, "SELECT name FROM pragma_table_info('events')", -1, &columns, nullptr) !=
        SQLITE_OK)
        return cannotRead(sqlite3_errmsg(database.db));
    bool hasEvents = false;
    while (sqlite3_step(columns) == SQLITE_ROW) {
        hasEvents = true;
        if (Text(columns, 0) == "identity") hasIdentity = true;
    }
    sqlite3_finalize(columns);
    if (!hasEvents) return cannotRead("it holds no events table");

    AnalyticsSettings settings = settingsFile.empty() ? AnalyticsSettings::Load(dataDir, environment)
                                                      : AnalyticsSettings::LoadFile(settingsFile, environment);
    AnalyticsIdentities identities = AnalyticsIdentities::From(settings);

    // The literal stands in for the missing column, so index 5 exists in both layouts.
    std::string sql = std::string("SELECT time_ms, service, kind, name, params, ") +
                      (hasIdentity ? "identity" : "''") + " FROM events ORDER BY seq";
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(database.db, sql.c_str(), -1, &rows, nullptr) != SQLITE_OK)
        return cannotRead(sqlite3_errmsg(database.db));
    std::size_t listed = 0;
    // Kept outside the loop to tell a normal end, SQLITE_DONE, from a read error.
    int code;
    while ((code = sqlite3_step(rows)) == SQLITE_ROW) {
        ++listed;
        std::string time = UtcTime(sqlite3_column_int64(rows, 0));
        std::string service = Text(rows, 1);
        std::string kind = Text(rows, 2);
        std::string name = Text(rows, 3);
        std::string identity = Text(rows, 5);
        std::string parameters;
        // An unknown kind skips the parsing, and a parse that throws ends in the same mark. Either
        // way the row is printed and counted.
        bool readable = AnalyticsRecordKindFromName(kind).has_value();
        if (readable) {
            try {
                parameters = AnalyticsParameters::FromJson(nlohmann::json::parse(Text(rows, 4))).Describe();
            } catch (const std::exception&) {
                readable = false;
            }
        }
        out << time << ' ' << service << ' ' << kind << ' ' << name;
        if (!parameters.empty()) out << ' ' << parameters;
        if (!readable) out << "  [unreadable: it will be dropped when the game sends the outbox]";
        if (!identity.empty() && !identities.Find(identity))
            out << "  [identity " << identity << " not configured: kept, not sent]";
        out << '\n';
    }
    sqlite3_finalize(rows);
    if (code != SQLITE_DONE) return cannotRead(sqlite3_errmsg(database.db));

    // Stays 0 when the meta table or its row is missing; neither counts as a failure.
    std::int64_t dropped = 0;
    sqlite3_stmt* meta = nullptr;
    if (sqlite3_prepare_v2(database.db, "SELECT value FROM meta WHERE key = 'dropped'", -1, &meta, nullptr) ==
        SQLITE_OK) {
        if (sqlite3_step(meta) == SQLITE_ROW) dropped = sqlite3_column_int64(meta, 0);
        sqlite3_finalize(meta);
    }
    out << "events: " << listed << ", dropped: " << dropped << '\n';
    return 0;
}

} // namespace engine
