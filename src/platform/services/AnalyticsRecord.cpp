/*
 * Converts record kinds to their stable names and back.
 */
#include "platform/services/AnalyticsRecord.h"

namespace engine {

std::string_view AnalyticsRecordKindName(AnalyticsRecordKind kind) {
    switch (kind) {
    case AnalyticsRecordKind::Event:
        return "event";
    case AnalyticsRecordKind::AppActivation:
        return "app_activation";
    case AnalyticsRecordKind::GraphRequest:
        return "graph_request";
    }
    return "event";
}

// Compares against AnalyticsRecordKindName, so both directions share one set of names; a new kind
// must also join this list, or its name reads back as nullopt.
std::optional<AnalyticsRecordKind> AnalyticsRecordKindFromName(std::string_view name) {
    for (auto kind :
         {AnalyticsRecordKind::Event, AnalyticsRecordKind::AppActivation, AnalyticsRecordKind::GraphRequest})
        if (AnalyticsRecordKindName(kind) == name) return kind;
    return std::nullopt;
}

} // namespace engine
