// The coin shop as a player reaches it: pointer presses at the HUD's shop button, the tabs, the
// tiles, the buy and close buttons, hit-tested like a player's taps, in a whole session, on a
// first, second and third showing; what the store and the session hold afterwards.
#include "game/support/GameSessionFixture.h"

#include "actors/EnemyBeh.h"
#include "app/SceneList.h"
#include "game/LaunchOptions.h"
#include "game/LevelController.h"
#include "game/LevelInstancesLocator.h"
#include "game/SkinCatalogue.h"
#include "game/SkinPrices.h"
#include "game/SkinWardrobe.h"
#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "support/SqliteProbe.h"
#include "ui/MainUI.h"
#include "ui/ShopTile.h"
#include "ui/ShopWindow.h"
#include "ui/VictoryWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace handoff::testing {
namespace {

using State = GameController::CycleState;
using TileState = ShopTile::State;

const Skin& SkinById(std::string_view id) {
    const Skin* skin = FindSkin(id);
    if (!skin) throw std::logic_error("no skin " + std::string(id));
    return *skin;
}

int Coins() {
    return MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins);
}

class ShopTest : public GameSessionFixture {
protected:
    ShopWindow& Shop() { return *UI().shopWindow; }
    bool ShopShown() { return Shop().GetGameObject().ActiveSelf(); }
    ShopTile& Tile(std::string_view id) {
        ShopTile* tile = Shop().TileOf(id);
        if (!tile) throw std::logic_error("no tile " + std::string(id));
        return *tile;
    }
    void TapTile(std::string_view id) { TapOn(*Tile(id).GetButton()); }
    void TapBuy() { TapOn(*Shop().buyButton); }
    void OpenShopWith(const engine::Button& button) {
        TapOn(button);
        ASSERT_TRUE(ShopShown());
        Step(20); // past the opening animation, so the tiles stand still
    }
    void OpenShop() { OpenShopWith(*UI().shopButton); }
    void CloseShop() {
        TapOn(*Shop().GetCloseButtons().front());
        Step(20);
        ASSERT_FALSE(ShopShown());
    }
    std::string CoinsOnHud() { return UI().collectedCoinsLabel->GetText(); }
    // The taps of kWinTemplateOne moved to start at the next frame (template 1 has nothing that
    // moves before the first tap, so the schedule wins from any start).
    void PlayTheWinOfTemplateOneFromNow() {
        const int shift = Frame() + 1 - kWinTemplateOne.front();
        for (int tap : kWinTemplateOne)
            session->TapAt(tap + shift);
    }
};

TEST_F(ShopTest, BuyingAndWearingThroughTheTilesOnEveryShowingAndTheStoreKeepsItThroughARestart) {
    const Skin& sunny = SkinById("ball.sunny");
    const Skin& sky = SkinById("kit.sky");
    const int start = SkinPrice(sunny) + SkinPrice(sky) + 7;
    MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, start);
    Start(1);

    // First showing: the balls page, the free ball worn; a press on a ball for sale chooses
    // it, the buy button buys it.
    OpenShop();
    EXPECT_EQ(Shop().Page(), SkinKind::Ball);
    EXPECT_EQ(Tile("ball.classic").CurrentState(), TileState::Worn);
    EXPECT_EQ(Tile("ball.sunny").CurrentState(), TileState::OnSale);
    EXPECT_EQ(Shop().coinsLabel->GetText(), std::to_string(start));
    TapTile("ball.sunny");
    EXPECT_EQ(Shop().Chosen(), &sunny);
    EXPECT_EQ(Coins(), start) << "choosing spends nothing";
    EXPECT_EQ(Shop().buyLabel->GetText(), "Buy for " + std::to_string(SkinPrice(sunny)));
    TapBuy();
    EXPECT_EQ(Coins(), start - SkinPrice(sunny));
    EXPECT_TRUE(SkinWardrobe::IsOwned(sunny));
    EXPECT_EQ(&SkinWardrobe::Worn(SkinKind::Ball), &sunny);
    EXPECT_EQ(Tile("ball.sunny").CurrentState(), TileState::Worn);
    EXPECT_EQ(Tile("ball.classic").CurrentState(), TileState::Owned);
    EXPECT_EQ(Shop().coinsLabel->GetText(), std::to_string(start - SkinPrice(sunny)));
    EXPECT_EQ(CoinsOnHud(), std::to_string(start - SkinPrice(sunny))) << "the HUD shows what is left";
    EXPECT_FALSE(Shop().buyButton->GetGameObject().ActiveSelf()) << "nothing is chosen after the purchase";
    CloseShop();

    // Second showing: the kits page through its tab, a kit bought there.
    OpenShop();
    TapOn(*Shop().kitsTab);
    EXPECT_EQ(Shop().Page(), SkinKind::Kit);
    EXPECT_TRUE(Tile("kit.sky").GetGameObject().ActiveInHierarchy());
    EXPECT_FALSE(Tile("ball.sunny").GetGameObject().ActiveInHierarchy());
    EXPECT_EQ(Tile("kit.home").CurrentState(), TileState::Worn);
    TapTile("kit.sky");
    TapBuy();
    EXPECT_EQ(&SkinWardrobe::Worn(SkinKind::Kit), &sky);
    EXPECT_EQ(Coins(), 7);
    // Back on the balls page, a press on an owned ball wears it and spends nothing.
    TapOn(*Shop().ballsTab);
    TapTile("ball.classic");
    EXPECT_EQ(&SkinWardrobe::Worn(SkinKind::Ball), &DefaultSkin(SkinKind::Ball));
    EXPECT_EQ(Tile("ball.classic").CurrentState(), TileState::Worn);
    EXPECT_EQ(Coins(), 7);
    CloseShop();

    // Third showing: the store read afresh, and presses still answered.
    OpenShop();
    EXPECT_EQ(Shop().Page(), SkinKind::Ball);
    EXPECT_EQ(Tile("ball.sunny").CurrentState(), TileState::Owned);
    TapTile("ball.sunny");
    EXPECT_EQ(&SkinWardrobe::Worn(SkinKind::Ball), &sunny);
    EXPECT_EQ(Shop().Chosen(), nullptr) << "an owned skin is worn, not offered";
    CloseShop();
    EXPECT_EQ(Coins(), 7);

    // A restart: a new session on the same store file finds both skins owned and worn.
    session.reset();
    Reopen();
    Start(std::nullopt);
    EXPECT_EQ(Game().CoinsCount(), 7);
    OpenShop();
    EXPECT_EQ(Tile("ball.sunny").CurrentState(), TileState::Worn);
    TapOn(*Shop().kitsTab);
    EXPECT_EQ(Tile("kit.sky").CurrentState(), TileState::Worn);
    EXPECT_EQ(Tile("kit.home").CurrentState(), TileState::Owned);
}

