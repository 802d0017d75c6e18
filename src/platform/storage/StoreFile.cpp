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

// Reads a big-endian number of `size` bytes at `offset` of the header.
uint32_t HeaderNumber(const unsigned char* header, size_t offset, size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value = (value << 8) | header[offset + i];
    return value;
}

// Why the main file's length disagrees with its header, or empty. Only checked when no
// write-ahead log with content lies beside it: pages in a log may legitimately not be in the
// main file yet. The header's page count counts only when it is marked valid (the "version valid
// for" number equals the change counter), as every file this game's SQLite writes has it.
std::string LengthMismatch(const std::filesystem::path& file) {
    std::error_code error;
    const auto logSize = std::filesystem::file_size(file.string() + "-wal", error);
    if (!error && logSize > 0) return {};
    const auto size = std::filesystem::file_size(file, error);
    if (error || size < 100) return {};
    unsigned char header[100];
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return {};
    const bool read = std::fread(header, 1, sizeof header, in) == sizeof header;
    std::fclose(in);
    if (!read) return {};
    uint64_t pageSize = HeaderNumber(header, 16, 2);
    if (pageSize == 1) pageSize = 65536;
    const uint32_t changeCounter = HeaderNumber(header, 24, 4);
    const uint32_t pageCount = HeaderNumber(header, 28, 4);
    const uint32_t validFor = HeaderNumber(header, 92, 4);
    if (pageCount == 0 || validFor != changeCounter) return {};
    const uint64_t expected = pageCount * pageSize;
    if (size == expected) return {};
    return "the file is " + std::to_string(size) + " bytes long, its header says " + std::to_string(pageCount) +
           " pages of " + std::to_string(pageSize) + " bytes (" + std::to_string(expected) + ")";
}

} // namespace

StoreFileVerdict StoreFile::Inspect(sqlite3* db, const std::filesystem::path& file, int32_t applicationId,
                                    int32_t schemaVersion, const std::string& tableSql) {
    // Everything is read in one read transaction, so that another process making the store at
    // this moment is seen either before or after, never half way.
    const bool snapshot = sqlite3_exec(db, "SAVEPOINT inspect", nullptr, nullptr, nullptr) == SQLITE_OK;
    StoreFileVerdict verdict = InspectContent(db, file, applicationId, schemaVersion, tableSql);
    if (snapshot) sqlite3_exec(db, "RELEASE inspect", nullptr, nullptr, nullptr);
    return verdict;
}

StoreFileVerdict StoreFile::InspectContent(sqlite3* db, const std::filesystem::path& file, int32_t applicationId,
                                           int32_t schemaVersion, const std::string& tableSql) {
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
    if (std::string reason = LengthMismatch(file); !reason.empty()) return {Kind::Unusable, reason};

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
    // A log left beside the old file would be replayed into the fresh one, so it goes along, and
    // first (see FinishInterruptedMove). The index is rebuilt from the log; it goes too.
    for (const char* sibling : {"-wal", "-shm"}) {
        std::filesystem::path from = file.string() + sibling;
        if (!std::filesystem::exists(from, error)) continue;
        std::filesystem::rename(from, target.string() + sibling, error);
        if (error) throw StoreError("cannot move '" + from.string() + "' aside: " + error.message());
    }
    std::filesystem::rename(file, target, error);
    if (error)
        throw StoreError("cannot move the unusable store '" + file.string() + "' aside to '" +
                         target.string() + "': " + error.message());
    return target;
}

std::filesystem::path StoreFile::FinishInterruptedMove(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error) || std::filesystem::exists(file.string() + "-wal", error))
        return {};
    const std::string prefix = file.filename().string() + ".damaged-";
    const std::filesystem::path directory = file.has_parent_path() ? file.parent_path() : ".";
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || !name.ends_with("-wal")) continue;
        const std::filesystem::path main = directory / name.substr(0, name.size() - 4);
        if (std::filesystem::exists(main, error)) continue;
        if (std::filesystem::exists(file.string() + "-shm", error))
            std::filesystem::rename(file.string() + "-shm", main.string() + "-shm", error);
        std::filesystem::rename(file, main, error);
        if (error)
            throw StoreError("cannot finish moving the unusable store '" + file.string() + "' aside to '" +
                             main.string() + "': " + error.message());
        return main;
    }
    return {};
}

} // namespace engine
