#include "platform/anim/AnimationClip.h"

#include <algorithm>

namespace engine {

glm::vec4 NodeTrack::Sample(float time) const {
    if (times.empty()) return glm::vec4(0.0f);
    if (time <= times.front()) return values.front();
    if (time >= times.back()) return values.back();
    // The first key after `time`; the one before it exists because time > times.front().
    size_t next = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
    size_t prev = next - 1;
    if (interpolation == Interpolation::Step) return values[prev];
    float span = times[next] - times[prev];
    float t = span > 0.0f ? (time - times[prev]) / span : 1.0f;
    if (property == TrackProperty::Rotation)
        return FromQuat(glm::normalize(glm::slerp(ToQuat(values[prev]), ToQuat(values[next]), t)));
    return glm::mix(values[prev], values[next], t);
}

void AnimationClip::Finish() {
    std::stable_sort(events.begin(), events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    for (const NodeTrack& track : tracks)
        if (!track.times.empty()) duration = std::max(duration, track.times.back());
}

} // namespace engine
