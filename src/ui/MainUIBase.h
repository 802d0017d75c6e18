#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Camera;
class RectTransform;
class Transform;
} // namespace engine

namespace handoff {

class BaseWindow;

// Colours of floating texts.
enum class FlyTextColor { TODO = 0 };

// The part of a HUD that any game can reuse: the list of open windows, closing them all,
// and the entry points of floating texts.
//
// Scene fields: "flyTextsContainer", "flyTextsContainerAboveUI" (Transform references),
// "camera" (the gameplay Camera), "canvasRectTransform" (RectTransform reference).
class MainUIBase : public engine::Component {
public:
    static constexpr const char* kTypeName = "MainUIBase";
    using Action = std::function<void()>;

    // The two callbacks made for one opening of one window.
    struct WindowActivityController {
        Action onOpen;  // shows the window and lists it as open
        Action onClose; // hides the window and takes it off the list
    };

    engine::Ref<engine::Transform> flyTextsContainer;
    engine::Ref<engine::Transform> flyTextsContainerAboveUI;
    engine::Ref<engine::Camera> camera;
    engine::Ref<engine::RectTransform> canvasRectTransform;

    // Creates the empty list of open windows; must run before any window is opened.
    virtual void Init();

    // True when the list exists and holds a window; false before Init.
    bool IsAnyWindowOpened() const;
    // The windows open now, in the order they were opened; none before Init.
    const std::optional<std::vector<engine::Ref<BaseWindow>>>& OpenedWindows() const { return openedWindows; }
    // Starts the close animation of every open window, in list order. Windows leave the
    // list only when their animations end.
    void CloseAllWindows();

    // The callbacks for one opening of `window`: onOpen activates it, lists it (once) and
    // runs `onOpen`; onClose deactivates it, unlists it and runs `onClose`.
    WindowActivityController OnWindowOpening(BaseWindow& window, Action onOpen, Action onClose);

    // Where `worldPosition` appears on the screen through `lens`: x and y in pixels from the
    // bottom-left of the UI system's screen, z the distance in front of the camera (negative
    // behind it, where x and y come out mirrored).
    static glm::vec3 WorldToScreenPoint(const engine::Camera& lens, const glm::vec3& worldPosition);
    // A floating text at a world position: projects it with the camera and hands it on.
    void DrawFlyText(const glm::vec3& worldPosition, const std::string& text, bool unique,
                     std::optional<FlyTextColor> color, bool aboveUi);
    // A floating text at a screen point. Floating texts are not drawn yet: this does nothing.
    void DrawFlyTextUI(const glm::vec2& screenPoint, const std::string& text, bool unique,
                       std::optional<FlyTextColor> color, bool aboveUi);

    void Describe(engine::FieldVisitor& visitor) override;

protected:
    MainUIBase() = default;

    std::optional<std::vector<engine::Ref<BaseWindow>>> openedWindows;
};

} // namespace handoff
