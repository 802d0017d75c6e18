#pragma once

#include <span>
#include <vector>

namespace handoff {

struct Skin;

// Skin prices follow the coins the levels give, so that retuning the levels moves the prices
// with them. The curve is geometric over the price ranks: the three cheapest skins together
// cost what winning levels 1-10 once pays, and the dearest what the first forty levels pay
// (templates repeat after the last). Prices are whole multiples of 5, strictly rising.
struct SkinPriceCurve {
    // Coins of the first `levels` levels played in order, the templates repeating.
    static long long CoinsOfFirstLevels(std::span<const int> coinsPerTemplate, int levels);

    // Prices for ranks 0..paidCount: [0] is 0 (the free skins), [k] the price of rank k.
    // Throws std::invalid_argument when the templates give no coins or paidCount < 3.
    static std::vector<int> PricesByRank(std::span<const int> coinsPerTemplate, int paidCount);
};

// The coins each level template holds, template 1 first: the most a won level pays without
// the doubled-coins offer. Counted from the templates' coin components, nested templates
// included. Throws engine::ContentError when a template cannot be read.
std::vector<int> TemplateCoinCounts(int templateCount);

// The price of a skin from the game's own templates (counted once per run, then kept).
int SkinPrice(const Skin& skin);

} // namespace handoff
