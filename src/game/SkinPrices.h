#pragma once

#include <span>
#include <vector>

namespace handoff {

struct Skin;

// The share of a level's coins a player picks up on a win, on average: a person of the level
// check (its person_coins) picked up 123.1 of the 195 coins of templates 1-10 (0.63). The
// prices rest on it, so that "the three cheapest for winning levels 1-10" holds for a
// player rather than for one who never misses a coin. `--check-levels` prints the share it
// measures beside this one.
inline constexpr double kPlayerCoinShare = 0.63;

// Skin prices follow the coins the levels give, so that retuning the levels moves the prices
// with them. The curve is geometric over the price ranks: the three cheapest skins together
// cost what winning levels 1-10 once pays, and the dearest what the first forty levels pay
// (templates repeat after the last). Prices are whole multiples of 5, strictly rising.
struct SkinPriceCurve {
    // Coins of the first `levels` levels played in order, the templates repeating.
    static long long CoinsOfFirstLevels(std::span<const int> coinsPerTemplate, int levels);

    // Prices for ranks 0..paidCount: [0] is 0 (the free skins), [k] the price of rank k, for a
    // player who picks up `collectedShare` of the coins (0 to 1). Throws std::invalid_argument
    // when the templates give no coins, paidCount < 3 or the share is not in (0, 1].
    static std::vector<int> PricesByRank(std::span<const int> coinsPerTemplate, int paidCount,
                                         double collectedShare = 1.0);
};

// The coins each level template holds, template 1 first: the most a won level pays without
// the doubled-coins offer. Counted from the templates' coin components, nested templates
// included. Throws engine::ContentError when a template cannot be read.
std::vector<int> TemplateCoinCounts(int templateCount);

// The shop's prices by rank, from the game's own templates and kPlayerCoinShare (counted once
// per run, then kept).
const std::vector<int>& ShopPricesByRank();
// The price of a skin in the shop.
int SkinPrice(const Skin& skin);

} // namespace handoff
