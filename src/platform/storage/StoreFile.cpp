#include "platform/storage/StoreFile.h"

#include "platform/DateTime.h"
#include "platform/storage/SqliteStatement.h"
#include "platform/storage/StoreError.h"

#include <cstdio>
#include <system_error>
#include <vector>

namespace engine {
namespace {

// A failure to read that is caused by what the file holds, as opposed to how it can be reached.
bool IsContentFailure(int resultCode) {
    int primary = resultCode & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

struct Rows {
    int resultCode = SQLITE_OK;
    std::vector<std::vector<std::string>> rows;
};

Rows Query(sqlite3* db, const char* sql) {
    Rows result;
    sqlite3_stmt* statement = nullptr;
    result.resultCode = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    while (result.resultCode == SQLITE_OK || result.resultCode == SQLITE_ROW) {
        result.resultCode = sqlite3_step(statement);
        if (result.resultCode != SQLITE_ROW) break;
        std::vector<std::string> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const unsigned char* text = sqlite3_column_text(statement, column);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        result.rows.push_back(std::move(row));
    }
    if (result.resultCode == SQLITE_DONE) result.resultCode = SQLITE_OK;
    sqlite3_finalize(statement);
    return result;
}

std::string Timestamp() {
    DateTime now = DateTime::UtcNow();
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", now.Year(), now.Month(), now.Day(),
                  now.Hour(), now.Minute(), now.Second());
    return text;
}

} // namespace

StoreFileVerdict StoreFile::Inspect(sqlite3* db, int32_t applicationId, int32_t schemaVersion,
                                    const std::string& tableSql) {
    using Kind = StoreFileVerdict::Kind;
    // The header first: a file that is not SQLite at all fails right here.
    Rows header = Query(db, "SELECT * FROM pragma_application_id, pragma_user_version");
    Rows schema =
        header.resultCode == SQLITE_OK ? Query(db, "SELECT type, name, sql FROM sqlite_schema") : header;
    for (const Rows* rows : {&header, &schema}) {
        if (rows->resultCode == SQLITE_OK) continue;
        if (IsContentFailure(rows->resultCode)) return {Kind::Unusable, SqliteMessage(db, rows->resultCode)};
        throw StoreError("cannot read: " + SqliteMessage(db, rows->resultCode));
    }
    int64_t foundId = std::stoll(header.rows.at(0).at(0));
    int64_t foundVersion = std::stoll(header.rows.at(0).at(1));
    if (foundId == 0 && foundVersion == 0 && schema.rows.empty()) return {Kind::Blank, {}};
    if (foundId != applicationId) {
        char reason[64];
        std::snprintf(reason, sizeof reason, "application id 0x%08llx is not this game's",
                      static_cast<unsigned long long>(foundId));
        return {Kind::Unusable, reason};
    }
    if (foundVersion != schemaVersion)
        return {Kind::Unusable, "schema version " + std::to_string(foundVersion) + " is not understood"};
    if (schema.rows.size() != 1 || schema.rows[0][2] != tableSql)
        return {Kind::Unusable, "unexpected tables or indexes"};

    // Damage inside the pages (a cut-off or overwritten file) only shows when they are read.
    Rows check = Query(db, "PRAGMA quick_check");
    if (check.resultCode != SQLITE_OK) {
        if (IsContentFailure(check.resultCode)) return {Kind::Unusable, SqliteMessage(db, check.resultCode)};
        throw StoreError("cannot check: " + SqliteMessage(db, check.resultCode));
    }
    if (check.rows.empty() || check.rows[0].at(0) != "ok")
        return {Kind::Unusable,
                "integrity check: " + (check.rows.empty() ? std::string("no answer") : check.rows[0][0])};
    return {Kind::Ours, {}};
}

std::filesystem::path StoreFile::MoveAside(const std::filesystem::path& file) {
    const std::string base = file.string() + ".damaged-" + Timestamp();
    std::filesystem::path target = base;
    for (int attempt = 2;
         std::filesystem::exists(target) || std::filesystem::exists(target.string() + "-wal"); ++attempt)
        target = base + "-" + std::to_string(attempt);

    std::error_code error;
    std::filesystem::rename(file, target, error);
    if (error)
        throw StoreError("cannot move the unusable store '" + file.string() + "' aside to '" +
                         target.string() + "': " + error.message());
    // A log left beside the old file would be replayed into the fresh one, so it goes along.
    for (const char* sibling : {"-wal", "-shm"}) {
        std::filesystem::path from = file.string() + sibling;
        if (!std::filesystem::exists(from, error)) continue;
        std::filesystem::rename(from, target.string() + sibling, error);
        if (error) throw StoreError("cannot move '" + from.string() + "' aside: " + error.message());
    }
    return target;
}

} // namespace engine
