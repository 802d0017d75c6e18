/*
 * Runs the shop on one list of skin and tile pairs, built by the first Init and reused by later
 * ones. Presses change `chosen` or the wardrobe and then call Refresh, which works out the current
 * page again from the stored coins and the wardrobe instead of patching single tiles. Placement is
 * separate: Update calls LayOut each frame, and tiles move only when the choice between narrow and
 * wide changes. Init has to build the tiles before it wires them, because each tile's button gets
 * its own listener.
 */
#include "ui/ShopWindow.h"

#include "foundation/Utils.h"
#include "game/SkinPrices.h"
#include "game/SkinWardrobe.h"
#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/resources/TreeBuilder.h"
#include "platform/storage/StoreError.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "ui/ShopTile.h"

#include <algorithm>
#include <string>

namespace handoff {

ENGINE_REGISTER_COMPONENT(ShopWindow);

namespace {

const glm::vec4 kTabShown{0.13f, 0.59f, 0.95f, 1.0f}; // the buttons' blue
const glm::vec4 kTabHidden{0.22f, 0.28f, 0.34f, 1.0f};

int CoinTotal() {
    return MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins);
}

// Each Wardrobe call on a button press goes to the store; a store that refuses it must leave
// the shop standing, with a line saying why.
template <typename Write>
bool Saved(Write&& write, const std::string& what) {
    // Only StoreError is turned into false; an exception of another type passes on to the caller.
    try {
        write();
        return true;
    } catch (const engine::StoreError& error) {
        engine::Log::Write("Shop: " + what + " was not saved: " + error.what());
        return false;
    }
}

} // namespace

void ShopWindow::Init(Args args, Action onClose) {
    // An empty list means no earlier build made a tile, so a build that failed completely is tried
    // again at the next showing.
    if (tiles.empty()) BuildTiles();
    onCoinsSpent = std::move(args.onCoinsSpent);
    // Listeners are added to those already there, so the previous showing's must go first or one
    // press would act twice.
    RemoveButtonsListeners();
    engine::Ref<ShopWindow> self(this);
    const auto wire = [&self](engine::Button* button, auto action) {
        if (!button) return;
        // `wire` sees `self` by reference, but the listener outlives Init and therefore takes its
        // own copy of it and of the action.
        button->onClick.AddListener([self, action] {
            if (ShopWindow* window = self.Get()) action(*window);
        });
    };
    wire(ballsTab.Get(), [](ShopWindow& window) { window.ShowPage(SkinKind::Ball); });
    wire(kitsTab.Get(), [](ShopWindow& window) { window.ShowPage(SkinKind::Kit); });
    wire(buyButton.Get(), [](ShopWindow& window) { window.OnBuyPressed(); });
    for (const auto& [skin, tile] : tiles) {
        // The listener keeps this pointer, so the Skin must live at least as long as the wiring.
        const Skin* pressed = skin;
        if (ShopTile* shown = tile.Get())
            wire(shown->GetButton(), [pressed](ShopWindow& window) { window.OnTilePressed(*pressed); });
    }
    onCloseExternal = [onClose = std::move(onClose)] { Utils::SafeInvoke(onClose); };
    SetCloseButtonsListener([self] {
        if (ShopWindow* window = self.Get()) window->StartCloseAnim(nullptr);
    });
    SetStatus("Tap a skin to wear it or to see its price");
    ShowPage(SkinKind::Ball);
    BaseInit();
}

void ShopWindow::RemoveButtonsListeners() {
    BaseWindow::RemoveButtonsListeners();
    // While it closes the shop sells nothing.
    for (engine::Button* button : {ballsTab.Get(), kitsTab.Get(), buyButton.Get()})
        if (button) button->onClick.RemoveAllListeners();
    for (const auto& entry : tiles)
        if (ShopTile* tile = entry.second.Get())
            if (engine::Button* button = tile->GetButton()) button->onClick.RemoveAllListeners();
}

void ShopWindow::BuildTiles() {
    // Balls are added before kits. LayOut depends on each kind being one unbroken run, since it
    // restarts its count whenever the kind changes.
    for (const SkinKind kind : {SkinKind::Ball, SkinKind::Kit}) {
        engine::GameObject* pageObject = (kind == SkinKind::Ball ? ballsPage : kitsPage).Get();
        if (!pageObject) continue;
        for (const Skin* skin : SkinsOfKind(kind)) {
            engine::GameObject* made = engine::Instantiate(tileTemplate, &pageObject->GetTransform());
            ShopTile* tile = made ? made->GetComponent<ShopTile>() : nullptr;
            if (!tile) {
                engine::Log::Write("Shop: the tile template '" + tileTemplate + "' has no ShopTile; no tile for '" +
                                   std::string(skin->id) + "'");
                // The object was already placed under the page, so without this a useless copy
                // would stay there.
                if (made) engine::Destroy(*made);
                continue;
            }
            made->SetName(std::string(skin->id));
            tile->ShowSkin(*skin);
            tiles.emplace_back(skin, engine::Ref<ShopTile>(tile));
        }
    }
    // Zero matches neither the narrow nor the wide value, so LayOut cannot take its early exit and
    // places the new tiles.
    layout = 0;
    LayOut();
}

