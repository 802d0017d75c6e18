/*
 * Moves world-space particles on the CPU and gives birth to new ones. LateUpdate hands the frame's
 * game time to Simulate, which ages, moves and removes particles before it turns the emission rate
 * into births. Those births and the starting burst both go through Emit, which asks StartVelocity
 * for a direction drawn from the emitter's own random state.
 */
#include "platform/render/ParticleEmitter.h"

#include "platform/core/Time.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

#include <algorithm>
#include <cmath>

namespace engine {

ENGINE_REGISTER_COMPONENT(ParticleEmitter);

ParticleEmitter::ParticleEmitter() = default;
ParticleEmitter::~ParticleEmitter() = default;

void ParticleEmitter::SetEmitting(bool value) {
    // A rate's leftover fraction must not burst out when emission resumes.
    if (value && !emitting) emissionDebt = 0.0f;
    emitting = value;
}

float ParticleEmitter::NextUnit() {
    // xorshift32: small, fast and the emitter's own.
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    // The top 24 bits fit a float exactly, so the result lies in [0, 1) and cannot round up to 1.
    return static_cast<float>(randomState >> 8) / static_cast<float>(1u << 24);
}

glm::vec3 ParticleEmitter::StartVelocity() {
    if (startSpeed == 0.0f) return glm::vec3(0.0f);
    // A direction inside the cone of half-angle spreadAngle around the object's forward,
    // uniform over the cone's cap.
    const float spread = glm::radians(std::clamp(spreadAngle, 0.0f, 180.0f));
    const float cosMin = std::cos(spread);
    // Uniform in the cosine is uniform in area: 180 degrees gives cosMin = -1 and the whole
    // sphere, 0 degrees gives cosTheta = 1, straight along local +z.
    const float cosTheta = 1.0f - NextUnit() * (1.0f - cosMin);
    const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    const float phi = NextUnit() * glm::two_pi<float>();
    const glm::vec3 local{sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
    return GetTransform().TransformDirection(local) * startSpeed;
}

void ParticleEmitter::Emit(int count) {
    const glm::vec3 origin = GetTransform().Position();
    // Room for the most this emitter keeps (up to a bound, against a huge setting), grown
    // once: births in play allocate nothing.
    const size_t room = static_cast<size_t>(std::clamp(maxParticles, 0, 4096));
    if (particles.capacity() < room) particles.reserve(room);
    for (int i = 0; i < count && static_cast<int>(particles.size()) < maxParticles; ++i)
        particles.push_back({origin, StartVelocity(), 0.0f, startSize});
}

void ParticleEmitter::Simulate(float deltaTime) {
    if (deltaTime <= 0.0f) return;
    for (Particle& p : particles) {
        p.age += deltaTime;
        // Velocity is updated before position, so this step's move already includes its gravity.
        p.velocity += gravity * deltaTime;
        p.position += p.velocity * deltaTime;
        // A lifetime of zero or less skips the division; the removal below then takes the particle
        // on its first step.
        const float t = lifetime > 0.0f ? std::min(p.age / lifetime, 1.0f) : 1.0f;
        p.size = startSize + (endSize - startSize) * t;
    }
    particles.erase(std::remove_if(particles.begin(), particles.end(),
                                   [this](const Particle& p) { return p.age >= lifetime; }),
                    particles.end());
    if (!emitting) return;
    // At rate 10 and steps of 0.016 s the debt grows by 0.16; the seventh step reaches 1.12,
    // births one particle and keeps 0.12. Births follow the removal, so they can use the room it
    // freed.
    emissionDebt += rateOverTime * deltaTime;
    const int births = static_cast<int>(emissionDebt);
    emissionDebt -= static_cast<float>(births);
    Emit(births);
}

void ParticleEmitter::Start() {
    // Emit does not look at `emitting`, so the burst comes even with emission turned off.
    if (burstCount > 0) Emit(burstCount);
}

void ParticleEmitter::LateUpdate() {
    Simulate(Time::DeltaTime());
}

void ParticleEmitter::Describe(FieldVisitor& visitor) {
    visitor.Field("emitting", emitting);
    visitor.Field("rateOverTime", rateOverTime);
    visitor.Field("burstCount", burstCount);
    visitor.Field("lifetime", lifetime);
    visitor.Field("startSpeed", startSpeed);
    visitor.Field("spreadAngle", spreadAngle);
    visitor.Field("startSize", startSize);
    visitor.Field("endSize", endSize);
    visitor.Field("gravity", gravity);
    visitor.Field("maxParticles", maxParticles);
    visitor.Field("color", color);
}

} // namespace engine
