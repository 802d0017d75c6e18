/*
 * Builds the shop's list of looks as one table in code and answers lookups on it by kind, by id
 * and by price rank. Small builders make a plain ball or kit, and further calls add a pattern or a
 * glow before the entry goes into the table. The table is a function-local static that nothing
 * changes afterwards, so the span, pointers and references handed out stay valid while the game
 * runs, and callers may tell skins apart by address. Each lookup scans in table order.
 */
#include "game/SkinCatalogue.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace handoff {
namespace {

using skin_slot::kBallMain;
using skin_slot::kBallPanels;
using skin_slot::kJersey;
using skin_slot::kShorts;
using skin_slot::kSocks;
using skin_slot::kTrim;

// Sizes in the parts' own space: the ball is 0.22 across; a jersey's spine and chest parts
// are 0.18 and 0.30 tall and start 0.18 apart, so bands of a period dividing 0.18 run on
// from one part to the next without a jump.
constexpr float kBallBands = 0.055f;
// 0.18 / 0.06 gives 3 whole periods from the start of one jersey part to the start of the next. A
// value such as 0.05 would give 3.6 and the hoops would jump at the join.
constexpr float kJerseyHoops = 0.06f;
constexpr float kJerseyPinstripes = 0.045f;
const glm::vec3 kAcross{0.0f, 1.0f, 0.0f}; // bands round the ball or the body
const glm::vec3 kSideways{1.0f, 0.0f, 0.0f}; // upright bands, or the right half

Skin Ball(std::string_view id, std::string_view title, int rank, glm::vec3 main, glm::vec3 panels) {
    return {id, title, SkinKind::Ball, rank, {{kBallMain, main}, {kBallPanels, panels}}};
}

Skin Kit(std::string_view id, std::string_view title, int rank, glm::vec3 jersey, glm::vec3 shorts,
         glm::vec3 socks, glm::vec3 trim) {
    return {id, title, SkinKind::Kit, rank, {{kJersey, jersey}, {kShorts, shorts}, {kSocks, socks}, {kTrim, trim}}};
}

// Takes the skin by value so a builder's result can be passed straight in, altered and returned. A
// skin has room for one pattern, so a second call would replace the first. Entries with halves
// pass 0 for the spacing, which describes bands only.
Skin WithPattern(Skin skin, SkinPattern::Kind kind, int slot, glm::vec3 colour, glm::vec3 axis, float spacing) {
    skin.pattern = {kind, slot, colour, axis, spacing};
    return skin;
}

// Leaves the pattern alone, so a skin may have both a pattern and a glow, and the two may name
// different slots.
Skin Glowing(Skin skin, int slot, float glow) {
    skin.glowSlot = slot;
    skin.glow = glow;
    return skin;
}

// The paid ranks must run from 1 upwards with no gap and no repeat over both kinds, here 1 to 12.
// SkinPrice uses the rank as an index into a list with one entry more than there are paid skins:
// taking out rank 5 alone would leave 11 paid skins and indexes 0 to 11, while rank 12 is still
// asked for.
const std::vector<Skin>& Catalogue() {
    // The first ball and the first kit are the models' own colours. Kits keep away from the
    // defenders' red in hue and brightness: blues, teals, purples, light and dark shades.
    static const std::vector<Skin> skins = {
        Ball("ball.classic", "Classic", 0, {0.97f, 0.97f, 0.97f}, {0.10f, 0.12f, 0.20f}),
        Ball("ball.sunny", "Sunny", 1, {1.00f, 0.84f, 0.20f}, {0.20f, 0.14f, 0.05f}),
        WithPattern(Ball("ball.mint", "Mint", 3, {0.62f, 0.95f, 0.80f}, {0.05f, 0.35f, 0.28f}),
                    SkinPattern::Kind::Stripes, kBallMain, {0.97f, 0.99f, 0.97f}, kAcross, kBallBands),
        Ball("ball.night", "Night", 5, {0.12f, 0.14f, 0.30f}, {0.85f, 0.90f, 1.00f}),
        Glowing(Ball("ball.flame", "Flame", 6, {1.00f, 0.45f, 0.10f}, {0.35f, 0.05f, 0.02f}), kBallMain, 0.8f),
        WithPattern(Ball("ball.candy", "Candy", 8, {1.00f, 0.60f, 0.85f}, {0.55f, 0.10f, 0.45f}),
                    SkinPattern::Kind::Stripes, kBallMain, {0.98f, 0.98f, 0.98f}, kSideways, kBallBands),
        WithPattern(Ball("ball.ice", "Ice", 10, {0.75f, 0.92f, 1.00f}, {0.20f, 0.50f, 0.85f}),
                    SkinPattern::Kind::Halves, kBallMain, {0.20f, 0.50f, 0.85f}, kAcross, 0.0f),
        Glowing(Ball("ball.gold", "Gold", 12, {0.95f, 0.72f, 0.22f}, {0.45f, 0.28f, 0.05f}), kBallMain, 0.6f),
        Kit("kit.home", "Home", 0, {0.16f, 0.45f, 0.92f}, {0.96f, 0.96f, 0.98f}, {0.96f, 0.96f, 0.98f},
            {1.00f, 0.80f, 0.16f}),
        WithPattern(Kit("kit.sky", "Sky", 2, {0.45f, 0.78f, 1.00f}, {0.10f, 0.18f, 0.40f}, {0.45f, 0.78f, 1.00f},
                        {0.98f, 0.98f, 0.98f}),
                    SkinPattern::Kind::Stripes, kJersey, {0.96f, 0.97f, 0.99f}, kAcross, kJerseyHoops),
        WithPattern(Kit("kit.lagoon", "Lagoon", 4, {0.05f, 0.62f, 0.62f}, {0.95f, 0.95f, 0.92f},
                        {0.05f, 0.62f, 0.62f}, {0.10f, 0.20f, 0.25f}),
                    SkinPattern::Kind::Halves, kJersey, {0.10f, 0.20f, 0.25f}, kSideways, 0.0f),
        WithPattern(Kit("kit.violet", "Violet", 7, {0.58f, 0.40f, 0.95f}, {0.95f, 0.92f, 0.98f},
                        {0.58f, 0.40f, 0.95f}, {0.98f, 0.85f, 0.30f}),
                    SkinPattern::Kind::Stripes, kJersey, {0.95f, 0.92f, 0.98f}, kSideways, kJerseyPinstripes),
        Kit("kit.snow", "Snow", 9, {0.96f, 0.97f, 0.99f}, {0.12f, 0.22f, 0.45f}, {0.96f, 0.97f, 0.99f},
            {0.16f, 0.45f, 0.92f}),
        Glowing(Kit("kit.midnight", "Midnight", 11, {0.10f, 0.12f, 0.32f}, {0.10f, 0.12f, 0.32f},
                    {0.95f, 0.95f, 0.98f}, {0.40f, 0.85f, 1.00f}),
                kTrim, 1.2f),
    };
    return skins;
}

} // namespace

