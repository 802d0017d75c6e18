#pragma once

#include "platform/core/FrameSystem.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/World.h"
#include "platform/ui/UiRect.h"

#include <string_view>
#include <vector>

namespace engine {

class Button;
class Canvas;
class GameObject;

// The screen-space UI of one world: the screen size and safe area that canvases lay out
// against, the active canvases and buttons, hit-testing and click delivery.
//
// Taps: the pointer press of a frame goes to the UI first. When it lands on a raycast
// target (an active Button, or an Image marked as a raycast target) the UI takes it: the
// topmost such target under the point is hit, the Button on it or above it receives the
// click if it is interactable, and the press no longer counts as a game tap. Game code
// reads its taps through GameTapThisFrame(), never through Input directly, so one tap can
// never both press a window button and pass the ball. Space is not a pointer and always
// counts as a game tap.
//
// The press is resolved once per frame, on the first GameTapThisFrame() or
// PointerTakenThisFrame() of the frame, or at the latest in the animation stage; the click
// listeners always run in the animation stage, before tweens and animators, so they never
// run inside another component's frame hook. A button that became inactive or
// non-interactable between the two points gets no click.
//
// Topmost: a canvas with a higher sort order is above a lower one; inside a canvas, later
// siblings are above earlier ones and children above their parents. A non-interactable
// button still takes the tap (nothing under it is pressed); a CanvasGroup with
// blocksRaycasts off lets taps through its whole subtree.
//
// Modal windows hold the game's input while they are shown (opening, open or closing): while
// any holds it, no press is a game tap, Space included. So a second tap on a window's button,
// or a tap while it fades out, never reaches the level behind it.
class UiSystem final : public WorldService, public FrameSystem {
public:
    static constexpr glm::vec2 kDefaultScreenSize{1080.0f, 1920.0f};

    explicit UiSystem(World& world);
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    // The UI system of the current world (created on first use).
    static UiSystem& Current();

    // The screen in pixels; the renderer sets it from the window, headless runs keep the
    // portrait default of 1080x1920.
    void SetScreenSize(const glm::vec2& pixels) { screenSize = pixels; }
    glm::vec2 ScreenSize() const { return screenSize; }
    // The parts of the screen that a notch or rounded corners cover.
    void SetSafeAreaInsets(const ScreenInsets& insets) { safeAreaInsets = insets; }
    ScreenInsets SafeAreaInsets() const { return safeAreaInsets; }
    // The safe area in pixels.
    UiRect SafeArea() const;

    // What a screen point hits: the topmost raycast target (`object`, null when the point is
    // over no UI) and the button that would receive a tap there (null when the target is no
    // button and has none above it).
    struct Hit {
        GameObject* object = nullptr;
        Button* button = nullptr;
    };
    Hit Raycast(const glm::vec2& screenPoint);

    // True when this frame's pointer press landed on the UI.
    bool PointerTakenThisFrame();
    // The game's tap of this frame: Space, or a pointer press that the UI did not take; never
    // while a modal window holds the input.
    static bool GameTapThisFrame();

    // A shown modal window holds the game's input from its Hold to its Release (by the same
    // holder; holding twice counts once).
    void HoldGameInput(const void* holder);
    void ReleaseGameInput(const void* holder);
    bool GameInputHeld() const { return !inputHolders.empty(); }

    // Presses the first active, interactable button whose object has this name (for tests,
    // the headless runner and tools): its click listeners run before this returns.
    // Returns false, and presses nothing, when no such button exists.
    static bool PressButton(std::string_view objectName);
    // The first active button whose object has this name, interactable or not, or null.
    Button* FindButton(std::string_view objectName) const;

    // Canvases and buttons register themselves while active.
    void Register(Canvas& canvas);
    void Unregister(Canvas& canvas);
    void Register(Button& button);
    void Unregister(Button& button);
    void SortCanvases();
    const std::vector<Canvas*>& Canvases() const { return canvases; }

    // Runs before the tweens and animators of the frame.
    int Order() const override { return -1000; }
    void Animate(float deltaTime) override;

private:
    void ResolvePointer();
    bool IsRaycastTarget(GameObject& object) const;

    World& world;
    glm::vec2 screenSize = kDefaultScreenSize;
    ScreenInsets safeAreaInsets;
    std::vector<Canvas*> canvases;
    std::vector<Button*> buttons;
    std::vector<const void*> inputHolders;
    std::vector<GameObject*> walkStack; // reused by every raycast, so hit-testing allocates nothing

    int resolvedFrame = -1;
    bool pointerTaken = false;
    Ref<Button> pendingClick;
};

} // namespace engine
