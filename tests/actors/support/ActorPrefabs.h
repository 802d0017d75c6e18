#pragma once

#include "actors/support/ActorWorld.h"

namespace engine {
class Collider;
}

namespace handoff {
class BallBeh;
class EnemyBeh;
class HeroBehaviour;
class MainThreadDispatcher;
} // namespace handoff

namespace actors_test {

// The game's own prefabs at given places, and the long-lived pieces they rely on.
class ActorPrefabs {
public:
    explicit ActorPrefabs(ActorWorld& world) : world(world) {}

    handoff::HeroBehaviour& Hero(const glm::vec3& position, const std::string& name = "Hero");
    handoff::EnemyBeh& Enemy(const glm::vec3& position, const std::string& name = "Enemy");
    handoff::BallBeh& Ball(const glm::vec3& position);
    // The dispatcher that one-shot subscribers leave through (normally in the first scene).
    handoff::MainThreadDispatcher& Dispatcher();
    // A plain static trigger sphere with no game component: something that is neither a hero
    // nor a ball.
    engine::Collider& Probe(const glm::vec3& position, float radius = 0.3f,
                            engine::Transform* parent = nullptr);

private:
    ActorWorld& world;
};

} // namespace actors_test
