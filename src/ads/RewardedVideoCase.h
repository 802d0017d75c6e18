#pragma once

#include <cstdint>
#include <string_view>

namespace handoff {

// What a rewarded video's reward is offered for. The value names are sent to the analytics
// services exactly as written here (lower case, underscores), as the "placement" parameter
// and inside the event name "video_<name>", so they must never be renamed.
enum class RewardedVideoCase : int32_t { get_hero = 0, extra_reward = 1, free_gems = 2, free_interior = 3 };

// "get_hero", "extra_reward", "free_gems" or "free_interior"; a value outside the enumeration
// gives "unknown".
constexpr std::string_view RewardedVideoCaseName(RewardedVideoCase placement) {
    switch (placement) {
    case RewardedVideoCase::get_hero:
        return "get_hero";
    case RewardedVideoCase::extra_reward:
        return "extra_reward";
    case RewardedVideoCase::free_gems:
        return "free_gems";
    case RewardedVideoCase::free_interior:
        return "free_interior";
    }
    return "unknown";
}

} // namespace handoff
