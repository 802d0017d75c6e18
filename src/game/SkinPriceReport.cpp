/*
 * Writes the markdown text that sets the coins people picked up beside the prices the shop asks.
 * The first table and the share below it come from the rows passed in, summed while they are
 * written. The price table instead counts the coins in the game's own templates, so this call may
 * load them, and it throws when one cannot be read.
 */
#include "game/SkinPriceReport.h"

#include "game/LevelCheck.h"
#include "game/SkinCatalogue.h"
#include "game/SkinPrices.h"
#include "persistence/GameParams.h"

#include <algorithm>
#include <cstdio>

namespace handoff {
namespace {

// snprintf cuts the text to the buffer, so a very large value is shortened and never written past
// the end.
std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

std::string FormatSkinPriceReport(const std::vector<LevelCheckRow>& rows) {
    std::string out = "\n| template | coins in it | a person's win picks up |\n|---|---|---|\n";
    double inLevels = 0.0, picked = 0.0;
    bool measured = !rows.empty();
    for (const LevelCheckRow& row : rows) {
        // A negative figure marks a template for which no person's win was measured.
        const bool has = row.personCoins >= 0.0;
        out += "| " + std::to_string(row.templateNumber) + " | " + std::to_string(row.coins) + " | " +
               (has ? Fixed(row.personCoins, 1) : std::string("-")) + " |\n";
        inLevels += row.coins;
        picked += has ? row.personCoins : 0.0;
        // One unmeasured row is enough to drop the share: its coins are in inLevels but nothing
        // for it is in picked, so the quotient would come out too low.
        measured = measured && has;
    }
    // With 195 coins in the templates and 123.1 picked up this prints 0.631. The test on inLevels
    // also avoids a division by zero.
    out += "\nA person picked up " + (measured && inLevels > 0.0 ? Fixed(picked / inLevels, 3) : std::string("-")) +
           " of the coins of these templates; the prices take " + Fixed(kPlayerCoinShare, 2) + ".\n";

    std::vector<const Skin*> paid;
    for (const Skin& skin : SkinCatalogue())
        if (skin.priceRank > 0) paid.push_back(&skin);
    // Ranks alternate between balls and kits, so catalogue order is not price order.
    std::sort(paid.begin(), paid.end(), [](const Skin* a, const Skin* b) { return a->priceRank < b->priceRank; });
    const std::vector<int> counts = TemplateCoinCounts(GameParams::Instance().GetAllLevelsCount());
    // A player's average income per level over the first 40 levels. If those held 800 coins, it
    // would be 0.63 * 800 / 40 = 12.6, and a price of 25 would show as 2.0 levels.
    const double perLevel =
        kPlayerCoinShare * static_cast<double>(SkinPriceCurve::CoinsOfFirstLevels(counts, 40)) / 40.0;
    const double firstTen = kPlayerCoinShare * static_cast<double>(SkinPriceCurve::CoinsOfFirstLevels(counts, 10));
    out += "\n| rank | skin | name | price | levels of a player's coins |\n|---|---|---|---|---|\n";
    int three = 0;
    for (const Skin* skin : paid) {
        const int price = SkinPrice(*skin);
        if (skin->priceRank <= 3) three += price;
        out += "| " + std::to_string(skin->priceRank) + " | " + std::string(skin->id) + " | " + std::string(skin->title) +
               " | " + std::to_string(price) + " | " + (perLevel > 0.0 ? Fixed(price / perLevel, 1) : "-") + " |\n";
    }
    out += "\nLevels 1-10 won once pay a player " + Fixed(firstTen, 0) + " coins (" + Fixed(kPlayerCoinShare, 2) +
           " of the " + std::to_string(SkinPriceCurve::CoinsOfFirstLevels(counts, 10)) +
           " in them, without the doubled-coins offer); the three cheapest cost " + std::to_string(three) + ".\n";
    return out;
}

} // namespace handoff
