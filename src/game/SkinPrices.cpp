/*
 * Derives the shop's prices from the coins placed in the level templates. TemplateCoinCounts walks
 * each template's JSON tree, with two functions calling each other to follow nested templates.
 * PricesByRank turns the counts into a geometric curve and rounds it to steps, and
 * ShopPricesByRank joins the two and keeps the result for SkinPrice. A template that cannot be
 * read or a curve that cannot be formed reaches the caller as an exception.
 */
#include "game/SkinPrices.h"

#include "game/SkinCatalogue.h"
#include "persistence/GameParams.h"
#include "platform/core/Errors.h"
#include "platform/resources/Resources.h"
#include "platform/resources/Template.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace handoff {
namespace {

constexpr int kLevelsOfTheCheapestThree = 10;
constexpr int kLevelsOfTheDearest = 40;
constexpr int kPriceStep = 5;
// Templates nest a few levels deep at most; a deeper chain is a loop the loader reports.
constexpr int kDeepestNesting = 16;

// The price at `rank` (1 the cheapest) of the geometric curve from `cheapest` to `dearest`.
double CurvePrice(double cheapest, double dearest, int rank, int paidCount) {
    // There are paidCount - 1 steps between the two ends, so paidCount must be above 1. From 10 to
    // 160 over 5 ranks the ratio is 16^(1/4) = 2, and rank 3 costs 40.
    const double ratio = std::pow(dearest / cheapest, 1.0 / (paidCount - 1));
    return cheapest * std::pow(ratio, rank - 1);
}

int CountCoins(const nlohmann::json& node, int depth);

int CountCoinsInTemplate(const std::string& path, int depth) {
    // Depth counts templates inside templates, not children. A template that nests itself
    // therefore ends here with an error naming the path, instead of recursing without end.
    if (depth > kDeepestNesting)
        throw engine::ContentError("skin prices: templates nest deeper than " + std::to_string(kDeepestNesting) +
                                   " at \"" + path + "\"");
    std::shared_ptr<const engine::Template> loaded = engine::Resources::LoadTemplate(path);
    if (!loaded) throw engine::ContentError("skin prices: the template \"" + path + "\" cannot be read; see the log");
    return CountCoins(loaded->root, depth);
}

// Adds up three sources: the template the node nests, its own coin components and its children.
// Parts that are absent or of another JSON type count as nothing.
int CountCoins(const nlohmann::json& node, int depth) {
    if (!node.is_object()) return 0;
    int coins = 0;
    if (auto nested = node.find("template"); nested != node.end() && nested->is_string())
        coins += CountCoinsInTemplate(nested->get<std::string>(), depth + 1);
    if (auto components = node.find("components"); components != node.end() && components->is_array())
        for (const nlohmann::json& component : *components)
            if (component.is_object() && component.value("type", std::string()) == "CoinBehaviour") ++coins;
    // Children belong to the same template, so the depth stays as it is.
    if (auto children = node.find("children"); children != node.end() && children->is_array())
        for (const nlohmann::json& child : *children)
            coins += CountCoins(child, depth);
    return coins;
}

} // namespace

long long SkinPriceCurve::CoinsOfFirstLevels(std::span<const int> coinsPerTemplate, int levels) {
    long long total = 0;
    if (coinsPerTemplate.empty()) return 0;
    // The remainder wraps back to the first template: counts of 10, 20 and 30 over 5 levels give
    // 10 + 20 + 30 + 10 + 20 = 90. The check for an empty span above keeps it from dividing by
    // zero.
    for (int level = 0; level < levels; ++level)
        total += coinsPerTemplate[static_cast<std::size_t>(level) % coinsPerTemplate.size()];
    return total;
}

std::vector<int> SkinPriceCurve::PricesByRank(std::span<const int> coinsPerTemplate, int paidCount,
                                              double collectedShare) {
    if (paidCount < 3) throw std::invalid_argument("skin prices: the curve needs at least three paid skins");
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(collectedShare > 0.0 && collectedShare <= 1.0))
        throw std::invalid_argument("skin prices: the share of coins picked up must be in (0, 1]");
    const double firstTen =
        collectedShare * static_cast<double>(CoinsOfFirstLevels(coinsPerTemplate, kLevelsOfTheCheapestThree));
    const double dearest =
        collectedShare * static_cast<double>(CoinsOfFirstLevels(coinsPerTemplate, kLevelsOfTheDearest));
    if (firstTen <= 0.0) throw std::invalid_argument("skin prices: the level templates give no coins");
    // The cheapest price that makes the three cheapest sum to the first ten levels' coins; the
    // sum grows with it, so halving the interval finds it.
    double low = 0.0, high = firstTen / 3.0;
    // The curve rises, so a cheapest price of a third of firstTen already makes the three sum to
    // more than firstTen; the answer lies between 0 and there. Sixty halvings narrow that gap to
    // about the precision of a double. low only takes values whose sum does not exceed firstTen,
    // which is why the prices are built from it.
    for (int step = 0; step < 60; ++step) {
        const double cheapest = (low + high) / 2.0;
        const double three = CurvePrice(cheapest, dearest, 1, paidCount) + CurvePrice(cheapest, dearest, 2, paidCount) +
                             CurvePrice(cheapest, dearest, 3, paidCount);
        (three > firstTen ? high : low) = cheapest;
    }
    // The extra entry at 0 is the free skins' price and also serves as the rank before rank 1, so
    // the cheapest paid skin costs at least one step.
    std::vector<int> prices(static_cast<std::size_t>(paidCount) + 1, 0);
    for (int rank = 1; rank <= paidCount; ++rank) {
        // Rounded down to the step, so the three cheapest stay within the first ten levels'
        // coins; never below the rank before plus a step.
        const double exact = CurvePrice(low, dearest, rank, paidCount);
        int price = static_cast<int>(std::floor(exact / kPriceStep)) * kPriceStep;
        // An exact 23.7 is rounded down to 20; if the rank before already costs 20, this one
        // becomes 25.
        price = std::max(price, prices[static_cast<std::size_t>(rank) - 1] + kPriceStep);
        prices[static_cast<std::size_t>(rank)] = price;
    }
    return prices;
}

// Templates are numbered from 1 in their paths but from 0 in the result, so template 1 is at index
// 0.
std::vector<int> TemplateCoinCounts(int templateCount) {
    std::vector<int> counts;
    for (int number = 1; number <= templateCount; ++number)
        counts.push_back(CountCoinsInTemplate("Levels/" + std::to_string(number), 0));
    return counts;
}

// The optional is filled only once PricesByRank has returned. If anything throws on the way it
// stays empty, and the next call counts again.
const std::vector<int>& ShopPricesByRank() {
    static std::optional<std::vector<int>> prices;
    if (!prices)
        prices = SkinPriceCurve::PricesByRank(TemplateCoinCounts(GameParams::Instance().GetAllLevelsCount()),
                                              PaidSkinCount(), kPlayerCoinShare);
    return *prices;
}

// The index is not checked: the skin's rank must not exceed the number of paid skins, as holds for
// catalogue entries. Rank 0 gives 0.
int SkinPrice(const Skin& skin) {
    return ShopPricesByRank()[static_cast<std::size_t>(skin.priceRank)];
}

} // namespace handoff
