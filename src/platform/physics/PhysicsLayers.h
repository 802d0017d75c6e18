#pragma once

namespace engine {

// Object layers with a meaning to the physics world. Any layer 0..31 may be used; these are
// the ones the default collision matrix treats specially.
struct PhysicsLayer {
    static constexpr int Default = 0;
    // Bodies and trigger volumes of heroes and enemies.
    static constexpr int Character = 8;
    // The bone bodies of ragdolls: they hit the ground and each other, but never a
    // character's body or trigger volume, so that a knocked-down hero does not fight its own
    // capsule and no volume reports its bones.
    static constexpr int Ragdoll = 9;
    static constexpr int Count = 32;
};

} // namespace engine
