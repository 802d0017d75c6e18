#include "platform/Log.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

TEST(LogTests, CaptureSeesLinesAndCountsExactMatches) {
    engine::LogCapture capture;
    engine::Log::Write("onComplete");
    engine::Log::Write("onComplete");
    engine::Log::Write("onFail now");
    EXPECT_EQ(capture.Count("onComplete"), 2);
    EXPECT_EQ(capture.Count("onFail"), 0);
    EXPECT_TRUE(capture.Contains("onFail"));
    ASSERT_EQ(capture.Lines().size(), 3u);
}

namespace {

std::string LogFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `body` with stderr sent to a file, and returns what reached it.
std::string StderrDuring(const std::filesystem::path& file, const std::function<void()>& body) {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int to = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(to, STDERR_FILENO);
    close(to);
    body();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    return LogFileText(file);
}

} // namespace

// The start-up notices are info lines: in the file and in every sink, on the terminal only when
// asked; what the game says (Notice) and worse reach the terminal as before.
TEST(LogTests, LevelsDecideWhereALineGoes) {
    handoff::testing::TempDirectory dir;
    engine::Log::SetFile(dir.Path() / "game.log");
    std::vector<std::string> sunk;
    const int sink = engine::Log::AddSink([&](std::string_view line) { sunk.emplace_back(line); });
    const bool wasEnabled = engine::Log::StderrEnabled();
    engine::Log::SetStderrEnabled(true);
    auto writeAll = [] {
        engine::Log::Write(engine::LogLevel::Debug, "a debug line");
        engine::Log::Info("DummyAdController full ctor");
        engine::Log::Write("onFail");
        engine::Log::Write(engine::LogLevel::Warning, "a warning");
    };
    const std::string quiet = StderrDuring(dir.Path() / "err1", writeAll);
    engine::Log::SetStderrLevel(engine::LogLevel::Info);
    const std::string verbose = StderrDuring(dir.Path() / "err2", writeAll);
    engine::Log::SetStderrLevel(engine::LogLevel::Notice);
    engine::Log::SetStderrEnabled(wasEnabled);
    engine::Log::RemoveSink(sink);
    engine::Log::SetFile({});

    EXPECT_EQ(quiet, "onFail\na warning\n");
    EXPECT_EQ(verbose, "DummyAdController full ctor\nonFail\na warning\n");
    const std::string once = "[info] DummyAdController full ctor\nonFail\n[warning] a warning\n";
    EXPECT_EQ(LogFileText(dir.Path() / "game.log"), once + once) << "the file keeps info and above";
    EXPECT_EQ(sunk.size(), 8u) << "sinks see every line";
}

// The file stops at its cap: the older lines move to one rotated file, the one before is gone.
TEST(LogTests, TheFileIsCappedWithOneRotatedFile) {
    handoff::testing::TempDirectory dir;
    const std::filesystem::path file = dir.Path() / "game.log";
    const std::filesystem::path rotated = engine::Log::RotatedFile(file);
    EXPECT_EQ(rotated.filename(), "game.log.1");
    engine::LogCapture quiet; // off stderr
    constexpr std::uintmax_t cap = 100;
    engine::Log::SetFile(file, cap);
    for (int i = 0; i < 25; ++i)
        engine::Log::Write("line " + std::to_string(100 + i)); // 9 bytes each, 225 in all
    EXPECT_LE(std::filesystem::file_size(file), cap);
    EXPECT_LE(std::filesystem::file_size(rotated), cap);
    const std::string newest = LogFileText(file), older = LogFileText(rotated);
    EXPECT_NE(newest.find("line 124\n"), std::string::npos);
    EXPECT_EQ(newest.rfind("line 1", 0), 0u) << "whole lines only";
    EXPECT_EQ(older.substr(older.size() - 9), "line " + std::to_string(std::stoi(newest.substr(5, 3)) - 1) + "\n")
        << "the rotated file ends where the new one begins";
    EXPECT_EQ(older.find("line 100\n"), std::string::npos) << "only one rotated file is kept";
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "game.log.2"));
    engine::Log::SetFile({});

    // A file already past the cap (a start after an old, uncapped version) is set aside at once.
    std::ofstream(file, std::ios::trunc) << std::string(300, 'x') << "\n";
    engine::Log::SetFile(file, cap);
    engine::Log::Write("started");
    engine::Log::SetFile({});
    EXPECT_EQ(LogFileText(file), "started\n");
    EXPECT_EQ(std::filesystem::file_size(rotated), 301u);
}
