#pragma once

#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

#include <string>

namespace ui_test {

// A UI object under `parent` with a RectTransform pinned or stretched as given.
inline engine::GameObject& AddRect(engine::GameObject& parent, const std::string& name, glm::vec2 anchorMin,
                                   glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 anchoredPosition,
                                   glm::vec2 sizeDelta) {
    engine::GameObject& o = engine::GameObject::Create(name);
    o.GetTransform().SetParent(&parent.GetTransform(), false);
    auto& rt = o.AddComponent<engine::RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.pivot = pivot;
    rt.anchoredPosition = anchoredPosition;
    rt.sizeDelta = sizeDelta;
    return o;
}

// A button centred at `center` (canvas units from the canvas's bottom-left) of `size`.
inline engine::Button& AddButton(engine::GameObject& parent, const std::string& name, glm::vec2 center,
                                 glm::vec2 size) {
    engine::GameObject& o =
        AddRect(parent, name, glm::vec2(0.0f), glm::vec2(0.0f), glm::vec2(0.5f), center, size);
    return o.AddComponent<engine::Button>();
}

inline engine::Canvas& AddCanvas(const std::string& name, int sortOrder = 0) {
    auto& canvas = engine::GameObject::Create(name).AddComponent<engine::Canvas>();
    canvas.SetSortOrder(sortOrder);
    return canvas;
}

} // namespace ui_test
