// The bot's search. A decision point (a node) is a moment at which the holder could be told to
// pass: the level just set up (the first tap starts the run), or a hero that has just caught
// the ball. At a node the process plays the holder's run on by itself and, at every candidate
// tap frame, makes a copy of itself (fork) that taps there and follows the play into the next
// node (searched the same way, in the copy), a won or a lost level. Because every copy goes
// on from its parent's exact state, no run is ever replayed, and the whole search costs about
// as many frames as the plays it explores. A copy can be held back and resumed later, which
// lets the search try the latest taps first. Nodes from which the goal proved unreachable are
// remembered by (holder, frame) and never searched again; copies hand what they learned back
// to their parent through a pipe, and get what their parent knows when they are resumed.
#include "game/BotSearch.h"

#include "game/LevelController.h"
#include "game/ProcessCopy.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace handoff::bot {
namespace {

using Key = std::pair<int, int>; // (holder index, frame bucket); holder -1: before the first tap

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
    // The pipe ends this process holds for its copies; a new copy closes its inherited ones.
    std::vector<int> pipeEnds;
};

// Reads up to and including the line "go"; false at the end of the input without it.
bool ReadCommands(int fd, std::string& commands) {
    char c = 0;
    std::string line;
    while (true) {
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line == "go") return true;
        commands += line + "\n";
        line.clear();
    }
}

void ClosePipeEnd(SearchState& state, int& fd) {
    if (fd < 0) return;
    close(fd);
    state.pipeEnds.erase(std::remove(state.pipeEnds.begin(), state.pipeEnds.end(), fd), state.pipeEnds.end());
    fd = -1;
}

// A copy of this process, made at one moment of the play and waiting to be told to go on.
struct HeldCopy {
    pid_t pid = -1;
    int command = -1; // written by this process: what it knows, then "go"
    int answer = -1;  // read by this process: the copy's answer
    int tap = -1;
};

// Makes a copy that waits; once resumed it takes over its parent's knowledge, runs `work`
// and answers. The copy keeps quiet (no log), saves into a connection of its own, and leaves
// without running any exit handler.
HeldCopy HoldCopy(SearchState& state, int tap, const std::function<std::string()>& work) {
    int command[2];
    int answer[2];
    if (pipe(command) != 0) throw std::runtime_error("the bot could not make a pipe");
    if (pipe(answer) != 0) {
        close(command[0]);
        close(command[1]);
        throw std::runtime_error("the bot could not make a pipe");
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {command[0], command[1], answer[0], answer[1]})
            close(fd);
        throw std::runtime_error("the bot could not copy its process");
    }
    if (pid == 0) {
        BecomeQuietCopy();
        close(command[1]);
        close(answer[0]);
        // Pipe ends of the parent's other copies: held open here, they would keep those copies
        // from ever seeing their input end.
        for (int fd : state.pipeEnds)
            close(fd);
        state.pipeEnds.clear();
        std::string commands;
        if (!ReadCommands(command[0], commands)) _exit(0);
        close(command[0]);
        AnswerAndLeave(answer[1], [&] {
            std::istringstream in(commands);
            std::string word;
            while (in >> word) {
                if (word == "budget") {
                    in >> state.budget;
                } else if (word == "failed") {
                    Key key;
                    in >> key.first >> key.second;
                    state.failed.insert(key);
                }
            }
            state.learned.clear();
            state.visited = 0;
            if (state.store) state.store->Reconnect();
            return work();
        });
    }
    close(command[0]);
    close(answer[1]);
    state.pipeEnds.push_back(command[1]);
    state.pipeEnds.push_back(answer[0]);
    return {pid, command[1], answer[0], tap};
}

// Tells a held copy what this process knows, lets it go on and waits for its answer.
std::string Resume(SearchState& state, HeldCopy& copy) {
    std::string commands = "budget " + std::to_string(state.budget) + "\n";
    for (const Key& key : state.failed)
        commands += "failed " + std::to_string(key.first) + " " + std::to_string(key.second) + "\n";
    commands += "go\n";
    WriteAll(copy.command, commands);
    ClosePipeEnd(state, copy.command);
    std::string reply = ReadAll(copy.answer);
    ClosePipeEnd(state, copy.answer);
    Reap(copy.pid);
    if (reply.empty()) return "error a search copy ended without an answer\n";
    return reply;
}

// Lets a held copy go without running it.
void Release(SearchState& state, HeldCopy& copy) {
    ClosePipeEnd(state, copy.command);
    ClosePipeEnd(state, copy.answer);
    Reap(copy.pid);
}

