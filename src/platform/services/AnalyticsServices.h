#pragma once

#include "platform/services/AnalyticsSettings.h"
#include "platform/services/ClientCallbackPoster.h"

#include <filesystem>
#include <memory>

namespace engine {

class AnalyticsClient;
class AnalyticsEventQueue;
class AnalyticsOutbox;
class AnalyticsOutboxWriter;
class AppMetricaClient;
class FacebookClient;
class GameAnalyticsClient;
class OutboxAnalyticsClient;

// The three client facades with what stands behind them. The game's set (Open) queues every
// record for the outbox writer's thread, which commits it to the outbox in the data directory
// and, when an endpoint is configured, uploads it; a set built over another backend (a
// RecordingAnalyticsClient) has none of that, for tests of the game's analytics code.
// Destroying the set commits what is queued and stops the writer (after at most its exit grace
// for an answer in flight); events not yet sent stay on disk.
class AnalyticsServices {
public:
    // Reads the settings of `dataDir` (logging a redacted summary), opens the outbox there and
    // starts its writer, which uploads when an endpoint is set. `poster` delivers the facades'
    // callbacks.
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
    // Null for a set over another backend. The outbox belongs to the writer's thread: outside
    // tests, only read it once the writer has stopped.
    AnalyticsOutbox* Outbox() { return outbox.get(); }
    // Null for a set over another backend.
    AnalyticsOutboxWriter* Writer() { return writer.get(); }
    // Whether events are uploaded (an endpoint is configured and usable).
    bool Uploads() const;

    // Blocks until every record made so far is committed (at most a short while): the game calls
    // it when it pauses. Does nothing for a set over another backend.
    void CommitNow();

    // Whether the player shares usage data (on by default). While off, records are thrown away
    // as they are made; turning it off also empties the queue and the outbox.
    void SetSharingUsageData(bool share);
    bool SharesUsageData() const { return sharing; }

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
    std::unique_ptr<AnalyticsEventQueue> queue;
    std::unique_ptr<AnalyticsOutboxWriter> writer;
    std::unique_ptr<OutboxAnalyticsClient> outboxClient;
    std::unique_ptr<AnalyticsClient> sharingGate;
    std::unique_ptr<AppMetricaClient> appMetrica;
    std::unique_ptr<FacebookClient> facebook;
    std::unique_ptr<GameAnalyticsClient> gameAnalytics;
    bool sharing = true;
};

} // namespace engine
