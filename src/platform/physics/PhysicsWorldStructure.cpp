// The shape of the physics world: which colliders belong to which body, the bodies' compound
// shapes and mass, and the joints between them. Rebuilt at the start of a step for whatever
// changed since the last one.

#include "platform/core/GameObject.h"
#include "platform/physics/Joint.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

namespace engine::physics_detail {
namespace {

constexpr float kMinimumSize = 1e-4f;
constexpr float kFriction = 0.6f;
constexpr float kPi = 3.14159265358979f;

// Drag per second as a velocity factor lost per second.
float DampingFromDrag(float drag) {
    return std::clamp(1.0f - std::exp(-std::max(0.0f, drag)), 0.0f, 0.999f);
}

// Principal moments of a shape of mass `m` about its own centre, in its own axes.
glm::vec3 ShapeInertia(const ColliderRecord& rec, float m) {
    switch (rec.kind) {
    case ColliderShape::Kind::Sphere:
        return glm::vec3(0.4f * m * rec.radius * rec.radius);
    case ColliderShape::Kind::Box: {
        glm::vec3 e = rec.halfExtents * 2.0f;
        return glm::vec3(e.y * e.y + e.z * e.z, e.x * e.x + e.z * e.z, e.x * e.x + e.y * e.y) * (m / 12.0f);
    }
    case ColliderShape::Kind::Capsule: {
        float r = rec.radius, h = rec.cylinderHeight;
        float cylinder = kPi * r * r * h;
        float caps = 4.0f / 3.0f * kPi * r * r * r;
        float mc = m * cylinder / (cylinder + caps);
        float ms = m - mc;
        float along = mc * r * r * 0.5f + ms * 0.4f * r * r;
        float across =
            mc * (r * r / 4.0f + h * h / 12.0f) + ms * (0.4f * r * r + h * h / 4.0f + 3.0f * h * r / 8.0f);
        glm::vec3 moments(across);
        moments[rec.direction] = along;
        return moments;
    }
    }
    return glm::vec3(0.4f * m);
}

} // namespace

BodyRecord* WorldImpl::ResolveOwner(const Collider& collider) const {
    for (const Transform* t = &collider.GetTransform(); t; t = t->Parent())
        for (const auto& c : t->GetGameObject().Components())
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->record) return rb->record;
    return nullptr;
}

std::pair<BodyRecord*, BodyRecord*> WorldImpl::JointBodies(const JointRecord& joint) const {
    BodyRecord* own = nullptr;
    for (const auto& c : joint.joint->GetGameObject().Components())
        if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->record) {
            own = rb->record;
            break;
        }
    Rigidbody* connected = joint.joint->ConnectedBody();
    return {own, connected ? connected->record : nullptr};
}

template <typename Visit> void WorldImpl::ForEachJointOf(const Rigidbody& rigidbody, Visit&& visit) const {
    for (const auto& c : rigidbody.GetGameObject().Components())
        if (auto* joint = dynamic_cast<Joint*>(c.get()); joint && joint->record) visit(*joint->record);
    if (auto it = jointsByConnected.find(&rigidbody); it != jointsByConnected.end())
        for (JointRecord* j : it->second)
            visit(*j);
}

// The list is sorted when it is used.
void WorldImpl::QueueJointCheck(JointRecord& joint) {
    AddToSlotList(jointsToCheck, joint, &JointRecord::checkSlot, JointRecord::kNotQueued);
}

void WorldImpl::QueueJointsOf(const Rigidbody& rigidbody) {
    ForEachJointOf(rigidbody, [&](JointRecord& j) { QueueJointCheck(j); });
}

void WorldImpl::UnqueueJointCheck(JointRecord& joint) {
    RemoveFromSlotList(jointsToCheck, joint, &JointRecord::checkSlot, JointRecord::kNotQueued);
}

