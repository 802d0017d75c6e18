/*
 * Turns a person's measured win rate into readable complaints, checking it once against the band
 * for its template number and once against the rate before it. Both checks return an empty list
 * when the rate fits, and a rate exactly on a limit fits.
 */
#include "game/DifficultyCurve.h"

#include <cstdio>

namespace handoff {

namespace {

std::string Rate(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace

double DifficultyCurve::Floor(int templateNumber, int templates) const {
    if (templateNumber == 1) return firstFloor;
    if (templateNumber == 2) return secondFloor;
    (void)templates;
    return floor;
}

// Only the last template is capped; elsewhere 1.0 is the largest share possible, so the upper
// check cannot fail.
double DifficultyCurve::Ceiling(int templateNumber, int templates) const {
    return templateNumber == templates ? lastCeiling : 1.0;
}

std::vector<std::string> DifficultyCurve::PointProblems(int templateNumber, int templates, double rate) const {
    std::vector<std::string> problems;
    const double low = Floor(templateNumber, templates);
    const double high = Ceiling(templateNumber, templates);
    // Rates are shares of whole trials: compare with a margin far below one trial in 400.
    constexpr double margin = 1e-9;
    if (rate + margin < low) problems.push_back("a person wins " + Rate(rate) + ", below the curve's " + Rate(low));
    if (rate - margin > high) problems.push_back("a person wins " + Rate(rate) + ", above the curve's " + Rate(high));
    return problems;
}

std::vector<std::string> DifficultyCurve::StepProblems(double previousRate, double rate) const {
    constexpr double margin = 1e-9;
    // Only rises are limited: with the default tolerance, 0.65 after 0.60 passes and 0.66 is
    // reported, while a drop of any size passes.
    if (rate - margin > previousRate + riseTolerance)
        return {"a person wins " + Rate(rate) + ", more than " + Rate(riseTolerance) + " above the level before (" +
                Rate(previousRate) + ")"};
    return {};
}

} // namespace handoff
