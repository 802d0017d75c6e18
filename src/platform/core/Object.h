#pragma once

#include <cstdint>
#include <memory>

namespace engine {

// Shared by an object and every weak handle to it; `alive` turns false when the
// object is destroyed, which is how handles learn that their target is gone.
struct Liveness {
    bool alive = true;
};

// How many objects have been destroyed in this process so far. Code that keeps plain pointers
// to objects it checked through their handles may trust them while this count is unchanged.
uint64_t DestroyedObjectCount();
// Marks `life` dead and counts the death (the one way an object's handles learn of it).
void MarkDead(Liveness& life);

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
