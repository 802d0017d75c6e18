/*
 * Checks level templates and turns the findings into rows and a text table. A template is first
 * set up in a scratch session and held against static set-up rules; only one without problems goes
 * on to the bot's searches, the simulated person's trials and the limits of the difficulty curve.
 * Several templates are checked at once in copies of the process, so a finished row travels back
 * to the parent as text and is parsed there. The rules between neighbouring templates run last, in
 * the parent, because they need the rows of both. Problems gather as strings on the row, and an
 * empty list is one of the conditions for passing.
 */
#include "game/LevelCheck.h"

#include "actors/BallBeh.h"
#include "actors/CameraController.h"
#include "actors/CoinBehaviour.h"
#include "actors/CollisionTriggerBeh.h"
#include "actors/EnemyBeh.h"
#include "actors/HeroBehaviour.h"
#include "game/ForkedWork.h"
#include "game/LevelController.h"
#include "game/LevelExitBeh.h"
#include "game/LevelInstancesLocator.h"
#include "platform/anim/Animator.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace handoff {

namespace {

// The course the patrols must stay on: the width between the side lines, and from a little
// behind the first hero to a little past the exit.
constexpr float kCourseHalfWidth = 7.0f;
constexpr float kCourseMargin = 6.0f;

// An axis-aligned box in world space. The comparisons are strict, so boxes that only touch do not
// overlap: 0..1 and 1..2 on one axis are apart, 0..1 and 0.9..2 meet if the other two axes meet as
// well.
struct Box {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    bool Overlaps(const Box& other) const {
        return glm::all(glm::lessThan(min, other.max)) && glm::all(glm::lessThan(other.min, max));
    }
};

// The world box of a collider from its shape and its object's pose, whether or not physics has
// seen it yet.
Box WorldBox(const engine::Collider& collider) {
    // The shape is first reduced to half extents in the collider's own space, then its eight
    // corners are carried to the world. Spheres and capsules are therefore treated as the boxes
    // around them, so two round volumes can be reported as overlapping while their surfaces are
    // still slightly apart.
    const engine::ColliderShape shape = collider.Shape();
    const engine::Transform& t = collider.GetTransform();
    glm::vec3 half(0.0f);
    switch (shape.kind) {
    case engine::ColliderShape::Kind::Sphere:
        half = glm::vec3(shape.radius);
        break;
    case engine::ColliderShape::Kind::Box:
        half = shape.size * 0.5f;
        break;
    case engine::ColliderShape::Kind::Capsule:
        half = glm::vec3(shape.radius);
        // direction is the index of the capsule's long axis (0 x, 1 y, 2 z). That axis takes half
        // the full height while the other two keep the radius: radius 0.5, height 2 and direction
        // 1 give half extents of 0.5, 1, 0.5.
        half[shape.direction] = shape.height * 0.5f;
        break;
    }
    // Starts inside out, with min above max, so that the first corner sets both ends.
    Box box{glm::vec3(1e30f), glm::vec3(-1e30f)};
    // The three low bits of corner choose the sign on x, y and z: corner 5 (binary 101) is +x, -y,
    // +z. All eight are needed because a rotated object can have its world extremes at any of
    // them.
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 local =
            collider.Center() + glm::vec3(corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y,
                                          corner & 4 ? half.z : -half.z);
        const glm::vec3 world = t.TransformPoint(local);
        box.min = glm::min(box.min, world);
        box.max = glm::max(box.max, world);
    }
    return box;
}

std::string Name(const engine::Component& c) {
    return "'" + c.GetGameObject().Name() + "'";
}

