/*
 * Connects the HUD's buttons, labels and windows to the calls the game makes. Every window opens
 * in the same order: OnWindowOpening makes a pair of callbacks, the window's Init receives the
 * closing one, and the opening one then shows the window. Settings and shop take this path through
 * OpenPausing, which also stops game time and keeps a flag raised until the window has closed.
 * Init has to run before any window opens, because the base class creates the list of open windows
 * there.
 */
#include "ui/MainUI.h"

#include "foundation/Utils.h"
#include "game/PrefabsLocator.h"
#include "platform/audio/Sound.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/ui/Button.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "foundation/Utils.h"
#include "ui/CoinsToCounterBeh.h"
#include "ui/LevelProgressBar.h"
#include "ui/UIFadeBeh.h"

#include <string>

namespace handoff {

ENGINE_REGISTER_COMPONENT(MainUI);

void MainUI::Init() {
    engine::DontDestroyOnLoad(GetGameObject());
    MainUIBase::Init();
    if (engine::Button* gear = settingsButton.Get()) {
        engine::Ref<MainUI> self(this);
        // Clearing first keeps one press to one call, even if Init is run again.
        gear->onClick.RemoveAllListeners();
        gear->onClick.AddListener([self] {
            if (MainUI* ui = self.Get()) ui->ShowSettingsWindow();
        });
    }
    // Both shop buttons lead to the same window; either may be absent from the scene.
    for (engine::Button* shop : {shopButton.Get(), victoryShopButton.Get()}) {
        if (!shop) continue;
        engine::Ref<MainUI> self(this);
        shop->onClick.RemoveAllListeners();
        shop->onClick.AddListener([self] {
            if (MainUI* ui = self.Get()) ui->ShowShopWindow();
        });
    }
}

void MainUI::DrawCoinsCount(int v) {
    // Plain digits while they are few; from a million on the game's compact form ("1.23M",
    // at most "-2.14B"), shorter than the seven to eleven digits it stands for.
    constexpr int kCompactFrom = 1000000;
    // 999999 is still written in full and 1000000 is not. Testing both signs avoids taking the
    // absolute value, which overflows for the smallest int.
    const bool compact = v >= kCompactFrom || v <= -kCompactFrom;
    collectedCoinsLabel->SetText(compact ? Utils::NumToString(v) : std::to_string(v));
}

void MainUI::SetCurrentLevelName(int num) {
    levelNumText->SetText("Level " + std::to_string(num));
}

void MainUI::SetLevelSceneUiActive(bool v) {
    mainScreenUiContainer->SetActive(v);
}

void MainUI::SetTutorialWidgetActive(bool v) {
    tutorialWidget->SetActive(v);
}

void MainUI::SetSettingsButtonShown(bool shown) {
    if (engine::Button* gear = settingsButton.Get()) gear->GetGameObject().SetActive(shown);
}

void MainUI::SetLevelProgress(float progress) {
    if (LevelProgressBar* bar = progressBar.Get()) bar->SetProgress(progress);
}

void MainUI::PulseCoinsCounter() {
    if (CoinsToCounterBeh* flight = coinFlight.Get()) flight->Pulse();
}

void MainUI::FlyCoinsToCounter(const glm::vec2& fromScreen, int coins, int startTotal, Action onDone) {
    CoinsToCounterBeh* flight = coinFlight.Get();
    if (!flight) {
        // Without the flight component the final total is written at once, so the label and the
        // callback end up as they would after a flight.
        DrawCoinsCount(startTotal + coins);
        Utils::SafeInvoke(onDone);
        return;
    }
    flight->Play(fromScreen, coins, startTotal, std::move(onDone));
}

void MainUI::ShowVictoryWindow(const VictoryWindow::Args& payload) {
    VictoryWindow& window = *victoryWindow;
    WindowActivityController controller = OnWindowOpening(window, nullptr, nullptr);
    // The window is prepared while the opening callback has yet to activate it, so this showing's
    // payload is in place first.
    window.Init(payload, controller.onClose);
    controller.onOpen();
    engine::Sound::Play("Victory");
}

void MainUI::ShowDefeatWindow(const DefeatWindow::Args& payload) {
    DefeatWindow& window = *defeatWindow;
    WindowActivityController controller = OnWindowOpening(window, nullptr, nullptr);
    window.Init(payload, controller.onClose);
    controller.onOpen();
    engine::Sound::Play("Defeat");
}

void MainUI::ShowSettingsWindow() {
    SettingsWindow* window = settingsWindow.Get();
    // Settings and shop exclude each other because they share one saved time scale. If the shop
    // opened over the settings, it would save 0 in place of, say, 1, and closing both would leave
    // the game stopped.
    if (!window || settingsOpen || shopOpen) return;
    OpenPausing(*window, &MainUI::settingsOpen, [window](Action onClose) { window->Init(std::move(onClose)); });
}

void MainUI::ShowShopWindow() {
    ShopWindow* window = shopWindow.Get();
    if (!window || !shopAvailable || settingsOpen || shopOpen) return;
    // A victory window already answered is on its way out with the level behind it.
    if (VictoryWindow* victory = victoryWindow.Get();
        victory && victory->GetGameObject().ActiveSelf() && victory->IsClosingStarted())
        return;
    engine::Ref<MainUI> self(this);
    ShopWindow::Args args;
    args.onCoinsSpent = [self] {
        // The listener is looked up at each purchase, so one set after the shop opened is still
        // the one that runs.
        if (MainUI* ui = self.Get()) Utils::SafeInvoke(ui->coinsSpentListener);
    };
    // The lambda may hold args by reference because OpenPausing calls it before returning; nothing
    // keeps it afterwards.
    OpenPausing(*window, &MainUI::shopOpen,
                [window, &args](Action onClose) { window->Init(std::move(args), std::move(onClose)); });
}

void MainUI::SetShopButtonShown(bool shown) {
    if (engine::Button* shop = shopButton.Get()) shop->GetGameObject().SetActive(shown && shopAvailable);
}

// Turning the shop off hides both buttons. Turning it on brings back only the one on the victory
// window; the HUD's own button waits for the next SetShopButtonShown(true).
void MainUI::SetShopAvailable(bool available) {
    shopAvailable = available;
    if (!available) SetShopButtonShown(false);
    if (engine::Button* shop = victoryShopButton.Get()) shop->GetGameObject().SetActive(available);
}

// The pointer to member picks which flag this opening owns, so settings and shop share the code.
// It is captured by value, since the closing callback runs long after this call has returned.
void MainUI::OpenPausing(BaseWindow& window, bool MainUI::*open, const std::function<void(Action onClose)>& init) {
    this->*open = true;
    // Must be read before the next line sets the scale to zero, or closing would restore zero.
    timeScaleBeforePause = engine::Time::TimeScale();
    engine::Time::SetTimeScale(0.0f);
    engine::Ref<MainUI> self(this);
    // This callback runs after the window has been hidden and unlisted, so the flag falls and time
    // resumes only once the window is gone.
    WindowActivityController controller = OnWindowOpening(window, nullptr, [self, open] {
        MainUI* ui = self.Get();
        if (!ui) return;
        ui->*open = false;
        engine::Time::SetTimeScale(ui->timeScaleBeforePause);
    });
    init(controller.onClose);
    controller.onOpen();
}

UIFadeBeh* MainUI::FadeBeh() const {
    return fadeBeh.Get();
}

engine::Canvas* MainUI::GetCanvasRaycaster() const {
    return canvasRaycaster.Get();
}

void MainUI::DrawStarPickedUpFlyText(const glm::vec3& worldPos, int count, const engine::Camera& lens) {
    (void)count;
    const glm::vec3 screenPoint = WorldToScreenPoint(lens, worldPos);
    const glm::vec2 screen = engine::UiSystem::Current().ScreenSize();
    // Only the height is tested here; a point exactly on the top or bottom edge still counts as on
    // the screen.
    if (screenPoint.y < 0.0f || screenPoint.y > screen.y) return;
    const engine::UiRect canvasRect = canvasRectTransform->CanvasRect();
    const glm::vec2 canvasToScreen{canvasRect.Width() / screen.x, canvasRect.Height() / screen.y};
    (void)canvasToScreen;
    // The registry has no floating-text template yet: this request fails.
    PrefabsLocator::Instance()->GetFlyTextPref();
}

void MainUI::Describe(engine::FieldVisitor& visitor) {
    MainUIBase::Describe(visitor);
    visitor.Field("victoryWindow", victoryWindow);
    visitor.Field("defeatWindow", defeatWindow);
    visitor.Field("fadeBeh", fadeBeh);
    visitor.Field("levelNumText", levelNumText);
    visitor.Field("collectedCoinsLabel", collectedCoinsLabel);
    visitor.Field("mainScreenUiContainer", mainScreenUiContainer);
    visitor.Field("tutorialWidget", tutorialWidget);
    visitor.Field("canvasRaycaster", canvasRaycaster);
    visitor.Field("settingsWindow", settingsWindow);
    visitor.Field("settingsButton", settingsButton);
    visitor.Field("coinFlight", coinFlight);
    visitor.Field("shopWindow", shopWindow);
    visitor.Field("shopButton", shopButton);
    visitor.Field("victoryShopButton", victoryShopButton);
    visitor.Field("progressBar", progressBar);
}

} // namespace handoff
