#include "platform/physics/PhysicsWorld.h"

#include "platform/physics/Collider.h"
#include "platform/physics/Joint.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/Rigidbody.h"

#include <algorithm>

namespace engine {

using physics_detail::WorldImpl;

PhysicsWorld::PhysicsWorld(World& world) : impl(std::make_unique<WorldImpl>(world)), owner(&world) {
    world.AddSystem(*this);
}

PhysicsWorld::~PhysicsWorld() {
    owner->RemoveSystem(*this);
}

PhysicsWorld& PhysicsWorld::Current() {
    return World::Current().Service<PhysicsWorld>();
}

glm::vec3 PhysicsWorld::Gravity() const {
    return physics_detail::ToGlm(impl->Dynamics().getGravity());
}

void PhysicsWorld::SetGravity(const glm::vec3& gravity) {
    impl->Dynamics().setGravity(physics_detail::ToBt(gravity));
}

bool PhysicsWorld::LayersCollide(int layerA, int layerB) const {
    return impl->LayersCollide(layerA, layerB);
}

void PhysicsWorld::SetLayersCollide(int layerA, int layerB, bool collide) {
    impl->SetLayersCollide(layerA, layerB, collide);
}

uint64_t PhysicsWorld::StepCount() const {
    return impl->StepCount();
}

void PhysicsWorld::PhysicsStep(float fixedDeltaTime) {
    impl->Step(fixedDeltaTime);
}

namespace physics_detail {

bool SolidPairFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const {
    return impl->SolidsInteract(*static_cast<const btCollisionObject*>(proxy0->m_clientObject),
                                *static_cast<const btCollisionObject*>(proxy1->m_clientObject));
}

WorldImpl::WorldImpl(World& world) : world(world) {
    // Bullet's default pools hold 4,096 contact manifolds and pair algorithms, allocated and
    // written through at once (about 4 MB, a quarter of a headless run's memory). A level uses
    // a few dozen; a pool that runs out hands further ones to the heap, with the same results.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 512;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    configuration = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
    boxCapsule.m_swapped = true;
    // Solid contacts only; trigger tests ask for closest points, which Bullet answers exactly.
    dispatcher->registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &capsuleBox);
    dispatcher->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &boxCapsule);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamics = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                         configuration.get());
    dynamics->setGravity(btVector3(0.0f, -9.81f, 0.0f));
    // Static colliders change only when game code moves them, and then we update their
    // bounds ourselves; recomputing every static bound every step would be wasted work.
    dynamics->setForceUpdateAllAabbs(false);
    filter.impl = this;
    dynamics->getPairCache()->setOverlapFilterCallback(&filter);
    layerMatrix.fill(0xFFFFFFFFu);
    SetLayersCollide(PhysicsLayer::Ragdoll, PhysicsLayer::Character, false);
}

WorldImpl::~WorldImpl() {
    // Components outlive nothing here (the world destroys its objects before its services),
    // but a record must never point back at a component after this.
    FlushRemovals();
    for (auto& j : joints) {
        if (j->constraint) dynamics->removeConstraint(j->constraint.get());
        j->joint->record = nullptr;
        j->joint->world = nullptr;
    }
    for (auto& w : watches)
        w->transform->SetPoseWatch(nullptr);
    for (auto& c : colliders) {
        if (c->object && c->objectInWorld) dynamics->removeCollisionObject(c->object.get());
        c->collider->record = nullptr;
        c->collider->world = nullptr;
    }
    for (auto& b : bodies) {
        if (b->inWorld) dynamics->removeRigidBody(b->body.get());
        b->rigidbody->record = nullptr;
        b->rigidbody->world = nullptr;
    }
    jointsByConnected.clear();
    jointsToCheck.clear();
    joints.clear();
    colliders.clear();
    bodies.clear();
}

bool WorldImpl::LayersCollide(int a, int b) const {
    if (a < 0 || b < 0 || a >= PhysicsLayer::Count || b >= PhysicsLayer::Count) return false;
    return (layerMatrix[static_cast<size_t>(a)] >> b) & 1u;
}

