#pragma once

#include <cstdint>
#include <memory>

namespace engine {

// Shared by an object and every weak handle to it; `alive` turns false when the
// object is destroyed, which is how handles learn that their target is gone.
struct Liveness {
    bool alive = true;
};

// Base of everything that lives in a scene and can be destroyed: game objects and components.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    const std::shared_ptr<Liveness>& Life() const { return life; }
    bool IsAlive() const { return life->alive; }
    uint64_t InstanceId() const { return instanceId; }

protected:
    Object();

private:
    friend class World;
    std::shared_ptr<Liveness> life;
    uint64_t instanceId;
};

} // namespace engine
