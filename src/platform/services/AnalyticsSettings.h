#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Where analytics go and the identities of the services, read from `analytics.json` in the
// config folder (or, for installs from before there was one, the data folder) and then from
// environment overrides. Nothing here has a value in code: an empty
// field means "not configured". The key fields are secrets: they are never logged; Describe()
// is the form for diagnostics.
//
// analytics.json (every field optional, unknown fields are an error):
//   { "endpoint": "https://collector.example.org/v1/batches",
//     "collector_key": "...",                        sent as "Authorization: Bearer ..."
//     "appmetrica":    { "api_key": "..." },
//     "facebook":      { "app_id": "...", "client_token": "..." },
//     "gameanalytics": { "game_key": "...", "secret_key": "..." },
//     "batch_size": 100, "outbox_capacity": 10000 }
// Environment overrides (a variable that is set wins, even when empty):
//   HANDOFF_ANALYTICS_ENDPOINT, HANDOFF_ANALYTICS_COLLECTOR_KEY, HANDOFF_APPMETRICA_API_KEY,
//   HANDOFF_FACEBOOK_APP_ID, HANDOFF_FACEBOOK_CLIENT_TOKEN, HANDOFF_GAMEANALYTICS_GAME_KEY,
//   HANDOFF_GAMEANALYTICS_SECRET_KEY.
// A file that cannot be used (bad JSON, a field of the wrong kind, an endpoint that breaks the
// rules of CollectorEndpoint) is reported in one log line naming the file and the field and then
// contributes nothing; the environment still applies.
struct AnalyticsSettings {
    static constexpr std::string_view FileName = "analytics.json";

    std::string endpoint;
    std::string collectorKey;
    std::string appMetricaApiKey;
    std::string facebookAppId;
    std::string facebookClientToken;
    std::string gameAnalyticsGameKey;
    std::string gameAnalyticsSecretKey;
    std::size_t batchSize = 100;
    std::size_t outboxCapacity = 10000;

    // Looks a variable up; nothing when it is not set.
    using Environment = std::function<std::optional<std::string>(const char* name)>;
    static std::optional<std::string> ProcessEnvironment(const char* name);

    // The settings file of `configDir`, or that of `dataDir` when only that one exists.
    static std::filesystem::path FindFile(const std::filesystem::path& configDir, const std::filesystem::path& dataDir);
    // Reads `file` (a missing file contributes nothing), then the environment.
    static AnalyticsSettings LoadFile(const std::filesystem::path& file,
                                      const Environment& environment = ProcessEnvironment);
    // LoadFile of the settings file in `dir`.
    static AnalyticsSettings Load(const std::filesystem::path& dir,
                                  const Environment& environment = ProcessEnvironment);

    bool HasEndpoint() const { return !endpoint.empty(); }
    // One line without any key text: the endpoint's scheme and host, and which keys are set.
    std::string Describe() const;
};

} // namespace engine
