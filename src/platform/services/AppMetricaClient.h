#pragma once

#include "platform/services/AnalyticsParameters.h"

#include <string_view>

namespace engine {

class AnalyticsClient;
struct AnalyticsSettings;

// The AppMetrica library as the game sees it. Every call hands its record to the backend and
// returns at once. Activation happens outside the game: the client counts as activated when an
// API key is configured; events are recorded either way and wait in the outbox until an
// uploader with the key sends them. Main thread only.
class AppMetricaClient {
public:
    // `backend` must outlive the client.
    AppMetricaClient(AnalyticsClient& backend, const AnalyticsSettings& settings);

    bool IsActivated() const { return activated; }
    // Reports an event without parameters.
    void ReportEvent(std::string_view name);
    // Reports an event with `parameters`, copied as they are now, in their order.
    void ReportEvent(std::string_view name, const AnalyticsParameters& parameters);
    // Asks for the events reported so far to be transmitted now.
    void SendEventsBuffer();

private:
    AnalyticsClient& backend;
    bool activated = false;
};

} // namespace engine
