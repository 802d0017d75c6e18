/*
 * Steps the world frame by frame, asking `probe` for the state after each step, and formats the
 * final snapshot as text.
 */
#include "app/HeadlessRun.h"

#include "platform/core/World.h"

namespace handoff {

HeadlessResult RunHeadless(engine::World& world, int maxFrames, const std::function<RunSnapshot()>& probe) {
    constexpr double kFrame = 1.0 / 60.0;
    HeadlessResult result;
    // Probed once before stepping, so the result holds a real snapshot even when maxFrames is 0.
    // Its outcome is not tested here: the loop can stop only after a step.
    result.snapshot = probe();
    while (result.frames < maxFrames) {
        world.Step(kFrame);
        ++result.frames;
        result.snapshot = probe();
        if (result.snapshot.outcome != RunOutcome::Running) break;
    }
    return result;
}

// Adds no line break, so that the caller can append further fields.
std::string FormatResultLine(const HeadlessResult& result) {
    const char* outcome = result.snapshot.outcome == RunOutcome::Won    ? "won"
                          : result.snapshot.outcome == RunOutcome::Lost ? "lost"
                                                                        : "running";
    return "level=" + std::to_string(result.snapshot.levelNum) + " outcome=" + outcome +
           (result.snapshot.saved ? "" : " saved=no") + " coins=" + std::to_string(result.snapshot.coins) + " frames=" + std::to_string(result.frames);
}

} // namespace handoff
