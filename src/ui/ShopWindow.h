#pragma once

#include "game/SkinCatalogue.h"
#include "ui/BaseWindow.h"

#include <glm/vec2.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Image;
class RectTransform;
class Text;
} // namespace engine

namespace handoff {

class ShopTile;

// The coin shop: two pages of skins, the balls and the team kits, each skin a tile with a
// drawing of it, its name and its state (worn, owned, or its price, with the coins still
// missing when the total is short). A press on an owned skin wears it at once; a press on one
// for sale chooses it, and the buy button under the pages buys it (in one store transaction,
// SkinWardrobe::Buy) or, when the total is short, says how many coins are missing and cannot
// be pressed. The coin total shown is the store's.
//
// The tiles are built from `tileTemplate` the first time the window is prepared, one per skin
// under its page, named after the skin's id; each showing opens on the balls and reads the
// store afresh.
//
// Scene fields (besides BaseWindow's): "ballsTab", "kitsTab", "buyButton" (Button references),
// "ballsPage", "kitsPage" (object references: the tiles' parents), "buyLabel", "statusLabel",
// "coinsLabel" (Text references), "panel" (the panel's RectTransform), "tileTemplate" (template
// path), "columns" (int), "tileSpacing" (vec2, canvas units), "wideColumns" (int),
// "wideTileScale" (float).
//
// On a screen wider than tall there is room at the sides but not above: the panel widens, the
// pages take `wideColumns` columns and the tiles grow by `wideTileScale`, so that they read as
// well as in portrait. The layout follows the screen while the shop is shown.
class ShopWindow final : public BaseWindow {
    ENGINE_COMPONENT(ShopWindow)
public:
    struct Args {
        // Run after each purchase the store has taken: the coin total has changed.
        Action onCoinsSpent;
    };

    engine::Ref<engine::Button> ballsTab;
    engine::Ref<engine::Button> kitsTab;
    engine::Ref<engine::Button> buyButton;
    engine::Ref<engine::GameObject> ballsPage;
    engine::Ref<engine::GameObject> kitsPage;
    engine::Ref<engine::Text> buyLabel;
    engine::Ref<engine::Text> statusLabel;
    engine::Ref<engine::Text> coinsLabel;
    engine::Ref<engine::RectTransform> panel;
    std::string tileTemplate = "Prefabs/UI/ShopTile";
    int columns = 3;
    glm::vec2 tileSpacing{24.0f, 24.0f};
    int wideColumns = 4;
    float wideTileScale = 1.5f;

    // Prepares one showing: builds the tiles the first time, wires the tabs, tiles, buy and
    // close buttons, shows the balls page as the store has it, and keeps `onClose` for the end
    // of the close animation.
    void Init(Args args, Action onClose);

    // Shows the page of one kind (what the tabs do); forgets the skin chosen to buy.
    void ShowPage(SkinKind kind);
    SkinKind Page() const { return page; }
    // The tile of the skin with this id, or nullptr.
    ShopTile* TileOf(std::string_view skinId) const;
    // The skin the buy button is for, or nullptr.
    const Skin* Chosen() const { return chosen; }

    // Unwires the tabs, tiles and buy button as well: a closing shop sells nothing.
    void RemoveButtonsListeners() override;

    void Describe(engine::FieldVisitor& visitor) override;

protected:
    void Update() override;

private:
    void BuildTiles();
    // Places the tiles and sizes the panel for the canvas's shape, when it changed.
    void LayOut();
    // The tiles of the page, the coin total and the buy button, from the store.
    void Refresh();
    void OnTilePressed(const Skin& skin);
    void OnBuyPressed();
    void SetStatus(std::string text);

    std::vector<std::pair<const Skin*, engine::Ref<ShopTile>>> tiles;
    const Skin* chosen = nullptr;
    SkinKind page = SkinKind::Ball;
    Action onCoinsSpent;
    // The layout in place: 0 none yet, 1 narrow, 2 wide; and the panel's width as designed.
    int layout = 0;
    float narrowPanelWidth = 0.0f;
};

} // namespace handoff
