#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace handoff {

class GameParamsTestAccess;

// The game-wide constants of the level cycle. Made on the first read of Instance(), which
// also reads and parses the text resource "config" (its content is not used), and kept for
// the rest of the run. Main thread only.
class GameParams {
public:
    GameParams(const GameParams&) = delete;
    GameParams& operator=(const GameParams&) = delete;

    // The single instance, made on the first read. Throws engine::ContentError naming
    // "config", its file and the reason (missing, unreadable, or not JSON with the parse
    // position) when the instance cannot be made; a later read tries again.
    static GameParams& Instance();

    // Makes the instance now. On a missing or invalid "config", returns false with the
    // message in `error`: start-up refuses to start with it.
    static bool CheckConfig(std::string& error);

    // The number of distinct level templates; they repeat after it.
    int GetAllLevelsCount() const { return 10; }
    // The build index of the scene every level is played in.
    int GetSceneBuildIndexByLevel(int lvl) const;

    // The reward for level index `lvl` (from 0) from the per-level table; past the table's
    // end it grows by the step between the last two entries. Nothing fills the table, so in
    // this game it throws engine::PlainError, as it does for a negative `lvl` and for a
    // table too short to extrapolate. std::overflow_error when the result leaves int.
    int GetCoinsReward(int lvl) const;

    // The elements of a JSON array as integers, in order: numbers (fractions cut toward
    // zero) and null, which reads as 0. A null `nodes` is an empty list. Throws
    // engine::ContentError for a non-array, an element of another kind, or out of range.
    static std::vector<std::int32_t> JsonArrayToIntList(const nlohmann::json& nodes);

private:
    friend class GameParamsTestAccess;
    GameParams();

    std::vector<std::int32_t> levelsCoinRewards;

    static std::unique_ptr<GameParams> instance;
};

} // namespace handoff
