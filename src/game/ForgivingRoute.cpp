// The search of the most forgiving route. A decision point (a node) is the level just set up
// or a hero that has just caught the ball. At a node a copy of the process walks the holder's
// untouched run and, at every frame a person could tap, leaves a copy that taps there and
// plays on until the pass is through (caught, and the catcher still holds the ball a moment
// later), won or lost. The frames that get through make the node's windows; the route goes on
// from the middle of the widest one, in a copy made from the node, and the node falls back on
// the next window when the rest of the level cannot be won from there.
#include "game/ForgivingRoute.h"

#include "game/ForkedWork.h"
#include "game/LevelBot.h"
#include "game/LevelController.h"
#include "game/PersonModel.h"

#include <algorithm>
#include <sstream>

namespace handoff {

double RouteTap::WindowMs() const {
    return FramesToMs(WindowFrames());
}

std::vector<int> ForgivingRoute::Frames() const {
    std::vector<int> frames;
    for (const RouteTap& tap : taps)
        frames.push_back(tap.frame);
    return frames;
}

int ForgivingRoute::NarrowestWindowFrames() const {
    int narrowest = 0;
    for (size_t i = 0; i < taps.size(); ++i)
        narrowest = i == 0 ? taps[i].WindowFrames() : std::min(narrowest, taps[i].WindowFrames());
    return narrowest;
}

std::string FormatRoute(const ForgivingRoute& route) {
    std::string text;
    for (size_t i = 0; i < route.taps.size(); ++i) {
        const RouteTap& tap = route.taps[i];
        if (i) text += ",";
        text += std::to_string(tap.frame) + ":" + std::to_string(tap.windowFirst) + "-" + std::to_string(tap.windowLast);
    }
    return text;
}

namespace {

// The node a play stands at: -1 before the first tap, else the holder (-1 while none).
int NodeHolder(LevelController& level) {
    return level.IsLevelStarted() ? level.CurrentHeroIndex() : -1;
}

enum class Outcome : char { Through = 'N', Won = 'W', Lost = 'L' };

class RouteSearch {
public:
    RouteSearch(HeadlessSession& session, const BotSettings& settings)
        : session(session), settings(settings), parallel(BotParallelism()) {}

