/*
 * Tracks which windows are open and projects world points onto the screen. OnWindowOpening changes
 * nothing itself: it returns two callbacks, and running them is what shows or hides the window and
 * updates the shared list. CloseAllWindows only starts the animations, leaving each window to
 * unlist itself through its closing callback. Both callbacks use the list directly, so Init must
 * have created it.
 */
#include "ui/MainUIBase.h"

#include "foundation/Utils.h"
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"
#include "ui/BaseWindow.h"

#include <algorithm>
#include <cmath>

namespace handoff {

void MainUIBase::Init() {
    // Calling this again replaces the list with an empty one, forgetting any window still open.
    openedWindows.emplace();
}

bool MainUIBase::IsAnyWindowOpened() const {
    return openedWindows && !openedWindows->empty();
}

void MainUIBase::CloseAllWindows() {
    if (!openedWindows) return;
    // A copy, so that a window whose close ends at once cannot shift the walk.
    const std::vector<engine::Ref<BaseWindow>> windows = *openedWindows;
    for (const auto& window : windows)
        if (BaseWindow* w = window.Get()) w->StartCloseAnim(nullptr);
}

MainUIBase::WindowActivityController MainUIBase::OnWindowOpening(BaseWindow& window, Action onOpen,
                                                                 Action onClose) {
    engine::Ref<MainUIBase> self(this);
    engine::Ref<BaseWindow> target(window);
    WindowActivityController controller;
    controller.onOpen = [self, target, onOpen = std::move(onOpen)] {
        target->GetGameObject().SetActive(true);
        auto& list = *self->openedWindows;
        // The search keeps a window opened twice to a single entry, so CloseAllWindows asks it to
        // close once.
        if (std::find(list.begin(), list.end(), target) == list.end()) list.push_back(target);
        Utils::SafeInvoke(onOpen);
    };
    controller.onClose = [self, target, onClose = std::move(onClose)] {
        target->GetGameObject().SetActive(false);
        auto& list = *self->openedWindows;
        // Erasing finds nothing to remove if the window is not listed, so a repeated close leaves
        // the list as it is.
        list.erase(std::remove(list.begin(), list.end(), target), list.end());
        // Run last, so a callback that asks IsAnyWindowOpened no longer counts this window.
        Utils::SafeInvoke(onClose);
    };
    return controller;
}

void MainUIBase::DrawFlyText(const glm::vec3& worldPosition, const std::string& text, bool unique,
                             std::optional<FlyTextColor> color, bool aboveUi) {
    const glm::vec3 screenPoint = WorldToScreenPoint(*camera, worldPosition);
    DrawFlyTextUI({screenPoint.x, screenPoint.y}, text, unique, color, aboveUi);
}

// The conjugate of a unit quaternion is its inverse, so it undoes the camera's rotation.
glm::vec3 MainUIBase::WorldToScreenPoint(const engine::Camera& lens, const glm::vec3& worldPosition) {
    const engine::Transform& node = lens.GetTransform();
    // Into the camera's frame (left-handed, +z ahead), then a perspective divide with the
    // vertical field of view and the screen's aspect.
    const glm::vec3 view = glm::conjugate(node.Rotation()) * (worldPosition - node.Position());
    const glm::vec2 screen = engine::UiSystem::Current().ScreenSize();
    const float tanHalf = std::tan(glm::radians(lens.FieldOfView()) * 0.5f);
    const float aspect = screen.x / screen.y;
    // Maps the visible area to -1..1 on both axes. With a 90 degree field of view on a 1000 by 500
    // screen, the view point (1, 1, 2) gives (0.25, 0.5), which becomes pixel (625, 375).
    const glm::vec2 ndc{view.x / (view.z * tanHalf * aspect), view.y / (view.z * tanHalf)};
    return {(ndc.x + 1.0f) * 0.5f * screen.x, (ndc.y + 1.0f) * 0.5f * screen.y, view.z};
}

void MainUIBase::DrawFlyTextUI(const glm::vec2&, const std::string&, bool, std::optional<FlyTextColor>,
                               bool) {}

void MainUIBase::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("flyTextsContainer", flyTextsContainer);
    visitor.Field("flyTextsContainerAboveUI", flyTextsContainerAboveUI);
    visitor.Field("camera", camera);
    visitor.Field("canvasRectTransform", canvasRectTransform);
}

} // namespace handoff
