#pragma once

#include <string>
#include <vector>

namespace handoff {

struct BotSettings;

// One tap of a route and its window: the frames around it at which the same tap, the earlier
// ones unchanged, still gets its pass through (the ball caught and the catcher not taken at
// once) or wins.
struct RouteTap {
    int frame = 0;
    int windowFirst = 0;
    int windowLast = 0;

    int WindowFrames() const { return windowLast - windowFirst + 1; }
    double WindowMs() const;
};

struct ForgivingRoute {
    bool found = false;
    // The node budget ran out before a route was found.
    bool exhausted = false;
    std::vector<RouteTap> taps;
    int visited = 0;
    // Non-empty when the search itself failed.
    std::string error;

    std::vector<int> Frames() const;
    // The narrowest window of the route's taps, in frames; 0 without taps.
    int NarrowestWindowFrames() const;
};

// Searches the most forgiving winning route of level `level`: at every decision point (the
// level set up, a hero that has just caught the ball) every tap frame a person could give is
// tried, the frames that get the pass through form windows, and the route goes on from the
// middle of the widest window (then the others, while the node budget lasts). Runs in copies
// of this process (fork), several side by side. Linux only; writes nothing to the player's
// store.
ForgivingRoute FindForgivingRoute(int level, const BotSettings& settings);

// "12:3-40,60:50-71": each tap with its window.
std::string FormatRoute(const ForgivingRoute& route);

} // namespace handoff
