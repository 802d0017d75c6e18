#pragma once

#include <string>
#include <vector>

namespace handoff {

// The scenes of the build, by build index: the first scene with the long-lived components,
// then the level scene that every level loads.
inline std::vector<std::string> BuildScenes() { return {"Scenes/Main", "Scenes/Level"}; }

} // namespace handoff
