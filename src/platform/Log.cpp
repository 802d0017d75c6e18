#include "platform/Log.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    bool stderrEnabled = true;
    std::ofstream file;
    std::map<int, Log::Sink> sinks;
    int nextSinkId = 1;
};

LogState& State() {
    static LogState state;
    return state;
}

} // namespace

void Log::Write(std::string_view line) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.stderrEnabled) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (state.file.is_open()) {
        state.file << line << '\n';
        state.file.flush();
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

void Log::SetFile(const std::filesystem::path& path) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.file.is_open()) state.file.close();
    if (!path.empty()) state.file.open(path, std::ios::app);
}

int Log::AddSink(Sink sink) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    int id = state.nextSinkId++;
    state.sinks.emplace(id, std::move(sink));
    return id;
}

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
