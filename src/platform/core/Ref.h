#pragma once

#include "platform/core/Errors.h"
#include "platform/core/Object.h"

#include <memory>
#include <type_traits>

namespace engine {

// A weak handle to an object, a component or a transform. It reads as none once its
// target is destroyed, so cross-object references never dangle.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr(target) {
        if (target) life = target->Life();
    }
    Ref(T& target) : Ref(&target) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    // The target, or nullptr when it is none or destroyed.
    T* Get() const { return (life && life->alive) ? ptr : nullptr; }
    // The target; throws MissingReferenceError when it is none or destroyed.
    T& operator*() const { return *Checked(); }
    T* operator->() const { return Checked(); }
    explicit operator bool() const { return Get() != nullptr; }

    void Reset() {
        life.reset();
        ptr = nullptr;
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

private:
    T* Checked() const {
        T* target = Get();
        if (!target) throw MissingReferenceError("the referenced object is missing or has been destroyed");
        return target;
    }

    std::shared_ptr<Liveness> life;
    T* ptr = nullptr;
};

} // namespace engine
