#pragma once

#include <string>
#include <vector>

namespace handoff {

// The difficulty curve the level templates follow, as the share of a person's tries that
// win (PersonModel.h): the first level almost always won, the second nearly so, then falling
// with the level number to the last one, which wins between a quarter and a half of the tries.
struct DifficultyCurve {
    double firstFloor = 0.95;
    double secondFloor = 0.90;
    double floor = 0.25;
    double lastCeiling = 0.50;
    // How far a level may rise above the one before it.
    double riseTolerance = 0.05;
    // Every tap of the most forgiving route is at least this wide, in milliseconds.
    double narrowestWindowMs = 150.0;
    // A person's win lasts this long, in seconds.
    double shortestSeconds = 10.0;
    double longestSeconds = 25.0;
    // A defender that comes at the play is in view at least this long before, in seconds.
    double leastWarningSeconds = 1.0;

    // The band a template's person win rate must lie in, of `templates` templates.
    double Floor(int templateNumber, int templates) const;
    double Ceiling(int templateNumber, int templates) const;
    // What is wrong with `rate` for template `templateNumber` on its own.
    std::vector<std::string> PointProblems(int templateNumber, int templates, double rate) const;
    // What is wrong with `rate` after the template before it won `previousRate`.
    std::vector<std::string> StepProblems(double previousRate, double rate) const;
};

} // namespace handoff
