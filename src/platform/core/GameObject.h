#pragma once

#include "platform/core/Object.h"
#include "platform/core/Transform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace engine {

class Component;
class Scene;

// A node of a scene: a name, an active flag, a layer, a transform and components.
// Created through World (or GameObject::Create for "the current scene") and owned by it;
// hold `Ref<GameObject>` across frames, never a raw pointer.
class GameObject final : public Object {
public:
    ~GameObject() override;

    // A new root object in the current (active) scene.
    static GameObject& Create(std::string name = "GameObject");
    // The first active object with this name in any loaded scene, or nullptr.
    static GameObject* Find(std::string_view name);

    const std::string& Name() const { return name; }
    void SetName(std::string newName) { name = std::move(newName); }
    int Layer() const { return layer; }
    void SetLayer(int newLayer);
    // Grows whenever the layer of any object changes (over the process): a system that keeps
    // copies of layers (physics) sees that one may be out of date without reading them all.
    static uint64_t LayerChangeCount();

    bool ActiveSelf() const { return activeSelf; }
    // Active only when this object and all its parents are active.
    bool ActiveInHierarchy() const { return activeInHierarchy; }
    void SetActive(bool active);

    Transform& GetTransform() { return transform; }
    const Transform& GetTransform() const { return transform; }
    Scene* GetScene() const { return scene; }

    // Adds a component; its created hook runs before this returns, then its enabled hook
    // when the object is active.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        Attach(std::move(component), true);
        return ref;
    }
    // Adds an already constructed component (used by loaders); `runHooks` false defers the
    // created/enabled hooks to the caller (instantiation runs them once the tree is wired).
    Component& Attach(std::unique_ptr<Component> component, bool runHooks);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components)
            if (auto* typed = As<T>(*c); typed && IsLiveComponent(*c)) return typed;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        for (const auto& c : components)
            if (auto* typed = As<T>(*c); typed && IsLiveComponent(*c)) found.push_back(typed);
        return found;
    }
    // Depth first, this object before its children; inactive objects are skipped
    // unless `includeInactive`.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) {
        T* found = nullptr;
        VisitSubtree(includeInactive, [&](GameObject& o) {
            found = o.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> found;
        VisitSubtree(includeInactive, [&](GameObject& o) {
            for (T* c : o.GetComponents<T>()) found.push_back(c);
            return true;
        });
        return found;
    }
    // The nearest component of type T on this object or an ancestor.
    template <class T>
    T* GetComponentInParent() {
        for (Transform* t = &transform; t; t = t->Parent())
            if (T* c = t->GetGameObject().GetComponent<T>()) return c;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

    // Calls `visit` on this object and its descendants, depth first, parents first;
    // stops when `visit` returns false. Iterative, so deep trees are safe.
    template <class F>
    void VisitSubtree(bool includeInactive, F&& visit) {
        std::vector<GameObject*> stack{this};
        while (!stack.empty()) {
            GameObject* o = stack.back();
            stack.pop_back();
            if (!includeInactive && !o->ActiveInHierarchy()) continue;
            if (!visit(*o)) return;
            const auto& kids = o->transform.Children();
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&(*it)->GetGameObject());
        }
    }

    bool IsDestroyRequested() const { return destroyRequested; }

private:
    friend class World;
    friend class Scene;
    explicit GameObject(std::string name);
    static bool IsLiveComponent(const Component& c);
    // `c` as a T, or nullptr. A final T is told by the dynamic type alone, far cheaper than a
    // dynamic_cast's walk of the class tree (a level's set-up asks it of every component, for
    // each kind it collects).
    template <class T, class C>
    static T* As(C& c) {
        if constexpr (std::is_final_v<T>)
            return typeid(c) == typeid(T) ? static_cast<T*>(&c) : nullptr;
        else
            return dynamic_cast<T*>(&c);
    }

    std::string name;
    bool activeSelf = true;
    bool activeInHierarchy = true;
    bool destroyRequested = false;
    int layer = 0;
    Transform transform;
    Scene* scene = nullptr;
    std::vector<std::unique_ptr<Component>> components;
    size_t worldIndex = 0;
};

} // namespace engine
