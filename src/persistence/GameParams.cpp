/*
 * Holds one lazily made instance whose constructor loads and parses the "config" resource and
 * turns a load or parse failure into an engine::ContentError. CheckConfig goes through the same
 * Instance() call, so after a successful check later calls reuse that instance without reading
 * again. Beside that, GetCoinsReward looks up or extrapolates from a table, and JsonArrayToIntList
 * converts JSON elements with range checks.
 */
#include "persistence/GameParams.h"

#include "platform/core/Errors.h"
#include "platform/resources/Resources.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace handoff {

std::unique_ptr<GameParams> GameParams::instance;

namespace {

constexpr const char* kConfigResource = "config";

// Used for messages only; without a resolved file the resource name stands alone.
std::string ConfigName() {
    std::string name = std::string("resource \"") + kConfigResource + "\"";
    if (std::optional<std::filesystem::path> file = engine::Resources::Resolve(kConfigResource))
        name += " (" + file->string() + ")";
    return name;
}

} // namespace

GameParams::GameParams() {
    // The document is read so that a broken build stops at the first level cycle (or at
    // start-up, through CheckConfig); none of its keys is used, so it is dropped at once.
    std::string error;
    std::optional<std::string> text = engine::Resources::LoadText(kConfigResource, &error);
    if (!text) throw engine::ContentError(error);
    try {
        const nlohmann::json document = nlohmann::json::parse(*text);
        (void)document;
    } catch (const nlohmann::json::parse_error& e) {
        throw engine::ContentError(ConfigName() + ": not valid JSON at byte " + std::to_string(e.byte) +
                                   ": " + e.what());
    } catch (const nlohmann::json::exception& e) {
        // A number no double can hold (1e999) is out_of_range rather than a parse error.
        throw engine::ContentError(ConfigName() + ": not valid JSON: " + e.what());
    }
}

GameParams& GameParams::Instance() {
    // The constructor is private, so std::make_unique could not call it. If it throws, reset never
    // runs and the pointer stays empty, which is what lets a later call try again.
    if (!instance) instance.reset(new GameParams());
    return *instance;
}

// Only a ContentError becomes false; other exceptions pass through, and `error` is left untouched
// on success.
bool GameParams::CheckConfig(std::string& error) {
    try {
        Instance();
        return true;
    } catch (const engine::ContentError& e) {
        error = e.what();
        return false;
    }
}

int GameParams::GetSceneBuildIndexByLevel([[maybe_unused]] int lvl) const {
    return 1;
}

int GameParams::GetCoinsReward(int lvl) const {
    if (lvl < 0) throw engine::PlainError();
    const std::size_t length = levelsCoinRewards.size();
    if (static_cast<std::size_t>(lvl) < length) return levelsCoinRewards[static_cast<std::size_t>(lvl)];
    // The step needs two entries: a table with one entry answers level 0 and throws from level 1
    // on.
    if (length < 2) throw engine::PlainError();
    // In 64 bits: the level distance times a 32-bit step, plus a 32-bit entry, cannot overflow it.
    const std::int64_t last = levelsCoinRewards[length - 1];
    const std::int64_t beforeLast = levelsCoinRewards[length - 2];
    // The distance is counted from the table's length: with {10, 20, 30}, level 3 gives 30 + 0 *
    // 10 = 30 and level 5 gives 30 + 2 * 10 = 50.
    const std::int64_t reward =
        last + (static_cast<std::int64_t>(lvl) - static_cast<std::int64_t>(length)) * (last - beforeLast);
    if (reward < std::numeric_limits<int>::min() || reward > std::numeric_limits<int>::max())
        throw std::overflow_error("GameParams::GetCoinsReward: the reward for level " + std::to_string(lvl) +
                                  " does not fit an int");
    return static_cast<int>(reward);
}

std::vector<std::int32_t> GameParams::JsonArrayToIntList(const nlohmann::json& nodes) {
    if (nodes.is_null()) return {};
    if (!nodes.is_array())
        throw engine::ContentError(std::string("JsonArrayToIntList: expected an array, found ") +
                                   nodes.type_name());
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    std::vector<std::int32_t> list;
    list.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const nlohmann::json& node = nodes[i];
        auto fail = [&](const std::string& why) {
            return engine::ContentError("JsonArrayToIntList: element " + std::to_string(i) + ": " + why);
        };
        if (node.is_null()) {
            list.push_back(0);
        } else if (node.is_number_unsigned()) {
            // The unsigned case comes first because is_number_integer is also true for unsigned
            // numbers: 18446744073709551615 read as int64_t would turn into -1 and pass the range
            // check.
            const auto value = node.get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(kMax))
                throw fail("out of the 32-bit range: " + node.dump());
            list.push_back(static_cast<std::int32_t>(value));
        } else if (node.is_number_integer()) {
            const auto value = node.get<std::int64_t>();
            if (value < kMin || value > kMax) throw fail("out of the 32-bit range: " + node.dump());
            list.push_back(static_cast<std::int32_t>(value));
        } else if (node.is_number_float()) {
            const double value = std::trunc(node.get<double>());
            // The fraction is cut before the check, so 2147483647.9 becomes 2147483647 and is
            // accepted. The negated form also rejects NaN, for which both comparisons are false.
            if (!(value >= kMin && value <= kMax)) throw fail("out of the 32-bit range: " + node.dump());
            list.push_back(static_cast<std::int32_t>(value));
        } else {
            throw fail(std::string("expected a number or null, found ") + node.type_name());
        }
    }
    return list;
}

} // namespace handoff
