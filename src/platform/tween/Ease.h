#pragma once

namespace engine {

// The shape of a tween over its duration: how far along the value is at each moment.
// The quadratic ease-out (fast start, gentle arrival) is what tweens use unless told otherwise.
enum class Ease {
    Linear,
    InQuad,    // slow start, fast arrival
    OutQuad,   // fast start, slow arrival
    InOutQuad, // slow at both ends
};

// The eased fraction for a time fraction `t` in [0, 1]; 0 maps to 0 and 1 to 1.
// `t` outside [0, 1] is clamped.
float Evaluate(Ease ease, float t);

} // namespace engine