void WorldImpl::LinkBuiltJoint(JointRecord& joint, BodyRecord* own, BodyRecord* connected) {
    UnlinkBuiltJoint(joint);
    joint.own = own;
    joint.connected = connected;
    auto link = [&](BodyRecord* body) {
        if (!body) return;
        auto& list = body->builtJoints;
        auto at = std::lower_bound(list.begin(), list.end(), joint.id,
                                   [](const JointRecord* j, uint64_t id) { return j->id < id; });
        if (at == list.end() || *at != &joint) list.insert(at, &joint);
    };
    link(own);
    if (connected != own) link(connected);
}

void WorldImpl::UnlinkBuiltJoint(JointRecord& joint) {
    auto unlink = [&](BodyRecord* body) {
        if (!body) return;
        auto& list = body->builtJoints;
        list.erase(std::remove(list.begin(), list.end(), &joint), list.end());
    };
    unlink(joint.own);
    if (joint.connected != joint.own) unlink(joint.connected);
    joint.own = nullptr;
    joint.connected = nullptr;
}

void WorldImpl::DropJointIndex(JointRecord& joint) {
    UnlinkBuiltJoint(joint);
    UnqueueJointCheck(joint);
    if (auto it = jointsByConnected.find(joint.connectedKey); it != jointsByConnected.end()) {
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), &joint), list.end());
        if (list.empty()) jointsByConnected.erase(it);
    }
}

void WorldImpl::DetectChanges() {
    auto check = [&](ColliderRecord& rec, bool layerMayDiffer) {
        if (rec.dirty) return;
        const Collider& collider = *rec.collider;
        bool changed = layerMayDiffer && collider.GetGameObject().Layer() != rec.layer;
        uint64_t stamp = collider.GetTransform().ChangeStamp();
        // A move may also be a reparenting: to another body, or out from under one.
        if (!changed && stamp != rec.seenStamp)
            changed = ResolveOwner(collider) != rec.body ||
                      glm::abs(collider.GetTransform().LossyScale()) != rec.builtScale;
        if (changed) {
            rec.dirty = true;
            structureDirty = true;
        }
    };
    // Only a collider whose transform's pose went out of date can have a new stamp (the others
    // are as the last sync saw them), and layers are compared only when one changed somewhere.
    const uint64_t layerChanges = GameObject::LayerChangeCount();
    if (layerChanges == seenLayerChanges) {
        WalkPending(false, [&](ColliderRecord& rec) { check(rec, false); });
        return;
    }
    seenLayerChanges = layerChanges;
    for (auto& c : colliders)
        check(*c, true);
    // A body outside the Bullet world takes its layer when it is rebuilt to enter it.
    for (BodyRecord* b : WorldBodies())
        if (b->inWorld && !b->dirty && b->rigidbody->GetGameObject().Layer() != b->layer) {
            b->dirty = true;
            structureDirty = true;
        }
}

