// The bot's search. A decision point (a node) is a moment at which the holder could be told to
// pass: the level just set up (the first tap starts the run), or a hero that has just caught
// the ball. From a node every candidate tap frame is tried in a copy of the process made at
// the node (fork): the copy plays on to that frame, taps, and plays until the pass has
// resolved, into the next node (searched the same way, in the copy), a won or a lost level.
// Because each copy continues from its parent's exact state, nothing is replayed and the
// whole search costs about as many frames as the plays it explores. Nodes from which the goal
// proved unreachable are remembered by (holder, frame) and never searched again; copies hand
// what they learned back to their parent through a pipe.
#include "game/BotSearch.h"

#include "game/LevelController.h"
#include "platform/Log.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace handoff::bot {
namespace {

using Key = std::pair<int, int>; // (holder index, frame); holder -1: before the first tap

struct NodeResult {
    enum class Kind { None, Found, Exhausted } kind = Kind::None;
    std::vector<int> taps;
    int endFrame = 0;
    int coins = 0;
};

// Everything a search process knows; a copy of the process gets a copy of it.
struct SearchState {
    const BotSettings* settings = nullptr;
    Goal goal = Goal::Win;
    Order order = Order::EarliestFirst;
    ScratchStore* store = nullptr;
    HeadlessSession* session = nullptr;
    std::vector<int> taps;
    std::set<Key> failed;
    // Keys this process learned since it was made, to be handed to its parent.
    std::vector<Key> learned;
    int budget = 0;
    int visited = 0;
};

void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    while (true) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// Runs `work` in a copy of this process and returns what it answered. The copy keeps quiet
// (no log), saves into a connection of its own, and leaves without running any exit handler.
std::string RunInCopy(SearchState& state, const std::function<std::string()>& work) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("the bot could not make a pipe");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        throw std::runtime_error("the bot could not copy its process");
    }
    if (pid == 0) {
        close(fds[0]);
        engine::Log::SetStderrEnabled(false);
        engine::Log::SetFile({});
        std::string answer;
        try {
            if (state.store) state.store->Reconnect();
            state.learned.clear();
            state.visited = 0;
            answer = work();
        } catch (const std::exception& e) {
            answer = std::string("error ") + e.what() + "\n";
        } catch (...) {
            answer = "error an unknown failure\n";
        }
        WriteAll(fds[1], answer);
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string answer = ReadAll(fds[0]);
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (answer.empty())
        return "error a search copy ended without an answer (wait status " + std::to_string(status) + ")\n";
    return answer;
}

std::string TapsText(const std::vector<int>& taps) { return taps.empty() ? "-" : FormatTaps(taps); }

std::vector<int> ParseTaps(const std::string& text) {
    std::vector<int> taps;
    if (text == "-") return taps;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) taps.push_back(std::stoi(item));
    return taps;
}

// What a copy reports: its visits, the hopeless keys it learned, when the node's own play
// moved on without a tap (the frame after which no later tap is possible), and its result.
std::string Answer(const SearchState& state, const NodeResult& result, int resolvedAt) {
    std::ostringstream out;
    out << "visited " << state.visited << "\n";
    for (const Key& key : state.learned) out << "failed " << key.first << " " << key.second << "\n";
    if (resolvedAt != INT_MAX) out << "resolved " << resolvedAt << "\n";
    const char* kind = result.kind == NodeResult::Kind::Found       ? "found"
                       : result.kind == NodeResult::Kind::Exhausted ? "exhausted"
                                                                    : "none";
    out << "result " << kind << " " << result.endFrame << " " << result.coins << " " << TapsText(result.taps) << "\n";
    return out.str();
}

struct ChildAnswer {
    NodeResult result;
    int visited = 0;
    int resolvedAt = INT_MAX;
    std::string error;
};

// Reads a copy's answer and takes over what it learned.
ChildAnswer TakeAnswer(SearchState& state, const std::string& text) {
    ChildAnswer answer;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "visited") {
            words >> answer.visited;
        } else if (word == "failed") {
            Key key;
            words >> key.first >> key.second;
            if (state.failed.insert(key).second) state.learned.push_back(key);
        } else if (word == "resolved") {
            words >> answer.resolvedAt;
        } else if (word == "result") {
            std::string kind, taps;
            words >> kind >> answer.result.endFrame >> answer.result.coins >> taps;
            answer.result.kind = kind == "found"       ? NodeResult::Kind::Found
                                 : kind == "exhausted" ? NodeResult::Kind::Exhausted
                                                       : NodeResult::Kind::None;
            answer.result.taps = ParseTaps(taps);
        } else if (word == "error") {
            answer.error = line.substr(6);
        }
    }
    state.visited += answer.visited;
    state.budget -= answer.visited;
    return answer;
}

int HolderIndex(LevelController& level) {
    HeroBehaviour* holder = level.CurrentHero();
    if (!holder) return -1;
    const HeroList& heroes = *level.Heroes();
    for (size_t i = 0; i < heroes.size(); ++i)
        if (heroes[i].Get() == holder) return static_cast<int>(i);
    return -1;
}

bool Reached(const SearchState& state, const SessionSnapshot& s) {
    return state.goal == Goal::Win ? s.state == GameController::CycleState::Won
                                   : s.state == GameController::CycleState::Lost;
}

NodeResult Explore(SearchState& state, std::string& error);

