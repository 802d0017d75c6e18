#pragma once

// Animator controllers: which clip each state plays, the triggers that switch states, and how the
// states blend. Written as JSON next to the models; the engine's animator reads them.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace content {

// A hero's or an enemy's controller for the model `Models/<modelName>.gltf`: one trigger per
// animation kind, each leading from any state to the state of the same name.
nlohmann::ordered_json AthleteController(const std::string& modelName);

// A controller that plays one clip from its default state (the goal's celebration, the flags).
nlohmann::ordered_json SingleClipController(const std::string& modelName, const std::string& clip, bool loop);

void WriteController(const nlohmann::ordered_json& controller, const std::filesystem::path& file);

} // namespace content
