#pragma once

// Internal to the physics layer: the only header that names Bullet types. Included by the
// physics sources, never by a public header.

#include "platform/core/Ref.h"
#include "platform/core/Transform.h"
#include "platform/physics/CapsuleBoxContacts.h"
#include "platform/physics/Collider.h"
#include "platform/physics/OverlapIndex.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/physics/SlotList.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {
class Joint;
class Rigidbody;
class World;
} // namespace engine

namespace engine::physics_detail {

inline btVector3 ToBt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline glm::vec3 ToGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline glm::quat ToGlm(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}
inline btTransform MakeTransform(const glm::vec3& position, const glm::quat& rotation) {
    return btTransform(ToBt(rotation), ToBt(position));
}
// An object's world pose without its scale: the frame bodies and joints work in.
inline btTransform NodePose(const Transform& t) {
    return MakeTransform(t.Position(), t.Rotation());
}
// A collider's world pose: its object's pose moved to the collider's centre.
inline btTransform ColliderWorldPose(const Collider& collider) {
    const Transform& t = collider.GetTransform();
    return MakeTransform(t.TransformPoint(collider.Center()), t.Rotation());
}

// What a Bullet object's user pointer points at (told apart by its user index).
enum ObjectKind : int { kBodyObject = 1, kColliderObject = 2 };

struct BodyRecord;
struct ColliderRecord;
class WorldImpl;

// The colliders on one transform, and whether its pose went out of date since the physics last
// looked at them.
struct TransformWatch final : PoseWatch {
    static constexpr size_t kNotPending = static_cast<size_t>(-1);
    WorldImpl* impl = nullptr;
    Transform* transform = nullptr;
    std::vector<ColliderRecord*> colliders;
    // Its place in the world's list of pending watches, and in the list that owns it.
    size_t pendingSlot = kNotPending;
    size_t slot = 0;
    void PoseOutOfDate(Transform& changed) override;
};

// A registered (enabled, active) collider.
struct ColliderRecord {
    uint64_t id = 0;
    Collider* collider = nullptr;
    std::unique_ptr<btConvexShape> shape;
    // The built geometry, scale applied.
    ColliderShape::Kind kind = ColliderShape::Kind::Sphere;
    float radius = 0.0f;
    glm::vec3 halfExtents{0.0f};
    float cylinderHeight = 0.0f;
    int direction = 1;
    glm::vec3 builtScale{1.0f};
    float volume = 0.0f;
    float thinnest = 0.0f; // half the shape's smallest width

