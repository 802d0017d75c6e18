/*
 * Forwards events to the AppMetrica client of whichever analytics services are current at the
 * moment of the call. The module keeps no client pointer of its own, so services that are closed
 * or reopened between two reports leave nothing stale here.
 */
#include "analytics/AppMetricaAnalyticsModule.h"

#include "platform/services/AnalyticsServices.h"
#include "platform/services/AppMetricaClient.h"

namespace handoff {
namespace {

engine::AppMetricaClient* AppMetricaLibrary() {
    engine::AnalyticsServices* services = engine::AnalyticsServices::Current();
    return services ? &services->AppMetrica() : nullptr;
}

} // namespace

void AppMetricaAnalyticsModule::Init() {}

void AppMetricaAnalyticsModule::SendEvent(const std::string& evt) {
    if (engine::AppMetricaClient* client = AppMetricaLibrary()) client->ReportEvent(evt);
}

void AppMetricaAnalyticsModule::SendEvent(const std::string& evt, AnalyticsEventParams param) {
    // A null set has to be caught here, because the call below dereferences it; the one-argument
    // overload then reports the name alone.
    if (!param) return SendEvent(evt);
    if (engine::AppMetricaClient* client = AppMetricaLibrary()) client->ReportEvent(evt, *param);
}

void AppMetricaAnalyticsModule::SendEventsBuffer() {
    if (engine::AppMetricaClient* client = AppMetricaLibrary()) client->SendEventsBuffer();
}

void AppMetricaAnalyticsModule::OnAppRated(int32_t result) {
    engine::AnalyticsParameters parameters;
    parameters.Set("rate_result", result);
    if (engine::AppMetricaClient* client = AppMetricaLibrary()) client->ReportEvent("rate_us", parameters);
}

} // namespace handoff
