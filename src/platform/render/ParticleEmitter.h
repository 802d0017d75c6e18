#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <cstdint>
#include <vector>

namespace engine {

// CPU particles in world space. While emitting, particles are born at the object's world
// position at `rateOverTime` per second (fractions carry over between frames); each flies
// with its start velocity under `gravity` and dies after `lifetime` seconds. Because they
// live in world space, an emitter that moves leaves a trail. Turning emission off stops
// births only: particles already alive live out their lifetime. A burst of `burstCount`
// particles is emitted when the component first becomes active.
//
// Simulated in the late-frame hook on game time, after everything has moved this frame;
// the renderer draws Particles(). Directions come from the emitter's own generator, so
// effects never disturb the game's random sequence and replays stay exact.
//
// Scene fields: "emitting", "rateOverTime", "burstCount", "lifetime", "startSpeed",
// "spreadAngle" (degrees around the object's forward; 180 is every direction),
// "startSize", "endSize", "gravity", "maxParticles", "color".
class ParticleEmitter final : public Component {
    ENGINE_COMPONENT(ParticleEmitter)
public:
    struct Particle {
        glm::vec3 position{0.0f};
        glm::vec3 velocity{0.0f};
        float age = 0.0f;
        // Size at this age, between startSize and endSize.
        float size = 0.0f;
    };

    ParticleEmitter();
    ~ParticleEmitter() override;

    bool IsEmitting() const { return emitting; }
    void SetEmitting(bool value);
    // Births `count` particles now (within maxParticles).
    void Emit(int count);
    // Removes every particle at once.
    void Clear() { particles.clear(); }
    // Advances the particles by `deltaTime` seconds and emits what the rate asks for.
    void Simulate(float deltaTime);

    const std::vector<Particle>& Particles() const { return particles; }
    int ParticleCount() const { return static_cast<int>(particles.size()); }

    void Describe(FieldVisitor& visitor) override;

    float rateOverTime = 10.0f;
    int burstCount = 0;
    float lifetime = 1.0f;
    float startSpeed = 0.0f;
    float spreadAngle = 180.0f;
    float startSize = 0.1f;
    float endSize = 0.0f;
    glm::vec3 gravity{0.0f};
    int maxParticles = 200;
    glm::vec4 color{1.0f};

protected:
    void Start() override;
    void LateUpdate() override;

private:
    float NextUnit();
    glm::vec3 StartVelocity();

    bool emitting = true;
    float emissionDebt = 0.0f;
    std::uint32_t randomState = 0x9E3779B9u;
    std::vector<Particle> particles;
};

} // namespace engine
