#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The diagnostic log: plain text lines, no levels. Lines go to stderr, to an optional
// file in the data directory, and to any sinks that tests or tools attach.
// Safe to call from any thread; a line is written whole.
class Log {
public:
    using Sink = std::function<void(std::string_view line)>;

    static void Write(std::string_view line);

    static void SetStderrEnabled(bool enabled);
    static bool StderrEnabled();
    // Appends every later line to `path` (created if missing). An empty path closes the file.
    static void SetFile(const std::filesystem::path& path);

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
