#pragma once

#include "platform/services/AnalyticsSettings.h"
#include "platform/services/ClientCallbackPoster.h"

#include <filesystem>
#include <memory>

namespace engine {

class AnalyticsClient;
class AnalyticsOutbox;
class AnalyticsUploader;
class AppMetricaClient;
class FacebookClient;
class GameAnalyticsClient;
class OutboxAnalyticsClient;

// The three client facades with what stands behind them. The game's set (Open) writes to the
// outbox in the data directory and, when an endpoint is configured, runs the uploader; a set
// built over another backend (a RecordingAnalyticsClient) has neither, for tests of the game's
// analytics code. Destroying the set stops the uploader; events not yet sent stay on disk.
class AnalyticsServices {
public:
    // Reads the settings of `dataDir` (logging a redacted summary), opens the outbox there and
    // starts the uploader when an endpoint is set. `poster` delivers the facades' callbacks.
    static std::unique_ptr<AnalyticsServices>
    Open(const std::filesystem::path& dataDir, ClientCallbackPoster poster = {},
         const AnalyticsSettings::Environment& environment = AnalyticsSettings::ProcessEnvironment);
    // The same with the settings read from `settingsFile` instead of the data directory's.
    static std::unique_ptr<AnalyticsServices>
    Open(const std::filesystem::path& dataDir, const std::filesystem::path& settingsFile,
         ClientCallbackPoster poster = {},
         const AnalyticsSettings::Environment& environment = AnalyticsSettings::ProcessEnvironment);

    // A set over `backend`, which must outlive it.
    AnalyticsServices(AnalyticsClient& backend, const AnalyticsSettings& settings,
                      ClientCallbackPoster poster = {});
    ~AnalyticsServices();
    AnalyticsServices(const AnalyticsServices&) = delete;
    AnalyticsServices& operator=(const AnalyticsServices&) = delete;

    AppMetricaClient& AppMetrica() { return *appMetrica; }
    FacebookClient& Facebook() { return *facebook; }
    GameAnalyticsClient& GameAnalytics() { return *gameAnalytics; }
    // Null for a set over another backend.
    AnalyticsOutbox* Outbox() { return outbox.get(); }
    // Null unless an endpoint is configured and usable.
    AnalyticsUploader* Uploader() { return uploader.get(); }

    // The set the game's analytics modules reach; the app sets it at start-up, tests set their
    // own. Main thread only; the caller keeps the set alive while it is current.
    static AnalyticsServices* Current();
    static void SetCurrent(AnalyticsServices* services);

private:
    AnalyticsServices() = default;
    void MakeFacades(AnalyticsClient& backend, const AnalyticsSettings& settings,
                     ClientCallbackPoster poster);

    // Declared in the order they are built; destroyed the other way round.
    std::unique_ptr<AnalyticsOutbox> outbox;
    std::unique_ptr<AnalyticsUploader> uploader;
    std::unique_ptr<OutboxAnalyticsClient> outboxClient;
    std::unique_ptr<AppMetricaClient> appMetrica;
    std::unique_ptr<FacebookClient> facebook;
    std::unique_ptr<GameAnalyticsClient> gameAnalytics;
};

} // namespace engine