    bool trigger = false;
    int layer = 0;
    BodyRecord* body = nullptr;                             // the body it moves with; null: static
    bool inCompound = false;                                // a solid child of body's compound shape
    btTransform localInBody = btTransform::getIdentity();   // in the body's object frame
    std::unique_ptr<btCollisionObject> object;              // static solids and every trigger
    // Whether `object` is in Bullet's world: static solids are, triggers are not (they make no
    // contacts; the trigger pass finds them in its own index).
    bool objectInWorld = false;
    btTransform pose = btTransform::getIdentity();          // world pose of the shape
    btTransform evaluatedPose = btTransform::getIdentity(); // at the last trigger pass
    bool hasEvaluatedPose = false;
    uint64_t seenStamp = 0;
    TransformWatch* watch = nullptr; // on its object's transform
    // Grows with every pose it is given (unique over the world): the trigger pass reuses a pair's
    // answer from the step before while neither collider's version moved.
    uint64_t poseVersion = 0;
    // Its place in the world's list of colliders given a pose since the last trigger pass.
    static constexpr uint32_t kNotPosed = static_cast<uint32_t>(-1);
    uint32_t posedSlot = kNotPosed;
    // Its box's key in the trigger pass's index; -1 when it has none.
    int32_t indexKey = -1;
    bool dirty = true; // shape or placement to rebuild at the next step
};

struct JointRecord;

// A registered rigid body. Kept out of the Bullet world while it is kinematic and has no
// solid collider and no joint to a dynamic body: it then only carries move requests.
struct BodyRecord {
    uint64_t id = 0;
    // Removed from the world; the record stays, unused, until the next FlushRemovals.
    bool removed = false;
    Rigidbody* rigidbody = nullptr;
    std::unique_ptr<btCompoundShape> compound; // none when the body uses its one collider's shape
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderRecord*> solids;                   // compound children, same order
    btTransform centerOfMass = btTransform::getIdentity(); // in the object frame
    bool inWorld = false;
    bool kinematic = true; // as built
    int layer = 0;
    int depth = 0;
    uint64_t seenStamp = 0;
    bool dirty = true;
    // This step's move request, written to the object after the step.
    bool requested = false;
    glm::vec3 requestedPosition{0.0f};
    glm::quat requestedRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool activeBeforeStep = false;
    bool written = false;
    // On the world's list of bodies with a move request, force or explosion for the next step.
    bool queued = false;
    // The joints whose constraint was last built with this body at either end, in id order:
    // the ones to take down when this body is rebuilt or removed.
    std::vector<JointRecord*> builtJoints;
};

struct JointRecord {
    static constexpr size_t kNotQueued = static_cast<size_t>(-1);
    uint64_t id = 0;
    // Removed from the world; the record stays, unused, until the next FlushRemovals.
    bool removed = false;
    Joint* joint = nullptr;
    std::unique_ptr<btTypedConstraint> constraint;
    // The bodies the joint was last built between (both null once either end was rebuilt or
    // removed); listed in their `builtJoints`.
    BodyRecord* own = nullptr;
    BodyRecord* connected = nullptr;
    // The connected body named when the joint was registered: its key in the world's index.
    // The field is read before the joint is first enabled and not changed after.
    const Rigidbody* connectedKey = nullptr;
    bool dirty = true;
    // Its place in the world's list of joints to look at in the next structure pass.
    size_t checkSlot = kNotQueued;
};

// An overlap between a trigger (`a`) and another collider (`b`); for two triggers `a` is
// the lower id. Ids grow with registration, so ordering by them is deterministic.
struct PairKey {
    uint64_t a = 0;
    uint64_t b = 0;
    auto operator<=>(const PairKey&) const = default;
};

// Solid contacts: only between layers that collide, never for triggers (they are tested
// by the trigger pass instead), and only where at least one side is simulated.
struct SolidPairFilter final : btOverlapFilterCallback {
    const WorldImpl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

class WorldImpl {
public:
    explicit WorldImpl(World& world);
    ~WorldImpl();

    // --- registration (from the components' enable/disable hooks) ---------------
    void AddCollider(Collider& collider);
    void RemoveCollider(Collider& collider);
    void ColliderChanged(Collider& collider);
    void AddBody(Rigidbody& rigidbody);
    void RemoveBody(Rigidbody& rigidbody);
    void BodyChanged(Rigidbody& rigidbody);
    void AddJoint(Joint& joint);
    void RemoveJoint(Joint& joint);
    // Drops the records of removed bodies and joints from the lists, in one pass over each:
    // removing them one by one from the middle of those lists made taking a level down (or
    // the world) grow as the square of its bodies. Runs at the start of every step.
    void FlushRemovals();

    void Step(float dt);

    // A move request, force or explosion was given to the body: the next step applies it.
    void QueueRequest(BodyRecord& body);

    bool LayersCollide(int a, int b) const;
    void SetLayersCollide(int a, int b, bool collide);
    bool SolidsInteract(const btCollisionObject& a, const btCollisionObject& b) const;
    // Whether a trigger pass considers the pair (at least one trigger, layers, not the same body,
    // not both static).
    bool TriggerEligible(const ColliderRecord& a, const ColliderRecord& b) const;

