#include "ui/ShopTile.h"

#include "game/SkinCatalogue.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace handoff {

ENGINE_REGISTER_COMPONENT(ShopTile);

namespace {


const glm::vec4 kWornRing{0.30f, 0.69f, 0.31f, 1.0f};   // the HUD's green
const glm::vec4 kChosenRing{1.00f, 0.84f, 0.29f, 1.0f}; // the titles' gold
const glm::vec4 kNoRing{0.0f, 0.0f, 0.0f, 0.0f};
const glm::vec4 kPriceColour{1.0f, 1.0f, 1.0f, 1.0f};
const glm::vec4 kWornColour{0.55f, 0.90f, 0.55f, 1.0f};
const glm::vec4 kOwnedColour{0.80f, 0.86f, 0.92f, 1.0f};
const glm::vec4 kMissingColour{1.00f, 0.54f, 0.40f, 1.0f}; // the save warning's orange

// The colour a skin gives a slot, as picked on screen (the UI draws sRGB colours as they are).
glm::vec4 SlotColour(const Skin& skin, int slot) {
    for (const auto& [index, colour] : skin.slotColours)
        if (index == slot) return {colour, 1.0f};
    return {0.5f, 0.5f, 0.5f, 1.0f};
}

void Paint(const std::vector<engine::Ref<engine::Image>>& images, const glm::vec4& colour) {
    for (const engine::Ref<engine::Image>& image : images)
        if (engine::Image* part = image.Get()) part->SetColor(colour);
}

// Canvas units of a preview per mesh unit of a pattern's spacing: the ball's 176-unit disc is
// the 0.22 ball; a kit's bands are drawn about 1.3 times the model's (its 95-unit shirt is a
// 0.30 chest), so that pinstripes still read on a phone's small tile.
constexpr float kBallUnits = 800.0f;
constexpr float kKitUnits = 400.0f;
// Slices of a band thinner than this (a band's edge just reaching a part) are left out.
constexpr float kThinnestBand = 2.0f;

// A glowing slot: two see-through rings of its colour round each of its parts, stronger as it
// glows more.
struct HaloRing {
    float grow;  // canvas units added to each side of the part
    float alpha; // per unit of glow
};
constexpr HaloRing kHaloRings[] = {{5.0f, 0.35f}, {12.0f, 0.22f}};

// The part's rectangle in its preview's units (the parts are centred on anchors in the middle).
struct Span {
    float lo, hi;
};
Span PartSpan(const engine::Image& part, int axis) {
    const auto* rect = part.GetComponent<engine::RectTransform>();
    const float centre = rect ? rect->anchoredPosition[axis] : 0.0f;
    const float size = rect ? rect->sizeDelta[axis] : 0.0f;
    return {centre - size * 0.5f, centre + size * 0.5f};
}

} // namespace

engine::Image& ShopTile::AddOverlay(engine::Image& part, const glm::vec4& colour, float grow,
                                    const glm::vec4& crop) {
    engine::GameObject& object = engine::GameObject::Create("Pattern");
    object.GetTransform().SetParent(&part.GetTransform(), false);
    auto& rect = object.AddComponent<engine::RectTransform>();
    rect.anchorMin = glm::vec2(0.0f);
    rect.anchorMax = glm::vec2(1.0f);
    rect.sizeDelta = glm::vec2(grow * 2.0f);
    auto& image = object.AddComponent<engine::Image>();
    image.sprite = part.sprite;
    image.color = colour;
    image.crop = crop;
    overlays.emplace_back(object);
    return image;
}

void ShopTile::ShowPattern(const Skin& skin, const std::vector<engine::Ref<engine::Image>>& parts,
                           float units) {
    const SkinPattern& pattern = skin.pattern;
    // The catalogue's axes run along x or y: the larger component, and its sign for halves.
    const int axis = std::abs(pattern.axis.x) >= std::abs(pattern.axis.y) ? 0 : 1;
    const float sign = pattern.axis[axis] < 0.0f ? -1.0f : 1.0f;
    const glm::vec4 colour{pattern.colour, 1.0f};
    for (const engine::Ref<engine::Image>& ref : parts) {
        engine::Image* part = ref.Get();
        if (!part) continue;
        const Span span = PartSpan(*part, axis);
        const float size = span.hi - span.lo;
        if (size <= 0.0f) continue;
        // A slice [from, to] of the preview along the axis, as a crop of the part.
        const auto slice = [&](float from, float to) {
            from = std::max(from, span.lo);
            to = std::min(to, span.hi);
            if (to - from < kThinnestBand) return;
            glm::vec4 crop{0.0f, 0.0f, 1.0f, 1.0f};
            crop[axis] = (from - span.lo) / size;
            crop[axis + 2] = (to - span.lo) / size;
            AddOverlay(*part, colour, 0.0f, crop);
        };
        if (pattern.kind == SkinPattern::Kind::Halves) {
            if (sign > 0.0f)
                slice(0.0f, span.hi);
            else
                slice(span.lo, 0.0f);
        } else {
            // Bands half a period wide, one centred on the preview's middle, as on the model.
            const float period = std::max(pattern.spacing * units, 4.0f);
            for (int band = static_cast<int>(std::floor(span.lo / period)) - 1;
                 band <= static_cast<int>(std::ceil(span.hi / period)) + 1; ++band)
                slice((static_cast<float>(band) - 0.25f) * period,
                      (static_cast<float>(band) + 0.25f) * period);
        }
    }
}