void WorldImpl::ApplyStructure() {
    if (ownersDirty) {
        for (auto& c : colliders)
            if (!c->dirty && ResolveOwner(*c->collider) != c->body) c->dirty = true;
        ownersDirty = false;
    }
    for (auto& c : colliders)
        if (c->dirty) Place(*c);

    // A kinematic body joined to one that changes may have to enter or leave the world. Only
    // joints with a changed body at one end can pass the change on. They are taken in id
    // order, one pass, and a body marked on the way hands the mark on to its joints further
    // along, so the marks are those of a walk over every joint.
    std::vector<JointRecord*> pending; // a heap, lowest id on top
    auto laterId = [](const JointRecord* a, const JointRecord* b) { return a->id > b->id; };
    for (auto& b : bodies)
        if (b->dirty) ForEachJointOf(*b->rigidbody, [&](JointRecord& j) { pending.push_back(&j); });
    std::make_heap(pending.begin(), pending.end(), laterId);
    uint64_t visited = 0;
    auto mark = [&](BodyRecord& body) {
        body.dirty = true;
        ForEachJointOf(*body.rigidbody, [&](JointRecord& j) {
            if (j.id <= visited) return;
            pending.push_back(&j);
            std::push_heap(pending.begin(), pending.end(), laterId);
        });
    };
    while (!pending.empty()) {
        std::pop_heap(pending.begin(), pending.end(), laterId);
        JointRecord& j = *pending.back();
        pending.pop_back();
        if (j.id <= visited) continue; // found through both ends
        visited = j.id;
        auto [own, connected] = JointBodies(j);
        if (!own || !connected) continue;
        if (own->dirty && !connected->dirty && NeedsWorld(*connected) != connected->inWorld) mark(*connected);
        if (connected->dirty && !own->dirty && NeedsWorld(*own) != own->inWorld) mark(*own);
    }
    for (auto& b : bodies)
        if (b->dirty) RebuildBody(*b);
    // Every other joint is built between the bodies it has now. In id order, the order in
    // which constraints enter Bullet's list.
    std::sort(jointsToCheck.begin(), jointsToCheck.end(),
              [](const JointRecord* a, const JointRecord* b) { return a->id < b->id; });
    for (JointRecord* j : jointsToCheck) {
        j->checkSlot = JointRecord::kNotQueued;
        auto bodiesNow = JointBodies(*j);
        if (j->dirty || bodiesNow.first != j->own || bodiesNow.second != j->connected) RebuildJoint(*j);
    }
    jointsToCheck.clear();
    structureDirty = false;
    overlapIndexStale = true;
    worldBodiesDirty = true;
}

void WorldImpl::Detach(ColliderRecord& rec) {
    // A removed body's compound goes with it at the next flush; nothing to take out of it.
    if (rec.inCompound && rec.body && !rec.body->removed) {
        BodyRecord& body = *rec.body;
        // By shape, not by index: the compound may already be out of step with `solids`
        // when several of its children change at once. The body is rebuilt before its next use.
        if (body.compound && rec.shape) body.compound->removeChildShape(rec.shape.get());
        // A body that uses this collider's shape as its own must not keep pointing at it.
        if (body.body && body.body->getCollisionShape() == rec.shape.get())
            body.body->setCollisionShape(&emptyShape);
        body.solids.erase(std::remove(body.solids.begin(), body.solids.end(), &rec), body.solids.end());
        body.dirty = true;
        structureDirty = true;
    }
    rec.inCompound = false;
    if (rec.object) {
        if (rec.objectInWorld) dynamics->removeCollisionObject(rec.object.get());
        rec.objectInWorld = false;
        rec.object.reset();
    }
    rec.body = nullptr;
}

