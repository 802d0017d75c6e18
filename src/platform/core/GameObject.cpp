/*
 * Holds the parts of an object that involve the current world: creation, lookup by name,
 * activation and the attaching of components. The object owns its components, while the world
 * registers them and runs their hooks.
 */
#include "platform/core/GameObject.h"

#include "platform/core/Component.h"
#include "platform/core/World.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<uint64_t> layerChanges{0};
} // namespace

GameObject::GameObject(std::string name) : name(std::move(name)), transform(*this) {}

GameObject::~GameObject() = default;

GameObject& GameObject::Create(std::string name) { return World::Current().CreateObject(std::move(name)); }

GameObject* GameObject::Find(std::string_view wanted) {
    GameObject* found = nullptr;
    // The callback cannot stop the walk, so the test on `found` keeps a later match from replacing
    // the first.
    World::Current().ForEachObject(false, [&](GameObject& o) {
        if (!found && o.Name() == wanted && !o.IsDestroyRequested()) found = &o;
    });
    return found;
}

void GameObject::SetLayer(int newLayer) {
    if (layer == newLayer) return;
    layer = newLayer;
    layerChanges.fetch_add(1, std::memory_order_relaxed);
}

uint64_t GameObject::LayerChangeCount() { return layerChanges.load(std::memory_order_relaxed); }

void GameObject::SetActive(bool active) {
    if (activeSelf == active) return;
    activeSelf = active;
    World::Current().RefreshActivation(*this);
}

bool GameObject::IsLiveComponent(const Component& c) { return c.IsAlive(); }

Component& GameObject::Attach(std::unique_ptr<Component> component, bool runHooks) {
    Component& ref = *component;
    ref.owner = this;
    components.push_back(std::move(component));
    // By now the owner is set and the component stored, so its hooks can already use GetGameObject
    // and look up its siblings.
    if (runHooks) {
        World& world = World::Current();
        world.RegisterComponent(ref);
        world.AwakeComponent(ref);
    }
    return ref;
}

} // namespace engine
