#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace handoff::testing {

// A second, raw SQLite connection to a store's file: sees only what the store has committed,
// as another process (or the game after a crash) would.
class SqliteProbe {
public:
    explicit SqliteProbe(const std::filesystem::path& file);
    ~SqliteProbe();
    SqliteProbe(const SqliteProbe&) = delete;
    SqliteProbe& operator=(const SqliteProbe&) = delete;

    // The committed value column under a key, as an integer; none when the key is absent.
    std::optional<int64_t> IntegerUnder(std::u16string_view key) const;
    int64_t RowCount() const;
    // Runs SQL and throws std::runtime_error with SQLite's message when it fails.
    void Execute(const std::string& sql) const;

private:
    sqlite3* db = nullptr;
};

} // namespace handoff::testing
