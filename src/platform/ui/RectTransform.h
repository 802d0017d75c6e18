#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/ui/UiRect.h"

namespace engine {

class Canvas;

// Where a UI object sits inside its parent's rectangle. The anchors are fractions of the
// parent's rectangle (min = bottom-left, max = top-right); equal anchors pin a point, apart
// ones stretch. `sizeDelta` is the size added to the anchored span (the plain size when the
// anchors meet), `anchoredPosition` moves the pivot away from the anchors' reference point,
// and `pivot` is the point of the object's own rectangle, as a fraction of it, that sits there
// and that scaling keeps in place.
//
// The object's Transform scale (x and y) scales the rectangle and everything under it about
// the pivot, so that a scale animation of the node grows or shrinks a window in place. The
// Transform's position and rotation are not used by the UI.
//
// With `fitsSafeArea` the rectangle is the screen's safe area, whatever the anchors say:
// content placed under such an object stays clear of notches and rounded corners, while
// siblings outside it (a full-screen fade) still cover the whole screen.
//
// An object under a canvas without a RectTransform fills its parent's rectangle.
//
// Scene fields: "anchorMin" (vec2, default [0.5, 0.5]), "anchorMax" (vec2, default
// [0.5, 0.5]), "pivot" (vec2, default [0.5, 0.5]), "anchoredPosition" (vec2, default [0, 0]),
// "sizeDelta" (vec2, default [100, 100]), "fitsSafeArea" (bool, default false).
class RectTransform final : public Component {
    ENGINE_COMPONENT(RectTransform)
public:
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 sizeDelta{100.0f};
    bool fitsSafeArea = false;

    // Stretches the object over its whole parent.
    void StretchToParent();

    // The rectangle in canvas units, with the scales of this object and its parents applied.
    UiRect CanvasRect() const;
    // The rectangle in screen pixels (what a tap position is compared with).
    UiRect ScreenRect() const;

    void Describe(FieldVisitor& visitor) override;
};

// The layout of any object of a UI tree, with or without its own RectTransform.
struct UiLayout {
    // The object's rectangle in its own layout space, before any scale.
    UiRect rect;
    // Maps the object's layout space to canvas units: canvasPoint = point * scale + offset.
    glm::vec2 scale{1.0f};
    glm::vec2 offset{0.0f};
    // The canvas the object belongs to; null when no canvas is above it.
    const Canvas* canvas = nullptr;

    UiRect CanvasRect() const { return {rect.min * scale + offset, rect.max * scale + offset}; }
    UiRect ScreenRect() const;

    // Lays out `object` (and, on the way, its parents up to the canvas). Allocates nothing.
    static UiLayout Of(const GameObject& object);
};

} // namespace engine
