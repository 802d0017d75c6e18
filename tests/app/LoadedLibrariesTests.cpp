// Which shared libraries a run of the built binary maps, as the dynamic loader itself reports
// them (LD_DEBUG=files names every library it loads: those the binary is linked with, those
// they need, and those opened later with dlopen, in this process and in the bot's children).
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

struct LoadedLibraries {
    int exitStatus = -1;
    std::set<std::string> names; // file names, without their folders
};

LoadedLibraries RunAndListLibraries(const std::string& arguments, const std::string& environment = "") {
    handoff::testing::TempDirectory scratch;
    const std::filesystem::path report = scratch.Path() / "loader";
    const std::string command = environment + " LD_DEBUG=files LD_DEBUG_OUTPUT='" + report.string() + "' " +
                                std::string(HANDOFF_BINARY) + " " + arguments + " --data-dir '" +
                                (scratch.Path() / "data").string() + "' >/dev/null 2>&1";
    LoadedLibraries result;
    result.exitStatus = std::system(command.c_str());
    // One report per process: loader.PID.
    static const std::regex loaded(R"(file=(\S+) +\[)");
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) {
        if (entry.path().filename().string().rfind("loader.", 0) != 0) continue;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line))
            if (std::regex_search(line, match, loaded))
                result.names.insert(std::filesystem::path(match[1].str()).filename().string());
    }
    return result;
}

// A window, GL, sound, input devices or the network: none of it is any use without a window.
const std::regex& WindowOrNetworkLibrary() {
    static const std::regex pattern(
        "libSDL|libGL|libEGL|libgbm|libdrm|libX|libxcb|libwayland|libdecor|libxkb|libpulse|libasound|"
        "libcurl|libssl|libcrypto|libgnutls|libssh|libnghttp|libldap|libgssapi|libhandoff_windowed",
        std::regex::icase);
    return pattern;
}

std::string Joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
}

TEST(LoadedLibrariesTests, HeadlessBotAndCheckRunsLoadNoWindowSoundOrNetworkLibrary) {
    struct Case {
        const char* what;
        std::string arguments;
        std::string environment;
    };
    const Case cases[] = {
        {"version", "--version", ""},
        {"headless", "--headless --level 10 --taps 60,120 --frames 240", ""},
        {"bot", "--solve 1", ""},
        {"level check", "--check-levels --level 1", "HANDOFF_PERSON_TRIALS=2"},
        {"outbox", "--analytics-outbox", ""},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.what);
        const LoadedLibraries loaded = RunAndListLibraries(run.arguments, run.environment);
        ASSERT_EQ(loaded.exitStatus, 0);
        // The report was read: the C library is in it.
        EXPECT_TRUE(loaded.names.count("libc.so.6")) << Joined(loaded.names);
        for (const std::string& name : loaded.names)
            EXPECT_FALSE(std::regex_search(name, WindowOrNetworkLibrary())) << name << " was loaded";
    }
}

// The other side: a mode that draws opens the window library, and SDL and GL with it (the
// library is opened before the picture is drawn, so this holds without a display too).
TEST(LoadedLibrariesTests, AScreenshotOpensTheWindowLibrary) {
    handoff::testing::TempDirectory out;
    const LoadedLibraries loaded = RunAndListLibraries(
        "--screenshot '" + (out.Path() / "shot.png").string() + "' --level 1 --frame 2 --size 90x160",
        "ASAN_OPTIONS=detect_leaks=0");
    EXPECT_TRUE(loaded.names.count("libhandoff_windowed.so")) << Joined(loaded.names);
    EXPECT_TRUE(loaded.names.count("libSDL2-2.0.so.0")) << Joined(loaded.names);
    EXPECT_TRUE(loaded.names.count("libGLESv2.so.2")) << Joined(loaded.names);
}

} // namespace