void ShopWindow::Update() {
    LayOut();
}

void ShopWindow::LayOut() {
    const engine::RectTransform* own = GetComponent<engine::RectTransform>();
    engine::RectTransform* card = panel.Get();
    // Leaving here does not touch `layout`, so the placement is tried again on the next Update.
    if (!own || !card || tiles.empty()) return;
    // Read once, before the panel is first widened; a later reading could take the wide width for
    // the designed one.
    if (narrowPanelWidth <= 0.0f) narrowPanelWidth = card->sizeDelta.x;
    const engine::RectTransform* tileRect = tiles.front().second ? tiles.front().second->GetComponent<engine::RectTransform>() : nullptr;
    if (!tileRect) return;
    const glm::vec2 tileSize = tileRect->sizeDelta;
    // A row has one gap fewer than it has tiles. With tiles 200 wide and gaps of 24, three columns
    // take 648, and four at scale 1.5 take (800 + 72) * 1.5 = 1308.
    const auto gridWidth = [&](int count, float scale) {
        return (static_cast<float>(count) * tileSize.x + static_cast<float>(count - 1) * tileSpacing.x) * scale;
    };
    // The panel's margin beside the grid stays as designed.
    const float margin = narrowPanelWidth - gridWidth(columns, 1.0f);
    const float wideWidth = gridWidth(wideColumns, wideTileScale) + margin;
    // Wide needs 5 percent more canvas than the wide panel itself. Continuing the example, a 700
    // panel has a margin of 52, so the wide panel is 1360 and the canvas must be at least 1428.
    const bool wide = own->CanvasRect().Width() >= wideWidth * 1.05f;
    if (layout == (wide ? 2 : 1)) return;
    layout = wide ? 2 : 1;
    card->sizeDelta.x = wide ? wideWidth : narrowPanelWidth;
    const int perRow = wide ? wideColumns : columns;
    const float scale = wide ? wideTileScale : 1.0f;
    // The tiles grow through their local scale, which leaves sizeDelta alone, so the distance
    // between them has to be scaled here too.
    const glm::vec2 step = (tileSize + tileSpacing) * scale;
    int index = 0;
    SkinKind kind = tiles.front().first->kind;
    for (const auto& [skin, tile] : tiles) {
        // Each kind has its own page, so its first tile starts again at the top left.
        if (skin->kind != kind) {
            kind = skin->kind;
            index = 0;
        }
        engine::RectTransform* rect = tile ? tile->GetComponent<engine::RectTransform>() : nullptr;
        // Skipped before the index moves on, so a missing tile leaves no hole in the grid.
        if (!rect) continue;
        // Rows from the top of the page, centred across it.
        const int column = index % perRow;
        const int row = index / perRow;
        // Anchor and pivot both sit at the top centre: x is counted from the page's middle and
        // rows go down as negative y. Three columns land at -1, 0 and 1 steps, four at -1.5, -0.5,
        // 0.5 and 1.5.
        rect->anchorMin = rect->anchorMax = {0.5f, 1.0f};
        rect->pivot = {0.5f, 1.0f};
        rect->anchoredPosition = {(static_cast<float>(column) - static_cast<float>(perRow - 1) * 0.5f) * step.x,
                                  -static_cast<float>(row) * step.y};
        tile->GetTransform().SetLocalScale({scale, scale, 1.0f});
        ++index;
    }
}

void ShopWindow::ShowPage(SkinKind kind) {
    page = kind;
    // Cleared before Refresh, which then hides the buy button; otherwise it could offer a skin
    // from the page just left.
    chosen = nullptr;
    if (ballsPage) ballsPage->SetActive(kind == SkinKind::Ball);
    if (kitsPage) kitsPage->SetActive(kind == SkinKind::Kit);
    const auto paintTab = [](engine::Button* tab, bool shown) {
        if (engine::Image* image = tab ? tab->GetComponent<engine::Image>() : nullptr)
            image->SetColor(shown ? kTabShown : kTabHidden);
    };
    paintTab(ballsTab.Get(), kind == SkinKind::Ball);
    paintTab(kitsTab.Get(), kind == SkinKind::Kit);
    Refresh();
}

ShopTile* ShopWindow::TileOf(std::string_view skinId) const {
    for (const auto& [skin, tile] : tiles)
        if (skin->id == skinId) return tile.Get();
    return nullptr;
}

