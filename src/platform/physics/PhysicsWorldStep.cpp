// One physics step: sync what game code moved, apply requests and forces, simulate, write
// poses back, then find and report trigger contacts.

#include "platform/core/GameObject.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/Rigidbody.h"

#include <algorithm>

namespace engine::physics_detail {
namespace {

bool NearlySame(const btTransform& a, const btTransform& b) {
    constexpr float kPositionTolerance = 1e-4f;
    constexpr float kRotationTolerance = 1e-6f;
    if ((a.getOrigin() - b.getOrigin()).length2() > kPositionTolerance * kPositionTolerance) return false;
    return std::abs(a.getRotation().dot(b.getRotation())) > 1.0f - kRotationTolerance;
}

} // namespace

void WorldImpl::Step(float dt) {
    FlushRemovals();
    DetectChanges();
    if (structureDirty) ApplyStructure();
    SyncFromObjects(false);
    ApplyRequestsAndForces();
    // One fixed step of exactly dt: no sub-stepping, no interpolation.
    dynamics->stepSimulation(dt, 0, dt);
    WriteBack();
    SyncFromObjects(true);
    ++steps;
    EvaluateTriggers();
}

void WorldImpl::Teleport(BodyRecord& b) {
    if (!b.inWorld) return;
    btTransform t = NodePose(b.rigidbody->GetTransform()) * b.centerOfMass;
    btRigidBody& body = *b.body;
    body.setWorldTransform(t);
    // A teleport, not a motion: no velocity is derived from it.
    body.setInterpolationWorldTransform(t);
    if (!b.kinematic) body.activate(true);
    dynamics->updateSingleAabb(&body);
}

void WorldImpl::TakePose(ColliderRecord& rec) {
    rec.pose = ColliderWorldPose(*rec.collider);
    rec.poseVersion = nextPoseVersion++;
    AddToSlotList(posed, rec, &ColliderRecord::posedSlot, ColliderRecord::kNotPosed);
}

void WorldImpl::DropPosed(ColliderRecord& rec) {
    RemoveFromSlotList(posed, rec, &ColliderRecord::posedSlot, ColliderRecord::kNotPosed);
}

void WorldImpl::UpdateColliderPose(ColliderRecord& rec) {
    TakePose(rec);
    if (rec.inCompound) {
        BodyRecord& b = *rec.body;
        btTransform local = NodePose(b.rigidbody->GetTransform()).inverse() * rec.pose;
        if (!NearlySame(local, rec.localInBody)) {
            // Moved relative to its body. A kinematic body just carries it along; a dynamic
            // one needs its mass recomputed, which the next step does.
            rec.localInBody = local;
            if (b.kinematic && b.compound) {
                auto& children = b.solids;
                auto it = std::find(children.begin(), children.end(), &rec);
                int index = static_cast<int>(it - children.begin());
                if (index < b.compound->getNumChildShapes())
                    b.compound->updateChildTransform(index, b.centerOfMass.inverse() * local, true);
                if (b.inWorld) dynamics->updateSingleAabb(b.body.get());
            } else {
                b.dirty = true;
                structureDirty = true;
            }
        }
    } else if (rec.object) {
        rec.object->setWorldTransform(rec.pose);
        if (rec.objectInWorld) dynamics->updateSingleAabb(rec.object.get());
    }
}

void WorldImpl::SyncFromObjects(bool afterWriteBack) {
    // A body outside the Bullet world has nothing to follow (a kinematic bone of a ragdoll
    // that is off); it takes its node's pose and stamp when it enters (RebuildBody).
    for (BodyRecord* b : WorldBodies()) {
        if (!b->inWorld) continue;
        uint64_t stamp = b->rigidbody->GetTransform().ChangeStamp();
        if (stamp == b->seenStamp) continue;
        // After the write-back, a changed stamp on a body that was not written means that
        // it rides on one that was (a kinematic bone under a simulated one).
        if (!afterWriteBack || !b->written) Teleport(*b);
        b->seenStamp = stamp;
    }
    WalkPending(true, [&](ColliderRecord& c) {
        if (c.dirty) return;
        uint64_t stamp = c.collider->GetTransform().ChangeStamp();
        if (stamp == c.seenStamp) return;
        UpdateColliderPose(c);
        c.seenStamp = stamp;
    });
}

void WorldImpl::ApplyRequestsAndForces() {
    // Only the bodies in the world and those with a request take part in a step; in the order
    // of their ids, as Bullet sees their moves (it finds new pairs in that order).
    auto byId = [](const BodyRecord* x, const BodyRecord* y) { return x->id < y->id; };
    if (!std::is_sorted(requestQueue.begin(), requestQueue.end(), byId))
        std::sort(requestQueue.begin(), requestQueue.end(), byId);
    writeList.clear();
    const std::vector<BodyRecord*>& inWorld = WorldBodies();
    size_t w = 0, r = 0;
    while (w < inWorld.size() || r < requestQueue.size()) {
        BodyRecord* next = nullptr;
        if (r == requestQueue.size() || (w < inWorld.size() && inWorld[w]->id < requestQueue[r]->id)) {
            next = inWorld[w++];
        } else {
            next = requestQueue[r++];
            // Both lists may hold it.
            if (w < inWorld.size() && inWorld[w] == next) ++w;
        }
        next->queued = false;
        if (!next->removed) ApplyRequestAndForces(*next);
    }
    requestQueue.clear();
    // Written back parents first; by depth, then by id.
    auto byDepth = [](const BodyRecord* x, const BodyRecord* y) {
        return x->depth != y->depth ? x->depth < y->depth : x->id < y->id;
    };
    if (!std::is_sorted(writeList.begin(), writeList.end(), byDepth))
        std::sort(writeList.begin(), writeList.end(), byDepth);
}

void WorldImpl::ApplyRequestAndForces(BodyRecord& b) {
    Rigidbody& rb = *b.rigidbody;
    b.written = false;
    b.activeBeforeStep = b.inWorld && b.body->isActive();
    if (rb.requestedPosition || rb.requestedRotation) {
        const Transform& node = rb.GetTransform();
        b.requested = true;
        b.requestedPosition = rb.requestedPosition.value_or(node.Position());
        b.requestedRotation = rb.requestedRotation.value_or(node.Rotation());
        rb.requestedPosition.reset();
        rb.requestedRotation.reset();
        if (b.inWorld) {
            btTransform t = MakeTransform(b.requestedPosition, b.requestedRotation) * b.centerOfMass;
            b.body->setWorldTransform(t);
            // A kinematic body keeps its interpolation pose, so Bullet derives the velocity
            // of the move from it and pushes dynamic bodies accordingly.
            if (!b.kinematic) {
                b.body->setInterpolationWorldTransform(t);
                b.body->activate(true);
            }
            dynamics->updateSingleAabb(b.body.get());
        }
    }
    bool simulated = b.inWorld && !b.kinematic;
    if (simulated) {
        glm::vec3 force = rb.pendingForce;
        glm::vec3 impulse = rb.pendingImpulse;
        glm::vec3 com = ToGlm(b.body->getCenterOfMassPosition());
        float mass = std::max(rb.Mass(), 1e-3f);
        for (const auto& e : rb.pendingExplosions) {
            glm::vec3 fromCentre = com - e.centre;
            float distance = glm::length(fromCentre);
            if (e.radius > 0.0f && distance >= e.radius) continue;
            float falloff = e.radius > 0.0f ? 1.0f - distance / e.radius : 1.0f;
            glm::vec3 direction = com - (e.centre - glm::vec3(0.0f, e.upwardsModifier, 0.0f));
            float length = glm::length(direction);
            if (length <= 1e-6f) continue;
            GatherForce(e.mode, direction / length * (e.force * falloff), mass, force, impulse);
        }
        if (force != glm::vec3(0.0f) || impulse != glm::vec3(0.0f)) {
            b.body->activate(true);
            b.activeBeforeStep = true;
            b.body->applyCentralForce(ToBt(force));
            b.body->applyCentralImpulse(ToBt(impulse));
        }
    }
    rb.pendingForce = glm::vec3(0.0f);
    rb.pendingImpulse = glm::vec3(0.0f);
    rb.pendingExplosions.clear();
    if (b.requested || simulated) writeList.push_back(&b);
}

void WorldImpl::WriteBack() {
    for (BodyRecord* b : writeList) {
        Transform& node = b->rigidbody->GetTransform();
        bool simulated = b->inWorld && !b->kinematic;
        // A body that fell asleep during this step still moved in it.
        if (simulated && (b->body->isActive() || b->activeBeforeStep)) {
            btTransform t = b->body->getWorldTransform() * b->centerOfMass.inverse();
            node.SetPositionAndRotation(ToGlm(t.getOrigin()), ToGlm(t.getRotation()));
            b->written = true;
            // Bounds of moving bodies were taken before they moved; the trigger pass needs
            // them where the bodies are now.
            dynamics->updateSingleAabb(b->body.get());
        } else if (b->requested) {
            node.SetPositionAndRotation(b->requestedPosition, b->requestedRotation);
            b->written = true;
        }
        b->requested = false;
    }
}

} // namespace engine::physics_detail