    // Searches on from the node the session stands at; `lastTap` is the frame of the tap
    // before it. Answers "visited N" and then "route F:A-B ...", "none" or "exhausted".
    std::string Explore(int lastTap, int budget) {
        LevelController& level = *session.Level();
        const int holder = NodeHolder(level);
        const int node = session.Frame();
        const int first = holder < 0 && !level.IsLevelStarted() ? node + 1 : std::max(node + 1, lastTap + settings.personGapFrames);
        const int span = !level.IsLevelStarted() ? settings.firstTapWindow : settings.forgivingSpan;
        const int last = first + span - 1;
        if (budget <= 0) return "visited 0\nexhausted\n";
        int visited = 1;
        --budget;

        // What every tap frame gives, learned in copies that walk the untouched run: first every
        // few frames, then frame by frame where the outcome changes between two of those.
        const int step = std::max(1, settings.forgivingStep);
        std::vector<int> coarse;
        for (int tap = first; tap <= last; tap += step)
            coarse.push_back(tap);
        std::string coarseOutcomes;
        if (std::string error = WalkCopy(holder, coarse, coarseOutcomes); !error.empty()) return error;
        std::vector<int> fine;
        for (size_t i = 0; i < coarseOutcomes.size(); ++i) {
            const bool lastOne = i + 1 == coarseOutcomes.size();
            if (!lastOne && coarseOutcomes[i] == coarseOutcomes[i + 1]) continue;
            // Up to the next sample, or (after the last one reached) up to where the run left.
            const int end = lastOne ? std::min(last, coarse[i] + step - 1) : coarse[i + 1] - 1;
            for (int tap = coarse[i] + 1; tap <= end; ++tap)
                fine.push_back(tap);
        }
        std::string fineOutcomes;
        if (std::string error = WalkCopy(holder, fine, fineOutcomes); !error.empty()) return error;
        // Frame by frame: a frame not tried takes the outcome of the sample before it.
        std::string outcomes;
        if (!coarseOutcomes.empty()) {
            int reached = coarse[coarseOutcomes.size() - 1];
            for (size_t i = 0; i < fineOutcomes.size(); ++i)
                reached = std::max(reached, fine[i]);
            outcomes.assign(static_cast<size_t>(reached - first + 1), static_cast<char>(Outcome::Lost));
            for (size_t i = 0; i < coarseOutcomes.size(); ++i) {
                const int end = i + 1 < coarseOutcomes.size() ? coarse[i + 1] - 1 : reached;
                for (int tap = coarse[i]; tap <= end; ++tap)
                    outcomes[static_cast<size_t>(tap - first)] = coarseOutcomes[i];
            }
            for (size_t i = 0; i < fineOutcomes.size(); ++i)
                outcomes[static_cast<size_t>(fine[i] - first)] = fineOutcomes[i];
            // Past the last frame tried the run had left the node: no tap there.
            if (fineOutcomes.size() < fine.size())
                outcomes.resize(static_cast<size_t>(fine[fineOutcomes.size()] - first));
        }

        struct Window {
            int firstFrame;
            int lastFrame;
        };
        std::vector<Window> windows;
        for (size_t i = 0; i < outcomes.size();) {
            if (outcomes[i] == static_cast<char>(Outcome::Lost)) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < outcomes.size() && outcomes[j] != static_cast<char>(Outcome::Lost))
                ++j;
            windows.push_back({first + static_cast<int>(i), first + static_cast<int>(j) - 1});
            i = j;
        }
        std::stable_sort(windows.begin(), windows.end(), [](const Window& a, const Window& b) {
            return a.lastFrame - a.firstFrame > b.lastFrame - b.firstFrame;
        });
        struct Candidate {
            int tap;
            Window window;
        };
        std::vector<Candidate> candidates;
        for (const Window& w : windows)
            candidates.push_back({(w.firstFrame + w.lastFrame) / 2, w});
        if (!windows.empty()) {
            // Off the middle of the widest window: another phase of the defenders ahead.
            const Window& w = windows.front();
            const int quarter = (w.lastFrame - w.firstFrame) / 4;
            if (quarter > 0) {
                candidates.push_back({w.firstFrame + quarter, w});
                candidates.push_back({w.lastFrame - quarter, w});
            }
        }

        bool exhausted = false;
        for (const Candidate& candidate : candidates) {
            if (budget <= 0) {
                exhausted = true;
                break;
            }
            const std::string answer = ForkedWork::Start([&] {
                                           return Attempt(holder, candidate.tap, candidate.window.firstFrame,
                                                          candidate.window.lastFrame, budget);
                                       }).Wait();
            std::istringstream in(answer);
            std::string word;
            int childVisited = 0;
            in >> word;
            if (word == "error") return answer;
            in >> childVisited >> word;
            visited += childVisited;
            budget -= childVisited;
            if (word == "route") {
                std::string rest;
                std::getline(in, rest);
                return "visited " + std::to_string(visited) + "\nroute" + rest + "\n";
            }
            if (word == "exhausted") exhausted = true;
        }
        return "visited " + std::to_string(visited) + "\n" + (exhausted ? "exhausted" : "none") + "\n";
    }

private:
    // Whether the play has left the node of `holder`.
    bool MovedOn(int holder) {
        LevelController& level = *session.Level();
        if (session.Snapshot().Ended()) return true;
        return holder < 0 ? level.IsLevelStarted() : level.CurrentHeroIndex() != holder;
    }

    // Plays on after a tap from the node of `holder` until the next node, the end or `limit`.
    // True at a new node.
    bool FollowToNode(int holder, int limit) {
        LevelController& level = *session.Level();
        while (true) {
            if (session.Snapshot().Ended()) return false;
            const int now = level.CurrentHeroIndex();
            if (level.IsLevelStarted() && now >= 0 && now != holder) return true;
            if (session.Frame() >= std::min(limit, settings.maxFrames)) return false;
            session.Step();
        }
    }

    bool Won() { return session.Snapshot().state == GameController::CycleState::Won; }

    // In a copy: taps at `tap` and tells whether the pass got through.
    Outcome Evaluate(int holder, int tap) {
        session.TapAt(tap);
        session.Step();
        if (!FollowToNode(holder, tap + settings.resolveFrames)) return Won() ? Outcome::Won : Outcome::Lost;
        for (int i = 0; i < settings.surviveFrames; ++i) {
            const SessionSnapshot s = session.Snapshot();
            if (s.Ended()) return s.state == GameController::CycleState::Won ? Outcome::Won : Outcome::Lost;
            session.Step();
        }
        return Outcome::Through;
    }

