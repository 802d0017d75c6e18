/*
 * Records a session start for GameAnalytics once per client, provided both keys are configured;
 * one key alone counts as not configured.
 */
#include "platform/services/GameAnalyticsClient.h"

#include "platform/Log.h"
#include "platform/services/AnalyticsClient.h"
#include "platform/services/AnalyticsSettings.h"

namespace engine {

GameAnalyticsClient::GameAnalyticsClient(AnalyticsClient& backend, const AnalyticsSettings& settings)
    : backend(backend),
      configured(!settings.gameAnalyticsGameKey.empty() && !settings.gameAnalyticsSecretKey.empty()) {}

void GameAnalyticsClient::Initialize() {
    // A repeated call after success does nothing, so the session is not counted twice.
    if (initialized) return;
    if (!configured) {
        // The client stays uninitialised, so each further call logs this line again.
        Log::Info("GameAnalytics client cannot start: its game key and secret key are not both configured");
        return;
    }
    initialized = true;
    backend.Record({std::string(AnalyticsServiceName::GameAnalytics),
                    AnalyticsRecordKind::AppActivation,
                    "session_start",
                    {}});
}

} // namespace engine
