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
// Scene fields: "color" (vec4 or "#RRGGBB", default white), "sprite" (string, default
// none), "raycastTarget" (bool, default false).
class Image final : public Graphic {
    ENGINE_COMPONENT(Image)
public:
    std::string sprite;
    bool raycastTarget = false;

    void Describe(FieldVisitor& visitor) override;
};

} // namespace engine