    // Evaluates the tap `frames` (ascending) in a copy walking the untouched run; `outcomes`
    // gets one letter per frame reached before the run left the node. Empty, or the error.
    std::string WalkCopy(int holder, const std::vector<int>& frames, std::string& outcomes) {
        outcomes.clear();
        if (frames.empty()) return {};
        std::string walked = ForkedWork::Start([&] { return Walk(holder, frames); }).Wait();
        if (walked.rfind("error", 0) == 0) return walked;
        std::istringstream(walked) >> outcomes;
        if (outcomes == "-") outcomes.clear();
        return {};
    }

    // In a copy: walks the untouched run and evaluates the tap `frames` up to where the run
    // leaves the node, several copies side by side.
    std::string Walk(int holder, const std::vector<int>& frames) {
        std::vector<std::pair<size_t, ForkedWork>> running;
        std::string outcomes(frames.size(), static_cast<char>(Outcome::Lost));
        size_t reached = 0;
        auto collect = [&](std::pair<size_t, ForkedWork>& job) {
            const std::string answer = job.second.Wait();
            if (!answer.empty() && answer[0] != 'e') outcomes[job.first] = answer[0];
        };
        for (size_t i = 0; i < frames.size(); ++i) {
            const int tap = frames[i];
            while (session.Frame() < tap - 1 && !MovedOn(holder))
                session.Step();
            if (MovedOn(holder)) break;
            if (static_cast<int>(running.size()) >= parallel) {
                std::vector<ForkedWork*> works;
                for (auto& job : running)
                    works.push_back(&job.second);
                const size_t done = ForkedWork::WaitForAny(works);
                collect(running[done]);
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(done));
            }
            running.emplace_back(i, ForkedWork::Start([this, holder, tap] {
                                     return std::string(1, static_cast<char>(Evaluate(holder, tap)));
                                 }));
            reached = i + 1;
        }
        for (auto& job : running)
            collect(job);
        outcomes.resize(reached);
        return (outcomes.empty() ? std::string("-") : outcomes) + "\n";
    }

    // In a copy: taps at `tap` and searches on from the next node.
    std::string Attempt(int holder, int tap, int windowFirst, int windowLast, int budget) {
        while (session.Frame() < tap - 1)
            session.Step();
        session.TapAt(tap);
        session.Step();
        const std::string self = std::to_string(tap) + ":" + std::to_string(windowFirst) + "-" + std::to_string(windowLast);
        if (!FollowToNode(holder, tap + settings.resolveFrames))
            return std::string("visited 0\n") + (Won() ? "route " + self + "\n" : "none\n");
        std::string below = Explore(tap, budget);
        if (below.rfind("error", 0) == 0) return below;
        const size_t at = below.find("\nroute");
        if (at == std::string::npos) return below;
        return below.substr(0, at) + "\nroute " + self + below.substr(at + 6);
    }

    HeadlessSession& session;
    const BotSettings& settings;
    const int parallel;
};

} // namespace

ForgivingRoute FindForgivingRoute(int level, const BotSettings& settings) {
    ForgivingRoute route;
    const std::string answer = ForkedWork::Start([&]() -> std::string {
                                   ScratchSession run(level, settings);
                                   if (!run.SetUp()) return "error the level was not set up; see the log\n";
                                   RouteSearch search(run.session, settings);
                                   return search.Explore(-1000, settings.forgivingBudget);
                               }).Wait();
    std::istringstream in(answer);
    std::string word;
    in >> word;
    if (word == "error") {
        route.error = answer.size() > 6 ? answer.substr(6) : "unknown";
        while (!route.error.empty() && route.error.back() == '\n')
            route.error.pop_back();
        return route;
    }
    in >> route.visited >> word;
    route.exhausted = word == "exhausted";
    if (word != "route") return route;
    route.found = true;
    std::string item;
    while (in >> item) {
        for (char& c : item)
            if (c == ',' || c == ':' || c == '-') c = ' ';
        std::istringstream fields(item);
        RouteTap tap;
        fields >> tap.frame >> tap.windowFirst >> tap.windowLast;
        route.taps.push_back(tap);
    }
    return route;
}

} // namespace handoff