// Fixed-point text for problems and table cells, rounded by printf: 0.456 with 2 decimals gives
// "0.46".
std::string Format(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

// Gathers every broken rule instead of stopping at the first, so one run shows all there is to
// mend. Only a level without a locator returns early, since the heroes, enemies, coins, exit and
// camera are all reached through it. The positions are read as they stand, so call it before any
// further frames move the actors.
std::vector<std::string> ValidateLevelSetUp(LevelController& level) {
    std::vector<std::string> problems;
    LevelInstancesLocator* locator = level.InstancesLocator();
    if (!locator) return {"the level has no LevelInstancesLocator instance"};
    const HeroList& heroes = *locator->Heroes();
    const EnemyList& enemies = *locator->Enemies();
    const CoinList& coins = *locator->Coins();

    if (heroes.size() < 2) problems.push_back("fewer than two heroes");
    bool oneAhead = false;
    // Starting at 1 leaves the first hero out of the comparison with itself and makes the loop do
    // nothing on an empty list, so heroes[0] is not touched there.
    for (size_t i = 1; i < heroes.size(); ++i)
        oneAhead =
            oneAhead || heroes[i]->GetTransform().Position().z > heroes[0]->GetTransform().Position().z;
    if (!heroes.empty() && !oneAhead) problems.push_back("no hero is ahead (+z) of the first one");

    const size_t balls = locator->GetGameObject().GetComponentsInChildren<BallBeh>(true).size();
    if (balls != 1) problems.push_back(std::to_string(balls) + " balls instead of one");

    // A missing exit is reported once and the pointer stays null, so the later uses of it test it
    // again.
    LevelExitBeh* exit = locator->levelExit.Get();
    if (!exit) {
        problems.push_back("the exit is not linked in levelExit");
    } else {
        if (!exit->GetTargetPoint()) problems.push_back("the exit has no target point");
        if (!exit->collider) problems.push_back("the exit has no trigger volume");
        if (!exit->animatorBeh)
            problems.push_back("the exit has no animator");
        else if (exit->animatorBeh->Enabled())
            problems.push_back("the exit's animator is on at the start");
    }
    CameraController* rig = locator->Camera();
    if (!rig)
        problems.push_back("the camera rig is not linked in camera");
    else if (!rig->objectToFollow)
        problems.push_back("the camera rig follows nothing");

    // The range in z covers the heroes and, at its far end only, the exit. With heroes at z 0 and
    // 20 and the exit at 30, the margin of 6 allows waypoints from -6 to 36.
    float minZ = 1e30f, maxZ = -1e30f;
    for (const auto& hero : heroes) {
        minZ = std::min(minZ, hero->GetTransform().Position().z);
        maxZ = std::max(maxZ, hero->GetTransform().Position().z);
    }
    if (exit) maxZ = std::max(maxZ, exit->GetTransform().Position().z);
    for (const auto& enemy : enemies) {
        const auto& waypoints = enemy->Waypoints();
        // An enemy without waypoints is accepted; only a patrol of exactly one is a problem.
        if (waypoints.size() == 1) problems.push_back("enemy " + Name(*enemy) + " has a single waypoint");
        for (const auto& waypoint : waypoints) {
            const glm::vec3 p = waypoint->Position();
            if (std::abs(p.x) > kCourseHalfWidth || p.z < minZ - kCourseMargin || p.z > maxZ + kCourseMargin)
                problems.push_back("enemy " + Name(*enemy) + " patrols off the course at '" +
                                   waypoint->GetGameObject().Name() + "'");
        }
    }

    // Volumes overlapping at the start would report contacts before anyone has moved.
    auto volume = [](const engine::Component* owner) -> const engine::Collider* {
        return owner ? owner->GetGameObject().GetComponent<engine::Collider>() : nullptr;
    };
    // Each hero is tested against the heroes after it, so a pair is reported once, and then
    // against the enemies, the coins and the exit. A hero without a collider is skipped
    // altogether, and a partner without one cannot overlap.
    for (size_t i = 0; i < heroes.size(); ++i) {
        const engine::Collider* a = volume(heroes[i].Get());
        if (!a) continue;
        const Box boxA = WorldBox(*a);
        for (size_t j = i + 1; j < heroes.size(); ++j)
            if (const engine::Collider* b = volume(heroes[j].Get()); b && boxA.Overlaps(WorldBox(*b)))
                problems.push_back("heroes " + Name(*heroes[i]) + " and " + Name(*heroes[j]) + " overlap");
        for (const auto& enemy : enemies)
            if (const engine::Collider* b = volume(enemy.Get()); b && boxA.Overlaps(WorldBox(*b)))
                problems.push_back("hero " + Name(*heroes[i]) + " and enemy " + Name(*enemy) + " overlap");
        for (const auto& coin : coins)
            if (const engine::Collider* b = coin->GetCollider(); b && boxA.Overlaps(WorldBox(*b)))
                problems.push_back("hero " + Name(*heroes[i]) + " stands on coin " + Name(*coin));
        if (exit && exit->collider)
            if (const engine::Collider* b = exit->collider->GetCollider(); b && boxA.Overlaps(WorldBox(*b)))
                problems.push_back("hero " + Name(*heroes[i]) + " stands in the exit");
    }
    return problems;
}

// Being losable is asked only where there are defenders. A person's rate is required too, so a row
// whose trials failed or were not run does not pass even if its problem list is empty.
bool LevelCheckRow::Passed() const {
    return problems.empty() && winnable && (!hasDefenders || losable) && HasPersonRate();
}

// One line for the figures, then one for each opening position and each problem. The order of the
// figures must match the reads in Parse, and a problem must stay on a single line because Parse
// works line by line.
std::string LevelCheckRow::Serialize() const {
    std::ostringstream out;
    // Seventeen significant digits bring a double back exactly, so the parent compares the same
    // rates that the copy measured.
    out.precision(17);
    out << "row " << templateNumber << " " << heroes << " " << enemies << " " << coins << " " << winnable << " "
        << hasDefenders << " " << losable << " " << personRate << " " << narrowestMs << " " << lengthSeconds << " "
        << personCoins << " " << routeCoins << " " << warningSeconds << " " << fastestSeconds << "\n";
    for (const glm::vec3& p : opening)
        out << "opening " << p.x << " " << p.y << " " << p.z << "\n";
    for (const std::string& problem : problems)
        out << "problem " << problem << "\n";
    return out.str();
}

// Clears the row first, so nothing from an earlier use remains. Success depends on a "row" line
// whose figures could all be read; lines starting with other words are passed over, which is how
// the error text of a failed job ends up returning false.
bool LevelCheckRow::Parse(const std::string& text, LevelCheckRow& row) {
    row = LevelCheckRow();
    bool seen = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "row") {
            in >> row.templateNumber >> row.heroes >> row.enemies >> row.coins >> row.winnable >> row.hasDefenders >>
                row.losable >> row.personRate >> row.narrowestMs >> row.lengthSeconds >> row.personCoins >>
                row.routeCoins >> row.warningSeconds >> row.fastestSeconds;
            seen = !in.fail();
        } else if (word == "opening") {
            glm::vec3 p(0.0f);
            in >> p.x >> p.y >> p.z;
            row.opening.push_back(p);
        } else if (word == "problem") {
            // The prefix "problem " is 8 characters long, and the rest of the line is kept as it
            // is, spaces included.
            row.problems.push_back(line.size() > 8 ? line.substr(8) : "");
        }
    }
    return seen;
}

