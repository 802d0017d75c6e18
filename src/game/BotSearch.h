#pragma once

#include "game/LevelBot.h"

#include <string>
#include <vector>

namespace handoff::bot {

enum class Goal { Win, Lose };
enum class Order { EarliestFirst, LatestFirst };

struct SearchResult {
    bool found = false;
    // The node budget ran out before the search was complete.
    bool exhausted = false;
    std::vector<int> taps;
    // The frame at which the level ended, and the coins picked up in it.
    int endFrame = 0;
    int coins = 0;
    int visited = 0;
    // Non-empty when the search itself failed.
    std::string error;
};

// One depth-first search for a schedule that reaches `goal` on level `level`, run in a copy
// of this process (this one is left exactly as it was).
SearchResult Search(int level, Goal goal, Order order, const BotSettings& settings);

} // namespace handoff::bot