std::string TapsText(const std::vector<int>& taps) {
    return taps.empty() ? "-" : FormatTaps(taps);
}

std::vector<int> ParseTaps(const std::string& text) {
    std::vector<int> taps;
    if (text == "-") return taps;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        taps.push_back(std::stoi(item));
    return taps;
}

// What a copy reports: its visits, the hopeless keys it learned and its result.
std::string Answer(const SearchState& state, const NodeResult& result) {
    std::ostringstream out;
    out << "visited " << state.visited << "\n";
    for (const Key& key : state.learned)
        out << "failed " << key.first << " " << key.second << "\n";
    const char* kind = result.kind == NodeResult::Kind::Found       ? "found"
                       : result.kind == NodeResult::Kind::Exhausted ? "exhausted"
                                                                    : "none";
    out << "result " << kind << " " << result.endFrame << " " << result.coins << " " << TapsText(result.taps)
        << "\n";
    return out.str();
}

struct ChildAnswer {
    NodeResult result;
    int visited = 0;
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
        } else if (word == "result") {
            std::string kind, taps;
            words >> kind >> answer.result.endFrame >> answer.result.coins >> taps;
            answer.result.kind = kind == "found"       ? NodeResult::Kind::Found
                                 : kind == "exhausted" ? NodeResult::Kind::Exhausted
                                                       : NodeResult::Kind::None;
            answer.result.taps = ParseTaps(taps);
        } else if (word == "error") {
            answer.error = line.size() > 6 ? line.substr(6) : "unknown";
        }
    }
    state.visited += answer.visited;
    state.budget -= answer.visited;
    return answer;
}

bool Reached(const SearchState& state, const SessionSnapshot& s) {
    return state.goal == Goal::Win ? s.state == GameController::CycleState::Won
                                   : s.state == GameController::CycleState::Lost;
}

NodeResult Explore(SearchState& state, std::string& error);

// The node a play has reached: the level set up and not started yet (holder -1), or the hero
// now holding the ball.
int NodeHolder(LevelController& level) {
    return level.IsLevelStarted() ? level.CurrentHeroIndex() : -1;
}

// Whether the play has left the node of `holder`: the level ended, the first tap came, or the
// ball left the holder.
bool MovedOn(HeadlessSession& session, int holder) {
    LevelController& level = *session.Level();
    if (session.Snapshot().Ended()) return true;
    return holder < 0 ? level.IsLevelStarted() : level.CurrentHeroIndex() != holder;
}

NodeResult Ending(const SearchState& state, HeadlessSession& session) {
    NodeResult result;
    const SessionSnapshot s = session.Snapshot();
    if (Reached(state, s)) {
        result.kind = NodeResult::Kind::Found;
        result.taps = state.taps;
        result.endFrame = session.Frame();
        result.coins = s.levelCoins;
    }
    return result;
}

// Plays on from a moment at which the node of `holder` has been left (or a tap is on its way)
// until the next node, which is searched, or the end of the level.
NodeResult FollowPlay(SearchState& state, int holder, int limit, std::string& error) {
    HeadlessSession& session = *state.session;
    LevelController& level = *session.Level();
    while (true) {
        if (session.Snapshot().Ended()) return Ending(state, session);
        const int now = level.CurrentHeroIndex();
        if (level.IsLevelStarted() && now >= 0 && now != holder) return Explore(state, error);
        if (session.Frame() >= std::min(limit, state.settings->maxFrames)) return {};
        session.Step();
    }
}

// The work of a copy made just before frame `tap` at the node of `holder`: tap, then follow.
std::string TapAndFollow(SearchState& state, int holder, int tap) {
    HeadlessSession& session = *state.session;
    session.TapAt(tap);
    state.taps.push_back(tap);
    session.Step();
    std::string error;
    NodeResult result = FollowPlay(state, holder, tap + state.settings->resolveFrames, error);
    if (!error.empty()) return "error " + error + "\n";
    return Answer(state, result);
}

// Takes a copy's answer over; true when it ends the search of this node (found, exhausted,
// an error), with `out` and `error` set.
bool Settle(SearchState& state, const std::string& reply, NodeResult& out, std::string& error) {
    ChildAnswer answer = TakeAnswer(state, reply);
    if (!answer.error.empty()) {
        error = answer.error;
        return true;
    }
    if (answer.result.kind != NodeResult::Kind::None) {
        out = answer.result;
        return true;
    }
    if (state.budget <= 0) {
        out = {NodeResult::Kind::Exhausted};
        return true;
    }
    return false;
}

