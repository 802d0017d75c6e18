#include "app/AnalyticsWiring.h"
#include "app/BuildInfo.h"
#include "app/CommandLine.h"
#include "app/GameApp.h"
#include "app/HeadlessMode.h"
#include "app/SceneList.h"
#include "app/ShortRunHeap.h"
#include "app/WindowedModule.h"
#include "game/GameController.h"
#include "game/HeadlessSession.h"
#include "game/LevelBot.h"
#include "game/LevelCheck.h"
#include "game/SkinPriceReport.h"
#include "persistence/GameParams.h"
#include "platform/Log.h"
#include "platform/core/Errors.h"
#include "platform/core/World.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

using namespace handoff;

namespace {

BotSettings BotSettingsForBuild() {
    BotSettings settings;
    settings.buildList = BuildScenes();
    return settings;
}

// The bot's lines: the most forgiving win (win=, with each tap's window in windows_ms=), the
// shortest win (fastest=) and a loss, each replayed in a fresh session.
int RunSolveMode(const CommandLine& options) {
    const int level = options.level.value_or(1);
    engine::Log::SetStderrEnabled(false);
    BotReport report = SolveLevel(level, BotSettingsForBuild());
    engine::Log::SetStderrEnabled(true);
    for (const std::string& problem : report.problems) std::cerr << "handoff: level " << level << ": " << problem << "\n";
    auto taps = [](const std::optional<BotPlay>& play) { return play ? FormatTaps(play->taps) : std::string("none"); };
    std::cout << "win=" << taps(report.forgivingWin) << "\n";
    if (report.forgivingWin) {
        std::string windows;
        for (const RouteTap& tap : report.forgiving.taps)
            windows += (windows.empty() ? "" : ",") + std::to_string(static_cast<int>(tap.WindowMs() + 0.5));
        std::cout << "windows_ms=" << windows << "\n";
    }
    std::cout << "fastest=" << taps(report.fastestWin) << "\n";
    std::cout << "lose=" << taps(report.loss) << std::endl;
    if (!report.hasDefenders) std::cerr << "handoff: level " << level << " has no defender, so it cannot be lost\n";
    return report.forgivingWin ? 0 : 1;
}

// Validates every template (or only template --level N), proves it with the bot, plays it as
// a person and holds it against the difficulty curve; the table goes to stdout.
int RunCheckLevelsMode(const CommandLine& options) {
    const int templates = GameParams::Instance().GetAllLevelsCount();
    if (options.level && *options.level > templates) {
        std::cerr << "handoff: --check-levels --level " << *options.level << ": there is no such template (there are "
                  << templates << ")\n";
        return 2;
    }
    engine::Log::SetStderrEnabled(false);
    LevelCheckSettings settings;
    settings.bot = BotSettingsForBuild();
    settings.templates = templates;
    // Fewer tries of the person for a quick look (the sanitizer build in CI): the first ones of
    // the same seeded draws.
    if (const char* trials = std::getenv("HANDOFF_PERSON_TRIALS"); trials && std::atoi(trials) > 0)
        settings.person.trials = std::atoi(trials);
    std::vector<int> numbers;
    for (int n = options.level.value_or(1); n <= options.level.value_or(templates); ++n)
        numbers.push_back(n);
    // The check takes a while (a person plays every template 400 times): say so.
    std::cerr << "handoff: checking " << numbers.size() << " template(s), " << settings.person.trials
              << " tries of a person each...\n";
    const std::vector<LevelCheckRow> rows = CheckLevels(numbers, settings);
    engine::Log::SetStderrEnabled(true);
    std::cout << FormatLevelCheckTable(rows) << std::flush;
    // The shop's prices rest on every template: shown when all of them were checked.
    if (!options.level) {
        try {
            std::cout << FormatSkinPriceReport(rows) << std::flush;
        } catch (const engine::ContentError& error) {
            std::cerr << "handoff: the skin prices cannot be worked out: " << error.what() << "\n";
            return 1;
        }
    }
    bool passed = true;
    for (const LevelCheckRow& row : rows) passed = passed && row.Passed();
    return passed ? 0 : 1;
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
    engine::Log::SetStderrLevel(options->verbose ? engine::LogLevel::Info : engine::LogLevel::Notice);
    switch (options->mode) {
    case CommandLine::Mode::Help: std::cout << CommandLine::Usage(); return 0;
    case CommandLine::Mode::Version: std::cout << VersionLine() << "\n"; return 0;
    case CommandLine::Mode::Headless:
        // A replay lives for a few dozen milliseconds, a good part of them faulting in its heap.
        PrepareHeapForShortRun();
        return RunHeadlessMode(*options);
    case CommandLine::Mode::Solve: return RunSolveMode(*options);
    case CommandLine::Mode::CheckLevels: return RunCheckLevelsMode(*options);
    case CommandLine::Mode::AnalyticsOutbox: return RunAnalyticsOutboxMode(*options);
    case CommandLine::Mode::Play: {
        if (!HasDisplay()) {
            std::cerr << "handoff: no display found (DISPLAY and WAYLAND_DISPLAY are unset).\n"
                         "  Run it on a desktop, or under a virtual display: xvfb-run -s '-screen 0 1080x1920x24' "
                         "build/release/handoff\n"
                         "  or play without a window: build/release/handoff --headless --taps 30,90,150\n";
            return 2;
        }
        return RunWindowedEntry(WindowedEntry::Play, *options);
    }
    case CommandLine::Mode::Screenshot: return RunWindowedEntry(WindowedEntry::Screenshot, *options);
    default:
        std::cerr << "handoff: this mode is not available in this build yet.\n";
        return 2;
    }
}
