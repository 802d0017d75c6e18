/*
 * Picks a mesh's level of detail, falling back to 0, and bounds-checks last frame's level before
 * indexing with it.
 */
#include "platform/render/DetailChoice.h"

namespace engine {

int ChooseDetail(const float* cellPixels, int levels, int previous, float threshold, float band) {
    int level = 0;
    for (int k = 1; k < levels; ++k)
        if (cellPixels[k] <= threshold) level = k;
    if (previous > level && previous < levels && cellPixels[previous] <= threshold * band) return previous;
    return level;
}

} // namespace engine