namespace {

// The frames a single first tap is tried at: a level won by one tap and no pass teaches that
// passing is not needed.
std::vector<int> SingleTapFrames(const BotReport& bot, const BotSettings& settings) {
    // With a firstTapWindow of 160 the frames are 2, 40, 80, 120 and 160, plus the first tap of
    // the forgiving route where there is one.
    std::vector<int> frames = {2};
    for (int frame = 40; frame <= settings.firstTapWindow; frame += 40)
        frames.push_back(frame);
    if (bot.forgivingWin && !bot.forgivingWin->taps.empty()) frames.push_back(bot.forgivingWin->taps.front());
    return frames;
}

// Needs row.bot filled in already, and stores the trials and the sight measurement in the row for
// CheckLevel to take the figures from. Everything here rests on the replayed forgiving win, so
// without one it returns and those figures stay negative.
void CheckForAPerson(LevelCheckRow& row, const LevelCheckSettings& settings) {
    const DifficultyCurve& curve = settings.curve;
    const BotReport& bot = row.bot;
    if (!bot.forgivingWin) return;
    const ForgivingRoute& route = bot.forgiving;

    row.person = PlayAsPerson(row.templateNumber, bot.forgivingWin->taps, settings.person, settings.bot);
    if (!row.person.error.empty()) {
        row.problems.push_back("the person's trials failed: " + row.person.error);
    } else {
        for (std::string& problem : curve.PointProblems(row.templateNumber, settings.templates, row.person.WinRate()))
            row.problems.push_back(std::move(problem));
    }

    // The small tolerance lets a window equal to the limit pass despite rounding. Taps are
    // numbered from 1 in the message.
    for (size_t i = 0; i < route.taps.size(); ++i)
        if (route.taps[i].WindowMs() + 1e-6 < curve.narrowestWindowMs)
            row.problems.push_back("tap " + std::to_string(i + 1) + " of the forgiving route has a window of " +
                                   Format(route.taps[i].WindowMs(), 0) + " ms");

    const double seconds = bot.forgivingWin->Seconds();
    if (seconds < curve.shortestSeconds || seconds > curve.longestSeconds)
        row.problems.push_back("the forgiving route lasts " + Format(seconds, 1) + " s, outside " +
                               Format(curve.shortestSeconds, 0) + ".." + Format(curve.longestSeconds, 0) + " s");

    row.sight = MeasureDefenderSight(row.templateNumber, bot.forgivingWin->taps, settings.bot);
    // Without an approach there is no lead time to judge, so approaches is tested first.
    if (row.sight.approaches > 0 && row.sight.leastLeadSeconds + 1e-9 < curve.leastWarningSeconds)
        row.problems.push_back("defender '" + row.sight.enemy + "' reaches the play at frame " +
                               std::to_string(row.sight.frame) + " only " + Format(row.sight.leastLeadSeconds, 2) +
                               " s after coming into view");

    // Each try is a whole session played to its end or the frame limit, so the loop stops at the
    // first win: one is enough to fail the template.
    for (int frame : SingleTapFrames(bot, settings.bot)) {
        const BotPlay single = PlaySchedule(row.templateNumber, {frame}, settings.bot);
        if (single.end.state == GameController::CycleState::Won) {
            row.problems.push_back("a single tap at frame " + std::to_string(frame) + " wins without a pass");
            break;
        }
    }
}

} // namespace

