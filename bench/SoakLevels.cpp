// Soak: plays LEVELS levels (default 10,000) one after the other in one headless session, as a
// player would: the bot's winning taps for the level's template, the victory window's claim
// button, the next level; a lost level is restarted from the defeat window. Resident memory is
// sampled every 100 levels; the growth after the first hundred is printed in KiB. Build it
// with ASan and LeakSanitizer (the asan preset) so that any error or leak ends it with a report.
//
//   bench_SoakLevels [--levels N] [--sample-every K] [--schedules FILE]
// (--schedules writes the winning taps it found, "TEMPLATE F1,F2,...", one template a line, for
// scripts/crash-safety.sh to reuse.)
// Prints one line per sample ("levels=K frames=F won=W lost=L objects=O rss_kib=R heap_kib=H
// sqlite_kib=S"), then a summary; exit status 1
// when a level neither ends in its frame limit nor restarts.
#include "app/SceneList.h"
#include "game/BotSearch.h"
#include "game/GameController.h"
#include "game/HeadlessSession.h"
#include "game/LevelBot.h"
#include "platform/Log.h"
#include "platform/core/World.h"
#include "platform/ui/Button.h"
#include "ui/DefeatWindow.h"
#include "ui/MainUI.h"
#include "ui/VictoryWindow.h"

#include <malloc.h>
#include <sqlite3.h>
#if defined(__SANITIZE_ADDRESS__)
#define HANDOFF_SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HANDOFF_SOAK_UNDER_ASAN 1
#endif
#endif
#if defined(HANDOFF_SOAK_UNDER_ASAN)
// The sanitizer runtime's own count (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTemplates = 10;

// Heap in use. Under the address sanitizer its allocator holds the heap, not glibc's.
long HeapInUseKiB() {
#if defined(HANDOFF_SOAK_UNDER_ASAN)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return static_cast<long>(mallinfo2().uordblks / 1024);
#endif
}

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A level after the first starts while the window that led to it closes, and presses during
// the close are the window's: the first tap comes half a second after the set-up, as a
// player's would.
constexpr int kFirstTapFrom = 30;

handoff::BotSettings Settings() {
    handoff::BotSettings settings;
    settings.buildList = handoff::BuildScenes();
    settings.firstTapFrom = kFirstTapFrom;
    return settings;
}

int TemplateOf(int level) {
    return (level - 1) % kTemplates + 1;
}

// Frames between a button's press and the set-up of the level it starts, learnt at the first
// press; -1 until then.
int pressToSetUp = -1;

// The fixed physics step (0.02 s) and the frame (1/60 s) line up again every 6 frames. A fresh
// session sets its level up in frame 1, where the bot's taps were found; a level set up in a
// frame of the same phase plays those taps the same way. Over millions of frames the frame's
// float delta (1/60 rounded up) moves the steps against the frames, so after a loss the next
// phase is tried, until one wins again.
constexpr int kPhaseFrames = 6;
int phaseShift = 0;

