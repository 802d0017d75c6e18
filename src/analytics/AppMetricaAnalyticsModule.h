#pragma once

#include "analytics/IAnalyticsModule.h"

#include <cstdint>
#include <string>

namespace handoff {

// The AppMetrica adapter. Every call goes at once to the AppMetrica client of the current
// analytics services (engine::AnalyticsServices::Current()); with no services open the call is
// dropped. The client is activated outside the game, so Init does nothing.
class AppMetricaAnalyticsModule final : public IAnalyticsModule {
public:
    void Init() override;
    void SendEvent(const std::string& evt) override;
    void SendEvent(const std::string& evt, AnalyticsEventParams param) override;
    // Asks the client to transmit the events it has buffered so far, now.
    void SendEventsBuffer();
    // Reports "rate_us" with the single parameter "rate_result" = `result`.
    void OnAppRated(int32_t result);
};

} // namespace handoff
