#include "app/CommandLine.h"
#include "app/GameApp.h"
#include "app/HeadlessRun.h"
#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/Log.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

using namespace handoff;

namespace {

// Until the session reports its own state, the result line reads the saved progress.
RunSnapshot SavedProgress() {
    RunSnapshot s;
    s.levelNum = MyPlayerPrefs::GetCurrentLevelNum();
    s.coins = MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins);
    return s;
}

int RunHeadlessMode(const CommandLine& options) {
    GameApp app(options);
    std::string error;
    if (!app.Start(error, true)) {
        std::cerr << "handoff: " << error << "\n";
        return 1;
    }
    HeadlessResult result = RunHeadless(app.World(), options.maxFrames, SavedProgress);
    std::cout << FormatResultLine(result) << std::endl;
    return 0;
}

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    std::optional<CommandLine> options = CommandLine::Parse(args, error);
    if (!options) {
        std::cerr << "handoff: " << error << "\n" << CommandLine::Usage();
        return 2;
    }
    switch (options->mode) {
    case CommandLine::Mode::Help: std::cout << CommandLine::Usage(); return 0;
    case CommandLine::Mode::Version: std::cout << "handoff " << HANDOFF_VERSION << "\n"; return 0;
    case CommandLine::Mode::Headless: return RunHeadlessMode(*options);
    case CommandLine::Mode::Play: {
        if (!HasDisplay()) {
            std::cerr << "handoff: no display found (DISPLAY and WAYLAND_DISPLAY are unset).\n"
                         "  Run it on a desktop, or under a virtual display: xvfb-run -s '-screen 0 1080x1920x24' "
                         "build/release/handoff\n"
                         "  or play without a window: build/release/handoff --headless --taps 30,90,150\n";
            return 2;
        }
        std::cerr << "handoff: this build cannot draw yet, so it plays the first scene without a window "
                     "and prints the result.\n";
        CommandLine headless = *options;
        headless.mode = CommandLine::Mode::Headless;
        return RunHeadlessMode(headless);
    }
    default:
        std::cerr << "handoff: this mode is not available in this build yet.\n";
        return 2;
    }
}
