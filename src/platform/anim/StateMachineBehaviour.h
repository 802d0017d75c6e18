#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Animator;
struct AnimatorState;

// Code attached to states of an animator controller ("behaviours": [{"type": "X"}]). Every
// animator that uses the controller gets its own instances, created when the controller is
// set; Animator::GetBehaviours finds them.
//
// The hooks run after the animator's own handling of the frame in which they happen: the
// pose of the frame is written, root motion applied. OnStateEnter runs when a transition
// into the state starts (or the default state starts playing); OnStateExit when the state
// stops playing (the end of the cross-fade that leaves it). A hook that throws is logged and
// the frame goes on.
class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    virtual const char* TypeName() const = 0;

    virtual void OnStateEnter(Animator& animator, const AnimatorState& state) {
        (void)animator;
        (void)state;
    }
    virtual void OnStateExit(Animator& animator, const AnimatorState& state) {
        (void)animator;
        (void)state;
    }
};

// State behaviour types by the name controller files use.
class StateBehaviourRegistry {
public:
    using Factory = std::function<std::shared_ptr<StateMachineBehaviour>()>;

    static bool Register(const std::string& typeName, Factory factory);
    template <class T> static bool Register() {
        return Register(T::kTypeName, [] { return std::make_shared<T>(); });
    }
    // A new instance, or nullptr when the type is unknown.
    static std::shared_ptr<StateMachineBehaviour> Create(std::string_view typeName);
    static bool IsKnown(std::string_view typeName);
    static std::vector<std::string> KnownTypes();
};

// Declares the name a state behaviour type is registered and written under.
#define ENGINE_STATE_BEHAVIOUR(Type)                                                                         \
public:                                                                                                      \
    static constexpr const char* kTypeName = #Type;                                                          \
    const char* TypeName() const override {                                                                  \
        return kTypeName;                                                                                    \
    }

// Registers a state behaviour type at start-up; place it once in the type's source file.
#define ENGINE_REGISTER_STATE_BEHAVIOUR(Type)                                                                \
    static const bool Type##_state_behaviour_registered_ = ::engine::StateBehaviourRegistry::Register<Type>()

} // namespace engine
