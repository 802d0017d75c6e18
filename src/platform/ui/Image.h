#pragma once

#include "platform/ui/Graphic.h"

#include <string>

namespace engine {

// A filled rectangle: the colour alone, or a sprite (an image asset path such as
// "Textures/Coin.png") tinted by it.
//
// `raycastTarget` makes the image take taps that land on it, so they reach neither what lies
// under it nor the game (a modal panel, a full-screen blocker); decorative images leave it
// off and taps go through them.
//
// `crop` draws only part of the rectangle, as fractions of it (left, bottom, right, top); the
// shape keeps the size of the whole rectangle, so a disc cropped to [0, 0.5, 1, 1] is its top
// half and one cropped to a thin slice across is a band with the disc's round ends.
//
// Scene fields: "color" (vec4 or "#RRGGBB", default white), "sprite" (string, default
// none), "raycastTarget" (bool, default false), "crop" (vec4, default [0, 0, 1, 1]).
class Image final : public Graphic {
    ENGINE_COMPONENT(Image)
public:
    std::string sprite;
    bool raycastTarget = false;
    glm::vec4 crop{0.0f, 0.0f, 1.0f, 1.0f};

    void Describe(FieldVisitor& visitor) override;
};

} // namespace engine
