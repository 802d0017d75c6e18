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
    BotReport bot;
    PersonReport person;
    DefenderSight sight;
    // Where the holder, the first receiver and the defender nearest the holder stand.
    std::vector<glm::vec3> opening;

    bool Passed() const;
    // Whether a person's win rate was measured.
    bool HasPersonRate() const { return !person.trials.empty() && person.error.empty(); }
    // The forgiving route's play, in seconds; negative when none was found.
    double LengthSeconds() const;
    // The shortest win found, in seconds of play; negative when none was found.
    double ShortestWinSeconds() const;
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
