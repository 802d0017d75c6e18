#pragma once

// Internal to the physics layer.

#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <btBulletCollisionCommon.h>

namespace engine::physics_detail {

// Solid contacts between a capsule and a box. Bullet's general convex pair test gives a
// capsule lying on a box a single contact point per step, so it rocks from end to end and
// sinks into the box when it lands fast (a thrown ragdoll limb on the ground); this one
// tests spheres spaced along the capsule's axis against the box exactly and reports each
// touching one, so a capsule lying flat rests on both ends.
struct CapsuleBoxCreateFunc final : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
};

} // namespace engine::physics_detail
