#pragma once

// The models that are not athletes: the ball, the coin, the spinner, the goal and course props.

#include "Model.h"

#include <string>
#include <vector>

namespace content {

inline constexpr float kBallDiameter = 0.22f;

// The goal's celebration clip, played once when the final pass arrives.
inline constexpr const char* kExitClip = "Goal";
// The flags' flutter.
inline constexpr const char* kFlagClip = "Wave";

Model BuildBall();
Model BuildCoin();
Model BuildSpinner();
Model BuildExit();
Model BuildCone();
Model BuildFlag();
Model BuildBench();
Model BuildPost();

} // namespace content
