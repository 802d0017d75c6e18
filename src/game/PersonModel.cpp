/*
 * Plays a tap route many times with random timing errors and collects the results. PlayAsPerson
 * draws all offsets up front, then starts a forked copy that sets up the level and runs the trials
 * as one group. Where some trials of a group tap and others wait, the tapping ones continue in a
 * further copy. Answers come back as text lines, passed up from copy to parent, and the calling
 * process parses them into the report.
 */
#include "game/PersonModel.h"

#include "actors/BallBeh.h"
#include "game/ForkedWork.h"
#include "game/LevelController.h"

#include <cmath>
#include <random>
#include <sstream>
#include <utility>

namespace handoff {

int MsToFrames(double ms) {
    // lround rounds halves away from zero, so early (negative) and late offsets are rounded alike.
    return static_cast<int>(std::lround(ms / (1000.0 * HeadlessSession::kFrameSeconds)));
}

double FramesToMs(int frames) {
    return frames * 1000.0 * HeadlessSession::kFrameSeconds;
}

std::vector<std::vector<int>> PersonOffsets(const PersonSettings& person, int taps) {
    // The engine's own mapping from bits to [0, 1), so that every standard library draws the
    // same offsets from the same seed.
    std::mt19937_64 bits(person.seed);
    // A negative count is raised to 0 first, as the cast would otherwise turn it into a huge size.
    std::vector<std::vector<int>> offsets(static_cast<size_t>(std::max(0, person.trials)));
    for (auto& trial : offsets) {
        trial.resize(static_cast<size_t>(std::max(0, taps)));
        for (int& offset : trial) {
            // The top 53 bits, scaled by 2^-53, give a value from 0 to just below 1. With the
            // default range, 0.5 becomes -100 + 0.5 * 350 = 75 ms.
            const double unit = static_cast<double>(bits() >> 11) * 0x1.0p-53;
            offset = MsToFrames(person.earliestMs + unit * (person.latestMs - person.earliestMs));
        }
    }
    return offsets;
}

int PersonReport::Wins() const {
    int wins = 0;
    for (const PersonTrial& trial : trials)
        wins += trial.won ? 1 : 0;
    return wins;
}

double PersonReport::WinRate() const {
    // Without trials the rate is 0, which avoids dividing by zero.
    return trials.empty() ? 0.0 : static_cast<double>(Wins()) / static_cast<double>(trials.size());
}

double PersonReport::MeanWinCoins() const {
    const int wins = Wins();
    if (wins == 0) return 0.0;
    double coins = 0.0;
    for (const PersonTrial& trial : trials)
        if (trial.won) coins += trial.coins;
    return coins / wins;
}

double PersonReport::MeanWinSeconds() const {
    const int wins = Wins();
    if (wins == 0) return 0.0;
    double seconds = 0.0;
    for (const PersonTrial& trial : trials)
        if (trial.won) seconds += (trial.frames - 1) * HeadlessSession::kFrameSeconds;
    // Frame 1 counts as time zero, so a win at frame 301 lasted 300 frame times.
    return seconds / wins;
}

namespace {

// What a group of trials that have tapped alike so far shares.
struct PersonState {
    size_t nextTap = 0;
    // Far enough back that the first tap passes the gap test for gaps of up to 1000 frames.
    int lastTap = -1000;
    // The frame at which the present holder got the ball (the set-up for the first holder).
    int holderSince = 1;
    const HeroBehaviour* holder = nullptr;
    std::vector<int> tapped;
};

// Keeps references to the session, the route and the offsets, so all three must outlive it. The
// times of the person are converted to frames once, here.
class PersonRun {
public:
    PersonRun(HeadlessSession& session, const std::vector<int>& route, const std::vector<std::vector<int>>& offsets,
              const PersonSettings& person, const BotSettings& settings)
        : session(session), route(route), offsets(offsets), gap(MsToFrames(person.minGapMs)),
          reaction(MsToFrames(person.reactionMs)), maxFrames(settings.maxFrames), parallel(BotParallelism()) {}

