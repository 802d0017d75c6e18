#pragma once

#include "game/LevelBot.h"

#include <cstdint>
#include <string>
#include <vector>

namespace handoff {

// A model of a person playing a tap schedule: every tap comes a random amount early or late,
// two taps are never closer than a person can tap, and a pass is never tapped before the
// person has seen the catch it follows. Deterministic from its seed.
struct PersonSettings {
    int trials = 400;
    uint64_t seed = 13;
    // Each tap is shifted by a uniform offset in [earliestMs, latestMs], rounded to frames.
    double earliestMs = -100.0;
    double latestMs = 250.0;
    // The least time between two taps, and between a catch and the pass tap that follows it.
    double minGapMs = 150.0;
    double reactionMs = 150.0;
};

// Milliseconds to whole frames of the headless clock, rounded to the nearest.
int MsToFrames(double ms);
double FramesToMs(int frames);

// The offsets (in frames) of every tap of every trial: trials x taps values, drawn in that
// order from the seed.
std::vector<std::vector<int>> PersonOffsets(const PersonSettings& person, int taps);

struct PersonTrial {
    bool won = false;
    int coins = 0;
    // Frames run until the level ended (or the frame limit).
    int frames = 0;
    // The frames the person actually tapped at.
    std::vector<int> taps;
};

struct PersonReport {
    std::vector<PersonTrial> trials;
    // Non-empty when the trials could not be played.
    std::string error;

    int Wins() const;
    double WinRate() const;
    // Over the won trials; 0 when none was won.
    double MeanWinCoins() const;
    double MeanWinSeconds() const;
};

// Plays `route` on level `level` as a person would, person.trials times. Trials that share
// their first offsets share the play up to where they part (copies of this process), and run
// side by side on up to BotParallelism() processors. Linux only; writes nothing to the
// player's store.
PersonReport PlayAsPerson(int level, const std::vector<int>& route, const PersonSettings& person,
                          const BotSettings& settings);

} // namespace handoff
