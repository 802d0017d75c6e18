/*
 * Puts the game's prefabs into a test world and hands back the component that tests work with.
 * Hero, Enemy and Ball share one helper that names, places and looks up; the dispatcher and the
 * probe are built from empty nodes instead.
 */
#include "actors/support/ActorPrefabs.h"

#include "actors/BallBeh.h"
#include "actors/EnemyBeh.h"
#include "actors/HeroBehaviour.h"
#include "foundation/MainThreadDispatcher.h"
#include "platform/physics/SphereCollider.h"

namespace actors_test {

namespace {
// The component is looked up on the prefab's root object itself. A missing one throws, so callers
// always receive a valid reference.
template <class T> T& Placed(engine::GameObject& object, const glm::vec3& position, const std::string& name) {
    object.SetName(name);
    object.GetTransform().SetPosition(position);
    T* component = object.GetComponent<T>();
    if (!component) throw std::runtime_error("the prefab lacks its main component");
    return *component;
}
} // namespace

handoff::HeroBehaviour& ActorPrefabs::Hero(const glm::vec3& position, const std::string& name) {
    return Placed<handoff::HeroBehaviour>(world.Instantiate("Prefabs/Hero"), position, name);
}

handoff::EnemyBeh& ActorPrefabs::Enemy(const glm::vec3& position, const std::string& name) {
    return Placed<handoff::EnemyBeh>(world.Instantiate("Prefabs/Enemy"), position, name);
}

handoff::BallBeh& ActorPrefabs::Ball(const glm::vec3& position) {
    return Placed<handoff::BallBeh>(world.Instantiate("Prefabs/Ball"), position, "Ball");
}

handoff::MainThreadDispatcher& ActorPrefabs::Dispatcher() {
    return world.Node("Dispatcher").AddComponent<handoff::MainThreadDispatcher>();
}

// The position is in world space even under a parent, because Node attaches the object before
// placing it.
engine::Collider& ActorPrefabs::Probe(const glm::vec3& position, float radius, engine::Transform* parent) {
    engine::GameObject& object = world.Node("Probe", position, parent);
    auto& sphere = object.AddComponent<engine::SphereCollider>();
    sphere.SetIsTrigger(true);
    sphere.SetRadius(radius);
    return sphere;
}

} // namespace actors_test