void WorldImpl::BuildShape(ColliderRecord& rec) {
    ColliderShape s = rec.collider->Shape();
    glm::vec3 scale = glm::abs(rec.collider->GetTransform().LossyScale());
    rec.builtScale = scale;
    rec.kind = s.kind;
    switch (s.kind) {
    case ColliderShape::Kind::Sphere: {
        rec.radius = std::max(s.radius * std::max({scale.x, scale.y, scale.z}), kMinimumSize);
        rec.shape = std::make_unique<btSphereShape>(rec.radius);
        rec.volume = 4.0f / 3.0f * kPi * rec.radius * rec.radius * rec.radius;
        rec.thinnest = rec.radius;
        break;
    }
    case ColliderShape::Kind::Box: {
        rec.halfExtents = glm::max(glm::abs(s.size) * scale * 0.5f, glm::vec3(kMinimumSize));
        auto box = std::make_unique<btBoxShape>(ToBt(rec.halfExtents));
        // Bullet rounds a box by its margin inside the given extents; the default margin
        // (0.04) is thicker than a thin trigger plate and would turn it inside out.
        float thinnest = std::min({rec.halfExtents.x, rec.halfExtents.y, rec.halfExtents.z});
        box->setMargin(std::min(0.04f, 0.2f * thinnest));
        rec.shape = std::move(box);
        rec.volume = 8.0f * rec.halfExtents.x * rec.halfExtents.y * rec.halfExtents.z;
        rec.thinnest = thinnest;
        break;
    }
    case ColliderShape::Kind::Capsule: {
        int axis = std::clamp(s.direction, 0, 2);
        float across = 0.0f;
        for (int i = 0; i < 3; ++i)
            if (i != axis) across = std::max(across, scale[i]);
        rec.direction = axis;
        rec.radius = std::max(s.radius * across, kMinimumSize);
        rec.cylinderHeight = std::max(s.height * scale[axis] - 2.0f * rec.radius, 0.0f);
        if (axis == 0)
            rec.shape = std::make_unique<btCapsuleShapeX>(rec.radius, rec.cylinderHeight);
        else if (axis == 1)
            rec.shape = std::make_unique<btCapsuleShape>(rec.radius, rec.cylinderHeight);
        else
            rec.shape = std::make_unique<btCapsuleShapeZ>(rec.radius, rec.cylinderHeight);
        rec.volume = kPi * rec.radius * rec.radius * (rec.cylinderHeight + 4.0f / 3.0f * rec.radius);
        rec.thinnest = rec.radius;
        break;
    }
    }
}