// In a copy made at a node of holder `holder` (-1: before the first tap): plays on to `tap`
// (-1: never taps), taps, and follows the play into the next node or the end. `resolvedAt`
// tells the parent when the node's play moved on by itself before the tap came.
NodeResult PlayCandidate(SearchState& state, int holder, int tap, int& resolvedAt, std::string& error) {
    HeadlessSession& session = *state.session;
    LevelController& level = *session.Level();
    const BotSettings& settings = *state.settings;
    const int nodeFrame = session.Frame();
    const bool ready = holder < 0;

    auto movedOn = [&] {
        if (session.Snapshot().Ended()) return true;
        return ready ? level.IsLevelStarted() : HolderIndex(level) != holder;
    };
    int limit = nodeFrame + settings.passWindow + settings.resolveFrames;
    if (tap >= 0) {
        while (session.Frame() < tap - 1) {
            session.Step();
            if (movedOn()) {
                resolvedAt = session.Frame();
                return {};
            }
        }
        session.TapAt(tap);
        state.taps.push_back(tap);
        limit = tap + settings.resolveFrames;
    }
    bool left = false;
    while (session.Frame() < std::min(limit, settings.maxFrames)) {
        session.Step();
        const SessionSnapshot s = session.Snapshot();
        if (s.Ended()) {
            if (tap < 0 && !left) resolvedAt = session.Frame();
            NodeResult result;
            if (Reached(state, s)) {
                result.kind = NodeResult::Kind::Found;
                result.taps = state.taps;
                result.endFrame = session.Frame();
                result.coins = s.levelCoins;
            }
            return result;
        }
        const int now = HolderIndex(level);
        if (!left && (ready ? level.IsLevelStarted() : now != holder)) {
            left = true;
            if (tap < 0) resolvedAt = session.Frame();
        }
        if (now >= 0 && now != holder && level.IsLevelStarted()) return Explore(state, error);
    }
    return {};
}

// Searches from the node the session stands at.
NodeResult Explore(SearchState& state, std::string& error) {
    HeadlessSession& session = *state.session;
    LevelController& level = *session.Level();
    const BotSettings& settings = *state.settings;
    const bool ready = !level.IsLevelStarted();
    const int holder = ready ? -1 : HolderIndex(level);
    const int nodeFrame = session.Frame();
    const Key key{holder, nodeFrame};
    if (state.failed.count(key)) return {};
    if (state.budget <= 0) return {NodeResult::Kind::Exhausted};
    --state.budget;
    ++state.visited;

    std::vector<int> candidates;
    const int window = ready ? settings.firstTapWindow : settings.passWindow;
    for (int frame = nodeFrame + 1; frame <= nodeFrame + window; frame += settings.tapStep) candidates.push_back(frame);
    if (state.order == Order::LatestFirst) {
        std::reverse(candidates.begin(), candidates.end());
        // Letting the holder run on untouched comes first: it runs the farthest.
        if (!ready) candidates.insert(candidates.begin(), -1);
    } else if (!ready) {
        candidates.push_back(-1);
    }

    int resolvedAt = INT_MAX;
    for (int tap : candidates) {
        // The play moved on by itself at `resolvedAt`: a tap from then on comes too late.
        if (tap >= 0 && tap >= resolvedAt) continue;
        const std::string text = RunInCopy(state, [&] {
            int moved = INT_MAX;
            std::string childError;
            NodeResult result = PlayCandidate(state, holder, tap, moved, childError);
            if (!childError.empty()) return "error " + childError + "\n";
            return Answer(state, result, moved);
        });
        ChildAnswer answer = TakeAnswer(state, text);
        if (!answer.error.empty()) {
            error = answer.error;
            return {};
        }
        resolvedAt = std::min(resolvedAt, answer.resolvedAt);
        if (answer.result.kind != NodeResult::Kind::None) return answer.result;
        if (state.budget <= 0) return {NodeResult::Kind::Exhausted};
    }
    if (state.failed.insert(key).second) state.learned.push_back(key);
    return {};
}

} // namespace

SearchResult Search(int level, Goal goal, Order order, const BotSettings& settings) {
    SearchState state;
    state.settings = &settings;
    state.goal = goal;
    state.order = order;
    state.budget = settings.nodeBudget;
    // The search root is a copy too, so that this process keeps no session and no store.
    const std::string text = RunInCopy(state, [&] {
        ScratchStore store;
        HeadlessSession::Settings sessionSettings;
        sessionSettings.buildList = settings.buildList;
        sessionSettings.level = level;
        HeadlessSession session(sessionSettings);
        state.store = &store;
        state.session = &session;
        // The first frame starts the session and sets the level up.
        session.Step();
        if (!session.Level() || !session.Level()->InstancesLocator())
            return std::string("error the level was not set up; see the log\n");
        std::string error;
        NodeResult result = Explore(state, error);
        if (!error.empty()) return "error " + error + "\n";
        return Answer(state, result, INT_MAX);
    });
    SearchState root;
    ChildAnswer answer = TakeAnswer(root, text);
    SearchResult result;
    result.visited = answer.visited;
    result.error = answer.error;
    result.found = answer.result.kind == NodeResult::Kind::Found;
    result.exhausted = answer.result.kind == NodeResult::Kind::Exhausted;
    result.taps = answer.result.taps;
    result.endFrame = answer.result.endFrame;
    result.coins = answer.result.coins;
    return result;
}

} // namespace handoff::bot
