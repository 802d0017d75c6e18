#include "platform/tween/Tweens.h"

#include "platform/Random.h"
#include "platform/core/Transform.h"
#include "platform/tween/TweenManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {
namespace {

glm::vec3 RandomUnitVector() {
    // Uniform on the sphere: a uniform height and a uniform angle around the vertical.
    float z = Random::Range(-1.0f, 1.0f);
    float angle = Random::Range(0.0f, 6.2831855f);
    float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(angle), r * std::sin(angle), z};
}

// `direction` turned by up to `maxDegrees` about a random axis perpendicular to it.
glm::vec3 Wander(const glm::vec3& direction, float maxDegrees) {
    glm::vec3 axis = glm::cross(direction, RandomUnitVector());
    if (glm::length(axis) < 1e-4f) axis = glm::cross(direction, std::fabs(direction.x) < 0.9f ? kRight : kUp);
    float degrees = Random::Range(-maxDegrees, maxDegrees);
    return glm::normalize(glm::angleAxis(glm::radians(degrees), glm::normalize(axis)) * direction);
}

// The offsets are drawn when the shake starts, from the game's one random generator, so a
// headless run shakes the same way every time.
class ShakeTween final : public Tween {
public:
    ShakeTween(Transform& transform, const ShakeSettings& shake)
        : Tween(TweenTarget(transform),
                TweenSettings{shake.duration, false, Ease::Linear, shake.delay, shake.onComplete}),
          transform(&transform), shake(shake) {}

protected:
    float Begin() override {
        origin = transform->LocalPosition();
        const int count = std::max(1, shake.vibrato);
        const float randomness = std::clamp(shake.randomness, 0.0f, 180.0f);
        offsets.assign(1, glm::vec3(0.0f));
        glm::vec3 direction = RandomUnitVector();
        for (int i = 1; i <= count; ++i) {
            float strength = shake.strength;
            if (shake.fadeOut) strength *= 1.0f - static_cast<float>(i - 1) / static_cast<float>(count);
            offsets.push_back(direction * strength);
            direction = Wander(-direction, randomness);
        }
        // The last vibration returns to the start.
        offsets.push_back(glm::vec3(0.0f));
        return 0.0f;
    }

    void Apply(float progress) override {
        const int segments = static_cast<int>(offsets.size()) - 1;
        if (progress <= 0.0f || progress >= 1.0f) {
            transform->SetLocalPosition(origin);
            return;
        }
        float at = progress * static_cast<float>(segments);
        int segment = std::min(segments - 1, static_cast<int>(at));
        float within = at - static_cast<float>(segment);
        transform->SetLocalPosition(origin + glm::mix(offsets[static_cast<size_t>(segment)],
                                                      offsets[static_cast<size_t>(segment) + 1], within));
    }

private:
    Transform* transform;
    ShakeSettings shake;
    glm::vec3 origin{0.0f};
    std::vector<glm::vec3> offsets;
};

} // namespace

namespace tween {

TweenHandle ShakePosition(Transform& transform, ShakeSettings settings) {
    return Manager().Add(std::make_shared<ShakeTween>(transform, settings));
}

} // namespace tween
} // namespace engine