// The colours drawn over a tile's parts of slot 1 (the ball's surface, the jersey): the parts'
// own and those of every image shown on them, each as (r, g, b) with its crop's share of the part.
struct DrawnColour {
    glm::vec3 rgb;
    float share;
};
void CollectDrawn(const engine::GameObject& object, std::vector<DrawnColour>& out) {
    if (!object.ActiveInHierarchy()) return;
    if (const auto* image = object.GetComponent<engine::Image>(); image && image->color.a > 0.0f) {
        const glm::vec4& c = image->crop;
        out.push_back({glm::vec3(image->color), std::max(c.z - c.x, 0.0f) * std::max(c.w - c.y, 0.0f)});
    }
    for (const engine::Transform* child : object.GetTransform().Children())
        CollectDrawn(child->GetGameObject(), out);
}
bool SameColour(glm::vec3 a, glm::vec3 b) {
    return glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(1e-3f)));
}

TEST_F(ShopTest, EveryTilesPreviewShowsItsSkinsPatternOverItsPartsAndAPlainSkinsShowsOnlyItsColour) {
    Start(1);
    OpenShop();
    for (SkinKind kind : {SkinKind::Ball, SkinKind::Kit}) {
        TapOn(kind == SkinKind::Ball ? *Shop().ballsTab : *Shop().kitsTab);
        for (const Skin* skin : SkinsOfKind(kind)) {
            SCOPED_TRACE(std::string(skin->id));
            ShopTile& tile = Tile(skin->id);
            const auto& parts = kind == SkinKind::Ball ? tile.ballMain : tile.kitJersey;
            ASSERT_FALSE(parts.empty());
            glm::vec3 own{0.5f};
            for (const auto& [slot, colour] : skin->slotColours)
                if (slot == 1) own = colour;
            std::vector<DrawnColour> drawn;
            for (const auto& part : parts)
                CollectDrawn(part->GetGameObject(), drawn);
            const bool patterned = skin->pattern.kind != SkinPattern::Kind::None && skin->pattern.slot == 1;
            const bool glowing = skin->glow > 0.0f && skin->glowSlot == 1;
            float patternShare = 0.0f;
            for (const DrawnColour& d : drawn)
                if (patterned && SameColour(d.rgb, skin->pattern.colour)) patternShare += d.share;
            if (patterned) {
                // Over some of the parts, never all of them: the slot's colour shows between.
                EXPECT_GT(patternShare, 0.1f) << "the pattern colour is not on the preview";
                EXPECT_LT(patternShare, static_cast<float>(parts.size()) - 0.1f)
                    << "the pattern covers every part";
                EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(),
                                        [&](const DrawnColour& d) { return SameColour(d.rgb, own); }));
            } else if (!glowing) {
                for (const DrawnColour& d : drawn)
                    EXPECT_TRUE(SameColour(d.rgb, own)) << "a plain skin's part shows (" << d.rgb.r << ", "
                                                        << d.rgb.g << ", " << d.rgb.b << ")";
            }
        }
    }
}

