#pragma once

#include "foundation/Initializer.h"
#include "ui/BaseWindow.h"

#include <functional>
#include <optional>
#include <string>

namespace engine {
class Text;
}

namespace handoff {

// The level-complete window: the level number, the coins earned (counting up from 0 over
// kCountUpSeconds of real time once it opens) and a claim button.
// The claim callback receives the window's close action and decides when to run it.
//
// One showing is answered once: after the first press of the claim button the window
// ignores it, so a second tap before the next level has loaded cannot start a second level.
//
// When the win could not be saved, ShowNotSaved puts the reason on the window and lets the
// claim button, now "Save again", be pressed again: the owner retries the save.
//
// The doubled-coins offer: with an `onDoubleClicked` in the payload, the "x2" button (a
// video-ad button, whose activator keeps it pressable) shows for as long as the ads controller
// has a rewarded video; its press answers the showing like the claim does.
//
// Scene fields (besides BaseWindow's): "claimBtn", "dismissBtn", "doubleBtn" (Button references),
// "coinsLabel", "levelLabel", "saveStatusLabel", "claimLabel" (Text references; the last
// two may be left out).
class VictoryWindow final : public BaseWindow {
    ENGINE_COMPONENT(VictoryWindow)
public:
    struct Args {
        // Run at the claim press with the window's close action.
        std::function<void(Action onSuccess)> onClaimClicked;
        // For a declined offer; this window never calls it.
        Action onDismissedOffer;
        int coinsReward = 0;
        int levelNum = 0;
        // Run at the x2 press with the window's close action; without it there is no offer.
        std::function<void(Action onSuccess)> onDoubleClicked;

        Args(std::function<void(Action)> onClaimClicked, Action onDismissedOffer, int coinsReward,
             int levelNum)
            : onClaimClicked(std::move(onClaimClicked)), onDismissedOffer(std::move(onDismissedOffer)),
              coinsReward(coinsReward), levelNum(levelNum) {}
    };

    engine::Ref<engine::Button> claimBtn;
    // Has no behaviour in this window.
    engine::Ref<engine::Button> dismissBtn;
    engine::Ref<engine::Button> doubleBtn;
    engine::Ref<engine::Text> coinsLabel;
    engine::Ref<engine::Text> levelLabel;
    engine::Ref<engine::Text> saveStatusLabel;
    engine::Ref<engine::Text> claimLabel;
    // Kept for a delayed appearance of the dismiss button; this window never sets it.
    std::optional<Initializer::AsyncInvoking> dismissBtnAnimInvoking;

    static constexpr float kCountUpSeconds = 0.6f;

    // Prepares one showing: wires the claim and close buttons, counts "+reward" up from "+0",
    // shows "Level n", and keeps `onClose` for the end of the close animation.
    void Init(const Args& payload, Action onClose);

    // The save of this showing's win failed: shows `message`, relabels the claim button and
    // takes its next press.
    void ShowNotSaved(const std::string& message);

    void Describe(engine::FieldVisitor& visitor) override;

protected:
    void Update() override;

private:
    void ShowCoins(int coins);
    // The x2 button is there while the offer stands and a rewarded video can be shown.
    void ShowDoubleOffer();

    Action closeAction;
    bool answered = false;
    bool doubleOffered = false;
    int rewardShown = 0;
    int reward = 0;
    float countUpElapsed = 0.0f;
};

} // namespace handoff
