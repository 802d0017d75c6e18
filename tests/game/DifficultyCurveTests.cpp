// The difficulty curve's rules: the band of each template and the rise allowed between two.
#include "game/DifficultyCurve.h"
#include "game/LevelCheck.h"

#include <gtest/gtest.h>

namespace handoff {
namespace {

// Pins the limits that a level's rate and its neighbours are held to, and the text form of the row
// that carries a level's figures. DifficultyCurve answers with a list of problems, so an empty
// list means the rate is accepted. CheckCurveSteps compares neighbouring rows and writes what it
// finds into the later row of the pair, and Serialize and Parse carry such a row through text and
// back.
TEST(DifficultyCurveTest, EachTemplateHasItsBand) {
    const DifficultyCurve curve;
    struct Case {
        int templateNumber;
        double rate;
        bool fits;
    };
    const Case cases[] = {
        {1, 0.95, true},   // the first level's floor itself
        {1, 0.9475, false}, // one trial in 400 short of it
        {2, 0.90, true},
        {2, 0.8975, false},
        {5, 0.25, true},   // the common floor
        {5, 0.2475, false},
        {5, 1.0, true},    // no ceiling before the last level
        {10, 0.50, true},  // the last level's ceiling
        {10, 0.5025, false},
        {10, 0.2475, false},
    };
    // The second argument stays 10, which makes template 10 the last level: 0.5025 is too high
    // there, while template 5 may reach 1.0.
    for (const Case& c : cases)
        EXPECT_EQ(curve.PointProblems(c.templateNumber, 10, c.rate).empty(), c.fits)
            << "template " << c.templateNumber << " rate " << c.rate;
}

TEST(DifficultyCurveTest, ALevelMayRiseAtMostTheToleranceAboveTheOneBefore) {
    const DifficultyCurve curve;
    EXPECT_TRUE(curve.StepProblems(0.70, 0.60).empty()) << "falling";
    // In doubles 0.75 - 0.70 comes out slightly above 0.05, so a bare comparison of that
    // difference with 0.05 would refuse this step.
    EXPECT_TRUE(curve.StepProblems(0.70, 0.75).empty()) << "rising by exactly the tolerance";
    EXPECT_FALSE(curve.StepProblems(0.70, 0.7525).empty()) << "one trial in 400 more";
}

TEST(LevelCheckTest, NeighboursAreHeldToTheRiseAndToDifferentOpenings) {
    auto row = [](int number, double rate, float firstReceiverX) {
        LevelCheckRow r;
        r.templateNumber = number;
        r.personRate = rate;
        r.opening = {{0, 0, 0}, {firstReceiverX, 0, 15}, {0, 0, 9}};
        return r;
    };
    // Each later row isolates one rule: 4 rises by 0.10 but opens on the other side, 5 falls but
    // repeats the opening of 4, and 7 would break both rules if it were compared with 5.
    std::vector<LevelCheckRow> rows = {row(3, 0.80, 3.5), row(4, 0.90, -3.5), row(5, 0.85, -3.5),
                                       row(7, 0.99, -3.5)};
    CheckCurveSteps(rows, DifficultyCurve());
    EXPECT_TRUE(rows[0].problems.empty());
    ASSERT_EQ(rows[1].problems.size(), 1u) << "0.90 after 0.80";
    EXPECT_NE(rows[1].problems[0].find("above the level before"), std::string::npos) << rows[1].problems[0];
    ASSERT_EQ(rows[2].problems.size(), 1u) << "the same opening as template 4";
    EXPECT_NE(rows[2].problems[0].find("opens like template 4"), std::string::npos) << rows[2].problems[0];
    EXPECT_TRUE(rows[3].problems.empty()) << "template 6 was not checked: 7 has no neighbour";
}

TEST(LevelCheckTest, ARowComesBackFromItsTextWithItsFiguresAndProblems) {
    LevelCheckRow row;
    row.templateNumber = 9;
    row.heroes = 9;
    row.enemies = 11;
    row.coins = 27;
    row.winnable = row.hasDefenders = row.losable = true;
    row.personRate = 0.555;
    row.narrowestMs = 266.6666666;
    row.lengthSeconds = 16.33;
    row.personCoins = 15.75;
    row.routeCoins = 16;
    row.warningSeconds = 2.37;
    row.fastestSeconds = 9.03;
    row.opening = {{-1.5f, 0, 0}, {-4, 0, 14}};
    // The quotes, semicolon and spaces must survive the round trip, since the problems are
    // compared exactly.
    row.problems = {"defender 'Enemy 3' reaches the play; only 0.50 s", "a second one"};
    LevelCheckRow back;
    ASSERT_TRUE(LevelCheckRow::Parse(row.Serialize(), back));
    EXPECT_EQ(FormatLevelCheckTable({back}), FormatLevelCheckTable({row}));
    EXPECT_EQ(back.problems, row.problems);
    EXPECT_TRUE(SameOpening(back, row));
    EXPECT_FALSE(LevelCheckRow::Parse("error the copy died\n", back));
}

} // namespace
} // namespace handoff
