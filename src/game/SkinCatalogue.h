#pragma once

#include <glm/vec3.hpp>

#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace handoff {

// What a skin dresses: the ball, or every team-mate (the defenders keep their colours).
enum class SkinKind { Ball, Kit };

// A second colour over the parts of one slot, in the part's own space: bands across `axis`
// (`spacing` mesh units from one band to the next), or the half of the part `axis` points to.
struct SkinPattern {
    enum class Kind { None, Stripes, Halves };
    Kind kind = Kind::None;
    int slot = 0;
    glm::vec3 colour{1.0f}; // sRGB, as the slot colours
    glm::vec3 axis{0.0f, 1.0f, 0.0f};
    float spacing = 0.1f;
};

// The shader colour slots a skin sets on the ball's and a team-mate's renderers.
namespace skin_slot {
constexpr int kBallMain = 1;
constexpr int kBallPanels = 7;
constexpr int kJersey = 1;
constexpr int kShorts = 3;
constexpr int kSocks = 6;
constexpr int kTrim = 7; // collar, waistband, chest band
} // namespace skin_slot

// One look on sale in the shop, made from colours on the existing models: a skin sets some of
// the nine shader colour slots (_Color1.._Color9) of the ball's or a team-mate's renderers.
// Ball slots: 1 the main surface, 7 the panels. Kit slots: 1 jersey, 3 shorts, 6 socks,
// 7 trim (collar, waistband, chest band).
struct Skin {
    // The name the store keeps for it. Saved games depend on it: never change or reuse one.
    std::string_view id;
    // The name the shop shows.
    std::string_view title;
    SkinKind kind;
    // 0 for the free skin of its kind; otherwise its place on the price curve (1 the cheapest),
    // unique across both kinds so that the pages alternate in price.
    int priceRank;
    // Slot colours as picked on screen (sRGB, as the content generator takes them); the
    // renderer's slots take linear colours: see LinearSlotColour.
    std::vector<std::pair<int, glm::vec3>> slotColours;
    // Optional: a pattern over one slot, and a slot that glows (light of its own, as a share
    // of its colour: 0 none).
    SkinPattern pattern{};
    int glowSlot = 0;
    float glow = 0.0f;
};

// An sRGB colour of the catalogue in the linear form the shader slots and the models' glTF
// materials use.
glm::vec3 LinearSlotColour(glm::vec3 srgb);

// The shop's fixed list: the balls, then the kits, each kind's free skin first.
std::span<const Skin> SkinCatalogue();
// The skins of one kind in shop order.
std::vector<const Skin*> SkinsOfKind(SkinKind kind);
// The skin with this id, or nullptr.
const Skin* FindSkin(std::string_view id);
// The free skin of a kind, owned and worn from the first start.
const Skin& DefaultSkin(SkinKind kind);
// The number of skins with a price (rank 1 and above).
int PaidSkinCount();

} // namespace handoff
