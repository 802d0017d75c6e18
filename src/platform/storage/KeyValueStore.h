#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// The game's persistent key-value store: named 32-bit integers, 32-bit floats and texts of
// 16-bit code units, in one SQLite file. Keys and texts are kept code unit for code unit (lone
// surrogates and U+0000 included); floats bit for bit (NaN payloads, -0). A write is durable when
// it returns, power loss included (write-ahead log, synchronous FULL). Writes that must land
// together go inside a StoreTransaction.
//
// Opening a file that is not this game's store (not SQLite, damaged, another program's tables)
// moves it aside with one log line naming both paths, and starts a fresh store; the old file is
// never overwritten. Main thread only; one store object per file in a process.
class KeyValueStore {
public:
    static constexpr const char* DefaultFileName = "prefs.sqlite";
    // Written into the file header, so that a file of ours is told apart from any other SQLite file.
    static constexpr int32_t ApplicationId = 0x48444F46;
    static constexpr int32_t SchemaVersion = 1;

    // Opens or creates the store (and its directory). Throws StoreError when the file cannot be
    // opened or created, is locked by another process, is read-only, or is damaged and cannot be
    // moved aside. Another process making the same new store at the same moment is no failure.
    explicit KeyValueStore(const std::filesystem::path& file);
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    bool HasKey(std::u16string_view key) const;
    // Each read gives 0, 0.0f or the empty text when the key is missing or holds another type.
    int32_t GetInt(std::u16string_view key) const;
    float GetFloat(std::u16string_view key) const;
    std::u16string GetString(std::u16string_view key) const;

    // Each write replaces whatever the key held, of any type. Throws StoreError on failure.
    void SetInt(std::u16string_view key, int32_t value);
    void SetFloat(std::u16string_view key, float value);
    void SetString(std::u16string_view key, std::u16string_view value);

    // What a key holds, as the store wrote it; Other for a row that no write of this store
    // makes (a hand edit, damage): a value of another SQLite type than its kind says, or out of
    // its range.
    enum class StoredKind { Missing, Int, Float, Text, Other };
    StoredKind KindUnder(std::u16string_view key) const;

    // For a file that opened cleanly but holds what this game never writes (its caller's
    // judgement, `reason`): moves it aside with the same log line as any unusable file and
    // starts a fresh store in its place. Throws StoreError when the move fails.
    void SetAsideAndStartFresh(const std::string& reason);

    const std::filesystem::path& Path() const { return path; }
    // The value of a PRAGMA on this store's connection, as text ("journal_mode" gives "wal").
    // For diagnostics and tests; `name` must be a plain identifier.
    std::string ReadPragma(std::string_view name) const;

private:
    friend class StoreTransaction;

    enum class ValueKind : int { Int = 1, Float = 2, Text = 3 };
    struct Connection;

    void OpenConnection();
    static void LogMovedAside(const std::filesystem::path& file, const std::string& reason,
                              const std::filesystem::path& movedTo);
    void Write(std::u16string_view key, ValueKind kind, int64_t number, std::u16string_view text);
    // Savepoints nest, so a transaction scope may open inside another one. Each returns or
    // takes the nesting depth of the scope, and only the innermost open scope may end.
    int BeginSavepoint();
    void ReleaseSavepoint(int depth);
    void RollbackSavepoint(int depth);

    std::filesystem::path path;
    std::unique_ptr<Connection> connection;
    int savepointDepth = 0;
};

} // namespace engine
