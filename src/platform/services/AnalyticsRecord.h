#pragma once

#include "platform/services/AnalyticsParameters.h"

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// What a client call produced: an event the game reported, an app activation, or a graph
// request that desktop builds record instead of sending.
enum class AnalyticsRecordKind { Event, AppActivation, GraphRequest };

// Stable names of the kinds, used in the outbox file and on the wire.
std::string_view AnalyticsRecordKindName(AnalyticsRecordKind kind);
std::optional<AnalyticsRecordKind> AnalyticsRecordKindFromName(std::string_view name);

// Service names that tag every record; the collector routes on them.
namespace AnalyticsServiceName {
inline constexpr std::string_view AppMetrica = "appmetrica";
inline constexpr std::string_view Facebook = "facebook";
inline constexpr std::string_view GameAnalytics = "gameanalytics";
} // namespace AnalyticsServiceName

// One call that reached a client facade, as handed to an AnalyticsClient backend.
struct AnalyticsRecord {
    std::string service;
    AnalyticsRecordKind kind = AnalyticsRecordKind::Event;
    std::string name;
    AnalyticsParameters parameters;

    bool operator==(const AnalyticsRecord&) const = default;
};

} // namespace engine
