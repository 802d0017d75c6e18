#include "ui/ShopTile.h"

#include "game/SkinCatalogue.h"
#include "platform/core/GameObject.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <string>

namespace handoff {

ENGINE_REGISTER_COMPONENT(ShopTile);

namespace {

// The shader slots a skin sets (see Skin): ball 1 main, 7 panels; kit 1 jersey, 3 shorts,
// 6 socks, 7 trim.
constexpr int kBallMainSlot = 1;
constexpr int kBallPanelsSlot = 7;
constexpr int kJerseySlot = 1;
constexpr int kShortsSlot = 3;
constexpr int kSocksSlot = 6;
constexpr int kTrimSlot = 7;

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

} // namespace

void ShopTile::ShowSkin(const Skin& skin) {
    const bool ball = skin.kind == SkinKind::Ball;
    if (ballPreview) ballPreview->SetActive(ball);
    if (kitPreview) kitPreview->SetActive(!ball);
    if (ball) {
        Paint(ballMain, SlotColour(skin, kBallMainSlot));
        Paint(ballPanels, SlotColour(skin, kBallPanelsSlot));
    } else {
        Paint(kitJersey, SlotColour(skin, kJerseySlot));
        Paint(kitTrim, SlotColour(skin, kTrimSlot));
        Paint(kitShorts, SlotColour(skin, kShortsSlot));
        Paint(kitSocks, SlotColour(skin, kSocksSlot));
    }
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
