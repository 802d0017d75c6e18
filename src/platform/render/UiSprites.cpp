/*
 * Picks the shape for a sprite name from a fixed table; the comparison is exact and
 * case-sensitive, so "Textures/UI/Pill.png" is treated as an image file.
 */
#include "platform/render/UiSprites.h"

namespace engine {

UiShape ShapeForSprite(std::string_view sprite) {
    // Tested first, since an empty name would otherwise end up as an image file.
    if (sprite.empty()) return UiShape::Rect;
    struct Entry {
        std::string_view name;
        UiShape shape;
    };
    static constexpr Entry kBuiltIn[] = {
        {"Textures/UI/Pill", UiShape::Pill},     {"Textures/UI/Button", UiShape::Button},
        {"Textures/UI/Panel", UiShape::Panel},   {"Textures/UI/Coin", UiShape::Coin},
        {"Textures/UI/Circle", UiShape::Circle}, {"Textures/UI/Rounded", UiShape::Rounded},
        {"Textures/UI/Gear", UiShape::Gear},     {"Textures/UI/Hand", UiShape::Hand},
    };
    for (const Entry& e : kBuiltIn)
        if (e.name == sprite) return e.shape;
    return UiShape::Image;
}

} // namespace engine
