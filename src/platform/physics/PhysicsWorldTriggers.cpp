// Trigger contacts. After each step every trigger is tested against the colliders whose
// bounds it touches, at their new poses. A pose test alone misses a shape that crossed a
// thin volume within one step (the ball moves by its node, tens of units per second, and
// Bullet's continuous collision never applies to triggers), so every collider that moved
// far is also swept from its pose at the previous pass to its new one. A crossing found only
// by the sweep begins and ends within the step: it is reported as an enter followed by an exit.
//
// "Far" is more than half its thinnest width: a convex shape that moves less than that is
// covered along its whole path by its two poses, except for slivers at its sides no deeper
// than 3% of that half width (a sphere of radius r moved by r/2 leaves r(1 - sqrt(15/16))).
// Nothing that the two poses miss can lie wholly inside such a sliver but a sheet thinner
// than it at the very edge of the path. Walking characters move a tenth of their width a step.

#include "platform/core/GameObject.h"
#include "platform/core/BorrowedVector.h"
#include "platform/core/Ref.h"
#include "platform/core/World.h"
#include "platform/physics/PhysicsInternal.h"

#include <algorithm>

namespace engine::physics_detail {
namespace {

// True when the two shapes touch or overlap. Bullet reports closest points with their
// signed distance; only a distance of zero or less counts.
class OverlapResult final : public btManifoldResult {
public:
    OverlapResult(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b)
        : btManifoldResult(a, b) {}
    void addContactPoint(const btVector3&, const btVector3&, btScalar distance) override {
        if (distance <= 0.0f) overlapping = true;
    }
    bool overlapping = false;
};

PairKey KeyFor(const ColliderRecord& a, const ColliderRecord& b) {
    if (a.trigger && b.trigger) return {std::min(a.id, b.id), std::max(a.id, b.id)};
    return a.trigger ? PairKey{a.id, b.id} : PairKey{b.id, a.id};
}

// Every collider the moving shape touches on its way, through the objects' own shapes.
class SweepCollector final : public btCollisionWorld::ConvexResultCallback {
public:
    // `known`: pairs overlapping before or after the step, which cannot be crossings.
    SweepCollector(const WorldImpl& impl, const ColliderRecord& mover, const std::vector<PairKey>& before,
                   const std::vector<PairKey>& after, std::vector<const ColliderRecord*>& hits)
        : impl(impl), mover(mover), before(before), after(after), hits(hits) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Wants(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

    bool Wants(const btCollisionObject& object) const {
        const btCollisionObject* o = &object;
        if (o->getUserIndex() == kColliderObject) {
            const auto* rec = static_cast<const ColliderRecord*>(o->getUserPointer());
            return rec != &mover && (mover.trigger || rec->trigger) && !Known(*rec);
        }
        // A body's compound holds only solid colliders: of interest to a moving trigger.
        const auto* body = static_cast<const BodyRecord*>(o->getUserPointer());
        if (!mover.trigger || body == mover.body || body->solids.empty()) return false;
        return body->compound || !Known(*body->solids[0]);
    }

    bool Known(const ColliderRecord& other) const {
        PairKey key = KeyFor(mover, other);
        return std::binary_search(after.begin(), after.end(), key) ||
               std::binary_search(before.begin(), before.end(), key);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool) override {
        const btCollisionObject* o = result.m_hitCollisionObject;
        const ColliderRecord* hit = nullptr;
        if (o->getUserIndex() == kColliderObject) {
            hit = static_cast<const ColliderRecord*>(o->getUserPointer());
        } else {
            const auto* body = static_cast<const BodyRecord*>(o->getUserPointer());
            int child = !body->compound           ? 0
                        : result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex
                                                  : -1;
            if (child >= 0 && child < static_cast<int>(body->solids.size()))
                hit = body->solids[static_cast<size_t>(child)];
        }
        if (hit && impl.TriggerEligible(mover, *hit)) hits.push_back(hit);
        // Leave the closest fraction at 1, so that every object on the path is visited.
        return m_closestHitFraction;
    }

private:
    const WorldImpl& impl;
    const ColliderRecord& mover;
    const std::vector<PairKey>& before;
    const std::vector<PairKey>& after;
    std::vector<const ColliderRecord*>& hits;
};

// The triggers are not in Bullet's world, so its sweep does not see them: the same test, on the
// triggers whose bounds meet the bounds of the path as Bullet's broadphase takes them (the shape's
// extent, turning included, around the segment between the two poses).
void SweepOverTriggers(const OverlapIndex& index, const ColliderRecord& mover, SweepCollector& sweep) {
    const btTransform& from = mover.evaluatedPose;
    const btTransform& to = mover.pose;
    btVector3 linear, angular;
    btTransformUtil::calculateVelocity(from, to, 1.0f, linear, angular);
    btTransform turnOnly(from.getRotation());
    btVector3 extentMin, extentMax;
    mover.shape->calculateTemporalAabb(turnOnly, btVector3(0.0f, 0.0f, 0.0f), angular, 1.0f, extentMin, extentMax);
    btVector3 low = from.getOrigin(), high = from.getOrigin();
    low.setMin(to.getOrigin());
    high.setMax(to.getOrigin());
    const glm::vec3 pathMin = ToGlm(low + extentMin), pathMax = ToGlm(high + extentMax);
    index.ForEachTouching(pathMin, pathMax, [&](const OverlapIndex::Box& box) {
        ColliderRecord& other = *box.collider;
        if (!other.trigger || !other.object || other.objectInWorld || &other == &mover) return;
        if (!sweep.Wants(*other.object)) return;
        btCollisionWorld::objectQuerySingle(mover.shape.get(), from, to, other.object.get(), other.shape.get(),
                                            other.pose, sweep, 0.0f);
    });
}

} // namespace

const btCollisionObject* WorldImpl::OwnerObject(const ColliderRecord& rec) const {
    return rec.inCompound ? rec.body->body.get() : rec.object.get();
}

bool WorldImpl::ShapesOverlap(const ColliderRecord& a, const ColliderRecord& b) {
    btCollisionObjectWrapper wrapA(nullptr, a.shape.get(), OwnerObject(a), a.pose, -1, -1);
    btCollisionObjectWrapper wrapB(nullptr, b.shape.get(), OwnerObject(b), b.pose, -1, -1);
    btCollisionAlgorithm* algorithm =
        dispatcher->findAlgorithm(&wrapA, &wrapB, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (!algorithm) return false;
    OverlapResult result(&wrapA, &wrapB);
    algorithm->processCollision(&wrapA, &wrapB, dynamics->getDispatchInfo(), &result);
    algorithm->~btCollisionAlgorithm();
    dispatcher->freeCollisionAlgorithm(algorithm);
    return result.overlapping;
}

bool WorldImpl::PairOverlaps(const ColliderRecord& trigger, const ColliderRecord& other) {
    TriggerScratch& scratch = triggerScratch;
    const OverlapAnswer probe{{trigger.id, other.id}};
    auto last = std::lower_bound(scratch.lastAnswers.begin(), scratch.lastAnswers.end(), probe);
    bool overlapping;
    if (last != scratch.lastAnswers.end() && last->pair == probe.pair && last->versionA == trigger.poseVersion &&
        last->versionB == other.poseVersion)
        overlapping = last->overlapping;
    else
        overlapping = ShapesOverlap(trigger, other);
    scratch.answers.push_back({probe.pair, trigger.poseVersion, other.poseVersion, overlapping});
    return overlapping;
}

ColliderRecord* WorldImpl::FindCollider(uint64_t id) const {
    auto it = std::lower_bound(
        colliders.begin(), colliders.end(), id,
        [](const std::unique_ptr<ColliderRecord>& c, uint64_t value) { return c->id < value; });
    return (it != colliders.end() && (*it)->id == id) ? it->get() : nullptr;
}

void WorldImpl::DropOverlapsOf(uint64_t id) {
    overlaps.erase(std::remove_if(overlaps.begin(), overlaps.end(),
                                  [&](const PairKey& p) { return p.a == id || p.b == id; }),
                   overlaps.end());
}

void WorldImpl::RefreshOverlapIndex() {
    // Every collider that Bullet's broadphase holds: objects of their own, and the solids of
    // bodies in the world (under their body's object there).
    auto bounds = [](const ColliderRecord& rec, glm::vec3& min, glm::vec3& max) {
        btVector3 low, high;
        rec.shape->getAabb(rec.pose, low, high);
        min = ToGlm(low);
        max = ToGlm(high);
    };
    if (!overlapIndexStale) {
        // Only a collider given a pose since the last pass can have other bounds: its shape
        // changes only with the structure, which rebuilds the index.
        for (ColliderRecord* rec : posed)
            if (rec->indexKey >= 0) {
                OverlapIndex::Box& box = overlapIndex.BoxOf(static_cast<uint32_t>(rec->indexKey));
                bounds(*rec, box.min, box.max);
            }
        overlapIndex.Resort();
        return;
    }
    overlapIndexStale = false;
    overlapIndex.Clear();
    indexTriggerLayers = 0;
    for (auto& c : colliders) {
        ColliderRecord& rec = *c;
        rec.indexKey = -1;
        const bool held = rec.object || (rec.inCompound && rec.body && rec.body->inWorld);
        if (!held || !rec.shape) continue;
        glm::vec3 min, max;
        bounds(rec, min, max);
        // Every trigger has an object of its own; the pass looks for what touches each.
        const bool query = rec.trigger && rec.object && !rec.dirty;
        if (query) indexTriggerLayers |= 1u << rec.layer;
        rec.indexKey = static_cast<int32_t>(overlapIndex.Count());
        overlapIndex.Add(&rec, min, max, query);
    }
    overlapIndex.Build();
}

void WorldImpl::EvaluateTriggers() {
    TriggerScratch& scratch = triggerScratch;
    std::vector<PairKey>& current = scratch.current;
    current.clear();
    // The answers of the step before hold while the set of colliders and their shapes stand.
    std::swap(scratch.answers, scratch.lastAnswers);
    scratch.answers.clear();
    if (overlapIndexStale) scratch.lastAnswers.clear();
    RefreshOverlapIndex();
    // A collider's layer changes only with the structure, so this is the layers of every
    // trigger as it stands.
    const uint32_t triggerLayers = indexTriggerLayers;

    // A trigger and what lies in its bounds. Bullet's broadphase widens an object's bounds by
    // its contact margin, and so does this search; the solids of a body count only where
    // their own bounds touch the trigger's. A trigger's box holds its bounds at its pose.
    // The order of the look-ups does not matter: the answers and the pairs are sorted below.
    constexpr float kContactMargin = 0.02f;
    overlapIndex.ForEachQueryCandidate(
        kContactMargin, [&](const OverlapIndex::Box& query, const OverlapIndex::Box& box) {
            // A trigger makes no pair with itself.
            if (box.collider == query.collider) return;
            const ColliderRecord& trigger = *query.collider;
            const ColliderRecord& other = *box.collider;
            if (other.inCompound && !OverlapIndex::Touch(box, query.min, query.max)) return;
            // Two triggers are one pair: test it once, from the lower id.
            if (other.trigger && other.id < trigger.id) return;
            if (!TriggerEligible(trigger, other)) return;
            if (PairOverlaps(trigger, other)) current.push_back(KeyFor(trigger, other));
        });
    std::sort(scratch.answers.begin(), scratch.answers.end());
    std::sort(current.begin(), current.end());
    current.erase(std::unique(current.begin(), current.end()), current.end());

    // Crossings: pairs touched on the way but neither overlapping before nor now.
    std::vector<PairKey>& crossings = scratch.crossings;
    std::vector<const ColliderRecord*>& hits = scratch.hits;
    crossings.clear();
    // Only a collider given a pose since the last pass can have moved: the others' poses are
    // the ones that pass saw.
    for (ColliderRecord* m : posed) {
        ColliderRecord& mover = *m;
        mover.posedSlot = ColliderRecord::kNotPosed;
        if (mover.dirty) continue;
        float farEnough = 0.5f * mover.thinnest;
        bool movedFar =
            mover.hasEvaluatedPose &&
            (mover.pose.getOrigin() - mover.evaluatedPose.getOrigin()).length2() > farEnough * farEnough;
        bool relevant = mover.trigger || (layerMatrix[static_cast<size_t>(mover.layer)] & triggerLayers) != 0;
        if (movedFar && relevant) {
            hits.clear();
            SweepCollector sweep(*this, mover, overlaps, current, hits);
            dynamics->convexSweepTest(mover.shape.get(), mover.evaluatedPose, mover.pose, sweep);
            SweepOverTriggers(overlapIndex, mover, sweep);
            for (const ColliderRecord* hit : hits)
                if (!sweep.Known(*hit)) crossings.push_back(KeyFor(mover, *hit));
        }
        mover.evaluatedPose = mover.pose;
        mover.hasEvaluatedPose = true;
    }
    posed.clear();
    std::sort(crossings.begin(), crossings.end());
    crossings.erase(std::unique(crossings.begin(), crossings.end()), crossings.end());

    std::vector<PairKey>& exits = scratch.exits;
    std::vector<PairKey>& enters = scratch.enters;
    exits.clear();
    enters.clear();
    std::set_difference(overlaps.begin(), overlaps.end(), current.begin(), current.end(),
                        std::back_inserter(exits));
    std::set_difference(current.begin(), current.end(), overlaps.begin(), overlaps.end(),
                        std::back_inserter(enters));
    // Reports may disable colliders, which drops their pairs from `overlaps` as they go.
    // (A swap: both lists keep their room for the next step.)
    std::swap(overlaps, current);

    for (const PairKey& p : exits)
        Deliver(p, false);
    size_t e = 0, c = 0;
    while (e < enters.size() || c < crossings.size()) {
        if (c == crossings.size() || (e < enters.size() && enters[e] < crossings[c])) {
            Deliver(enters[e++], true);
        } else {
            Deliver(crossings[c], true);
            Deliver(crossings[c++], false);
        }
    }
}

void WorldImpl::Deliver(const PairKey& pair, bool enter) {
    // Each report goes to every component of the trigger's object (and of the other's, when
    // it is a trigger too). Anything may change under a report, so both colliders are looked
    // up again before each call: one that was disabled meanwhile ends the pair silently.
    auto alive = [&]() -> std::pair<ColliderRecord*, ColliderRecord*> {
        ColliderRecord* a = FindCollider(pair.a);
        ColliderRecord* b = FindCollider(pair.b);
        if (!a || !b) return {nullptr, nullptr};
        return {a, b};
    };
    auto notify = [&](bool receiverIsA) {
        auto [a, b] = alive();
        if (!a) return false;
        ColliderRecord* receiver = receiverIsA ? a : b;
        if (!receiver->trigger) return true;
        BorrowedVector<Ref<Component>> targets(reportTargets);
        for (const auto& comp : receiver->collider->GetGameObject().Components())
            targets->emplace_back(comp.get());
        for (const Ref<Component>& target : *targets) {
            auto [a2, b2] = alive();
            if (!a2) return false;
            Component* component = target.Get();
            if (!component) continue;
            Collider& other = *(receiverIsA ? b2 : a2)->collider;
            world.Guarded(enter ? "OnTriggerEnter" : "OnTriggerExit", component, [&] {
                if (enter)
                    component->OnTriggerEnter(other);
                else
                    component->OnTriggerExit(other);
            });
        }
        return true;
    };
    if (notify(true)) notify(false);
}

} // namespace engine::physics_detail
