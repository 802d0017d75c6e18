#pragma once

#include <optional>
#include <string_view>

namespace engine {

// Named floats that animations (and tweens) may drive on a component, such as a widget's
// "opacity". A component offers them by deriving from this beside Component; an animator
// track of TrackProperty::Float writes the float of that name on the first component of its
// node that knows it.
class AnimatableProperties {
public:
    virtual ~AnimatableProperties() = default;

    // The current value, or nullopt when this component has no float of that name.
    virtual std::optional<float> GetAnimatedFloat(std::string_view name) const = 0;
    // Writes the value; returns false when this component has no float of that name.
    virtual bool SetAnimatedFloat(std::string_view name, float value) = 0;
};

} // namespace engine