// Presses a window's button once it can be pressed (the window's opening animation first) and
// runs until the next level is playable, pressing at a frame that gives the new level the
// phase of a fresh session.
bool PressAndStartNext(handoff::HeadlessSession& session, engine::Button* button) {
    using State = handoff::GameController::CycleState;
    if (!button) return false;
    for (int i = 0; i < 600 && !button->IsInteractable(); ++i)
        session.Step();
    if (pressToSetUp >= 0)
        while ((session.Frame() + 1 + pressToSetUp) % kPhaseFrames != (1 + phaseShift) % kPhaseFrames)
            session.Step();
    // The press lands in the next frame's updates, as a tap would.
    session.Step();
    const int pressFrame = session.Frame();
    if (!button->Press()) return false;
    for (int i = 0; i < 600 && session.Snapshot().state != State::Playing; ++i)
        session.Step();
    if (session.Snapshot().state != State::Playing) return false;
    if (pressToSetUp < 0) pressToSetUp = session.Frame() - pressFrame;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int levels = 10000;
    int sampleEvery = 100;
    std::string schedules;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--levels")) levels = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--sample-every")) sampleEvery = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--schedules")) schedules = argv[i + 1];
    }
    if (levels < 1 || sampleEvery < 1) {
        std::fprintf(stderr, "usage: %s [--levels N] [--sample-every K] [--schedules FILE]\n", argv[0]);
        return 2;
    }
    engine::Log::SetStderrEnabled(false);

    // Each template's winning taps, counted from the frame in which its level was set up.
    std::map<int, std::vector<int>> winning;
    for (int t = 1; t <= kTemplates; ++t) {
        handoff::bot::SearchResult win =
            handoff::bot::Search(t, handoff::bot::Goal::Win, handoff::bot::Order::EarliestFirst, Settings());
        if (!win.found) {
            std::fprintf(stderr, "soak: the bot found no win for template %d\n", t);
            return 1;
        }
        winning[t] = win.taps;
    }
    if (!schedules.empty()) {
        std::ofstream out(schedules, std::ios::trunc);
        for (const auto& [t, taps] : winning)
            out << t << " " << handoff::FormatTaps(taps) << "\n";
    }

    handoff::ScratchStore store;
    handoff::HeadlessSession::Settings settings;
    settings.buildList = handoff::BuildScenes();
    handoff::HeadlessSession session(settings);
    session.Step();

    int played = 0, won = 0, lost = 0;
    long firstSample = 0, lastSample = 0, baseline = 0;
    std::vector<long> samples;
    while (played < levels) {
        handoff::SessionSnapshot start = session.Snapshot();
        if (start.state != handoff::GameController::CycleState::Playing) {
            std::fprintf(stderr, "soak: level %d did not start (state %d) after %d levels\n", start.levelNum,
                         static_cast<int>(start.state), played);
            return 1;
        }
        // A fresh session sets its level up in frame 1, where the bot's taps are counted from.
        const int setUpFrame = session.Frame();
        const std::vector<int>& taps = winning[TemplateOf(start.levelNum)];
        for (int tap : taps)
            session.TapAt(setUpFrame - 1 + tap);
        // The window that started this level must have gone before the first tap.
        handoff::MainUI* hud = session.Session() ? session.Session()->GetMainUI() : nullptr;
        while (hud && hud->IsAnyWindowOpened()) {
            if (session.Frame() + 1 >= setUpFrame - 1 + taps.front()) {
                std::fprintf(stderr, "soak: level %d: the window was still open at its first tap\n",
                             start.levelNum);
                return 1;
            }
            session.Step();
        }
        handoff::SessionSnapshot end = session.RunUntilEnded(session.Frame() + Settings().maxFrames);
        ++played;
        handoff::MainUI* ui = session.Session() ? session.Session()->GetMainUI() : nullptr;
        engine::Button* button = nullptr;
        if (end.state == handoff::GameController::CycleState::Won && ui && ui->victoryWindow) {
            ++won;
            button = ui->victoryWindow->claimBtn.Get();
        } else if (end.state == handoff::GameController::CycleState::Lost && ui && ui->defeatWindow) {
            ++lost;
            phaseShift = (phaseShift + 1) % kPhaseFrames;
            button = ui->defeatWindow->restartBtn.Get();
        }
        if (!PressAndStartNext(session, button)) {
            std::fprintf(stderr, "soak: level %d ended in state %d and the next did not start\n",
                         end.levelNum, static_cast<int>(end.state));
            return 1;
        }
        if (played % sampleEvery == 0) {
            const long rss = ResidentKiB();
            samples.push_back(rss);
            if (firstSample == 0) firstSample = rss;
            if (baseline == 0 && played >= 100) baseline = rss;
            lastSample = rss;
            // Heap in use and SQLite's share of it (its page caches), to tell growth apart.
            const long heap = HeapInUseKiB();
            const long sqlite = static_cast<long>(sqlite3_memory_used() / 1024);
            std::printf(
                "levels=%d frames=%d won=%d lost=%d objects=%zu rss_kib=%ld heap_kib=%ld sqlite_kib=%ld\n",
                played, session.Frame(), won, lost, session.World().ObjectCount(), rss, heap, sqlite);
            std::fflush(stdout);
        }
    }
    long peak = 0;
    for (long s : samples)
        peak = std::max(peak, s);
    std::printf("played=%d won=%d lost=%d frames=%d\n", played, won, lost, session.Frame());
    if (baseline > 0)
        std::printf("rss_kib first_sample=%ld at_100=%ld last=%ld peak=%ld growth_after_100=%ld\n", firstSample,
                    baseline, lastSample, peak, lastSample - baseline);
    else
        std::printf("rss_kib first_sample=%ld last=%ld peak=%ld (fewer than 100 levels: no growth figure)\n",
                    firstSample, lastSample, peak);
    return 0;
}
