#pragma once

// The two athletes: the player's team-mates (Hero) and the defenders (Enemy). Both share one node
// tree, whose names the game relies on (the ragdoll's bones, the ball socket), and one set of clips,
// whose names are the animator's triggers.

#include "Model.h"

#include <string>
#include <vector>

namespace content {

// Node names, parents first. "Root" carries root motion; "BallSocket" is where a held ball sits.
const std::vector<std::string>& CharacterNodeNames();

// Clip names, one per animation kind the character driver requests.
const std::vector<std::string>& CharacterClipNames();

// The animation events the clips raise.
inline constexpr const char* kThrowReleaseEvent = "OnThrowAnimCompleted";
inline constexpr const char* kStepEvent = "OnStepCycleCompleted";

// What tells a hero from an enemy at a glance.
struct AthleteLook {
    std::string name;
    bool defender = false;
    float shoulderWidth = 1.0f; // scales the chest and the shoulder joints sideways
    std::map<int, glm::vec3> colours;
};

// The corners of a shoe's sole in its foot node's space; clips keep them out of the ground.
const std::vector<glm::vec3>& SoleCorners();

AthleteLook HeroLook();
AthleteLook EnemyLook();

// The node tree with its meshes, standing in its rest pose (arms down, facing +z).
Model BuildAthleteBody(const AthleteLook& look);

// Adds every clip of CharacterClipNames() to an athlete built by BuildAthleteBody.
void AddAthleteClips(Model& model, const AthleteLook& look);

inline Model BuildAthlete(const AthleteLook& look) {
    Model m = BuildAthleteBody(look);
    AddAthleteClips(m, look);
    return m;
}

} // namespace content
