#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace engine {
class World;
}

namespace handoff {

enum class RunOutcome { Running, Won, Lost };

// What the headless runner reports after each frame: the level being played, whether it
// ended, and the coins (the saved total plus those picked up in the level).
struct RunSnapshot {
    int levelNum = 0;
    RunOutcome outcome = RunOutcome::Running;
    int coins = 0;
    // False when a won level's progress could not be saved.
    bool saved = true;
};

// Steps `world` on the virtual clock (exactly 1/60 s a frame) until the level is won or lost or
// `maxFrames` frames ran; returns the last snapshot and the frames run.
struct HeadlessResult {
    RunSnapshot snapshot;
    int frames = 0;
};
HeadlessResult RunHeadless(engine::World& world, int maxFrames, const std::function<RunSnapshot()>& probe);

// "level=N outcome=won|lost|running coins=C frames=F", with " saved=no" after "outcome=won"
// when the win could not be saved.
std::string FormatResultLine(const HeadlessResult& result);

} // namespace handoff
