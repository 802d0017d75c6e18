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
    // damaged, carries another program's id, or holds other tables is Unusable; an empty SQLite
    // file with nothing in it is Blank. Throws StoreError for failures that say nothing about the
    // file's content (locked, unreadable, out of memory): such a file must not be moved aside.
    static StoreFileVerdict Inspect(sqlite3* db, int32_t applicationId, int32_t schemaVersion,
                                    const std::string& tableSql);

    // Renames the file, with its write-ahead log and shared-memory index if present, to a name
    // beside it that is not taken yet ("prefs.sqlite.damaged-20240506-070809"). Returns the new
    // path of the main file. Throws StoreError when the rename fails.
    static std::filesystem::path MoveAside(const std::filesystem::path& file);
};

} // namespace engine
