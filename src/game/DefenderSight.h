#pragma once

#include "game/LevelBot.h"

#include <string>
#include <vector>

namespace handoff {

// How early a player sees the defenders that come at the play: for every defender that comes
// within reach of the holder, or of the pass lane while the ball flies along it (ball to
// receiver; the final pass cannot be taken), the time from when it came into the camera's
// view to that moment.
struct DefenderSight {
    // Defenders' approaches seen in the play.
    int approaches = 0;
    // The shortest warning over them, in seconds; negative when no defender came.
    double leastLeadSeconds = -1.0;
    // Which defender, and the frame at which it reached the play.
    std::string enemy;
    int frame = 0;
};

// Distances (world units, on the ground) at which a defender counts as reaching the holder
// or the pass lane: about half a body short of touching (a defender touches the holder at
// 1.05, the ball at 0.8).
constexpr float kReachHolder = 1.5f;
constexpr float kReachLane = 1.5f;

// Plays `taps` on level `level` in a fresh scratch session and measures the warning.
DefenderSight MeasureDefenderSight(int level, const std::vector<int>& taps, const BotSettings& settings);

} // namespace handoff
