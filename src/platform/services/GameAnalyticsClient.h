#pragma once

namespace engine {

class AnalyticsClient;
struct AnalyticsSettings;

// The GameAnalytics library as the game sees it: only its start-up. It starts when both its
// game key and secret key are configured, recording a session start; otherwise it writes a log
// line and stays stopped. Main thread only.
class GameAnalyticsClient {
public:
    // `backend` must outlive the client.
    GameAnalyticsClient(AnalyticsClient& backend, const AnalyticsSettings& settings);

    // Starts the library with its configured settings; a second call does nothing.
    void Initialize();
    bool IsInitialized() const { return initialized; }

private:
    AnalyticsClient& backend;
    bool configured = false;
    bool initialized = false;
};

} // namespace engine
