#pragma once

#include <string_view>

namespace engine {

// The UI's built-in sprites: shapes the renderer draws itself (crisp at any size and
// screen density) under the asset paths that the UI prefabs name. Any other sprite name
// is read as an image file from the assets folder.
enum class UiShape {
    Rect,    // a plain filled rectangle (no sprite)
    Rounded, // rounded corners
    Pill,    // fully rounded ends
    Button,  // rounded, with a darker lip along the bottom and a lighter top
    Panel,   // a window's card: rounded, with a soft drop shadow
    Coin,    // a coin: a disc with a rim and a star
    Circle,  // a plain disc
    Gear,    // a cog wheel (the settings button)
    Hand,    // a hand pointing up (the tutorial's tapping hand)
    Image,   // an image file
};

// "Textures/UI/Pill", "Textures/UI/Button", "Textures/UI/Panel", "Textures/UI/Coin",
// "Textures/UI/Circle", "Textures/UI/Rounded", "Textures/UI/Gear",
// "Textures/UI/Hand"; an empty name is a plain rectangle; any
// other name is an image file.
UiShape ShapeForSprite(std::string_view sprite);

} // namespace engine
