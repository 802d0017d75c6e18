#pragma once

#include "platform/anim/AnimationClip.h"
#include "platform/anim/GltfAnimations.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AnimatorParameterType { Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Trigger;
};

struct AnimatorState {
    int index = 0;
    std::string name;
    std::shared_ptr<const AnimationClip> clip;
    float speed = 1.0f;                  // clip seconds per second of game time
    bool loop = true;                    // a state that does not loop holds its last pose
    std::vector<std::string> behaviours; // StateMachineBehaviour type names
};

// A change of state. `from` is a state index or kAnyState; it is taken when its trigger is
// set (if it names one) and the source state's normalised time has reached `exitTime` (if
// given); the trigger is then consumed. The pose cross-fades over `duration` seconds.
struct AnimatorTransition {
    static constexpr int kAnyState = -1;
    int from = kAnyState;
    int to = 0;
    int trigger = -1; // parameter index, or -1
    std::optional<float> exitTime;
    float duration = 0.0f;
};

// A state machine asset, shared (immutable) by every animator that uses it. The file:
//   {"model": "Models/Hero.gltf",                      clips by animation name (optional)
//    "clips": [{"name", "duration", "tracks": [{"node", "property", "interpolation",
//               "keys": [{"time", "value"}]}], "events": [{"time", "function"}]}],
//                                                       clips written inline (optional)
//    "rootMotionNode": "Root",                          whose motion root motion moves
//    "parameters": [{"name": "Run", "type": "trigger"}],
//    "defaultState": "Idle1",
//    "states": [{"name", "clip", "speed": 1, "loop": true, "behaviours": [{"type"}]}],
//    "transitions": [{"from": "Any" or a state, "to", "trigger", "exitTime", "duration"}]}
// An inline track's "property" is "position", "rotation" (Euler degrees), "scale" or the name
// of a float (such as "opacity"); "interpolation" is "linear" (default) or "step"; "node" is
// "" for the animator's own node, a path, or a node name.
struct AnimatorController {
    std::string file;
    std::string rootMotionNode = "Root";
    std::shared_ptr<const GltfAnimationSet> model;
    std::vector<std::shared_ptr<const AnimationClip>> clips; // inline clips
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    int defaultState = 0;
    std::vector<std::vector<int>> transitionsFrom; // see TransitionsFrom; filled by Parse

    // The indices into `transitions` of those leaving `state` (kAnyState: from any state), in
    // their order in the file.
    const std::vector<int>& TransitionsFrom(int state) const {
        return transitionsFrom[static_cast<size_t>(state - AnimatorTransition::kAnyState)];
    }

    int FindState(std::string_view name) const;
    int FindParameter(std::string_view name) const;
    // Inline clips first, then the model's.
    std::shared_ptr<const AnimationClip> FindClip(std::string_view name) const;

    // Loads a controller by asset path ("Animators/Hero.controller.json"), with its model.
    // Loaded controllers are kept and shared. On a missing or broken file (or model) logs
    // the file, the field and what was expected, and returns nullptr.
    static std::shared_ptr<const AnimatorController> Load(std::string_view assetPath);
    // Builds a controller from its JSON; `file` names it in errors, and model paths are asset
    // paths. Throws ContentError.
    static std::shared_ptr<const AnimatorController> Parse(const nlohmann::json& json,
                                                           const std::string& file);
    // Forgets the loaded controllers and models (for tests and tools that rewrite files).
    static void ClearCache();
};

} // namespace engine
