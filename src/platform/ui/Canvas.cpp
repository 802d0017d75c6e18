/*
 * Works out how many pixels one canvas unit covers from the screen size and the reference
 * resolution, and divides by that to get the canvas size and safe area. The scale is computed anew
 * on each call, so a changed screen size shows at once. Only a canvas with no Canvas above it
 * registers with the UiSystem; the registered flag remembers this for later sorting and disabling.
 */
#include "platform/ui/Canvas.h"

#include "platform/core/Errors.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

ENGINE_REGISTER_COMPONENT(Canvas);

void Canvas::SetSortOrder(int order) {
    sortOrder = order;
    if (registered) World::Current().Service<UiSystem>().SortCanvases();
}

float Canvas::ScaleFactor() const {
    const glm::vec2 screen = UiSystem::Current().ScreenSize();
    // A zero or negative size gives no usable ratio or logarithm, so the scale falls back to 1,
    // which also keeps the divisions in Size and SafeArea valid.
    if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f || screen.x <= 0.0f ||
        screen.y <= 0.0f)
        return 1.0f;
    // Blending the two ratios on a log scale keeps the halfway setting symmetric: a screen
    // twice as wide and half as high as the reference scales by 1, not by 1.25.
    if (screenMatchMode == ScreenMatchMode::Expand)
        return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
    // With reference 1080 x 1920 and a 2160 x 1920 screen the logs are 1 and 0; match 0 scales by
    // 2, match 1 by 1, and match 0.5 by about 1.41.
    const float logWidth = std::log2(screen.x / referenceResolution.x);
    const float logHeight = std::log2(screen.y / referenceResolution.y);
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(logWidth + (logHeight - logWidth) * match);
}

glm::vec2 Canvas::Size() const {
    return UiSystem::Current().ScreenSize() / ScaleFactor();
}

UiRect Canvas::SafeArea() const {
    const UiRect pixels = UiSystem::Current().SafeArea();
    return pixels.Scaled(1.0f / ScaleFactor());
}

bool Canvas::IsRootCanvas() const {
    // Starts at the parent, so the canvas does not count itself.
    for (Transform* t = GetTransform().Parent(); t; t = t->Parent())
        if (t->GetGameObject().GetComponent<Canvas>()) return false;
    return true;
}

void Canvas::Describe(FieldVisitor& visitor) {
    visitor.Field("referenceResolution", referenceResolution);
    visitor.Field("matchWidthOrHeight", matchWidthOrHeight);
    // Written by name in scene files; an unknown name is refused with the names it could be.
    std::string mode = screenMatchMode == ScreenMatchMode::Expand ? "Expand" : "MatchWidthOrHeight";
    // The visitor may replace the text, so it is turned back into the enum below; unchanged text
    // yields the same mode.
    visitor.Field("screenMatchMode", mode);
    if (mode == "Expand")
        screenMatchMode = ScreenMatchMode::Expand;
    else if (mode == "MatchWidthOrHeight")
        screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    else
        throw ContentError("component Canvas: field 'screenMatchMode': expected one of MatchWidthOrHeight, Expand, got '" +
                           mode + "'");
    visitor.Field("sortOrder", sortOrder);
}

void Canvas::OnEnable() {
    if (!IsRootCanvas()) return;
    World::Current().Service<UiSystem>().Register(*this);
    registered = true;
}

void Canvas::OnDisable() {
    if (!registered) return;
    registered = false;
    if (auto* ui = World::Current().FindService<UiSystem>()) ui->Unregister(*this);
}

} // namespace engine
