/*
 * Works out where a UI object lies by walking up its parents to a root canvas, or to the topmost
 * object, and composing anchors, pivot and scale on the way back down. Each step yields a
 * `UiLayout`: an unscaled rectangle plus the scale and offset that map it to canvas units, so
 * scaling never distorts the anchor arithmetic of children. Nothing is cached, so a changed field
 * shows in the next query.
 */
#include "platform/ui/RectTransform.h"

#include "platform/core/GameObject.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiSystem.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(RectTransform);

void RectTransform::StretchToParent() {
    anchorMin = glm::vec2(0.0f);
    anchorMax = glm::vec2(1.0f);
    anchoredPosition = glm::vec2(0.0f);
    sizeDelta = glm::vec2(0.0f);
}

UiRect RectTransform::CanvasRect() const {
    return UiLayout::Of(GetGameObject()).CanvasRect();
}

UiRect RectTransform::ScreenRect() const {
    return UiLayout::Of(GetGameObject()).ScreenRect();
}

void RectTransform::Describe(FieldVisitor& visitor) {
    visitor.Field("anchorMin", anchorMin);
    visitor.Field("anchorMax", anchorMax);
    visitor.Field("pivot", pivot);
    visitor.Field("anchoredPosition", anchoredPosition);
    visitor.Field("sizeDelta", sizeDelta);
    visitor.Field("fitsSafeArea", fitsSafeArea);
}

UiRect UiLayout::ScreenRect() const {
    const float factor = canvas ? canvas->ScaleFactor() : 1.0f;
    return CanvasRect().Scaled(factor);
}

UiLayout UiLayout::Of(const GameObject& object) {
    const Canvas* ownCanvas = object.GetComponent<Canvas>();
    // A root canvas ends the recursion with scale 1 and offset 0, so its own Transform scale is
    // not applied. Any other canvas is laid out like an ordinary object.
    if (ownCanvas && ownCanvas->IsRootCanvas()) {
        UiLayout root;
        root.rect = ownCanvas->Rect();
        root.canvas = ownCanvas;
        return root;
    }
    const Transform* parentTransform = object.GetTransform().Parent();
    if (!parentTransform) {
        // Outside any canvas: the screen itself, one unit a pixel.
        UiLayout screen;
        screen.rect = {glm::vec2(0.0f), UiSystem::Current().ScreenSize()};
        return screen;
    }
    const UiLayout parent = Of(parentTransform->GetGameObject());

    UiLayout layout;
    layout.canvas = parent.canvas;
    glm::vec2 pivotPoint;
    if (const RectTransform* rt = object.GetComponent<RectTransform>()) {
        if (rt->fitsSafeArea && parent.canvas) {
            // The safe area is known in canvas units; bring it into the parent's layout space.
            const UiRect safe = parent.canvas->SafeArea();
            // Inverts canvas = point * scale + offset: with parent scale 2 and offset 100, canvas
            // x 300 becomes (300 - 100) / 2 = 100.
            layout.rect = {(safe.min - parent.offset) / parent.scale,
                           (safe.max - parent.offset) / parent.scale};
            pivotPoint = layout.rect.min + layout.rect.Size() * rt->pivot;
        } else {
            const glm::vec2 parentSize = parent.rect.Size();
            const glm::vec2 anchorLow = parent.rect.min + rt->anchorMin * parentSize;
            const glm::vec2 anchorHigh = parent.rect.min + rt->anchorMax * parentSize;
            // On a parent 1000 wide, anchors 0 and 1 with sizeDelta -40 and pivot 0.5 give size
            // 960, pivot point 500 and edges 20 and 980.
            const glm::vec2 size = (anchorHigh - anchorLow) + rt->sizeDelta;
            pivotPoint = anchorLow + (anchorHigh - anchorLow) * rt->pivot + rt->anchoredPosition;
            layout.rect.min = pivotPoint - size * rt->pivot;
            layout.rect.max = layout.rect.min + size;
        }
    } else {
        layout.rect = parent.rect;
        pivotPoint = parent.rect.Center();
    }

    // Scale about the pivot, then through the parent's mapping:
    // canvas = parentScale * (pivot + s * (p - pivot)) + parentOffset.
    const glm::vec3 localScale = object.GetTransform().LocalScale();
    const glm::vec2 s{localScale.x, localScale.y};
    layout.scale = parent.scale * s;
    // The offset keeps the pivot still: with pivot 500, s = 0.5 and an unscaled parent it is 250,
    // so 500 maps to 500 and 450 to 475.
    layout.offset = parent.scale * (pivotPoint - s * pivotPoint) + parent.offset;
    return layout;
}

} // namespace engine
