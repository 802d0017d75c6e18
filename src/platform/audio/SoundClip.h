#pragma once

#include <string>
#include <vector>

namespace engine {

// One short sound effect: mono samples in [-1, 1] at the mixer's sample rate.
struct SoundClip {
    std::string name;
    std::vector<float> samples;
};

} // namespace engine
