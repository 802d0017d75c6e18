/*
 * Turns AppMetrica calls into records tagged with that service's name and hands them to the shared
 * analytics backend; no event is held here, and both report overloads end in the same Record call.
 */
#include "platform/services/AppMetricaClient.h"

#include "platform/services/AnalyticsClient.h"
#include "platform/services/AnalyticsSettings.h"

namespace engine {

AppMetricaClient::AppMetricaClient(AnalyticsClient& backend, const AnalyticsSettings& settings)
    : backend(backend), activated(!settings.appMetricaApiKey.empty()) {}

void AppMetricaClient::ReportEvent(std::string_view name) {
    ReportEvent(name, AnalyticsParameters());
}

void AppMetricaClient::ReportEvent(std::string_view name, const AnalyticsParameters& parameters) {
    backend.Record({std::string(AnalyticsServiceName::AppMetrica), AnalyticsRecordKind::Event,
                    std::string(name), parameters});
}

void AppMetricaClient::SendEventsBuffer() {
    // Names the service, so the backend can tell whose flush is requested.
    backend.RequestFlush(AnalyticsServiceName::AppMetrica);
}

} // namespace engine