// Applies the standard sRGB curve to each channel: a straight line near black and a power above
// it. For example 0.02 becomes about 0.0015 and 0.45 becomes about 0.171. Channels are not
// clamped, so the input should lie in 0 to 1.
glm::vec3 LinearSlotColour(glm::vec3 srgb) {
    const auto linear = [](float c) {
        return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    return {linear(srgb.r), linear(srgb.g), linear(srgb.b)};
}

std::span<const Skin> SkinCatalogue() {
    return Catalogue();
}

// The vector is the caller's own, but its pointers lead into the shared table and must not be
// deleted.
std::vector<const Skin*> SkinsOfKind(SkinKind kind) {
    std::vector<const Skin*> found;
    for (const Skin& skin : Catalogue())
        if (skin.kind == kind) found.push_back(&skin);
    return found;
}

// The match is exact, including case. With two entries of one id the later could never be found.
const Skin* FindSkin(std::string_view id) {
    for (const Skin& skin : Catalogue())
        if (skin.id == id) return &skin;
    return nullptr;
}

// SkinWardrobe::IsOwned compares addresses with this result, so each kind needs exactly one skin
// of rank 0; a second one would not count as owned by itself.
const Skin& DefaultSkin(SkinKind kind) {
    for (const Skin& skin : Catalogue())
        if (skin.kind == kind && skin.priceRank == 0) return skin;
    throw std::logic_error("SkinCatalogue: no free skin of this kind");
}

// This count sets the length of the price curve, which refuses fewer than three paid skins.
int PaidSkinCount() {
    return static_cast<int>(std::count_if(Catalogue().begin(), Catalogue().end(),
                                          [](const Skin& skin) { return skin.priceRank > 0; }));
}

} // namespace handoff