TEST_F(ShopTest, ASkinDearerThanTheTotalShowsTheCoinsMissingAndCannotBeBought) {
    const Skin& mint = SkinById("ball.mint");
    const int price = SkinPrice(mint);
    struct Case {
        const char* what;
        int coins;
        bool bought;
    };
    const Case cases[] = {
        {"one coin short", price - 1, false},
        {"no coins at all", 0, false},
        {"exactly the price", price, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, c.coins);
        Start(1);
        OpenShop();
        const std::string missing = std::to_string(price - c.coins);
        EXPECT_EQ(Tile("ball.mint").CurrentState(), c.bought ? TileState::OnSale : TileState::TooDear);
        if (!c.bought) EXPECT_EQ(Tile("ball.mint").MissingText(), missing + " more");
        TapTile("ball.mint");
        EXPECT_EQ(Shop().buyButton->IsInteractable(), c.bought);
        if (!c.bought) EXPECT_EQ(Shop().buyLabel->GetText(), "Need " + missing + " more");
        TapBuy(); // the press lands on the button whether or not it can be pressed
        EXPECT_EQ(SkinWardrobe::IsOwned(mint), c.bought);
        EXPECT_EQ(Coins(), c.bought ? 0 : c.coins) << "a refusal spends nothing";
        EXPECT_EQ(&SkinWardrobe::Worn(SkinKind::Ball), c.bought ? &mint : &DefaultSkin(SkinKind::Ball));
        session.reset();
        Reopen();
        MyPlayerPrefs::SetString(MyPlayerPrefs::KEY_OwnedSkins, u"");
        MyPlayerPrefs::SetString(MyPlayerPrefs::KEY_SelectedBallSkin, u"ball.classic");
    }
}

// The session counted the saved total once, at start-up: after a purchase the next win wrote
// that stale total plus the reward and gave the spent coins back.
TEST_F(ShopTest, ThePurchasesCoinsStaySpentAfterTheNextWin) {
    const Skin& sunny = SkinById("ball.sunny");
    const int start = SkinPrice(sunny) + 10;
    MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, start);
    Start(1);
    OpenShop();
    TapTile("ball.sunny");
    TapBuy();
    CloseShop();
    EXPECT_EQ(CoinsOnHud(), "10");
    EXPECT_EQ(Game().CoinsCount(), 10);

    PlayTheWinOfTemplateOneFromNow();
    ASSERT_TRUE(StepUntil([&] { return Game().State() == State::Won; }, 900));
    const int reward = Level().CoinsCollectedCount();
    ASSERT_GT(reward, 0);
    EXPECT_EQ(Coins(), 10 + reward);
    Reopen();
    EXPECT_EQ(Coins(), 10 + reward);
}

TEST_F(ShopTest, TheShopButtonIsThereUntilTheFirstTapAndTheLevelStandsStillWhileTheShopIsOpen) {
    // Level 3 has defenders that patrol from the start, before any tap.
    Start(3);
    std::vector<glm::vec3> starts;
    for (const engine::Ref<EnemyBeh>& enemy : *Instance().Enemies())
        starts.push_back(enemy->GetTransform().Position());
    Step(30);
    EnemyBeh* patrolling = nullptr;
    for (size_t i = 0; i < starts.size() && !patrolling; ++i)
        if (Instance().Enemies()->at(i)->GetTransform().Position() != starts[i])
            patrolling = Instance().Enemies()->at(i).Get();
    ASSERT_NE(patrolling, nullptr) << "a defender of level 3 is meant to patrol";
    EnemyBeh& defender = *patrolling;
    const glm::vec3 before = defender.GetTransform().Position();
    EXPECT_TRUE(UI().shopButton->GetGameObject().ActiveInHierarchy());

    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        OpenShop();
        EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
        const glm::vec3 standing = defender.GetTransform().Position();
        Step(60);
        SpaceAndStep();
        // A press on the dimmer beside the panel is the shop's, not the game's.
        PressAtAndStep({3.0f, 3.0f});
        EXPECT_EQ(defender.GetTransform().Position(), standing);
        EXPECT_FALSE(Level().IsLevelStarted()) << "no tap reached the level";
        CloseShop();
        EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
        EXPECT_FALSE(Level().IsLevelStarted()) << "closing returns to the moment before the first tap";
        EXPECT_TRUE(UI().shopButton->GetGameObject().ActiveInHierarchy());
        EXPECT_TRUE(UI().tutorialWidget->ActiveInHierarchy());
    }
    Step(5);
    EXPECT_NE(defender.GetTransform().Position(), before) << "the level goes on";

    // The first tap starts the run and takes the shop button away.
    TapAndStep();
    EXPECT_TRUE(Level().IsLevelStarted());
    EXPECT_FALSE(UI().shopButton->GetGameObject().ActiveInHierarchy());
}

