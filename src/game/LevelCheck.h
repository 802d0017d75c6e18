#pragma once

#include "game/DefenderSight.h"
#include "game/DifficultyCurve.h"
#include "game/LevelBot.h"
#include "game/PersonModel.h"
#include "platform/core/Math.h"

#include <string>
#include <vector>

namespace handoff {

class LevelController;

// One row of the level check: what the template holds, what is wrong with it, what the bot
// proved on it and how a person fares on its most forgiving route.
struct LevelCheckRow {
    int templateNumber = 0;
    int heroes = 0;
    int enemies = 0;
    int coins = 0;
    // Broken set-up rules, bot problems and places off the difficulty curve; empty for a good
    // template.
    std::vector<std::string> problems;
    // Where the holder, the first receiver and the defender nearest the holder stand.
    std::vector<glm::vec3> opening;

    // The figures of the table; negative where nothing was measured.
    bool winnable = false;
    bool hasDefenders = false;
    bool losable = false;
    double personRate = -1.0;
    double narrowestMs = -1.0;
    // The forgiving route's play from the set-up to the end.
    double lengthSeconds = -1.0;
    // Coins of a person's win, on average; and of the forgiving route.
    double personCoins = -1.0;
    int routeCoins = -1;
    // The defenders' least warning; negative when none came at the play.
    double warningSeconds = -1.0;
    double fastestSeconds = -1.0;

    // The details behind the figures, in the process that checked the template.
    BotReport bot;
    PersonReport person;
    DefenderSight sight;

    bool Passed() const;
    bool HasPersonRate() const { return personRate >= 0.0; }
    // The row as one text and back (the figures, problems and opening; not the details), for a
    // template checked in another process. Parse returns false on a text it does not know.
    std::string Serialize() const;
    static bool Parse(const std::string& text, LevelCheckRow& row);
};

struct LevelCheckSettings {
    BotSettings bot;
    PersonSettings person;
    DifficultyCurve curve;
    // Of how many templates the one checked is (the last one has a band of its own).
    int templates = 10;
};

// The set-up rules of a level template, checked on the level just set up by `level`: at least
// two heroes with one ahead of the first, one ball, the exit and the camera rig linked (the
// exit's animation off), every patrol of two waypoints or more on the course, and no volume
// overlapping another at the start (hero and hero, hero and defender, hero and coin, hero and
// exit). Returns one line per broken rule.
std::vector<std::string> ValidateLevelSetUp(LevelController& level);

// Checks the templates `numbers` side by side in copies of this process (CheckLevel each,
// BotParallelism() at a time, the slowest first), then the rules between neighbours; rows in
// the order of `numbers`.
std::vector<LevelCheckRow> CheckLevels(const std::vector<int>& numbers, const LevelCheckSettings& settings);

// Sets template `templateNumber` up in a fresh session, validates it, runs the bot on it, plays
// its most forgiving route as a person and holds the results against the curve's rules for
// one template: its band, the narrowest tap window, the length, the defenders' warning, and
// no win from a single tap.
LevelCheckRow CheckLevel(int templateNumber, const LevelCheckSettings& settings);

// The rules between neighbours: each of consecutive templates rising no more than the curve's
// tolerance above the one before it, and opening unlike it. Adds the problems to the rows.
bool SameOpening(const LevelCheckRow& a, const LevelCheckRow& b);
void CheckCurveSteps(std::vector<LevelCheckRow>& rows, const DifficultyCurve& curve);

// The table of the level check, with a header line and one line per row.
std::string FormatLevelCheckTable(const std::vector<LevelCheckRow>& rows);

} // namespace handoff