void WorldImpl::Place(ColliderRecord& rec) {
    Detach(rec);
    Collider& collider = *rec.collider;
    rec.trigger = collider.IsTrigger();
    rec.layer = collider.GetGameObject().Layer();
    BuildShape(rec);
    TakePose(rec);
    rec.seenStamp = collider.GetTransform().ChangeStamp();
    rec.body = ResolveOwner(collider);
    if (rec.body && !rec.trigger) {
        rec.body->solids.push_back(&rec);
        rec.inCompound = true;
        rec.body->dirty = true;
    } else {
        // Triggers get an object of their own even on a body: they have no mass and no
        // contact response, and the trigger pass tests them one by one.
        rec.object = std::make_unique<btCollisionObject>();
        btCollisionObject& o = *rec.object;
        o.setCollisionShape(rec.shape.get());
        o.setWorldTransform(rec.pose);
        if (rec.trigger)
            o.setCollisionFlags(o.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        o.setFriction(kFriction);
        o.setActivationState(DISABLE_DEACTIVATION);
        o.setUserIndex(kColliderObject);
        o.setUserPointer(&rec);
        // A trigger stays out of Bullet's world: it would only cost Bullet a bounds update and a
        // look-up in its broadphase tree every time it moves, for pairs that are never made.
        rec.objectInWorld = !rec.trigger;
        if (rec.objectInWorld)
            dynamics->addCollisionObject(&o, btBroadphaseProxy::StaticFilter,
                                         btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
    rec.dirty = false;
}

bool WorldImpl::NeedsWorld(const BodyRecord& body) const {
    if (!body.rigidbody->IsKinematic() || !body.solids.empty()) return true;
    bool joinedToDynamic = false;
    ForEachJointOf(*body.rigidbody, [&](const JointRecord& j) {
        auto [own, connected] = JointBodies(j);
        if (own == &body && connected && !connected->rigidbody->IsKinematic()) joinedToDynamic = true;
        if (connected == &body && own && !own->rigidbody->IsKinematic()) joinedToDynamic = true;
    });
    return joinedToDynamic;
}

void WorldImpl::ComputeMassProperties(BodyRecord& body, btVector3& inertia) {
    float mass = std::max(body.rigidbody->Mass(), 1e-3f);
    float volume = 0.0f;
    for (const ColliderRecord* s : body.solids)
        volume += s->volume;
    if (body.solids.empty() || volume <= 0.0f) {
        body.centerOfMass.setIdentity();
        inertia = btVector3(0.1f, 0.1f, 0.1f) * mass;
        return;
    }
    // Uniform density over the solid colliders.
    glm::vec3 com(0.0f);
    for (const ColliderRecord* s : body.solids)
        com += s->volume * ToGlm(s->localInBody.getOrigin());
    com /= volume;
    glm::mat3 tensor(0.0f);
    for (const ColliderRecord* s : body.solids) {
        float m = mass * s->volume / volume;
        glm::vec3 moments = ShapeInertia(*s, m);
        glm::mat3 r = glm::mat3_cast(ToGlm(s->localInBody.getRotation()));
        glm::mat3 local(0.0f);
        local[0][0] = moments.x;
        local[1][1] = moments.y;
        local[2][2] = moments.z;
        glm::vec3 d = ToGlm(s->localInBody.getOrigin()) - com;
        tensor +=
            r * local * glm::transpose(r) + m * (glm::dot(d, d) * glm::mat3(1.0f) - glm::outerProduct(d, d));
    }
    // Products of inertia are dropped: bodies here are built of shapes along their own axes.
    constexpr float kFloor = 1e-6f;
    inertia = btVector3(std::max(tensor[0][0], kFloor), std::max(tensor[1][1], kFloor),
                        std::max(tensor[2][2], kFloor));
    body.centerOfMass = btTransform(btQuaternion::getIdentity(), ToBt(com));
}

void WorldImpl::RemoveConstraintsOf(BodyRecord& body) {
    // In id order: Bullet takes a constraint out of its list by moving the last one into its
    // place, so the order of removals decides the order the solver sees.
    std::vector<JointRecord*> built = std::move(body.builtJoints);
    body.builtJoints.clear();
    for (JointRecord* j : built) {
        if (j->constraint) {
            dynamics->removeConstraint(j->constraint.get());
            j->constraint.reset();
        }
        UnlinkBuiltJoint(*j);
        j->dirty = true;
        QueueJointCheck(*j);
        structureDirty = true;
    }
}

void WorldImpl::RebuildBody(BodyRecord& b) {
    Rigidbody& rb = *b.rigidbody;
    if (b.body && b.inWorld && !b.kinematic) {
        rb.velocity = ToGlm(b.body->getLinearVelocity());
        rb.angularVelocity = ToGlm(b.body->getAngularVelocity());
    }
    // Constraints must leave the world before the bodies they hold.
    RemoveConstraintsOf(b);
    if (b.inWorld) dynamics->removeRigidBody(b.body.get());
    b.inWorld = false;
    b.body.reset();
    b.compound.reset();

    std::sort(b.solids.begin(), b.solids.end(),
              [](const ColliderRecord* x, const ColliderRecord* y) { return x->id < y->id; });
    const Transform& node = rb.GetTransform();
    b.layer = rb.GetGameObject().Layer();
    b.kinematic = rb.IsKinematic();
    int depth = 0;
    for (const Transform* t = node.Parent(); t; t = t->Parent())
        ++depth;
    b.depth = depth;

    btTransform nodePose = NodePose(node);
    btTransform toLocal = nodePose.inverse();
    for (ColliderRecord* s : b.solids) {
        TakePose(*s);
        s->localInBody = toLocal * s->pose;
        s->seenStamp = s->collider->GetTransform().ChangeStamp();
    }
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    ComputeMassProperties(b, inertia);

    float smallest = 1e9f;
    for (ColliderRecord* s : b.solids)
        smallest = std::min(smallest, s->thinnest);
    // One collider, not turned against the body: its own shape serves as the body's, centred
    // on the centre of mass. Bullet's continuous collision works only for such convex
    // bodies, and a compound of one would only cost time.
    btCollisionShape* shape = nullptr;
    if (b.solids.size() == 1 && std::abs(b.solids[0]->localInBody.getRotation().w()) > 1.0f - 1e-6f) {
        shape = b.solids[0]->shape.get();
    } else {
        b.compound =
            std::make_unique<btCompoundShape>(b.solids.size() > 4, static_cast<int>(b.solids.size()));
        btTransform fromCenter = b.centerOfMass.inverse();
        for (ColliderRecord* s : b.solids)
            b.compound->addChildShape(fromCenter * s->localInBody, s->shape.get());
        shape = b.compound.get();
    }

    float mass = b.kinematic ? 0.0f : std::max(rb.Mass(), 1e-3f);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape,
                                                  b.kinematic ? btVector3(0.0f, 0.0f, 0.0f) : inertia);
    info.m_startWorldTransform = nodePose * b.centerOfMass;
    info.m_friction = kFriction;
    info.m_restitution = 0.0f;
    info.m_linearDamping = DampingFromDrag(rb.Drag());
    info.m_angularDamping = DampingFromDrag(rb.AngularDrag());
    b.body = std::make_unique<btRigidBody>(info);
    btRigidBody& body = *b.body;
    body.setUserIndex(kBodyObject);
    body.setUserPointer(&b);
    if (b.kinematic) {
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Bullet stops updating a kinematic body that it has put to sleep.
        body.setActivationState(DISABLE_DEACTIVATION);
    } else {
        if (!rb.UseGravity()) body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        if (!b.solids.empty()) {
            // Fast small parts (a bone thrown by an explosion) must not pass through the ground:
            // a step that moves a body more than half its thinnest size is swept, and stopped
            // where a sphere of most of that size meets something. (Bullet sweeps only
            // bodies with a convex shape; see above.)
            body.setCcdMotionThreshold(0.5f * smallest);
            body.setCcdSweptSphereRadius(0.8f * smallest);
        }
    }
    b.inWorld = NeedsWorld(b);
    if (b.inWorld) {
        dynamics->addRigidBody(&body);
        if (!b.kinematic) {
            body.setLinearVelocity(ToBt(rb.velocity));
            body.setAngularVelocity(ToBt(rb.angularVelocity));
        }
    }
    b.seenStamp = node.ChangeStamp();
    b.dirty = false;
}

void WorldImpl::RebuildJoint(JointRecord& j) {
    if (j.constraint) {
        dynamics->removeConstraint(j.constraint.get());
        j.constraint.reset();
    }
    auto [own, connected] = JointBodies(j);
    LinkBuiltJoint(j, own, connected);
    j.dirty = false;
    if (!own || !connected || own == connected || !own->inWorld || !connected->inWorld) return;
    if (own->kinematic && connected->kinematic) return;

    Joint::Frames f = j.joint->RestFrames();
    btTransform frameOwn = own->centerOfMass.inverse() * MakeTransform(f.ownPosition, f.ownRotation);
    btTransform frameConnected =
        connected->centerOfMass.inverse() * MakeTransform(f.connectedPosition, f.connectedRotation);
    if (auto* cone = dynamic_cast<ConeTwistJoint*>(j.joint)) {
        auto c =
            std::make_unique<btConeTwistConstraint>(*connected->body, *own->body, frameConnected, frameOwn);
        c->setLimit(glm::radians(cone->Swing1Limit()), glm::radians(cone->Swing2Limit()),
                    glm::radians(cone->TwistLimit()));
        j.constraint = std::move(c);
    } else if (auto* hinge = dynamic_cast<HingeJoint*>(j.joint)) {
        auto c = std::make_unique<btHingeConstraint>(*connected->body, *own->body, frameConnected, frameOwn,
                                                     false);
        // Bullet measures the angle the other way round: of the connected frame seen from
        // this body's, so the range is mirrored.
        c->setLimit(-glm::radians(hinge->UpperLimit()), -glm::radians(hinge->LowerLimit()));
        j.constraint = std::move(c);
    }
    if (j.constraint) dynamics->addConstraint(j.constraint.get(), true);
}

} // namespace engine::physics_detail
