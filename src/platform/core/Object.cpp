/*
 * Numbers objects from 1 upward and counts their deaths. MarkDead acts only on the first call, so
 * an object already marked when its destructor runs is counted once.
 */
#include "platform/core/Object.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<uint64_t> nextInstanceId{1};
std::atomic<uint64_t> destroyedObjects{0};
} // namespace

uint64_t DestroyedObjectCount() { return destroyedObjects.load(std::memory_order_relaxed); }

void MarkDead(Liveness& life) {
    if (!life.alive) return;
    life.alive = false;
    destroyedObjects.fetch_add(1, std::memory_order_relaxed);
}

Object::Object() : life(std::make_shared<Liveness>()), instanceId(nextInstanceId++) {}

Object::~Object() { MarkDead(*life); }

} // namespace engine
