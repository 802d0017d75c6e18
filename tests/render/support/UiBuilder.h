#pragma once

#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiTestTree.h"

#include <string>

namespace render_testing {

// A root canvas with the HUD's reference resolution.
inline engine::Canvas& AddCanvas(const std::string& name = "Canvas") {
    auto& canvas = engine::GameObject::Create(name).AddComponent<engine::Canvas>();
    canvas.referenceResolution = {1080.0f, 1920.0f};
    return canvas;
}

// A UI object under `parent`, placed by anchors, pivot, position and size (canvas units).
using ui_test::AddRect;

// Stretched over the whole parent.
inline engine::GameObject& AddFill(engine::GameObject& parent, const std::string& name) {
    return AddRect(parent, name, glm::vec2(0.0f), glm::vec2(1.0f), glm::vec2(0.5f), glm::vec2(0.0f),
                   glm::vec2(0.0f));
}

inline engine::Image& AddImage(engine::GameObject& object, const glm::vec4& colour,
                               const std::string& sprite = "") {
    auto& image = object.AddComponent<engine::Image>();
    image.color = colour;
    image.sprite = sprite;
    return image;
}

} // namespace render_testing