// Searches from the node the session stands at.
NodeResult Explore(SearchState& state, std::string& error) {
    HeadlessSession& session = *state.session;
    LevelController& level = *session.Level();
    const BotSettings& settings = *state.settings;
    const int holder = NodeHolder(level);
    const int nodeFrame = session.Frame();
    // Plays a few frames apart reach nodes that differ too little to search them twice.
    const Key key{holder, nodeFrame / std::max(1, settings.memoFrames)};
    if (state.failed.count(key)) return {};
    if (state.budget <= 0) return {NodeResult::Kind::Exhausted};
    --state.budget;
    ++state.visited;

    // Earliest first, copies run at once, in the order they are made. Otherwise this
    // process first follows the holder's untouched run (the farthest run, and the way into a
    // defender) and the copies wait: the latest ones (or, for a loss, the earliest ones) are
    // then run, as many as the settings allow.
    const bool immediate = holder < 0 || (state.order == Order::EarliestFirst && state.goal == Goal::Win);
    const bool latest = state.order == Order::LatestFirst;
    const int window = holder < 0 ? settings.firstTapWindow : settings.passWindow;
    int firstTap = holder < 0 ? std::max(nodeFrame + 1, settings.firstTapFrom) : nodeFrame + 1;
    int lastTap = firstTap - 1 + window;
    if (!immediate) {
        // Where the untouched run leaves the node, learned in a copy of its own, bounds the
        // taps worth holding copies for.
        HeldCopy probe = HoldCopy(state, -1, [&state, holder, nodeFrame] {
            HeadlessSession& s = *state.session;
            while (!MovedOn(s, holder) && s.Frame() < nodeFrame + state.settings->passWindow)
                s.Step();
            return "visited 0\nresult none " + std::to_string(s.Frame()) + " 0 -\n";
        });
        ChildAnswer moved = TakeAnswer(state, Resume(state, probe));
        if (!moved.error.empty()) {
            error = moved.error;
            return {};
        }
        lastTap = std::min(lastTap, moved.result.endFrame - 1);
        const int span = settings.tapStep * std::max(0, settings.latestTries - 1);
        if (latest)
            firstTap = std::max(firstTap, lastTap - span);
        else
            lastTap = std::min(lastTap, firstTap + span);
    }
    std::deque<HeldCopy> held;
    auto releaseAll = [&] {
        for (HeldCopy& copy : held)
            Release(state, copy);
        held.clear();
    };
    NodeResult out;
    for (int tap = firstTap; tap <= lastTap; tap += settings.tapStep) {
        while (session.Frame() < tap - 1 && !MovedOn(session, holder))
            session.Step();
        if (MovedOn(session, holder)) break;
        HeldCopy copy =
            HoldCopy(state, tap, [&state, holder, tap] { return TapAndFollow(state, holder, tap); });
        if (immediate) {
            if (Settle(state, Resume(state, copy), out, error)) return out;
            continue;
        }
        held.push_back(copy);
    }
    if (holder >= 0) {
        // The untouched run, in this process.
        while (!MovedOn(session, holder) && session.Frame() < nodeFrame + settings.passWindow)
            session.Step();
        if (MovedOn(session, holder)) {
            NodeResult untouched = FollowPlay(state, holder, session.Frame() + settings.resolveFrames, error);
            if (untouched.kind != NodeResult::Kind::None || !error.empty()) {
                releaseAll();
                return untouched;
            }
        }
    }
    while (!held.empty()) {
        HeldCopy copy = latest ? held.back() : held.front();
        if (latest)
            held.pop_back();
        else
            held.pop_front();
        if (Settle(state, Resume(state, copy), out, error)) {
            releaseAll();
            return out;
        }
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
    state.budget = order == Order::LatestFirst ? settings.richNodeBudget : settings.nodeBudget;
    // The search root is a copy too, so that this process keeps no session and no store.
    HeldCopy root = HoldCopy(state, -1, [&] {
        ScratchSession run(level, settings);
        state.store = &run.store;
        state.session = &run.session;
        if (!run.SetUp()) return std::string("error the level was not set up; see the log\n");
        std::string error;
        NodeResult result = Explore(state, error);
        if (!error.empty()) return "error " + error + "\n";
        return Answer(state, result);
    });
    const std::string reply = Resume(state, root);
    SearchState parent;
    ChildAnswer answer = TakeAnswer(parent, reply);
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