void WorldImpl::SetLayersCollide(int a, int b, bool collide) {
    if (a < 0 || b < 0 || a >= PhysicsLayer::Count || b >= PhysicsLayer::Count) return;
    auto set = [&](int row, int column) {
        uint32_t bit = 1u << column;
        auto& r = layerMatrix[static_cast<size_t>(row)];
        r = collide ? (r | bit) : (r & ~bit);
    };
    set(a, b);
    set(b, a);
    // Pairs already found by the broadphase keep their contacts until their bounds part, so
    // refilter every body at the next step.
    for (auto& body : bodies)
        body->dirty = true;
    structureDirty = true;
}

bool WorldImpl::SolidsInteract(const btCollisionObject& a, const btCollisionObject& b) const {
    auto layerOf = [](const btCollisionObject& o, bool& trigger) {
        if (o.getUserIndex() == kBodyObject) {
            trigger = false;
            return static_cast<const BodyRecord*>(o.getUserPointer())->layer;
        }
        const auto* rec = static_cast<const ColliderRecord*>(o.getUserPointer());
        trigger = rec->trigger;
        return rec->layer;
    };
    bool triggerA = false, triggerB = false;
    int layerA = layerOf(a, triggerA);
    int layerB = layerOf(b, triggerB);
    if (triggerA || triggerB) return false;
    if (a.isStaticOrKinematicObject() && b.isStaticOrKinematicObject()) return false;
    return LayersCollide(layerA, layerB);
}

bool WorldImpl::TriggerEligible(const ColliderRecord& a, const ColliderRecord& b) const {
    if (&a == &b) return false;
    if (!a.trigger && !b.trigger) return false;
    if (a.body && a.body == b.body) return false;
    if (!a.body && !b.body) return false;
    return LayersCollide(a.layer, b.layer);
}

// ---------------------------------------------------------------- registration

void WorldImpl::AddCollider(Collider& collider) {
    auto rec = std::make_unique<ColliderRecord>();
    rec->id = nextId++;
    rec->collider = &collider;
    collider.record = rec.get();
    Watch(*rec);
    colliders.push_back(std::move(rec));
    structureDirty = true;
}

void WorldImpl::RemoveCollider(Collider& collider) {
    ColliderRecord* rec = collider.record;
    if (!rec) return;
    DropOverlapsOf(rec->id);
    DropPosed(*rec);
    Unwatch(*rec);
    Detach(*rec);
    collider.record = nullptr;
    overlapIndexStale = true;
    auto it = std::find_if(colliders.begin(), colliders.end(), [&](const auto& c) { return c.get() == rec; });
    if (it != colliders.end()) colliders.erase(it);
}

void TransformWatch::PoseOutOfDate(Transform&) {
    if (pendingSlot == kNotPending) impl->MarkPending(*this);
}

// The list has no order: a walk sorts what it takes.
void WorldImpl::MarkPending(TransformWatch& watch) {
    AddToSlotList(pendingWatches, watch, &TransformWatch::pendingSlot, TransformWatch::kNotPending);
}

void WorldImpl::UnmarkPending(TransformWatch& watch) {
    RemoveFromSlotList(pendingWatches, watch, &TransformWatch::pendingSlot, TransformWatch::kNotPending);
}

void WorldImpl::Watch(ColliderRecord& rec) {
    Transform& transform = rec.collider->GetTransform();
    auto* watch = static_cast<TransformWatch*>(transform.GetPoseWatch());
    if (!watch) {
        auto made = std::make_unique<TransformWatch>();
        watch = made.get();
        watch->impl = this;
        watch->transform = &transform;
        watch->slot = watches.size();
        watches.push_back(std::move(made));
        transform.SetPoseWatch(watch);
    }
    watch->colliders.push_back(&rec);
    rec.watch = watch;
    // The transform may be out of date already, and then it tells nothing until it is read:
    // looked at in the next walk (its placement reads it in any case).
    MarkPending(*watch);
}

void WorldImpl::Unwatch(ColliderRecord& rec) {
    TransformWatch* watch = rec.watch;
    if (!watch) return;
    rec.watch = nullptr;
    std::erase(watch->colliders, &rec);
    if (!watch->colliders.empty()) return;
    UnmarkPending(*watch);
    watch->transform->SetPoseWatch(nullptr);
    // The last watch takes this one's place in the list that owns them.
    const size_t slot = watch->slot;
    std::swap(watches[slot], watches.back());
    watches[slot]->slot = slot;
    watches.pop_back();
}