// Set-up rules come first, then the bot, then the person, whose trials replay the bot's forgiving
// route. A failure in an early stage returns the row as it is, with the later figures still
// negative, so the table shows dashes for them.
LevelCheckRow CheckLevel(int templateNumber, const LevelCheckSettings& settings) {
    LevelCheckRow row;
    row.templateNumber = templateNumber;
    {
        // The enclosing block ends this session and releases its scratch store before the searches
        // open sessions of their own.
        ScratchSession run(templateNumber, settings.bot);
        LevelController* level = run.SetUp();
        if (!level) {
            row.problems.push_back("the template did not set up; see the log");
            return row;
        }
        LevelInstancesLocator& locator = *level->InstancesLocator();
        row.heroes = static_cast<int>(locator.Heroes()->size());
        row.enemies = static_cast<int>(locator.Enemies()->size());
        row.coins = static_cast<int>(locator.Coins()->size());
        row.problems = ValidateLevelSetUp(*level);
        // The opening: the holder, the first receiver and the defender nearest the holder.
        const HeroList& heroes = *locator.Heroes();
        for (size_t i = 0; i < std::min<size_t>(2, heroes.size()); ++i)
            row.opening.push_back(heroes[i]->GetTransform().Position());
        // Stays null when there are no enemies or no heroes, and the opening then has no defender
        // entry. Of two equally near enemies the earlier one is kept.
        const EnemyBeh* nearest = nullptr;
        for (const auto& enemy : *locator.Enemies())
            if (!heroes.empty() &&
                (!nearest || glm::distance(enemy->GetTransform().Position(), heroes[0]->GetTransform().Position()) <
                                 glm::distance(nearest->GetTransform().Position(), heroes[0]->GetTransform().Position())))
                nearest = enemy.Get();
        if (nearest) row.opening.push_back(nearest->GetTransform().Position());
    }
    // The searches are costly and assume a sound level, so a template with broken set-up rules
    // stops here.
    if (!row.problems.empty()) return row;
    row.bot = SolveLevel(templateNumber, settings.bot);
    CheckForAPerson(row, settings);

    const BotReport& bot = row.bot;
    for (const std::string& problem : bot.problems)
        row.problems.push_back(problem);
    row.winnable = bot.Winnable();
    row.hasDefenders = bot.hasDefenders;
    row.losable = bot.loss.has_value();
    // A failed or empty set of trials leaves the rate at -1, which HasPersonRate reads as not
    // measured.
    if (!row.person.trials.empty() && row.person.error.empty()) {
        row.personRate = row.person.WinRate();
        row.personCoins = row.person.MeanWinCoins();
    }
    if (bot.forgiving.found) row.narrowestMs = FramesToMs(bot.forgiving.NarrowestWindowFrames());
    if (bot.forgivingWin) {
        row.lengthSeconds = bot.forgivingWin->Seconds();
        row.routeCoins = bot.forgivingWin->end.levelCoins;
    }
    if (row.sight.approaches > 0) row.warningSeconds = row.sight.leastLeadSeconds;
    if (bot.fastestWin) row.fastestSeconds = bot.fastestWin->Seconds();
    return row;
}