    PersonState Start() {
        PersonState state;
        state.holder = session.Level()->CurrentHero();
        state.holderSince = session.Frame();
        return state;
    }

    // Plays the trials of `group`, which share `state` and the session as it stands, to their
    // ends. Where the group parts (some tap in a frame, the others later), the tapping ones go
    // on in a copy. The first process runs its copies side by side.
    std::string RunGroup(PersonState state, std::vector<int> group, bool first) {
        std::string answers;
        // Filled only in the first process; the other copies wait for each of their own copies at
        // once.
        std::vector<ForkedWork> running;
        while (true) {
            const SessionSnapshot s = session.Snapshot();
            // The whole group has shared one play up to here, so each of its trials gets the same
            // result under its own index.
            if (s.Ended() || session.Frame() >= maxFrames) {
                for (int trial : group)
                    answers += Line(trial, s, state);
                break;
            }
            // The frame that the next Step will play. A tap for it must be placed before that
            // call.
            const int frame = session.Frame() + 1;
            if (Ready(state, frame)) {
                // A planned frame that has already passed counts as now. If Ready holds back until
                // frame 45, trials planned for 40 and 44 both tap at 45 and stay together, while
                // one planned for 47 parts from them.
                std::vector<int> now, later;
                for (int trial : group)
                    (Planned(trial, state) <= frame ? now : later).push_back(trial);
                if (!now.empty() && !later.empty()) {
                    // State and trials are captured by value, because this process goes on
                    // changing its own state. The lambda is mutable so that Tap can update the
                    // captured copy.
                    auto parted = [this, state, now, frame]() mutable {
                        Tap(state, frame);
                        return RunGroup(state, now, false);
                    };
                    if (first) {
                        // At the limit, one copy has to finish before the next starts. Copies
                        // deeper down do not add to the load, since their parent is blocked while
                        // they work.
                        if (static_cast<int>(running.size()) >= parallel) answers += FinishOne(running);
                        running.push_back(ForkedWork::Start(parted));
                    } else {
                        answers += ForkedWork::Start(parted).Wait();
                    }
                    // This process goes on with the trials that have not tapped, its state
                    // unchanged.
                    group = std::move(later);
                } else if (!now.empty()) {
                    // All trials of the group tap in this frame, so no copy is needed.
                    Tap(state, frame);
                }
            }
            session.Step();
            LevelController* level = session.Level();
            // A missing holder is recorded too. If nobody holds the ball for a while, the next
            // catch restarts holderSince, even when the same hero makes it.
            const HeroBehaviour* holder = level ? level->CurrentHero() : nullptr;
            if (holder != state.holder) {
                state.holder = holder;
                if (holder) state.holderSince = session.Frame();
            }
        }
        // The order of the answers does not matter, as every trial line carries its index.
        for (ForkedWork& work : running)
            answers += work.Wait();
        return answers;
    }

private:
    static std::string FinishOne(std::vector<ForkedWork>& running) {
        std::vector<ForkedWork*> works;
        for (ForkedWork& work : running)
            works.push_back(&work);
        // The pointers were added in the order of `running`, so the returned index fits both
        // lists. They are not used after the erase below, which moves the elements.
        const size_t done = ForkedWork::WaitForAny(works);
        std::string answer = running[done].Wait();
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(done));
        return answer;
    }

    int Planned(int trial, const PersonState& state) const {
        // Valid only while taps are left; RunGroup calls this after Ready has checked that.
        return route[state.nextTap] + offsets[static_cast<size_t>(trial)][state.nextTap];
    }

