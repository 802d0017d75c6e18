#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace engine {

// What an opened file turned out to be, before the store uses it.
struct StoreFileVerdict {
    enum class Kind { Blank, Ours, Unusable };
    Kind kind = Kind::Blank;
    // Why the file is unusable, for the log line.
    std::string reason;
};

// Inspection and recovery of the store's file. Internal to the storage code.
class StoreFile {
public:
    // Reads the header, the schema and a quick integrity check. A file that is not SQLite or is
    // damaged, carries another program's id, or holds other tables is Unusable; so is a file
    // whose length is not the page count its header states times the page size (cut short or
    // grown, when no write-ahead log holds pages that would explain it: SQLite reads missing
    // bytes as zeros and its checks pass). An empty SQLite file with nothing in it is Blank.
    // Throws StoreError for failures that say nothing about the file's content (locked,
    // unreadable, out of memory): such a file must not be moved aside.
    static StoreFileVerdict Inspect(sqlite3* db, const std::filesystem::path& file, int32_t applicationId,
                                    int32_t schemaVersion, const std::string& tableSql);

    // Renames the file, with its write-ahead log and shared-memory index if present, to a name
    // beside it that is not taken yet ("prefs.sqlite.damaged-20240506-070809"). The log goes
    // first: a process killed between the renames leaves the main file in place with its log
    // already aside, which FinishInterruptedMove completes at the next start (the other order
    // would leave the log behind, to be replayed into the fresh store or lost). Returns the new
    // path of the main file. Throws StoreError when a rename fails.
    static std::filesystem::path MoveAside(const std::filesystem::path& file);

    // When an earlier MoveAside was cut short (a log "<file>.damaged-...-wal" whose main file is
    // missing, beside a main file with no log of its own), moves the main file to join its log.
    // Returns the path it moved the file to, or an empty path when nothing was left half done.
    static std::filesystem::path FinishInterruptedMove(const std::filesystem::path& file);

private:
    static StoreFileVerdict InspectContent(sqlite3* db, const std::filesystem::path& file, int32_t applicationId,
                                           int32_t schemaVersion, const std::string& tableSql);
};

} // namespace engine
