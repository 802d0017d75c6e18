#include "platform/anim/AnimationClip.h"

#include "platform/anim/RotationBlend.h"

#include <algorithm>

namespace engine {

glm::vec4 NodeTrack::Sample(float time) const {
    std::uint32_t cursor = 0;
    return Sample(time, cursor);
}

glm::vec4 NodeTrack::Sample(float time, std::uint32_t& cursor) const {
    if (times.empty()) return glm::vec4(0.0f);
    if (time <= times.front()) return values.front();
    if (time >= times.back()) return values.back();
    // `prev` is the last key at or before `time` and `next` the first after it (both exist
    // since front < time < back): the cursor's key or the one after when they bracket it,
    // else a binary search.
    size_t prev = cursor;
    if (!(prev + 1 < times.size() && times[prev] <= time && time < times[prev + 1])) {
        ++prev;
        if (!(prev + 1 < times.size() && times[prev] <= time && time < times[prev + 1]))
            prev = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin()) - 1;
    }
    cursor = static_cast<std::uint32_t>(prev);
    const size_t next = prev + 1;
    if (interpolation == Interpolation::Step) return values[prev];
    float span = times[next] - times[prev];
    float t = span > 0.0f ? (time - times[prev]) / span : 1.0f;
    if (property == TrackProperty::Rotation)
        return FromQuat(BlendRotation(ToQuat(values[prev]), ToQuat(values[next]), t));
    return glm::mix(values[prev], values[next], t);
}

void AnimationClip::Finish() {
    std::stable_sort(events.begin(), events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    for (const NodeTrack& track : tracks)
        if (!track.times.empty()) duration = std::max(duration, track.times.back());
}

} // namespace engine
