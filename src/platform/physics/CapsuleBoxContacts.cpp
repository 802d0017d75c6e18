/*
 * Makes the contacts of a capsule and a box for Bullet. The create function builds one algorithm
 * object per pair, which holds the pair's contact manifold. On each processing call the algorithm
 * moves sample points of the capsule's axis into the box's space, finds the nearest surface point
 * for each, and adds a contact where the sphere around the sample is near enough. Bullet may pass
 * the two bodies in either order, and the swapped flag tells which is the capsule.
 */
#include "platform/physics/CapsuleBoxContacts.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cmath>

namespace engine::physics_detail {
namespace {

class CapsuleBoxAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    CapsuleBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& info,
                        const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        bool swapped)
        : btActivatingCollisionAlgorithm(info, body0, body1), manifold(info.m_manifold), swapped(swapped) {
        const btCollisionObjectWrapper* capsule = swapped ? body1 : body0;
        const btCollisionObjectWrapper* box = swapped ? body0 : body1;
        // A manifold passed in through info is used but not owned; one is requested only when
        // there is none and the pair should collide.
        if (!manifold &&
            m_dispatcher->needsCollision(capsule->getCollisionObject(), box->getCollisionObject())) {
            // Capsule first, whatever order the bodies came in, so the box is the second body, the
            // one Bullet expects normals and points on.
            manifold = m_dispatcher->getNewManifold(capsule->getCollisionObject(), box->getCollisionObject());
            ownManifold = true;
        }
    }

    ~CapsuleBoxAlgorithm() override {
        // Only a manifold obtained here goes back to the dispatcher.
        if (ownManifold && manifold) m_dispatcher->releaseManifold(manifold);
    }

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo&, btManifoldResult* result) override {
        if (!manifold) return;
        const btCollisionObjectWrapper* capsuleWrap = swapped ? body1 : body0;
        const btCollisionObjectWrapper* boxWrap = swapped ? body0 : body1;
        const auto* capsule = static_cast<const btCapsuleShape*>(capsuleWrap->getCollisionShape());
        const auto* box = static_cast<const btBoxShape*>(boxWrap->getCollisionShape());
        result->setPersistentManifold(manifold);

        const btTransform& capsulePose = capsuleWrap->getWorldTransform();
        const btTransform& boxPose = boxWrap->getWorldTransform();
        const btTransform toBox = boxPose.inverse();
        const btVector3 half = box->getHalfExtentsWithMargin();
        const btScalar radius = capsule->getRadius();
        btVector3 axis(0, 0, 0);
        // The half height excludes the caps, so a and b are the centres of the end spheres.
        axis[capsule->getUpAxis()] = capsule->getHalfHeight();
        const btVector3 a = capsulePose * axis;
        const btVector3 b = capsulePose * -axis;
        const btScalar reach = manifold->getContactBreakingThreshold();
        // Spheres no farther apart than the radius: between two of them the capsule's
        // surface is at most 0.14 radius closer to the box than either sphere.
        const int samples =
            std::max(2, static_cast<int>(std::ceil(2.0f * capsule->getHalfHeight() / radius)) + 1);
        // Half height 0.5 and radius 0.5 give ceil(2) + 1 = 3 centres, 0.5 apart. The minimum of
        // two keeps the divisor above zero.
        for (int i = 0; i < samples; ++i) {
            btVector3 centre = a.lerp(b, btScalar(i) / btScalar(samples - 1));
            btVector3 local = toBox * centre;
            btVector3 onBox = local;
            // Clamping each coordinate to the box gives its nearest point; a centre already inside
            // stays where it is, which makes the offset zero.
            onBox.setMax(-half);
            onBox.setMin(half);
            btVector3 normal;
            btScalar distance;
            btVector3 offset = local - onBox;
            if (offset.length2() > SIMD_EPSILON * SIMD_EPSILON) {
                distance = offset.length();
                normal = offset / distance;
            } else {
                // The centre is inside the box: out through the nearest face.
                int face = 0;
                btScalar nearest = BT_LARGE_FLOAT;
                for (int k = 0; k < 3; ++k) {
                    // With half extents of 1 and a centre at (0.2, -0.9, 0) the gaps are 0.8, 0.1
                    // and 1, so the normal is -y and the distance -0.1.
                    btScalar gap = half[k] - std::fabs(local[k]);
                    if (gap < nearest) {
                        nearest = gap;
                        face = k;
                    }
                }
                normal.setZero();
                normal[face] = local[face] < 0 ? -1.0f : 1.0f;
                onBox[face] = normal[face] * half[face];
                distance = -nearest;
            }
            // Negative means overlap: radius 0.5 at distance 0.4 gives -0.1, and the inside case
            // at -0.1 gives -0.6.
            btScalar depth = distance - radius;
            // Spheres slightly off the surface still count, up to the distance at which the
            // manifold would drop a point.
            if (depth > reach) continue;
            result->addContactPoint(boxPose.getBasis() * normal, boxPose * onBox, depth);
        }
        // Updates points kept from earlier steps to the present poses and drops those that have
        // come apart.
        if (ownManifold) result->refreshContactPoints();
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        // The full step fraction, meaning no earlier impact is reported.
        return 1.0f;
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (manifold && ownManifold) manifolds.push_back(manifold);
    }

private:
    btPersistentManifold* manifold = nullptr;
    bool ownManifold = false;
    bool swapped = false;
};

} // namespace

btCollisionAlgorithm*
CapsuleBoxCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                               const btCollisionObjectWrapper* body0,
                                               const btCollisionObjectWrapper* body1) {
    // The dispatcher supplies the memory and takes it back, hence placement new.
    void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsuleBoxAlgorithm));
    return new (memory) CapsuleBoxAlgorithm(info, body0, body1, m_swapped);
}

} // namespace engine::physics_detail