    // Whether the person may tap in `frame`: taps are left, the last one is long enough ago,
    // and a pass waits for a hero holding the ball since long enough to have seen the catch.
    bool Ready(const PersonState& state, int frame) {
        if (state.nextTap >= route.size() || frame < state.lastTap + gap) return false;
        // The first tap follows no catch, so neither holder nor reaction time is checked.
        if (state.nextTap == 0) return true;
        LevelController* level = session.Level();
        if (!level || !level->CurrentHero()) return false;
        // A current hero alone is not enough: the ball must have landed as well.
        if (BallBeh* ball = level->Ball(); ball && ball->IsInFlight()) return false;
        return frame >= state.holderSince + reaction;
    }

    // Records the frame really tapped, not the planned one, so the next gap is measured from it.
    void Tap(PersonState& state, int frame) {
        session.TapAt(frame);
        state.lastTap = frame;
        state.tapped.push_back(frame);
        ++state.nextTap;
    }

    // Writes "trial <index> <won> <coins> <frame> <taps>", for example "trial 3 1 7 410 30,95".
    // PlayAsPerson parses this form, so both must change together. "-" stands for no taps and
    // keeps the last word from being empty.
    std::string Line(int trial, const SessionSnapshot& s, const PersonState& state) const {
        std::ostringstream out;
        out << "trial " << trial << " " << (s.state == GameController::CycleState::Won ? 1 : 0) << " " << s.levelCoins
            << " " << session.Frame() << " " << (state.tapped.empty() ? "-" : FormatTaps(state.tapped)) << "\n";
        return out.str();
    }

    HeadlessSession& session;
    const std::vector<int>& route;
    const std::vector<std::vector<int>>& offsets;
    const int gap;
    const int reaction;
    const int maxFrames;
    const int parallel;
};

} // namespace

PersonReport PlayAsPerson(int level, const std::vector<int>& route, const PersonSettings& person,
                          const BotSettings& settings) {
    PersonReport report;
    if (route.empty() || person.trials <= 0) {
        report.error = "no route to play";
        return report;
    }
    // Drawn before the fork, so every copy works with the same offsets.
    const std::vector<std::vector<int>> offsets = PersonOffsets(person, static_cast<int>(route.size()));
    // A copy of its own, so that this process keeps no session and no store.
    ForkedWork root = ForkedWork::Start([&]() -> std::string {
        ScratchSession run(level, settings);
        if (!run.SetUp()) return "error the level was not set up; see the log\n";
        PersonRun play(run.session, route, offsets, person, settings);
        std::vector<int> all(offsets.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<int>(i);
        // Only this copy runs with `first` set, so it alone keeps several copies going at a time.
        return play.RunGroup(play.Start(), all, true);
    });
    const std::string answer = root.Wait();
    report.trials.resize(offsets.size());
    std::vector<bool> seen(offsets.size(), false);
    std::istringstream lines(answer);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "error") {
            // "error " is six characters long; what follows is the message. A later error line
            // replaces an earlier one, and reading goes on because trial lines may still come.
            report.error = line.size() > 6 ? line.substr(6) : "unknown";
            continue;
        }
        if (word != "trial") continue;
        int index = -1, won = 0;
        PersonTrial trial;
        std::string taps;
        words >> index >> won >> trial.coins >> trial.frames >> taps;
        // The index is checked before it selects a slot in the report.
        if (index < 0 || index >= static_cast<int>(offsets.size())) continue;
        trial.won = won != 0;
        if (taps != "-") {
            std::istringstream items(taps);
            std::string item;
            while (std::getline(items, item, ','))
                trial.taps.push_back(std::stoi(item));
        }
        report.trials[static_cast<size_t>(index)] = std::move(trial);
        seen[static_cast<size_t>(index)] = true;
    }
    // A trial without an answer keeps its default values and so counts as lost in the rates; the
    // error tells that case apart. A message already received is kept, being more exact.
    for (bool s : seen)
        if (!s && report.error.empty()) report.error = "a trial gave no answer";
    return report;
}

} // namespace handoff
