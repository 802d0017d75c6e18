#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

#include <string>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
} // namespace engine

namespace handoff {

struct Skin;
enum class SkinKind;

// One skin on a shop page: a small drawing of it in its colours (a ball with its panels, or a
// kit: shirt, trim, shorts and socks), its name, and where the player stands with it. A skin's
// pattern is drawn over the parts of its slot (bands of the pattern colour, or the pattern
// colour over one half), and a glowing slot gets a halo of its colour round its parts: images
// made under the parts (named "Pattern") by ShowSkin.
//
// Scene fields (the tile template Prefabs/UI/ShopTile): "outline" (Image behind the card, the
// chosen/worn ring), "ballPreview", "kitPreview" (object references; the one of the skin's
// kind is shown), "ballMain", "ballPanels" (lists of Image references taking the ball's main
// and panel colours), "kitJersey", "kitTrim", "kitShorts", "kitSocks" (lists of Image
// references), "nameLabel", "stateLabel" (worn or owned), "priceLabel", "missingLabel" (Text
// references), "price" (the coin icon and the price label's group).
class ShopTile final : public engine::Component {
    ENGINE_COMPONENT(ShopTile)
public:
    enum class State {
        Worn,   // owned and worn now
        Owned,  // owned; a press wears it
        OnSale, // not owned; the total pays for it
        TooDear // not owned; the total is short of its price
    };

    engine::Ref<engine::Image> outline;
    engine::Ref<engine::GameObject> ballPreview;
    engine::Ref<engine::GameObject> kitPreview;
    std::vector<engine::Ref<engine::Image>> ballMain;
    std::vector<engine::Ref<engine::Image>> ballPanels;
    std::vector<engine::Ref<engine::Image>> kitJersey;
    std::vector<engine::Ref<engine::Image>> kitTrim;
    std::vector<engine::Ref<engine::Image>> kitShorts;
    std::vector<engine::Ref<engine::Image>> kitSocks;
    engine::Ref<engine::Text> nameLabel;
    engine::Ref<engine::Text> stateLabel;
    engine::Ref<engine::Text> priceLabel;
    engine::Ref<engine::Text> missingLabel;
    engine::Ref<engine::GameObject> price;

    // Draws `skin` in its own colours, pattern and glow, with its name. Once per tile.
    void ShowSkin(const Skin& skin);
    // The line under the name: "Wearing", "Owned", or the price (with the coins still missing
    // when the total is short); `chosen` rings the tile the buy button is for.
    void ShowState(State state, int cost, int coinsMissing, bool chosen);

    State CurrentState() const { return state; }
    const std::string& MissingText() const;
    engine::Button* GetButton() const;

    void Describe(engine::FieldVisitor& visitor) override;

private:
    engine::Image& AddOverlay(engine::Image& part, const glm::vec4& colour, float grow,
                              const glm::vec4& crop);
    void ShowPattern(const Skin& skin, const std::vector<engine::Ref<engine::Image>>& parts, float units);
    const std::vector<engine::Ref<engine::Image>>* SlotParts(SkinKind kind, int slot) const;

    State state = State::OnSale;
    std::vector<engine::Ref<engine::GameObject>> overlays;
};

} // namespace handoff
