/*
 * Finds tap schedules that win or lose a level and proves each by playing it again. A search
 * proposes the taps, PlaySchedule runs them from the first frame in a new session, and SolveLevel
 * puts a play in its report only when the replay bears it out. What goes wrong with a search or a
 * replay becomes a line in the report's problems. Scratch stores take the place of the bound store
 * while they live, so nested ones must end in reverse order.
 */
#include "game/LevelBot.h"

#include "game/BotSearch.h"
#include "game/LevelController.h"
#include "game/LevelInstancesLocator.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <system_error>
#include <utility>

namespace handoff {

namespace {

// Prefers memory-backed storage: the bot saves after every win it plays.
std::filesystem::path ScratchRoot() {
    std::error_code error;
    // The error code overload turns a missing or unreadable directory into a plain no; the access
    // check then rules out one this process can't write to.
    if (std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

std::filesystem::path NewScratchDirectory() {
    // Tells apart directories made by one process. Forked copies inherit its value, but their
    // process ids differ.
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path dir = ScratchRoot() / ("handoff-bot-" + std::to_string(getpid()) + "-" +
                                                     std::to_string(stamp) + "-" + std::to_string(counter++));
        std::error_code error;
        // An existing directory makes this return false without an error, so the loop tries again
        // under the next counter value.
        if (std::filesystem::create_directory(dir, error)) return dir;
        // Attempts count from 0, so the throw comes after 102 failed tries.
        if (attempt > 100)
            throw std::filesystem::filesystem_error("cannot make a scratch directory", dir, error);
    }
}

} // namespace

ScratchStore::ScratchStore()
    : directory(NewScratchDirectory()), file(directory / engine::KeyValueStore::DefaultFileName),
      store(std::make_unique<engine::KeyValueStore>(file)), previous(engine::PlayerPrefs::Bound()) {
    // The store bound until now was noted in the initializers, before this call replaces it.
    engine::PlayerPrefs::Bind(store.get());
}

// The order matters: the earlier store is bound again first so that the preferences never point at
// a destroyed one, and the scratch store closes before its files go. Removal reports through an
// error code, since a destructor must not throw.
ScratchStore::~ScratchStore() {
    engine::PlayerPrefs::Bind(previous);
    store.reset();
    std::error_code error;
    std::filesystem::remove_all(directory, error);
}

void ScratchStore::Reconnect() {
    // The inherited connection belongs to the process it was opened in: never use or close it
    // here. A copy leaves without exit handlers, so nothing is lost by letting it be.
    (void)store.release();
    // Opens the same file through a new connection; binding it moves the preferences off the
    // inherited one.
    store = std::make_unique<engine::KeyValueStore>(file);
    engine::PlayerPrefs::Bind(store.get());
}

// Taps 12 and 40 give "12,40"; no taps give an empty text.
std::string FormatTaps(const std::vector<int>& taps) {
    std::string text;
    for (size_t i = 0; i < taps.size(); ++i) {
        if (i) text += ",";
        text += std::to_string(taps[i]);
    }
    return text;
}

namespace {

HeadlessSession::Settings SessionSettings(int level, const BotSettings& settings, std::vector<int> taps) {
    HeadlessSession::Settings sessionSettings;
    sessionSettings.buildList = settings.buildList;
    sessionSettings.level = level;
    sessionSettings.taps = std::move(taps);
    return sessionSettings;
}

} // namespace

ScratchSession::ScratchSession(int level, const BotSettings& settings, std::vector<int> taps)
    : session(SessionSettings(level, settings, std::move(taps))) {}

// Runs the first frame, in which the session controller starts. Returns null when the level's
// instances are not there after it, so callers may use the locator of a returned level unchecked.
LevelController* ScratchSession::SetUp() {
    session.Step();
    LevelController* level = session.Level();
    return level && level->InstancesLocator() ? level : nullptr;
}

// Reaching the frame limit is not an error here: the play then ends neither won nor lost, and the
// caller has to check its state.
BotPlay PlaySchedule(int level, const std::vector<int>& taps, const BotSettings& settings) {
    BotPlay play;
    play.taps = taps;
    ScratchSession run(level, settings, taps);
    play.end = run.session.RunUntilEnded(settings.maxFrames);
    play.frames = run.session.Frame();
    return play;
}

// Only a failed set-up ends the work early. Any other problem is noted and the next search still
// runs, so a report can hold a win and problems side by side.
BotReport SolveLevel(int level, const BotSettings& settings) {
    BotReport report;
    report.level = level;
    {
        // Whether the level has defenders decides whether it can be lost at all.
        ScratchSession run(level, settings);
        // The enclosing block ends this trial session before the searches and replays below begin.
        LevelController* controller = run.SetUp();
        if (!controller) {
            report.problems.push_back("the level was not set up");
            return report;
        }
        report.hasDefenders = !controller->InstancesLocator()->Enemies()->empty();
    }

    // A job's result pointer leads into the local report, so jobs must not outlive it. The name
    // only labels problem lines.
    struct Job {
        bot::Goal goal;
        bot::Order order;
        std::optional<BotPlay>* into;
        const char* name;
    };
    std::vector<Job> jobs = {{bot::Goal::Win, bot::Order::EarliestFirst, &report.fastestWin, "fastest win"}};
    if (report.hasDefenders)
        jobs.push_back({bot::Goal::Lose, bot::Order::EarliestFirst, &report.loss, "loss"});

    for (const Job& job : jobs) {
        bot::SearchResult found = bot::Search(level, job.goal, job.order, settings);
        report.nodesVisited += found.visited;
        if (!found.error.empty()) {
            report.problems.push_back(std::string(job.name) + ": the search failed: " + found.error);
            continue;
        }
        // Nothing found leaves the job's result empty. It counts as a problem only when the budget
        // cut the search short, as otherwise the search ended by itself.
        if (!found.found) {
            // The latest-first search only looks for a richer win: running out of nodes there
            // proves nothing against the level.
            if (found.exhausted && job.order != bot::Order::LatestFirst)
                report.problems.push_back(std::string(job.name) + ": the node budget ran out");
            continue;
        }
        BotPlay replay = PlaySchedule(level, found.taps, settings);
        const bool wanted = job.goal == bot::Goal::Win ? replay.end.state == GameController::CycleState::Won
                                                       : replay.end.state == GameController::CycleState::Lost;
        // The ending alone is not enough: a win found at frame 412 with 7 coins is rejected if the
        // replay wins at 413 or with 6. The level's own coins are compared, not the saved total.
        if (!wanted || replay.frames != found.endFrame || replay.end.levelCoins != found.coins) {
            report.problems.push_back(std::string(job.name) + ": taps " + FormatTaps(found.taps) +
                                      " did not replay as found (frames " + std::to_string(replay.frames) +
                                      " vs " + std::to_string(found.endFrame) + ", coins " +
                                      std::to_string(replay.end.levelCoins) + " vs " +
                                      std::to_string(found.coins) + ")");
            continue;
        }
        *job.into = replay;
    }

    // Runs whether or not the jobs above found a win.
    report.forgiving = FindForgivingRoute(level, settings);
    report.nodesVisited += report.forgiving.visited;
    if (!report.forgiving.error.empty()) {
        report.problems.push_back("forgiving route: the search failed: " + report.forgiving.error);
    } else if (!report.forgiving.found) {
        report.problems.push_back(report.forgiving.exhausted ? "forgiving route: the node budget ran out"
                                                             : "forgiving route: none found");
    } else {
        // This replay has to win, but its frame count and coins are not compared with the
        // search's.
        BotPlay replay = PlaySchedule(level, report.forgiving.Frames(), settings);
        if (replay.end.state != GameController::CycleState::Won)
            report.problems.push_back("forgiving route: taps " + FormatTaps(replay.taps) + " did not win when replayed");
        else
            report.forgivingWin = replay;
    }
    return report;
}

} // namespace handoff
