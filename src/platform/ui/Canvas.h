#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/ui/UiRect.h"

namespace engine {

// The root of a screen-space UI tree. Its layout space is the screen scaled so that a
// portrait reference resolution keeps its proportions: with `matchWidthOrHeight` 0 the
// canvas is always `referenceResolution.x` units wide, with 1 always
// `referenceResolution.y` units high, and in between the two are blended on a log scale.
// One canvas unit is ScaleFactor() pixels. Canvases on top of each other are ordered by
// `sortOrder` (higher on top; equal orders stack in the order they became active).
// A Canvas nested under another canvas does not start a tree of its own: it is laid out
// as a plain rectangle of its parent.
//
// With `screenMatchMode` Expand the blend is not used: the canvas scales by the smaller of the
// two ratios, so the whole reference resolution always fits on the screen and the canvas
// grows in the other direction (a portrait layout stays whole in a landscape window, and
// gains room at its sides).
//
// Scene fields: "referenceResolution" (vec2, default [1080, 1920]), "matchWidthOrHeight"
// (float 0..1, default 0), "screenMatchMode" ("MatchWidthOrHeight" or "Expand", default
// "MatchWidthOrHeight"), "sortOrder" (int, default 0).
class Canvas final : public Component {
    ENGINE_COMPONENT(Canvas)
public:
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand };

    glm::vec2 referenceResolution{1080.0f, 1920.0f};
    float matchWidthOrHeight = 0.0f;
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;

    int SortOrder() const { return sortOrder; }
    void SetSortOrder(int order);

    // Pixels per canvas unit for the current screen size.
    float ScaleFactor() const;
    // The canvas size in canvas units (the screen size divided by the scale factor).
    glm::vec2 Size() const;
    // The whole canvas in canvas units: from (0, 0) to Size().
    UiRect Rect() const { return {glm::vec2(0.0f), Size()}; }
    // The screen's safe area in canvas units.
    UiRect SafeArea() const;
    // True for a canvas that starts a UI tree (no Canvas above it).
    bool IsRootCanvas() const;

    void Describe(FieldVisitor& visitor) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    int sortOrder = 0;
    bool registered = false;
};

} // namespace engine
