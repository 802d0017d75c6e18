#pragma once

#include "platform/ui/Graphic.h"

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Where a text sits in its rectangle.
enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

std::string_view TextAlignmentName(TextAlignment alignment);
std::optional<TextAlignment> ParseTextAlignment(std::string_view name);

// A text label: one UTF-8 string drawn in the object's rectangle.
//
// Scene fields: "text" (string), "fontSize" (float, canvas units, default 48), "color"
// (vec4 or "#RRGGBB", default white), "alignment" (one of "UpperLeft" ... "LowerRight",
// default "MiddleCenter"), "shrinkToFit" (bool, default false: a one-line label whose text
// would be wider than its rectangle is drawn smaller, so that it stays inside it).
class Text final : public Graphic {
    ENGINE_COMPONENT(Text)
public:
    std::string text;
    float fontSize = 48.0f;
    TextAlignment alignment = TextAlignment::MiddleCenter;
    bool shrinkToFit = false;

    const std::string& GetText() const { return text; }
    void SetText(std::string value) { text = std::move(value); }

    void Describe(FieldVisitor& visitor) override;
};

} // namespace engine
