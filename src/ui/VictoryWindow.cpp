/*
 * Fills the window for one showing in Init, then lets Update move the coin count and the x2 button
 * frame by frame. The claim and x2 buttons share the `answered` flag: the first press sets it and
 * passes the close action to the payload's callback, and presses of either button are then ignored
 * until Init or ShowNotSaved clears it. The listeners hold a Ref and look the window up when they
 * run, so they do nothing once it is gone.
 */
#include "ui/VictoryWindow.h"

#include "ads/AdsController.h"
#include "foundation/Utils.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace handoff {

ENGINE_REGISTER_COMPONENT(VictoryWindow);

void VictoryWindow::Init(const Args& payload, Action onClose) {
    engine::Ref<VictoryWindow> self(this);
    answered = false;
    // One close action per showing, handed to every claim callback of that showing.
    closeAction = [self] {
        if (VictoryWindow* window = self.Get()) window->StartCloseAnim(nullptr);
    };
    // Without this, a listener from an earlier Init would still answer the press with that
    // showing's callback.
    claimBtn->onClick.RemoveAllListeners();
    claimBtn->onClick.AddListener([self, onClaimClicked = payload.onClaimClicked] {
        VictoryWindow* window = self.Get();
        if (!window || window->answered) return;
        // Set before the callback runs: if the callback calls ShowNotSaved straight away, its
        // reset of the flag must not be overwritten here.
        window->answered = true;
        onClaimClicked(window->closeAction);
    });
    doubleOffered = static_cast<bool>(payload.onDoubleClicked);
    if (engine::Button* x2 = doubleBtn.Get()) {
        x2->onClick.RemoveAllListeners();
        x2->onClick.AddListener([self, onDoubleClicked = payload.onDoubleClicked] {
            VictoryWindow* window = self.Get();
            if (!window || window->answered || !onDoubleClicked) return;
            window->answered = true;
            onDoubleClicked(window->closeAction);
        });
    }
    // Needs `doubleOffered` from above; sets the button right before the first Update.
    ShowDoubleOffer();
    reward = payload.coinsReward;
    countUpElapsed = 0.0f;
    // Also resets `rewardShown`, which starts the count again. With a reward of 0, Update has
    // nothing to count and "+0" stays.
    ShowCoins(0);
    levelLabel->SetText("Level " + std::to_string(payload.levelNum));
    if (saveStatusLabel) {
        saveStatusLabel->SetText("");
        saveStatusLabel->GetGameObject().SetActive(false);
    }
    if (claimLabel) claimLabel->SetText("Claim");
    onCloseExternal = [onClose = std::move(onClose)] { Utils::SafeInvoke(onClose); };
    SetCloseButtonsListener([self] {
        if (VictoryWindow* window = self.Get()) window->StartCloseAnim(nullptr);
    });
    BaseInit();
}

void VictoryWindow::ShowNotSaved(const std::string& message) {
    if (saveStatusLabel) {
        saveStatusLabel->SetText(message);
        saveStatusLabel->GetGameObject().SetActive(true);
    }
    if (claimLabel) claimLabel->SetText("Save again");
    // Opens both buttons again, since the x2 press tests the same flag.
    answered = false;
}

void VictoryWindow::ShowCoins(int coins) {
    rewardShown = coins;
    coinsLabel->SetText("+" + std::to_string(coins));
}

void VictoryWindow::ShowDoubleOffer() {
    engine::Button* x2 = doubleBtn.Get();
    if (!x2) return;
    AdsController* ads = AdsController::RegisteredInstance().Get();
    const bool shown = doubleOffered && !isClosingStarted && ads && ads->IsRewardVideoLoaded();
    // Runs each Update, so the object is switched only when its state differs.
    if (x2->GetGameObject().ActiveSelf() != shown) x2->GetGameObject().SetActive(shown);
}

void VictoryWindow::Update() {
    ShowDoubleOffer();
    if (rewardShown >= reward) return;
    countUpElapsed += engine::Time::UnscaledDeltaTime();
    const float t = std::min(countUpElapsed / kCountUpSeconds, 1.0f);
    // A reward of 50 shows 25 after 0.3 s (t = 0.5); the clamp on t ends the count at the reward.
    const int coins = static_cast<int>(std::lround(static_cast<float>(reward) * t));
    if (coins != rewardShown) ShowCoins(coins);
}

void VictoryWindow::Describe(engine::FieldVisitor& visitor) {
    BaseWindow::Describe(visitor);
    visitor.Field("claimBtn", claimBtn);
    visitor.Field("dismissBtn", dismissBtn);
    visitor.Field("doubleBtn", doubleBtn);
    visitor.Field("coinsLabel", coinsLabel);
    visitor.Field("levelLabel", levelLabel);
    visitor.Field("saveStatusLabel", saveStatusLabel);
    visitor.Field("claimLabel", claimLabel);
}

} // namespace handoff