TEST_F(ShopTest, TheVictoryWindowsShopOpensAboveItAndClosingReturnsToTheWindow) {
    MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, 1000);
    Start(1);
    PlayTheWinOfTemplateOneFromNow();
    VictoryWindow& victory = *UI().victoryWindow;
    ASSERT_TRUE(StepUntil([&] { return victory.GetGameObject().ActiveSelf(); }, 1200));
    Step(20);
    const int reward = Level().CoinsCollectedCount();
    ASSERT_EQ(Coins(), 1000 + reward) << "the win is saved before the shop";

    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        OpenShopWith(*UI().victoryShopButton);
        EXPECT_EQ(Shop().coinsLabel->GetText(), std::to_string(Coins()));
        CloseShop();
        EXPECT_TRUE(victory.GetGameObject().ActiveSelf());
        EXPECT_FALSE(victory.IsClosingStarted());
        EXPECT_EQ(Game().State(), State::Won);
    }
    OpenShopWith(*UI().victoryShopButton);
    TapOn(*Shop().kitsTab);
    TapTile("kit.lagoon");
    TapBuy();
    const int left = 1000 + reward - SkinPrice(SkinById("kit.lagoon"));
    EXPECT_EQ(Coins(), left);
    EXPECT_EQ(Game().CoinsCount(), left);
    CloseShop();

    // The claim answers the window as before; the next level starts from what is left.
    TapOn(*victory.claimBtn);
    ASSERT_TRUE(StepUntil([&] { return Game().State() == State::Playing; }, 300));
    EXPECT_EQ(Game().CycleLevelNum(), 2);
    EXPECT_EQ(CoinsOnHud(), std::to_string(left));
    EXPECT_TRUE(UI().shopButton->GetGameObject().ActiveInHierarchy());
}

TEST_F(ShopTest, APurchaseTheStoreRefusesSaysSoAndSpendsNothing) {
    const Skin& sunny = SkinById("ball.sunny");
    MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, 500);
    Start(1);
    OpenShop();
    TapTile("ball.sunny");
    {
        // Every write fails, as a full disk would make it.
        SqliteProbe probe(StorePath());
        probe.Execute("CREATE TRIGGER refuse_insert BEFORE INSERT ON prefs BEGIN SELECT RAISE(ABORT, 'no room'); END;"
                      "CREATE TRIGGER refuse_update BEFORE UPDATE ON prefs BEGIN SELECT RAISE(ABORT, 'no room'); END;");
    }
    TapBuy();
    EXPECT_EQ(Coins(), 500);
    EXPECT_FALSE(SkinWardrobe::IsOwned(sunny));
    EXPECT_NE(Shop().statusLabel->GetText().find("could not be saved"), std::string::npos);
    EXPECT_EQ(Tile("ball.sunny").CurrentState(), TileState::OnSale);
    EXPECT_EQ(Game().CoinsCount(), 500);
    // Wearing an owned skin that cannot be saved leaves the shop standing too.
    TapTile("ball.classic");
    EXPECT_EQ(Shop().statusLabel->GetText(), "Could not save that choice");
    CloseShop();
}

// A practice run saves nothing, so it has no shop to spend the saved coins in.
TEST_F(ShopTest, APracticeRunHasNoShop) {
    MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, 500);
    HeadlessSession::Settings settings;
    settings.buildList = BuildScenes();
    settings.level = 1;
    session = std::make_unique<HeadlessSession>(settings);
    LaunchOptions::Current().saveProgress = false;
    Step();
    ASSERT_NE(session->Level()->InstancesLocator(), nullptr);
    EXPECT_FALSE(UI().shopButton->GetGameObject().ActiveInHierarchy());
    EXPECT_FALSE(engine::UiSystem::PressButton("ShopButton"));
    UI().ShowShopWindow();
    EXPECT_FALSE(ShopShown());

    PlayTheWinOfTemplateOneFromNow();
    VictoryWindow& victory = *UI().victoryWindow;
    ASSERT_TRUE(StepUntil([&] { return victory.GetGameObject().ActiveSelf(); }, 1200));
    EXPECT_FALSE(UI().victoryShopButton->GetGameObject().ActiveInHierarchy());
    EXPECT_EQ(Coins(), 500);
    LaunchOptions::Current().saveProgress = true;
}

} // namespace
} // namespace handoff::testing