const std::vector<engine::Ref<engine::Image>>* ShopTile::SlotParts(SkinKind kind, int slot) const {
    if (kind == SkinKind::Ball) {
        if (slot == skin_slot::kBallMain) return &ballMain;
        if (slot == skin_slot::kBallPanels) return &ballPanels;
        return nullptr;
    }
    switch (slot) {
    case skin_slot::kJersey:
        return &kitJersey;
    case skin_slot::kShorts:
        return &kitShorts;
    case skin_slot::kSocks:
        return &kitSocks;
    case skin_slot::kTrim:
        return &kitTrim;
    default:
        return nullptr;
    }
}

void ShopTile::ShowSkin(const Skin& skin) {
    const bool ball = skin.kind == SkinKind::Ball;
    if (ballPreview) ballPreview->SetActive(ball);
    if (kitPreview) kitPreview->SetActive(!ball);
    for (const engine::Ref<engine::GameObject>& overlay : overlays)
        if (engine::GameObject* object = overlay.Get()) engine::Destroy(*object);
    overlays.clear();
    if (ball) {
        Paint(ballMain, SlotColour(skin, skin_slot::kBallMain));
        Paint(ballPanels, SlotColour(skin, skin_slot::kBallPanels));
    } else {
        Paint(kitJersey, SlotColour(skin, skin_slot::kJersey));
        Paint(kitTrim, SlotColour(skin, skin_slot::kTrim));
        Paint(kitShorts, SlotColour(skin, skin_slot::kShorts));
        Paint(kitSocks, SlotColour(skin, skin_slot::kSocks));
    }
    // A glow: a halo of the slot's colour round its parts (drawn over the part in its own
    // colour, so only the rings outside it show).
    if (skin.glow > 0.0f)
        if (const auto* parts = SlotParts(skin.kind, skin.glowSlot)) {
            const glm::vec3 colour{SlotColour(skin, skin.glowSlot)};
            for (const engine::Ref<engine::Image>& ref : *parts)
                if (engine::Image* part = ref.Get())
                    for (const HaloRing& ring : kHaloRings)
                        AddOverlay(*part, {colour, std::min(ring.alpha * skin.glow, 0.6f)}, ring.grow,
                                   {0.0f, 0.0f, 1.0f, 1.0f});
        }
    if (skin.pattern.kind != SkinPattern::Kind::None)
        if (const auto* parts = SlotParts(skin.kind, skin.pattern.slot))
            ShowPattern(skin, *parts, ball ? kBallUnits : kKitUnits);
    nameLabel->SetText(std::string(skin.title));
}

void ShopTile::ShowState(State shown, int cost, int coinsMissing, bool chosen) {
    state = shown;
    const bool forSale = shown == State::OnSale || shown == State::TooDear;
    if (price) price->SetActive(forSale);
    stateLabel->GetGameObject().SetActive(!forSale);
    if (forSale) {
        priceLabel->SetText(std::to_string(cost));
        priceLabel->SetColor(kPriceColour);
    } else {
        stateLabel->SetText(shown == State::Worn ? "Wearing" : "Owned");
        stateLabel->SetColor(shown == State::Worn ? kWornColour : kOwnedColour);
    }
    const bool shortOfCoins = shown == State::TooDear;
    missingLabel->SetText(shortOfCoins ? std::to_string(coinsMissing) + " more" : "");
    missingLabel->SetColor(kMissingColour);
    missingLabel->GetGameObject().SetActive(shortOfCoins);
    if (outline) outline->SetColor(chosen ? kChosenRing : shown == State::Worn ? kWornRing : kNoRing);
}

const std::string& ShopTile::MissingText() const {
    return missingLabel->GetText();
}

engine::Button* ShopTile::GetButton() const {
    return GetComponent<engine::Button>();
}

void ShopTile::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("outline", outline);
    visitor.Field("ballPreview", ballPreview);
    visitor.Field("kitPreview", kitPreview);
    visitor.Field("ballMain", ballMain);
    visitor.Field("ballPanels", ballPanels);
    visitor.Field("kitJersey", kitJersey);
    visitor.Field("kitTrim", kitTrim);
    visitor.Field("kitShorts", kitShorts);
    visitor.Field("kitSocks", kitSocks);
    visitor.Field("nameLabel", nameLabel);
    visitor.Field("stateLabel", stateLabel);
    visitor.Field("priceLabel", priceLabel);
    visitor.Field("missingLabel", missingLabel);
    visitor.Field("price", price);
}

} // namespace handoff