// Jobs run in sorted order but rows are returned in the caller's order. For numbers 1, 2, 3 the
// order is 2, 1, 0, so the first answer belongs to template 3 and goes to rows[2].
std::vector<LevelCheckRow> CheckLevels(const std::vector<int>& numbers, const LevelCheckSettings& settings) {
    // The templates with more to play take longest: start them first.
    std::vector<size_t> order(numbers.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return numbers[a] > numbers[b]; });
    // Several templates at once, each with fewer copies of its own: the cores stay busy through
    // the parts of a template's check that run one copy at a time.
    const int parallel = BotParallelism();
    // With a parallelism of 8, up to 8 templates run at once with 4 copies each; a single template
    // gets all 8. The lower bound of 1 matters when the parallelism is 1, where halving gives 0.
    const int inner = numbers.size() > 1 ? std::max(1, parallel / 2) : parallel;
    std::vector<std::function<std::string()>> jobs;
    for (size_t i : order)
        jobs.push_back([&settings, inner, number = numbers[i]] {
            // Runs in the job's own copy of the process, so the parent's parallelism stays as it
            // was.
            SetBotParallelism(inner);
            return CheckLevel(number, settings).Serialize();
        });
    const std::vector<std::string> answers = RunForked(jobs, parallel);
    std::vector<LevelCheckRow> rows(numbers.size());
    for (size_t k = 0; k < order.size(); ++k) {
        LevelCheckRow& row = rows[order[k]];
        // A job that failed answers with text that has no readable row. Parse has cleared the row
        // by then, so the template number is put back for the table and the neighbour rules, and
        // the answer is kept as the problem.
        if (!LevelCheckRow::Parse(answers[k], row)) {
            row.templateNumber = numbers[order[k]];
            row.problems.push_back("the check of this template failed: " + answers[k]);
        }
    }
    CheckCurveSteps(rows, settings.curve);
    return rows;
}

// Openings of different lengths differ, for example when only one template has a defender. Empty
// ones do not match either, so templates that failed to set up are not reported as alike.
bool SameOpening(const LevelCheckRow& a, const LevelCheckRow& b) {
    // Within a quarter of a unit everywhere is the same picture on the screen.
    if (a.opening.size() != b.opening.size() || a.opening.empty()) return false;
    for (size_t i = 0; i < a.opening.size(); ++i)
        if (glm::distance(a.opening[i], b.opening[i]) > 0.25f) return false;
    return true;
}

// Compares each row with the one before it in the list and puts the problem on the later one. Rows
// 3, 4, 6 give only the pair 3 and 4, and a list in descending order gives no pairs. The openings
// are compared before the rates are looked at, so that rule holds even where a rate is missing.
void CheckCurveSteps(std::vector<LevelCheckRow>& rows, const DifficultyCurve& curve) {
    for (size_t i = 1; i < rows.size(); ++i) {
        const LevelCheckRow& before = rows[i - 1];
        LevelCheckRow& row = rows[i];
        if (before.templateNumber + 1 != row.templateNumber) continue;
        if (SameOpening(before, row))
            row.problems.push_back("opens like template " + std::to_string(before.templateNumber) +
                                   " (holder, first receiver and nearest defender in the same places)");
        if (!before.HasPersonRate() || !row.HasPersonRate()) continue;
        for (std::string& problem : curve.StepProblems(before.personRate, row.personRate))
            row.problems.push_back(std::move(problem));
    }
}

std::string FormatLevelCheckTable(const std::vector<LevelCheckRow>& rows) {
    std::ostringstream out;
    char line[512];
    std::snprintf(line, sizeof line, "%-8s %6s %7s %5s %10s %12s %8s %12s %11s %9s %9s %7s  %s\n", "template",
                  "heroes", "enemies", "coins", "person_win", "narrowest_ms", "length_s", "person_coins",
                  "route_coins", "warning_s", "fastest_s", "losable", "result");
    out << line;
    // Negative marks a figure that was not measured and is shown as a dash; a measured zero is
    // printed as a number.
    auto figure = [](double value, int decimals) { return value < 0.0 ? std::string("-") : Format(value, decimals); };
    for (const LevelCheckRow& row : rows) {
        const std::string losable = !row.hasDefenders ? "-" : row.losable ? "yes" : "no";
        std::string result = row.Passed() ? "ok" : "FAIL";
        for (const std::string& problem : row.problems)
            result += "; " + problem;
        // The temporary strings behind the c_str() calls live until the end of this full
        // statement, so the pointers hold while snprintf reads them.
        std::snprintf(line, sizeof line, "%-8d %6d %7d %5d %10s %12s %8s %12s %11s %9s %9s %7s  ", row.templateNumber,
                      row.heroes, row.enemies, row.coins, figure(row.personRate, 3).c_str(),
                      figure(row.narrowestMs, 0).c_str(), figure(row.lengthSeconds, 2).c_str(),
                      figure(row.personCoins, 1).c_str(),
                      row.routeCoins < 0 ? "-" : std::to_string(row.routeCoins).c_str(),
                      figure(row.warningSeconds, 2).c_str(), figure(row.fastestSeconds, 2).c_str(), losable.c_str());
        // The result is written to the stream directly, outside the fixed line buffer, because the
        // joined problems can be of any length.
        out << line << result << "\n";
    }
    return out.str();
}

} // namespace handoff
