/*
 * Carries a label's fields to and from scene data, with the alignment travelling as a name. One
 * table serves both conversions and the list of valid names in the error, so they cannot disagree.
 */
#include "platform/ui/Text.h"

#include "platform/core/Errors.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

#include <array>
#include <utility>

namespace engine {

ENGINE_REGISTER_COMPONENT(Text);

namespace {
// A new enumerator needs a row here and a larger array size; without a row it would be written as
// "MiddleCenter" and its name rejected on reading.
constexpr std::array<std::pair<TextAlignment, std::string_view>, 9> kAlignmentNames{{
    {TextAlignment::UpperLeft, "UpperLeft"},
    {TextAlignment::UpperCenter, "UpperCenter"},
    {TextAlignment::UpperRight, "UpperRight"},
    {TextAlignment::MiddleLeft, "MiddleLeft"},
    {TextAlignment::MiddleCenter, "MiddleCenter"},
    {TextAlignment::MiddleRight, "MiddleRight"},
    {TextAlignment::LowerLeft, "LowerLeft"},
    {TextAlignment::LowerCenter, "LowerCenter"},
    {TextAlignment::LowerRight, "LowerRight"},
}};
} // namespace

std::string_view TextAlignmentName(TextAlignment alignment) {
    for (const auto& [value, name] : kAlignmentNames)
        if (value == alignment) return name;
    return "MiddleCenter";
}

std::optional<TextAlignment> ParseTextAlignment(std::string_view name) {
    for (const auto& [value, text] : kAlignmentNames)
        if (text == name) return value;
    return std::nullopt;
}

void Text::Describe(FieldVisitor& visitor) {
    visitor.Field("text", text);
    visitor.Field("fontSize", fontSize);
    visitor.Field("color", color);
    visitor.Field("shrinkToFit", shrinkToFit);
    // Written by name in scene files; the visitor reads and writes it as text.
    std::string alignmentName(TextAlignmentName(alignment));
    // A visitor that writes leaves the name alone, so it parses back to the same value; one that
    // reads may replace it.
    visitor.Field("alignment", alignmentName);
    const std::optional<TextAlignment> parsed = ParseTextAlignment(alignmentName);
    // An unknown name throws before `alignment` is assigned, so the old alignment stays, though
    // the fields visited earlier may already have changed.
    if (!parsed) {
        std::string expected;
        for (const auto& [value, name] : kAlignmentNames)
            expected += (expected.empty() ? "" : ", ") + std::string(name);
        throw ContentError("component Text: field 'alignment': expected one of " + expected + ", got '" +
                           alignmentName + "'");
    }
    alignment = *parsed;
}

} // namespace engine
