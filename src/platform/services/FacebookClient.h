#pragma once

#include "platform/services/AnalyticsParameters.h"
#include "platform/services/ClientCallbackPoster.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AnalyticsClient;
struct AnalyticsSettings;

// The Facebook library as the game sees it. Start-up succeeds when an app id is configured
// and fails when not, so the game's started and not-started paths both run for real. Desktop
// builds have no login provider: login always reports failure. Graph requests are recorded in
// the outbox, not sent. Callbacks are delivered through the poster (see ClientCallbackPoster),
// never from another thread. Main thread only.
class FacebookClient {
public:
    enum class HttpMethod { Get, Post, Delete };

    struct LoginResult {
        bool cancelled = false;
        std::string error; // empty when the login succeeded
        std::vector<std::string> grantedPermissions;
    };

    struct GraphResult {
        std::string error;     // why there is no answer; empty when there is one
        std::string rawResult; // the answer's JSON text
    };

    // `backend` must outlive the client.
    FacebookClient(AnalyticsClient& backend, const AnalyticsSettings& settings,
                   ClientCallbackPoster poster = {});

    bool IsInitialized() const { return *initialized; }
    // Starts the library. When the completion callback runs, IsInitialized() tells the outcome;
    // it stays false before that. A failed start writes a log line and is final for this client.
    void Init(std::function<void()> onInitComplete);
    // Reports that the app was activated (brought to the foreground). Needs a started library.
    void ActivateApp();
    // Logs an app event now. Needs a started library; before that the event is refused with a
    // log line (the game queues its events until the start-up has completed). `valueToSum`,
    // when given, is recorded after the parameters under "_valueToSum".
    void LogAppEvent(std::string_view name, std::optional<double> valueToSum = std::nullopt,
                     const AnalyticsParameters& parameters = {});
    bool IsLoggedIn() const { return false; }
    // Asks the user to log in; on desktop reports at once that no login provider exists.
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const LoginResult&)> onResult);
    // Records the request (path and method) in the outbox; its callback gets an error result,
    // since nothing is sent from here.
    void GraphRequest(std::string_view path, HttpMethod method,
                      std::function<void(const GraphResult&)> onResult);

private:
    AnalyticsClient& backend;
    ClientCallbackPoster poster;
    bool configured = false;
    // Shared with posted callbacks, so one that runs after the client is gone harms nothing.
    std::shared_ptr<bool> initialized = std::make_shared<bool>(false);
};

} // namespace engine