    btDiscreteDynamicsWorld& Dynamics() { return *dynamics; }
    uint64_t StepCount() const { return steps; }

private:
    // structure
    void DetectChanges();
    void ApplyStructure();
    void Detach(ColliderRecord& rec);
    void Place(ColliderRecord& rec);
    void BuildShape(ColliderRecord& rec);
    void RebuildBody(BodyRecord& body);
    void ComputeMassProperties(BodyRecord& body, btVector3& inertia);
    bool NeedsWorld(const BodyRecord& body) const;
    void RebuildJoint(JointRecord& joint);
    void RemoveConstraintsOf(BodyRecord& body);
    std::pair<BodyRecord*, BodyRecord*> JointBodies(const JointRecord& joint) const;
    // Calls `visit` for every registered joint that can have `rigidbody` at one of its ends: the
    // joints on its object and those naming it as their connected body (some more than once).
    template <typename Visit> void ForEachJointOf(const Rigidbody& rigidbody, Visit&& visit) const;
    // The joints whose ends may have changed since they were built: looked at in the next pass.
    void QueueJointCheck(JointRecord& joint);
    void QueueJointsOf(const Rigidbody& rigidbody);
    void UnqueueJointCheck(JointRecord& joint);
    void LinkBuiltJoint(JointRecord& joint, BodyRecord* own, BodyRecord* connected);
    void UnlinkBuiltJoint(JointRecord& joint);
    void DropJointIndex(JointRecord& joint);
    BodyRecord* ResolveOwner(const Collider& collider) const;

    // poses
    void SyncFromObjects(bool afterWriteBack);
    // Keeps a watch on the collider's transform, or stops when it is the last one there.
    void Watch(ColliderRecord& rec);
    void Unwatch(ColliderRecord& rec);
    void MarkPending(TransformWatch& watch);
    void UnmarkPending(TransformWatch& watch);
    // Calls `visit` for the colliders a walk over every collider in id order would find with a
    // new pose: those on the transforms whose pose went out of date since the last walk that
    // took them (`take`), in id order. A visit may bring more poses out of date (an animator
    // writing the poses it owed): their colliders further on in id order are visited in the
    // same walk, as a walk over all would reach them; all of them stay pending for the next.
    template <typename Visit> void WalkPending(bool take, Visit&& visit);
    void Teleport(BodyRecord& body);
    void UpdateColliderPose(ColliderRecord& rec);
    // Gives the collider the pose of its object as it stands (with a new version), and puts it
    // on the list of colliders the next trigger pass looks at.
    void TakePose(ColliderRecord& rec);
    void DropPosed(ColliderRecord& rec);
    void ApplyRequestsAndForces();
    void ApplyRequestAndForces(BodyRecord& body);
    void WriteBack();

    // triggers
    void EvaluateTriggers();
    // Brings the trigger pass's boxes up to date: rebuilt after a change of structure,
    // refreshed in place otherwise.
    void RefreshOverlapIndex();
    bool ShapesOverlap(const ColliderRecord& a, const ColliderRecord& b);
    const btCollisionObject* OwnerObject(const ColliderRecord& rec) const;
    ColliderRecord* FindCollider(uint64_t id) const;
    void DropOverlapsOf(uint64_t id);
    void Deliver(const PairKey& pair, bool enter);

    World& world;
    // Before the dispatcher, which holds pointers to them.
    CapsuleBoxCreateFunc capsuleBox;
    CapsuleBoxCreateFunc boxCapsule;
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics;
    // Stands in for a shape that was removed from a body until the body is rebuilt.
    btCompoundShape emptyShape{false, 0};
    SolidPairFilter filter;
    std::array<uint32_t, PhysicsLayer::Count> layerMatrix{};

