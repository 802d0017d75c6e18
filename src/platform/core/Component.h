#pragma once

#include "platform/core/GameObject.h"
#include "platform/core/Object.h"

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace engine {

class Collider;
class FieldVisitor;
class Routine;
class RoutineHandle;

// Declares the type name under which a component is registered and written in scene files.
#define ENGINE_COMPONENT(Type)                                                                             \
public:                                                                                                    \
    static constexpr const char* kTypeName = #Type;                                                       \
    const char* TypeName() const override { return kTypeName; }                                           \
    unsigned FrameHooks() const override {                                                                \
        using Hook = void (::engine::Component::*)();                                                     \
        return (std::is_same_v<decltype(&Type::FixedUpdate), Hook> ? 0u : ::engine::kFixedUpdateHook) |  \
               (std::is_same_v<decltype(&Type::Update), Hook> ? 0u : ::engine::kUpdateHook) |            \
               (std::is_same_v<decltype(&Type::LateUpdate), Hook> ? 0u : ::engine::kLateUpdateHook);     \
    }

// The per-frame hooks a component type overrides; the frame loop visits a component only for
// the hooks it has (a component without FixedUpdate costs the fixed step nothing).
enum FrameHook : unsigned { kFixedUpdateHook = 1u, kUpdateHook = 2u, kLateUpdateHook = 4u };
inline constexpr unsigned kAllFrameHooks = kFixedUpdateHook | kUpdateHook | kLateUpdateHook;

// Behaviour attached to a game object. The frame loop calls the hooks; each call runs
// in its own guard, so a failing hook is logged and the frame goes on.
//
// Hook order: Awake when created (inside AddComponent or instantiation, after the tree is
// wired), OnEnable each time it becomes active and enabled, Start once before its first
// FixedUpdate or Update, OnDisable when it stops being active and enabled, OnDestroy when
// destroyed. FixedUpdate, Update and LateUpdate reach only enabled components on active
// objects; trigger hooks reach a component whatever its enabled flag says.
class Component : public Object {
public:
    ~Component() override;

    virtual const char* TypeName() const = 0;
    // Which of FixedUpdate, Update and LateUpdate this type overrides (ENGINE_COMPONENT works it
    // out from the type; a type without the macro gets every hook called).
    virtual unsigned FrameHooks() const { return kAllFrameHooks; }

    GameObject& GetGameObject() const { return *owner; }
    Transform& GetTransform() const { return owner->GetTransform(); }
    bool HasOwner() const { return owner != nullptr; }

    bool Enabled() const { return enabled; }
    void SetEnabled(bool value);
    bool IsActiveAndEnabled() const { return owner && enabled && owner->ActiveInHierarchy(); }

    template <class T>
    T* GetComponent() const {
        return owner->GetComponent<T>();
    }

    // Describes the serialised fields once; used for loading, instantiating and errors.
    virtual void Describe(FieldVisitor& visitor);

    // Runs `routine` on this component: its first step runs now, later steps in the frame
    // loop; it ends when this component is destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopAllRoutines();

    // Animation events call a named operation; returns false when the name is unknown.
    virtual bool InvokeNamed(std::string_view operation);

    // Whether this component needs the world pose of its object (and so of every object above
    // it) kept current in a run that draws nothing: an animator of such a run writes only the
    // nodes that something needs. Components that read their pose only to draw it, or not
    // at all, say no.
    virtual bool NeedsCurrentPose() const { return true; }

    // Trigger hooks, called by the physics step with the other collider.
    virtual void OnTriggerEnter(Collider& other);
    virtual void OnTriggerExit(Collider& other);

protected:
    Component();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class World;
    friend class GameObject;
    GameObject* owner = nullptr;
    bool enabled = true;
    bool awoken = false;
    bool started = false;
    bool enabledCalled = false; // an OnEnable is outstanding (no matching OnDisable yet)
    bool destroyRequested = false;
    bool registered = false;
    // Where the world's component list holds this component, so that a destroy finds it at once,
    // and where each of its hooks' lists holds it (FixedUpdate, Update, LateUpdate).
    std::size_t worldSlot = 0;
    std::size_t hookSlots[3] = {0, 0, 0};
    // FrameHooks(), read once when the world registers the component.
    unsigned frameHooks = kAllFrameHooks;
};

} // namespace engine
