// The skin catalogue, its prices on the level-coin curve, and the kits against the defenders.
#include "support/HeadlessWorld.h"

#include "game/LevelCheck.h"
#include "game/LevelInstancesLocator.h"
#include "game/SkinPriceReport.h"
#include "game/SkinCatalogue.h"
#include "game/SkinDresser.h"
#include "game/SkinPrices.h"
#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ModelAsset.h"
#include "platform/resources/TreeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace handoff {
namespace {

// The colour a model draws in each of its slots when no skin overrides it.
std::map<int, glm::vec3> ModelSlotColours(const char* path) {
    std::shared_ptr<const engine::ModelAsset> model = engine::ModelAsset::Load(path);
    if (!model) throw std::runtime_error(std::string("cannot load ") + path);
    std::map<int, glm::vec3> colours;
    for (const engine::ModelMesh& mesh : model->meshes)
        for (const engine::MeshPrimitive& part : mesh.primitives)
            colours[part.colorSlot] = glm::vec3(part.baseColor);
    return colours;
}

TEST(SkinCatalogueTest, EachKindHasEnoughSkinsAFreeFirstOneAndOnePlaceEachOnThePriceCurve) {
    const std::vector<const Skin*> balls = SkinsOfKind(SkinKind::Ball);
    const std::vector<const Skin*> kits = SkinsOfKind(SkinKind::Kit);
    EXPECT_GE(balls.size(), 8u);
    EXPECT_GE(kits.size(), 6u);
    EXPECT_EQ(balls.front(), &DefaultSkin(SkinKind::Ball));
    EXPECT_EQ(kits.front(), &DefaultSkin(SkinKind::Kit));

    std::set<std::string_view> ids;
    std::vector<int> ranks;
    for (const Skin& skin : SkinCatalogue()) {
        EXPECT_TRUE(ids.insert(skin.id).second) << "two skins are stored as " << skin.id;
        EXPECT_EQ(FindSkin(skin.id), &skin);
        if (&skin != &DefaultSkin(skin.kind)) ranks.push_back(skin.priceRank);
        EXPECT_FALSE(skin.slotColours.empty()) << skin.id;
    }
    // Every paid skin has its own rank, 1..N with none left out: no two share a price.
    std::sort(ranks.begin(), ranks.end());
    for (std::size_t i = 0; i < ranks.size(); ++i)
        EXPECT_EQ(ranks[i], static_cast<int>(i) + 1);
    EXPECT_EQ(PaidSkinCount(), static_cast<int>(ranks.size()));
    EXPECT_EQ(FindSkin("ball.none"), nullptr);
}

TEST(SkinCatalogueTest, TheFreeSkinsAreTheModelsOwnColours) {
    testing_support::HeadlessWorld world;
    const struct {
        SkinKind kind;
        const char* model;
    } cases[] = {{SkinKind::Ball, "Models/Ball.gltf"}, {SkinKind::Kit, "Models/Hero.gltf"}};
    for (const auto& c : cases) {
        const std::map<int, glm::vec3> model = ModelSlotColours(c.model);
        for (const auto& [slot, colour] : DefaultSkin(c.kind).slotColours) {
            ASSERT_TRUE(model.count(slot)) << c.model << " has no slot " << slot;
            const glm::vec3 linear = LinearSlotColour(colour);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(model.at(slot)[channel], linear[channel], 0.001f) << c.model << " slot " << slot;
        }
    }
}

// Colour as the eye and the screen see it, from the linear colours the slots draw with (the
// post pass turns the lit result into sRGB). Lightness and colour differences are CIE L*a*b* (D65).
struct Lab {
    double l, a, b;
};

Lab ToLab(glm::vec3 linear) {
    const double x = (0.4124 * linear.r + 0.3576 * linear.g + 0.1805 * linear.b) / 0.9505;
    const double y = 0.2126 * linear.r + 0.7152 * linear.g + 0.0722 * linear.b;
    const double z = (0.0193 * linear.r + 0.1192 * linear.g + 0.9505 * linear.b) / 1.089;
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double DeltaE(glm::vec3 a, glm::vec3 b) {
    const Lab p = ToLab(a), q = ToLab(b);
    return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

// Hue angle in degrees and saturation of the colour on screen (HSV of the sRGB value).
std::pair<double, double> HueAndSaturation(glm::vec3 linear) {
    const auto encode = [](float c) {
        return c <= 0.0031308f ? 12.92 * c : 1.055 * std::pow(static_cast<double>(c), 1.0 / 2.4) - 0.055;
    };
    const double r = encode(linear.r), g = encode(linear.g), b = encode(linear.b);
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), span = hi - lo;
    if (span <= 0.0) return {0.0, 0.0};
    double hue = hi == r   ? std::fmod((g - b) / span, 6.0)
                 : hi == g ? (b - r) / span + 2.0
                           : (r - g) / span + 4.0;
    hue *= 60.0;
    if (hue < 0.0) hue += 360.0;
    return {hue, span / hi};
}

// Protanopia and deuteranopia (Machado, Oliveira and Fernandes 2009, full severity), on
// linear RGB: how a player without red or without green cones sees the colour.
glm::vec3 SeenWithout(const std::array<float, 9>& m, glm::vec3 c) {
    const auto clamp = [](float v) { return std::min(1.0f, std::max(0.0f, v)); };
    return {clamp(m[0] * c.r + m[1] * c.g + m[2] * c.b), clamp(m[3] * c.r + m[4] * c.g + m[5] * c.b),
            clamp(m[6] * c.r + m[7] * c.g + m[8] * c.b)};
}
constexpr std::array<float, 9> kProtanopia = {0.152286f, 1.052583f,  -0.204868f, 0.114503f, 0.786281f,
                                              0.099216f, -0.003882f, -0.048116f, 1.051998f};
constexpr std::array<float, 9> kDeuteranopia = {0.367322f, 0.860646f,  -0.227968f, 0.280085f, 0.672501f,
                                                0.047413f, -0.011820f, 0.042940f,  0.968881f};

// The colours an actor's renderers draw in one slot, each shade once: the slot's colour (the
// renderer's override or the model's own), the pattern's colour where a pattern covers the
// slot, both brightened by a glow on it. Clamped to what the screen shows.
std::vector<glm::vec3> DrawnInSlot(engine::GameObject& actor, int slot) {
    std::vector<glm::vec3> shades;
    const auto add = [&](glm::vec3 c, float glow) {
        c = glm::min(c * (1.0f + glow), glm::vec3(1.0f));
        for (const glm::vec3& seen : shades)
            if (glm::all(glm::lessThan(glm::abs(seen - c), glm::vec3(1e-4f)))) return;
        shades.push_back(c);
    };
    for (engine::MeshRenderer* renderer : actor.GetComponentsInChildren<engine::MeshRenderer>(true)) {
        const engine::SurfacePattern& pattern = renderer->Pattern();
        const float glow = pattern.glowSlot == slot ? pattern.glow : 0.0f;
        for (const engine::MeshPrimitive& part :
             renderer->model->meshes.at(static_cast<std::size_t>(renderer->meshIndex)).primitives) {
            if (part.colorSlot != slot) continue;
            add(glm::vec3(renderer->ColorFor(slot, part.baseColor)), glow);
            if (pattern.kind != engine::SurfacePattern::Kind::None && pattern.slot == slot)
                add(glm::vec3(pattern.colour), glow);
        }
    }
    return shades;
}

TEST(SkinCatalogueTest, EveryKitAsDrawnStaysApartFromTheDefendersInHueLightnessAndForColourBlindPlayers) {
    testing_support::HeadlessWorld world;
    constexpr int kJersey = 1;
    constexpr int kShorts = 3;
    engine::GameObject* defender = engine::Instantiate("Prefabs/Enemy");
    ASSERT_NE(defender, nullptr);
    const std::vector<glm::vec3> theirJersey = DrawnInSlot(*defender, kJersey);
    const std::vector<glm::vec3> theirShorts = DrawnInSlot(*defender, kShorts);
    ASSERT_EQ(theirJersey.size(), 1u);
    ASSERT_EQ(theirShorts.size(), 1u);
    const glm::vec3 theirs = theirJersey[0];
    const auto [theirHue, theirSaturation] = HueAndSaturation(theirs);
    ASSERT_GT(theirSaturation, 0.5) << "the defenders are expected to wear a strong colour";
    const double theirLightness = (ToLab(theirs).l + ToLab(theirShorts[0]).l) / 2.0;

    engine::GameObject* hero = engine::Instantiate("Prefabs/Hero");
    ASSERT_NE(hero, nullptr);
    engine::ModelInstance* model = hero->GetComponentInChildren<engine::ModelInstance>(true);
    ASSERT_NE(model, nullptr);
    for (const Skin* kit : SkinsOfKind(SkinKind::Kit)) {
        SkinDresser::ApplyTo(*model, *kit);
        const std::vector<glm::vec3> jersey = DrawnInSlot(*hero, kJersey);
        const std::vector<glm::vec3> shorts = DrawnInSlot(*hero, kShorts);
        ASSERT_FALSE(jersey.empty()) << kit->id;
        ASSERT_FALSE(shorts.empty()) << kit->id;
        // A pattern puts two shades on the jersey: each of them must stand apart.
        if (kit->pattern.kind != SkinPattern::Kind::None && kit->pattern.slot == kJersey)
            EXPECT_EQ(jersey.size(), 2u) << kit->id << ": the pattern is not drawn";
        for (const glm::vec3& ours : jersey) {
            for (const glm::vec3& ourShorts : shorts) {
                SCOPED_TRACE(std::string(kit->id) + " jersey shade " + ::testing::PrintToString(ours.r) +
                             "," + ::testing::PrintToString(ours.g) + "," + ::testing::PrintToString(ours.b));
                const auto [ourHue, ourSaturation] = HueAndSaturation(ours);
                // A near-grey shade has no hue to confuse; a coloured one keeps 60 degrees away.
                double hueGap = std::fabs(ourHue - theirHue);
                hueGap = std::min(hueGap, 360.0 - hueGap);
                if (ourSaturation >= 0.15) EXPECT_GE(hueGap, 60.0);
                // Lightness over the kit's two large areas, jersey and shorts: the figure's
                // brightness is what tells a team-mate from a defender at a glance, in any
                // colour vision. (The free kit's blue jersey alone is nearly as light as the
                // defenders' red; its white shorts against their dark ones carry the difference.)
                const double ourLightness = (ToLab(ours).l + ToLab(ourShorts).l) / 2.0;
                EXPECT_GE(std::fabs(ourLightness - theirLightness), 8.0) << "too close in lightness";
                // Clearly different (CIE76 distance 30 or more) to players without red or green cones.
                EXPECT_GE(DeltaE(SeenWithout(kProtanopia, ours), SeenWithout(kProtanopia, theirs)), 30.0);
                EXPECT_GE(DeltaE(SeenWithout(kDeuteranopia, ours), SeenWithout(kDeuteranopia, theirs)), 30.0);
            }
        }
    }
}

TEST(SkinCatalogueTest, TheColourCheckRejectsARedAgainstGreenPair) {
    // The check above must be able to fail: a green jersey against a red one of the same
    // lightness is what a red-green colour-blind player cannot tell apart.
    const glm::vec3 red = LinearSlotColour({0.86f, 0.15f, 0.13f});
    const glm::vec3 green = LinearSlotColour({0.10f, 0.55f, 0.10f});
    EXPECT_LT(std::fabs(ToLab(red).l - ToLab(green).l), 8.0);
    EXPECT_LT(DeltaE(SeenWithout(kDeuteranopia, red), SeenWithout(kDeuteranopia, green)), 30.0);
}

TEST(SkinPricesTest, CheapestThreeCostTheFirstTenLevelsAndTheDearestFortyLevels) {
    testing_support::HeadlessWorld world;
    const std::vector<int> game = TemplateCoinCounts(10);
    const struct {
        const char* name;
        std::vector<int> coins;
    } cases[] = {
        {"the game's templates", game},
        {"a dozen coins a level", {12, 15, 15, 16, 14, 17, 18, 16, 19, 20}},
        {"rising steeply", {5, 10, 15, 20, 25, 30, 35, 40, 45, 50}},
        {"flat", {20, 20, 20, 20, 20, 20, 20, 20, 20, 20}},
        {"three templates that repeat", {30, 10, 20}},
    };
    const int paid = PaidSkinCount();
    for (const auto& c : cases) {
        for (const double share : {1.0, kPlayerCoinShare}) {
            SCOPED_TRACE(std::string(c.name) + ", picking up " + std::to_string(share) + " of the coins");
            const std::vector<int> prices = SkinPriceCurve::PricesByRank(c.coins, paid, share);
            ASSERT_EQ(prices.size(), static_cast<std::size_t>(paid) + 1);
            EXPECT_EQ(prices[0], 0);
            for (int rank = 1; rank <= paid; ++rank) {
                EXPECT_GT(prices[rank], prices[rank - 1]);
                EXPECT_EQ(prices[rank] % 5, 0);
            }
            // A player who wins levels 1-10 once, buying the cheapest first, gets exactly three.
            double wallet = share * static_cast<double>(SkinPriceCurve::CoinsOfFirstLevels(c.coins, 10));
            int bought = 0;
            for (int rank = 1; rank <= paid && prices[rank] <= wallet; ++rank, ++bought)
                wallet -= prices[rank];
            EXPECT_EQ(bought, 3);
            // The dearest takes about forty levels' coins.
            const double perLevel =
                share * static_cast<double>(SkinPriceCurve::CoinsOfFirstLevels(c.coins, 40)) / 40.0;
            EXPECT_NEAR(prices[paid] / perLevel, 40.0, 1.0);
        }
    }
    // The shop charges the game's curve for a player's share.
    EXPECT_EQ(ShopPricesByRank(), SkinPriceCurve::PricesByRank(game, paid, kPlayerCoinShare));
}

TEST(SkinPricesTest, RefusesLevelsWithoutCoinsAndTooShortACurve) {
    EXPECT_THROW(SkinPriceCurve::PricesByRank(std::vector<int>{}, 12), std::invalid_argument);
    EXPECT_THROW(SkinPriceCurve::PricesByRank(std::vector<int>{0, 0, 0}, 12), std::invalid_argument);
    EXPECT_THROW(SkinPriceCurve::PricesByRank(std::vector<int>{10, 20}, 2), std::invalid_argument);
    EXPECT_THROW(SkinPriceCurve::PricesByRank(std::vector<int>{10, 20}, 12, 0.0), std::invalid_argument);
    EXPECT_THROW(SkinPriceCurve::PricesByRank(std::vector<int>{10, 20}, 12, 1.5), std::invalid_argument);
}

TEST(SkinPricesTest, TheLevelCheckPrintsTheCoinsAndThePriceTableTheShopCharges) {
    testing_support::HeadlessWorld world;
    std::vector<LevelCheckRow> rows(2);
    rows[0].templateNumber = 1;
    rows[0].coins = 12;
    rows[0].personCoins = 9.0;
    rows[1].templateNumber = 2;
    rows[1].coins = 8;
    rows[1].personCoins = 5.0;
    const std::string report = FormatSkinPriceReport(rows);
    EXPECT_NE(report.find("| 1 | 12 | 9.0 |"), std::string::npos) << report;
    EXPECT_NE(report.find("A person picked up 0.700 of the coins"), std::string::npos) << report;
    for (const Skin& skin : SkinCatalogue()) {
        const std::string row = "| " + std::to_string(skin.priceRank) + " | " + std::string(skin.id) + " | ";
        if (skin.priceRank == 0) {
            EXPECT_EQ(report.find(row), std::string::npos) << skin.id << " is free";
            continue;
        }
        const std::size_t at = report.find(row);
        ASSERT_NE(at, std::string::npos) << skin.id << report;
        const std::string price = " | " + std::to_string(SkinPrice(skin)) + " | ";
        EXPECT_EQ(report.find(price, at), report.find(std::string(skin.title), at) + skin.title.size()) << skin.id;
    }
    // A template the person did not play shows no share rather than a wrong one.
    rows[1].personCoins = -1.0;
    const std::string unmeasured = FormatSkinPriceReport(rows);
    EXPECT_NE(unmeasured.find("| 2 | 8 | - |"), std::string::npos) << unmeasured;
    EXPECT_NE(unmeasured.find("A person picked up - of the coins"), std::string::npos) << unmeasured;
}

TEST(SkinPricesTest, TemplateCoinCountsMatchTheCoinsALevelSetsUp) {
    testing_support::HeadlessWorld world;
    engine::LogCapture log;
    const std::vector<int> counted = TemplateCoinCounts(10);
    ASSERT_EQ(counted.size(), 10u);
    for (int number = 1; number <= 10; ++number) {
        engine::GameObject* root = engine::Instantiate("Levels/" + std::to_string(number));
        ASSERT_NE(root, nullptr) << number << ::testing::PrintToString(log.Lines());
        LevelInstancesLocator& locator = *root->GetComponent<LevelInstancesLocator>();
        locator.Init();
        EXPECT_EQ(static_cast<int>(locator.Coins()->size()), counted[static_cast<std::size_t>(number) - 1])
            << "template " << number;
        EXPECT_GT(counted[static_cast<std::size_t>(number) - 1], 0) << "template " << number;
        engine::Destroy(*root);
        world.Step();
    }
}

} // namespace
} // namespace handoff