// Tiles of the other page keep their old state until ShowPage switches to them and calls this
// again.
void ShopWindow::Refresh() {
    const int total = CoinTotal();
    if (coinsLabel) coinsLabel->SetText(std::to_string(total));
    const Skin& worn = SkinWardrobe::Worn(page);
    for (const auto& [skin, tileRef] : tiles) {
        ShopTile* tile = tileRef.Get();
        if (!tile || skin->kind != page) continue;
        const int price = SkinPrice(*skin);
        ShopTile::State state = ShopTile::State::OnSale;
        // Compared by address, so Worn must return the same Skin object that the tile list points
        // to. Price matters only for a skin neither worn nor owned, and a price equal to the total
        // still counts as on sale.
        if (skin == &worn)
            state = ShopTile::State::Worn;
        else if (SkinWardrobe::IsOwned(*skin))
            state = ShopTile::State::Owned;
        else if (price > total)
            state = ShopTile::State::TooDear;
        // Clamped because a price below the total would give a negative shortage: 50 against 120
        // gives 0, while 150 gives 30.
        tile->ShowState(state, price, std::max(0, price - total), skin == chosen);
    }
    engine::Button* buy = buyButton.Get();
    if (!buy) return;
    buy->GetGameObject().SetActive(chosen != nullptr);
    if (!chosen) return;
    const int price = SkinPrice(*chosen);
    const bool affordable = price <= total;
    buy->SetInteractable(affordable);
    if (buyLabel)
        buyLabel->SetText(affordable ? "Buy for " + std::to_string(price) : "Need " + std::to_string(price - total) + " more");
}

void ShopWindow::OnTilePressed(const Skin& skin) {
    const std::string title(skin.title);
    if (SkinWardrobe::IsOwned(skin)) {
        // Dropped whether or not the save succeeds, so the buy button goes away in both cases.
        chosen = nullptr;
        const bool saved = Saved([&] { SkinWardrobe::Wear(skin); }, "wearing '" + std::string(skin.id) + "'");
        SetStatus(saved ? "Wearing " + title : "Could not save that choice");
        Refresh();
        return;
    }
    // Nothing is spent here; the press only marks the skin, and Refresh rings its tile and brings
    // up the buy button.
    chosen = &skin;
    const int price = SkinPrice(skin);
    const int total = CoinTotal();
    SetStatus(title + " costs " + std::to_string(price) + " coins; you have " + std::to_string(total));
    Refresh();
}

void ShopWindow::OnBuyPressed() {
    const Skin* skin = chosen;
    if (!skin) return;
    const std::string title(skin->title);
    const SkinWardrobe::Purchase purchase = SkinWardrobe::Buy(*skin, SkinPrice(*skin));
    // The outcomes that leave the skin owned clear `chosen`, which hides the buy button. The other
    // two keep it, so the same skin stays selected.
    switch (purchase.outcome) {
    case SkinWardrobe::Outcome::Bought:
        chosen = nullptr;
        SetStatus(title + " is yours");
        break;
    case SkinWardrobe::Outcome::AlreadyOwned:
        chosen = nullptr;
        SetStatus(title + " is yours already");
        break;
    case SkinWardrobe::Outcome::NotEnoughCoins:
        SetStatus(std::to_string(purchase.coinsMissing) + " more coins needed for " + title);
        break;
    case SkinWardrobe::Outcome::NotSaved:
        SetStatus("The purchase could not be saved; no coins were spent");
        break;
    }
    Refresh();
    // Runs last, when the shop already shows the new total, and only for a real purchase:
    // AlreadyOwned does not trigger it.
    if (purchase.outcome == SkinWardrobe::Outcome::Bought) Utils::SafeInvoke(onCoinsSpent);
}

void ShopWindow::SetStatus(std::string text) {
    if (statusLabel) statusLabel->SetText(std::move(text));
}

// Only the scene's references and layout settings are listed; the tiles, the chosen skin and the
// page are set at run time.
void ShopWindow::Describe(engine::FieldVisitor& visitor) {
    BaseWindow::Describe(visitor);
    visitor.Field("ballsTab", ballsTab);
    visitor.Field("kitsTab", kitsTab);
    visitor.Field("buyButton", buyButton);
    visitor.Field("ballsPage", ballsPage);
    visitor.Field("kitsPage", kitsPage);
    visitor.Field("buyLabel", buyLabel);
    visitor.Field("statusLabel", statusLabel);
    visitor.Field("coinsLabel", coinsLabel);
    visitor.Field("panel", panel);
    visitor.Field("tileTemplate", tileTemplate);
    visitor.Field("columns", columns);
    visitor.Field("tileSpacing", tileSpacing);
    visitor.Field("wideColumns", wideColumns);
    visitor.Field("wideTileScale", wideTileScale);
}

} // namespace handoff
