#pragma once

#include "ui/DefeatWindow.h"
#include "ui/MainUIBase.h"
#include "ui/SettingsWindow.h"
#include "ui/ShopWindow.h"
#include "ui/VictoryWindow.h"

namespace engine {
class Button;
class Camera;
class Canvas;
class GameObject;
class Text;
} // namespace engine

namespace handoff {

class CoinsToCounterBeh;
class LevelProgressBar;
class UIFadeBeh;

// The game's HUD: the level name, the coin counter, the tutorial hint, the in-level
// container, the victory and defeat windows and the fade overlay. One instance serves the
// whole run: Init marks its object to survive scene loads.
//
// Scene fields (besides MainUIBase's): "victoryWindow", "defeatWindow", "fadeBeh" (component
// references), "levelNumText", "collectedCoinsLabel" (Text references),
// "mainScreenUiContainer", "tutorialWidget" (object references), "canvasRaycaster" (the
// HUD's Canvas, whose taps the UI system hit-tests), "settingsWindow", "settingsButton" (the
// gear in the in-level container), "coinFlight" (the CoinsToCounterBeh of the counter),
// "shopWindow", "shopButton" (in the in-level container, shown before a level's first tap),
// "victoryShopButton" (on the victory window's panel),
// "progressBar" (the level's progress under the top row, optional).
class MainUI final : public MainUIBase {
    ENGINE_COMPONENT(MainUI)
public:
    engine::Ref<VictoryWindow> victoryWindow;
    engine::Ref<DefeatWindow> defeatWindow;
    engine::Ref<UIFadeBeh> fadeBeh;
    engine::Ref<engine::Text> levelNumText;
    engine::Ref<engine::Text> collectedCoinsLabel;
    engine::Ref<engine::GameObject> mainScreenUiContainer;
    engine::Ref<engine::GameObject> tutorialWidget;
    engine::Ref<engine::Canvas> canvasRaycaster;
    engine::Ref<SettingsWindow> settingsWindow;
    engine::Ref<engine::Button> settingsButton;
    engine::Ref<CoinsToCounterBeh> coinFlight;
    engine::Ref<ShopWindow> shopWindow;
    engine::Ref<engine::Button> shopButton;
    engine::Ref<engine::Button> victoryShopButton;
    engine::Ref<LevelProgressBar> progressBar;

    // Marks the HUD's object to survive scene loads, then creates the window list. Once, at
    // start-up.
    void Init() override;

    // Shows `v` as a plain decimal number.
    void DrawCoinsCount(int v);
    // Shows "Level " followed by `num`.
    void SetCurrentLevelName(int num);
    void SetLevelSceneUiActive(bool v);
    void SetTutorialWidgetActive(bool v);
    // The gear is there while a level is played, and gone during its ending.
    void SetSettingsButtonShown(bool shown);
    // The ball's way from the start (0) to the goal (1), on the progress bar.
    void SetLevelProgress(float progress);
    // A coin was picked up: the counter pulses.
    void PulseCoinsCounter();
    // The won level's coins fly from `fromScreen` to the counter, which counts from
    // `startTotal` up by `coins`; then `onDone` runs (at once without a coin flight).
    void FlyCoinsToCounter(const glm::vec2& fromScreen, int coins, int startTotal, Action onDone);

    // Prepare the window with the payload and the HUD's close callback, then open it.
    void ShowVictoryWindow(const VictoryWindow::Args& payload);
    void ShowDefeatWindow(const DefeatWindow::Args& payload);
    // Opens the settings window (the gear's press), once at a time. The game stands still
    // (time scale 0) until it has closed, then goes on at the time scale it had.
    void ShowSettingsWindow();
    // From the opening until the end of the close animation.
    bool IsSettingsOpen() const { return settingsOpen; }
    // Opens the shop (the press of a shop button), once at a time, standing the game still as
    // the settings do. Refused while the settings are open or the victory window is closing.
    void ShowShopWindow();
    bool IsShopOpen() const { return shopOpen; }
    // The HUD's shop button: there while no run is going (before a level's first tap), when
    // the shop is available.
    void SetShopButtonShown(bool shown);
    // Whether this run may spend the saved coins: a practice run, which saves nothing, has no
    // shop (its buttons are hidden and ShowShopWindow does nothing).
    void SetShopAvailable(bool available);
    // Run after every purchase in the shop: the store's coin total has changed.
    void SetCoinsSpentListener(Action listener) { coinsSpentListener = std::move(listener); }

    UIFadeBeh* FadeBeh() const;
    engine::Canvas* GetCanvasRaycaster() const;

    // A "+count" text where a star was picked up. Draws nothing when the point is below or
    // above the screen; otherwise asks the template registry for the floating-text template,
    // which it does not have yet: that request throws std::logic_error.
    void DrawStarPickedUpFlyText(const glm::vec3& worldPos, int count, const engine::Camera& camera);

    void Describe(engine::FieldVisitor& visitor) override;

private:
    // Opens `window` with the game stood still (time scale 0) until its close animation has
    // ended; `open` is true for that long. `init` prepares the window with its close callback.
    void OpenPausing(BaseWindow& window, bool MainUI::*open, const std::function<void(Action onClose)>& init);

    bool settingsOpen = false;
    bool shopOpen = false;
    bool shopAvailable = true;
    float timeScaleBeforePause = 1.0f;
    Action coinsSpentListener;
};

} // namespace handoff
