#pragma once

#include <cstdint>
#include <string>

namespace handoff {

// The kind of an advert. The value names are part of stored keys (the advert view counters),
// so they must never be renamed.
enum class AdType : int32_t { Banner = 0, Rewarded = 1, Interstitial = 2 };

// "Banner", "Rewarded" or "Interstitial"; a value outside the enumeration gives its number.
inline std::string AdTypeName(AdType type) {
    switch (type) {
    case AdType::Banner:
        return "Banner";
    case AdType::Rewarded:
        return "Rewarded";
    case AdType::Interstitial:
        return "Interstitial";
    }
    return std::to_string(static_cast<int32_t>(type));
}

} // namespace handoff
