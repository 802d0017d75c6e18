#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <functional>
#include <string_view>
#include <vector>

namespace engine {
class Animator;
class Button;
} // namespace engine

namespace handoff {

// What every modal window shares: a set of close buttons, a "Close" animation, and the two
// callbacks that run, in a fixed order, when that animation has ended. A window closes once
// per showing, whoever asks; a new Init of the concrete window starts the next showing.
//
// From the moment its object is activated until it is deactivated at the end of the close
// animation, a window takes every press that lands on it and holds the game's input: its
// canvas group blocks raycasts on every showing, whatever an earlier showing or its animation
// left there, so its buttons answer each time; and presses during its close (a second tap on
// its button, a tap while it fades) belong to the window, not to the level behind it. A
// concrete window that overrides OnEnable or OnDisable calls these first.
//
// The animator's controller must have a trigger "Close" leading to a closing clip whose
// event at its end calls the operation "OnCloseAnimationEnd" on the window's object
// (Prefabs/UI/Window.controller.json is the one the game's windows use).
//
// Scene fields: "closeButtons" (list of Button references), "animator" (Animator
// reference).
class BaseWindow : public engine::Component {
public:
    static constexpr const char* kTypeName = "BaseWindow";
    using Action = std::function<void()>;

    std::vector<engine::Ref<engine::Button>> closeButtons;
    engine::Ref<engine::Animator> animator;

    // True from the start of the close animation until the next initialisation.
    bool IsClosingStarted() const { return isClosingStarted; }

    // Starts a showing: not closing.
    void BaseInit();
    // The owner's close callback, run first when the close animation ends.
    void SetOnCloseCallback(Action cb) { onCloseExternal = std::move(cb); }
    // Adds one listener to every close button that runs `action` (when present). Earlier
    // listeners stay.
    void SetCloseButtonsListener(Action action);
    // Removes every code-added listener from the close buttons.
    virtual void RemoveButtonsListeners();
    // Starts closing, once per showing: unwires the close buttons, arranges for the owner's
    // callback and then `onClose` to run when the animation ends, and sets the "Close"
    // trigger. A second request during the same showing is ignored. The window keeps taking
    // presses until it is gone.
    void StartCloseAnim(Action onClose);
    // Called by the end of the "Close" animation: runs the stored end-of-close action, once.
    void OnCloseAnimationEnd();
    const std::vector<engine::Ref<engine::Button>>& GetCloseButtons() const { return closeButtons; }
    void SetAnimatorTrigger(std::string_view trigger);

    bool InvokeNamed(std::string_view operation) override;
    void Describe(engine::FieldVisitor& visitor) override;

protected:
    BaseWindow() = default;

    void OnEnable() override;
    void OnDisable() override;

    Action onCloseAnimationEnd;
    Action onCloseExternal;
    bool isClosingStarted = false;
};

} // namespace handoff
