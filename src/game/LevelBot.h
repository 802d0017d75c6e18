#pragma once

#include "game/ForgivingRoute.h"
#include "game/HeadlessSession.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class KeyValueStore;
}

namespace handoff {

class LevelController;

// A save store in a fresh temporary directory, bound to engine::PlayerPrefs for the life of
// the object (the earlier binding is restored afterwards). The bot's sessions save into it,
// so they never touch the player's progress.
class ScratchStore {
public:
    ScratchStore();
    ~ScratchStore();
    ScratchStore(const ScratchStore&) = delete;
    ScratchStore& operator=(const ScratchStore&) = delete;

    const std::filesystem::path& File() const { return file; }
    // Binds a new connection to the same file; for a copy of the process (see the search).
    void Reconnect();

private:
    std::filesystem::path directory;
    std::filesystem::path file;
    std::unique_ptr<engine::KeyValueStore> store;
    engine::KeyValueStore* previous = nullptr;
};

// A tap schedule and what it gave when played in a fresh session.
struct BotPlay {
    std::vector<int> taps;
    // The last snapshot: won, lost, or still running at the frame limit.
    SessionSnapshot end;
    // Frames run until the level ended (or the limit), as the headless result line counts them.
    int frames = 0;

    // Playing time from the level's set-up (the end of the first frame) to its end.
    double Seconds() const { return (frames - 1) * HeadlessSession::kFrameSeconds; }
};

struct BotSettings {
    // Scene files by build index, as the binary's build list.
    std::vector<std::string> buildList;
    // Frames between two candidate taps (4: every fifteenth of a second).
    int tapStep = 4;
    // The earliest frame of the first tap (1: as soon as the level is set up). A level that
    // starts behind a closing window cannot be tapped before the window has gone.
    int firstTapFrom = 1;
    // How long the first tap may wait, in frames: the defenders' patrols run meanwhile.
    int firstTapWindow = 160;
    // How long a holder may keep the ball before the search gives up on it, in frames.
    int passWindow = 360;
    // How long a pass may take from the tap to the catch (or the end), in frames.
    int resolveFrames = 240;
    // Decision points one search may visit (deterministic: a count, not a time).
    int nodeBudget = 600;
    // The same for the latest-first search, which only improves on a win already found.
    int richNodeBudget = 40;
    // Nodes reached this many frames apart by the same holder count as one.
    int memoFrames = 4;
    // Taps the latest-first search tries per holder, counting back from its last chance.
    int latestTries = 8;
    // The frame limit of a replay.
    int maxFrames = 3600;
    // The most forgiving route: how long after a catch its search tries taps, in frames, and
    // how many decision points it may visit.
    int forgivingSpan = 240;
    // Its taps are tried every this many frames, then frame by frame where the outcome changes.
    int forgivingStep = 6;
    int forgivingBudget = 40;
    // A catch counts as got through when the catcher is still holding the ball this many
    // frames later: the least a person needs to react to it and tap again.
    int surviveFrames = 15;
    // A person's least time between two taps, and between a catch and the pass after it.
    int personGapFrames = 9;
};

// A fresh session on level `level`, tapping at `taps`, that saves into a scratch store of
// its own for as long as it runs. The bot plays, inspects and searches levels in these.
struct ScratchSession {
    ScratchSession(int level, const BotSettings& settings, std::vector<int> taps = {});

    // Declared first: bound before the session starts and released after it ends.
    ScratchStore store;
    HeadlessSession session;

    // Runs the first frame, which starts the session and sets the level up. The level's
    // controller, or nullptr when it did not set up (none, or no instances locator).
    LevelController* SetUp();
};

struct BotReport {
    int level = 0;
    // Earliest taps first: the shortest win found.
    std::optional<BotPlay> fastestWin;
    // The most forgiving route (the widest tap windows) and its replay.
    ForgivingRoute forgiving;
    std::optional<BotPlay> forgivingWin;
    // A schedule that loses; none on a level without defenders.
    std::optional<BotPlay> loss;
    bool hasDefenders = false;
    // Decision points visited over all searches.
    int nodesVisited = 0;
    // Anything that went wrong: a schedule that did not replay as found, a failed search.
    std::vector<std::string> problems;

    bool Winnable() const { return fastestWin.has_value() || forgivingWin.has_value(); }
};

// Plays `taps` on level `level` in a fresh session with a scratch store until the level ends
// or settings.maxFrames frames have run. Deterministic: the same taps give the same play.
BotPlay PlaySchedule(int level, const std::vector<int>& taps, const BotSettings& settings);

// Searches winning and losing tap schedules for level `level`: depth-first over the tap
// frames of each holder, earliest taps first (the shortest win, and a loss), states (holder,
// frame) already proven hopeless pruned; and the most forgiving route (ForgivingRoute.h). The searches run in copies
// of this process (fork), each copy continuing from its parent's exact state, so no state is
// ever replayed; every schedule found is then replayed in a fresh session here and reported
// with what that replay gave. Linux only; writes nothing to the player's store.
BotReport SolveLevel(int level, const BotSettings& settings);

// "1,2,3"
std::string FormatTaps(const std::vector<int>& taps);

} // namespace handoff
