#pragma once

#include "game/LevelBot.h"

#include <string>
#include <vector>

namespace handoff {

class LevelController;

// One row of the level check: what the template holds, what is wrong with it, and what the
// bot proved on it.
struct LevelCheckRow {
    int templateNumber = 0;
    int heroes = 0;
    int enemies = 0;
    int coins = 0;
    // Broken set-up rules and bot problems; empty for a good template.
    std::vector<std::string> problems;
    BotReport bot;

    bool Passed() const;
    // The shortest win found, in seconds of play; negative when none was found.
    double ShortestWinSeconds() const;
    // The most coins a winning play of the bot collected; -1 when none was found.
    int MostCoins() const;
    // How long that play took, in seconds; negative when none was found.
    double MostCoinsSeconds() const;
};

// The set-up rules of a level template, checked on the level just set up by `level`: at least
// two heroes with one ahead of the first, one ball, the exit and the camera rig linked (the
// exit's animation off), every patrol of two waypoints or more on the course, and no volume
// overlapping another at the start (hero and hero, hero and defender, hero and coin, hero and
// exit). Returns one line per broken rule.
std::vector<std::string> ValidateLevelSetUp(LevelController& level);

// Sets template `templateNumber` up in a fresh session, validates it and runs the bot on it.
LevelCheckRow CheckLevel(int templateNumber, const BotSettings& settings);

// The table of the level check, with a header line and one line per row.
std::string FormatLevelCheckTable(const std::vector<LevelCheckRow>& rows);

} // namespace handoff