    uint64_t nextId = 1;
    uint64_t steps = 0;
    std::vector<std::unique_ptr<ColliderRecord>> colliders; // in id order
    std::vector<std::unique_ptr<BodyRecord>> bodies;        // in id order
    std::vector<std::unique_ptr<JointRecord>> joints;       // in id order
    // The bodies in the Bullet world, in id order, so that the steps walk only those (a
    // ragdoll's bones stay outside while it is off); brought up to date by WorldBodies().
    std::vector<BodyRecord*> worldBodies;
    bool worldBodiesDirty = true;
    const std::vector<BodyRecord*>& WorldBodies();
    // Bodies with a request for the next step (any order; each once), and the step's list of
    // bodies whose pose is written back (parents before children).
    std::vector<BodyRecord*> requestQueue;
    std::vector<BodyRecord*> writeList;
    bool removalsPending = false;                           // records marked removed in the lists
    // Registered joints by the connected body they name, so that a body's joints are found
    // without a walk over every joint; the joints on a body's own object are its components.
    std::unordered_map<const Rigidbody*, std::vector<JointRecord*>> jointsByConnected;
    // Joints to look at in the next structure pass, in no order, each once.
    std::vector<JointRecord*> jointsToCheck;
    bool structureDirty = false;
    bool ownersDirty = false;
    std::vector<PairKey> overlaps; // sorted
    // The trigger pass's working lists, kept from step to step so that a steady step allocates
    // nothing (each is cleared before use).
    // Whether two colliders overlap at their poses, tested by their shapes, or the answer of the
    // step before when neither collider was given a pose since.
    bool PairOverlaps(const ColliderRecord& trigger, const ColliderRecord& other);
    uint64_t nextPoseVersion = 1;
    struct OverlapAnswer {
        PairKey pair; // (trigger, other) as tested
        uint64_t versionA = 0, versionB = 0;
        bool overlapping = false;
        bool operator<(const OverlapAnswer& o) const { return pair < o.pair; }
    };
    struct TriggerScratch {
        // Room for the reports of a busy step from the start, so that the first enter or exit
        // of a level (long after its set-up) does not have to grow a list.
        TriggerScratch() {
            for (std::vector<PairKey>* list : {&crossings, &exits, &enters}) list->reserve(32);
        }
        std::vector<PairKey> current, crossings, exits, enters;
        std::vector<const ColliderRecord*> hits;
        // This step's answers, and the last step's, sorted by pair.
        std::vector<OverlapAnswer> answers, lastAnswers;
    } triggerScratch;
    // The colliders the trigger pass looks up, by their bounds; rebuilt once the set of
    // colliders in the world may have changed.
    OverlapIndex overlapIndex;
    bool overlapIndexStale = true;
    // The layers of the triggers in the index, one bit each (set when it is rebuilt).
    uint32_t indexTriggerLayers = 0;
    // The colliders given a pose since the last trigger pass (any order, each once): only their
    // boxes need new bounds, and only they can have moved through something. The others still
    // stand where that pass saw them.
    std::vector<ColliderRecord*> posed;
    // A watch on every transform that carries a collider; the pending ones went out of date
    // since a walk took them (see WalkPending).
    std::vector<std::unique_ptr<TransformWatch>> watches;
    std::vector<TransformWatch*> pendingWatches;
    std::vector<ColliderRecord*> walkList;
    // The components a trigger report goes to, lent to each report in turn (BorrowedVector).
    std::vector<Ref<Component>> reportTargets;
    // GameObject::LayerChangeCount() when the layers were last compared (none yet).
    uint64_t seenLayerChanges = static_cast<uint64_t>(-1);
    friend struct TransformWatch;

    friend struct SolidPairFilter;
};

template <typename Visit> void WorldImpl::WalkPending(bool take, Visit&& visit) {
    auto byId = [](const ColliderRecord* x, const ColliderRecord* y) { return x->id < y->id; };
    std::vector<ColliderRecord*>& list = walkList;
    list.clear();
    for (TransformWatch* watch : pendingWatches)
        list.insert(list.end(), watch->colliders.begin(), watch->colliders.end());
    // Those that go out of date from here on are pending again; `seen` counts the pending
    // watches whose colliders the walk has taken into its list.
    size_t seen = pendingWatches.size();
    if (take) {
        for (TransformWatch* watch : pendingWatches)
            watch->pendingSlot = TransformWatch::kNotPending;
        pendingWatches.clear();
        seen = 0;
    }
    if (!std::is_sorted(list.begin(), list.end(), byId)) std::sort(list.begin(), list.end(), byId);
    for (size_t i = 0; i < list.size(); ++i) {
        const uint64_t at = list[i]->id;
        visit(*list[i]);
        for (; seen < pendingWatches.size(); ++seen)
            for (ColliderRecord* later : pendingWatches[seen]->colliders) {
                if (later->id <= at) continue;
                auto place = std::lower_bound(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, list.end(), later, byId);
                if (place == list.end() || *place != later) list.insert(place, later);
            }
    }
}

} // namespace engine::physics_detail
