#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// How much a log line matters. Notice is what Write() has always written: what the game says
// as it runs, shown on the terminal. Info is for start-up notices that a player has no use for
// (which advert and analytics back-ends started, and how): kept in the file, shown on the
// terminal only when asked (--verbose).
enum class LogLevel { Debug, Info, Notice, Warning, Error };

// The diagnostic log: plain text lines with a level. Lines go to stderr (from a lowest level,
// Notice unless changed), to an optional file in the data directory (Info and above) and to
// any sinks that tests or tools attach (every line). In the file a Notice line reads as it was
// written and the others start with their level in brackets ("[info] ...").
// The file is capped: once a line would take it past the cap, it is renamed to the same name
// with ".1" appended (replacing the previous one) and a new file is started, so the log never
// holds more than about twice the cap.
// Safe to call from any thread; a line is written whole.
class Log {
public:
    using Sink = std::function<void(std::string_view line)>;
    static constexpr std::uintmax_t kDefaultFileSizeCap = 1024 * 1024;

    static void Write(std::string_view line) { Write(LogLevel::Notice, line); }
    static void Write(LogLevel level, std::string_view line);
    static void Info(std::string_view line) { Write(LogLevel::Info, line); }

    static void SetStderrEnabled(bool enabled);
    static bool StderrEnabled();
    // The lowest level that reaches stderr (Notice by default; Info with --verbose).
    static void SetStderrLevel(LogLevel lowest);
    // Appends every later line to `path` (created if missing), rotating it at `sizeCap` bytes
    // (a file already past the cap is rotated at once). An empty path closes the file.
    static void SetFile(const std::filesystem::path& path, std::uintmax_t sizeCap = kDefaultFileSizeCap);
    // The rotated file of `path`: "handoff.log" gives "handoff.log.1".
    static std::filesystem::path RotatedFile(const std::filesystem::path& path);

    // Returns an id for RemoveSink. Sinks run under the log's lock: they must not log.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
};

// Captures log lines for the lifetime of the object and keeps them off stderr.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const;
    bool Contains(std::string_view fragment) const;
    // Number of lines equal to `line`.
    int Count(std::string_view line) const;
    void Clear();

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    int sinkId = -1;
    bool stderrWasEnabled = true;
};

} // namespace engine