void WorldImpl::ColliderChanged(Collider& collider) {
    if (!collider.record) return;
    collider.record->dirty = true;
    structureDirty = true;
}

void WorldImpl::AddBody(Rigidbody& rigidbody) {
    auto rec = std::make_unique<BodyRecord>();
    rec->id = nextId++;
    rec->rigidbody = &rigidbody;
    rigidbody.record = rec.get();
    // Requests given while it was disabled are applied at its first step.
    if (rigidbody.requestedPosition || rigidbody.requestedRotation || !rigidbody.pendingExplosions.empty() ||
        rigidbody.pendingForce != glm::vec3(0.0f) || rigidbody.pendingImpulse != glm::vec3(0.0f))
        QueueRequest(*rec);
    bodies.push_back(std::move(rec));
    // Joints may now have it at one end.
    QueueJointsOf(rigidbody);
    // Colliders below it may now belong to it.
    ownersDirty = true;
    structureDirty = true;
}

void WorldImpl::RemoveBody(Rigidbody& rigidbody) {
    BodyRecord* rec = rigidbody.record;
    if (!rec) return;
    // Keep the motion for the body's next life (it may be enabled again).
    if (rec->inWorld && !rec->kinematic) {
        rigidbody.velocity = ToGlm(rec->body->getLinearVelocity());
        rigidbody.angularVelocity = ToGlm(rec->body->getAngularVelocity());
    }
    RemoveConstraintsOf(*rec);
    QueueJointsOf(rigidbody);
    if (rec->inWorld) dynamics->removeRigidBody(rec->body.get());
    rec->inWorld = false;
    worldBodiesDirty = true;
    rigidbody.record = nullptr;
    // The record leaves the lists, and its colliders let go of it, at the next flush: one
    // pass for every body removed meanwhile, whatever their number.
    rec->rigidbody = nullptr;
    rec->removed = true;
    removalsPending = true;
    structureDirty = true;
    ownersDirty = true;
}

void WorldImpl::FlushRemovals() {
    if (!removalsPending) return;
    removalsPending = false;
    for (auto& c : colliders) {
        if (!c->body || !c->body->removed) continue;
        // The compound went with the body, so its children need not be removed one by one.
        c->inCompound = false;
        c->body = nullptr;
        c->dirty = true;
    }
    // The order of what stays is kept: the lists are walked in id order.
    overlapIndexStale = true;
    worldBodiesDirty = true;
    std::erase_if(requestQueue, [](const BodyRecord* b) { return b->removed; });
    std::erase_if(bodies, [](const auto& b) { return b->removed; });
    std::erase_if(joints, [](const auto& j) { return j->removed; });
}

void WorldImpl::QueueRequest(BodyRecord& body) {
    if (body.queued) return;
    body.queued = true;
    requestQueue.push_back(&body);
}

const std::vector<BodyRecord*>& WorldImpl::WorldBodies() {
    if (worldBodiesDirty) {
        worldBodiesDirty = false;
        worldBodies.clear();
        for (auto& b : bodies)
            if (b->inWorld) worldBodies.push_back(b.get());
    }
    return worldBodies;
}

void WorldImpl::BodyChanged(Rigidbody& rigidbody) {
    if (!rigidbody.record) return;
    rigidbody.record->dirty = true;
    structureDirty = true;
}

void WorldImpl::AddJoint(Joint& joint) {
    auto rec = std::make_unique<JointRecord>();
    rec->id = nextId++;
    rec->joint = &joint;
    rec->connectedKey = joint.ConnectedBody();
    joint.record = rec.get();
    if (rec->connectedKey) jointsByConnected[rec->connectedKey].push_back(rec.get());
    QueueJointCheck(*rec);
    joints.push_back(std::move(rec));
    structureDirty = true;
}

void WorldImpl::RemoveJoint(Joint& joint) {
    JointRecord* rec = joint.record;
    if (!rec) return;
    if (rec->constraint) dynamics->removeConstraint(rec->constraint.get());
    // A kinematic partner may no longer need to be in the world.
    if (rec->own) rec->own->dirty = true;
    if (rec->connected) rec->connected->dirty = true;
    DropJointIndex(*rec);
    joint.record = nullptr;
    rec->joint = nullptr;
    rec->removed = true;
    removalsPending = true;
    structureDirty = true;
}

} // namespace physics_detail
} // namespace engine
