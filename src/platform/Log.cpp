/*
 * Sends each log line to stderr, a size-capped file and the attached sinks, in that order. One
 * shared state holds the settings, the open file and the sinks; its mutex is held for a whole
 * write, so settings cannot change midway. LogCapture is built on the same public calls: it turns
 * stderr off, adds a sink that copies lines under its own mutex, and undoes both when destroyed.
 */
#include "platform/Log.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    bool stderrEnabled = true;
    LogLevel stderrLevel = LogLevel::Notice;
    std::filesystem::path filePath;
    std::ofstream file;
    // Kept as a running total, so that a write need not ask the file system for the size.
    std::uintmax_t fileSize = 0;
    std::uintmax_t fileSizeCap = Log::kDefaultFileSizeCap;
    std::map<int, Log::Sink> sinks;
    int nextSinkId = 1;
};

// Built on first use, so code that logs during static initialisation finds it ready.
LogState& State() {
    static LogState state;
    return state;
}

std::string_view Prefix(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return "[debug] ";
    case LogLevel::Info: return "[info] ";
    case LogLevel::Notice: return "";
    case LogLevel::Warning: return "[warning] ";
    case LogLevel::Error: return "[error] ";
    }
    return "";
}

// Opens the state's file for append, first setting it aside when the next `incoming` bytes
// would take it past the cap. Runs under the lock.
void OpenFile(LogState& state, std::uintmax_t incoming) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(state.filePath, error);
    if (error) size = 0;
    // An empty or missing file is never renamed, even when one line alone exceeds the cap.
    if (size > 0 && size + incoming > state.fileSizeCap) {
        // A failed rename leaves the old file in place: the log goes on growing rather than
        // losing lines.
        std::filesystem::rename(state.filePath, Log::RotatedFile(state.filePath), error);
        if (!error) size = 0;
    }
    state.file.open(state.filePath, std::ios::app);
    state.fileSize = size;
}

} // namespace

std::filesystem::path Log::RotatedFile(const std::filesystem::path& path) {
    std::filesystem::path rotated = path;
    rotated += ".1";
    return rotated;
}

void Log::Write(LogLevel level, std::string_view line) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.stderrEnabled && level >= state.stderrLevel) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (state.file.is_open() && level >= LogLevel::Info) {
        const std::string_view prefix = Prefix(level);
        const std::uintmax_t bytes = prefix.size() + line.size() + 1;
        // With a cap of 1048576 and 1048570 bytes written, an Info line "hello" needs 7 + 5 + 1 =
        // 13 bytes; 1048583 is past the cap, so the file is rotated first.
        if (state.fileSize > 0 && state.fileSize + bytes > state.fileSizeCap) {
            state.file.close();
            OpenFile(state, bytes);
        }
        if (state.file.is_open()) {
            state.file << prefix << line << '\n';
            state.file.flush();
            state.fileSize += bytes;
        }
    }
    for (auto& [id, sink] : state.sinks) sink(line);
}

void Log::SetStderrEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().stderrEnabled = enabled;
}

bool Log::StderrEnabled() {
    std::lock_guard lock(State().mutex);
    return State().stderrEnabled;
}

void Log::SetStderrLevel(LogLevel lowest) {
    std::lock_guard lock(State().mutex);
    State().stderrLevel = lowest;
}

void Log::SetFile(const std::filesystem::path& path, std::uintmax_t sizeCap) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // Opening a stream that is already open fails, so the old file is closed first.
    if (state.file.is_open()) state.file.close();
    state.filePath = path;
    state.fileSizeCap = sizeCap;
    // With no bytes incoming, a file exactly at the cap stays; the first line logged to it then
    // rotates it.
    if (!path.empty()) OpenFile(state, 0);
}

int Log::AddSink(Sink sink) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    int id = state.nextSinkId++;
    state.sinks.emplace(id, std::move(sink));
    return id;
}

// The lock waits for a Write in progress, so the sink is not called once this returns; an unknown
// id does nothing.
void Log::RemoveSink(int id) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.sinks.erase(id);
}

LogCapture::LogCapture() {
    stderrWasEnabled = Log::StderrEnabled();
    Log::SetStderrEnabled(false);
    sinkId = Log::AddSink([this](std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
}

LogCapture::~LogCapture() {
    // The sink holds `this`, so it must be gone before the members are destroyed.
    Log::RemoveSink(sinkId);
    Log::SetStderrEnabled(stderrWasEnabled);
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard lock(mutex);
    return lines;
}

bool LogCapture::Contains(std::string_view fragment) const {
    std::lock_guard lock(mutex);
    for (const auto& line : lines)
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}

int LogCapture::Count(std::string_view line) const {
    std::lock_guard lock(mutex);
    int count = 0;
    for (const auto& l : lines)
        if (l == line) ++count;
    return count;
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex);
    lines.clear();
}

} // namespace engine
