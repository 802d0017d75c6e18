/*
 * Stands in for the Facebook library by writing app activations, events and graph requests to the
 * analytics backend. Init must come first, and its result takes effect only when its callback is
 * delivered; until then activations and events are dropped with a log line, and graph requests get
 * an error. Results reach the game through DeliverCallback, so with an empty poster they arrive
 * before the call returns.
 */
#include "platform/services/FacebookClient.h"

#include "platform/Log.h"
#include "platform/services/AnalyticsClient.h"
#include "platform/services/AnalyticsSettings.h"

namespace engine {
namespace {

std::string_view MethodName(FacebookClient::HttpMethod method) {
    switch (method) {
    case FacebookClient::HttpMethod::Get:
        return "GET";
    case FacebookClient::HttpMethod::Post:
        return "POST";
    case FacebookClient::HttpMethod::Delete:
        return "DELETE";
    }
    // Reached only by a value outside the enum.
    return "GET";
}

AnalyticsRecord FacebookRecord(AnalyticsRecordKind kind, std::string_view name,
                               AnalyticsParameters parameters) {
    return {std::string(AnalyticsServiceName::Facebook), kind, std::string(name), std::move(parameters)};
}

} // namespace

FacebookClient::FacebookClient(AnalyticsClient& backend, const AnalyticsSettings& settings,
                               ClientCallbackPoster poster)
    : backend(backend), poster(std::move(poster)), configured(!settings.facebookAppId.empty()) {}

// Calling it again delivers another callback with the same outcome, because `configured` does not
// change. The lambda captures the shared flag and not the client, so it can run after the client
// is destroyed.
void FacebookClient::Init(std::function<void()> onInitComplete) {
    // The outcome is known now, but it becomes visible only when the callback is delivered, as
    // with a library that starts in the background.
    DeliverCallback(
        poster, [state = initialized, configured = configured, callback = std::move(onInitComplete)] {
            if (!configured)
                Log::Info(
                    "Facebook client cannot start: no app id configured (facebook.app_id in analytics.json "
                    "or HANDOFF_FACEBOOK_APP_ID)");
            *state = configured;
            // Runs after the flag is set, so the game may log events from inside its callback. An
            // empty callback is allowed.
            if (callback) callback();
        });
}

void FacebookClient::ActivateApp() {
    if (!*initialized) {
        // Not queued: the activation is lost, and the game has to report it again after start-up.
        Log::Write("Facebook client is not started; the app activation was not reported");
        return;
    }
    backend.Record(FacebookRecord(AnalyticsRecordKind::AppActivation, "activate_app", {}));
}

void FacebookClient::LogAppEvent(std::string_view name, std::optional<double> valueToSum,
                                 const AnalyticsParameters& parameters) {
    if (!*initialized) {
        Log::Write("Facebook client is not started; the event \"" + std::string(name) + "\" was not logged");
        return;
    }
    // Copied because the value is added to the record, not to the caller's parameters.
    AnalyticsParameters recorded = parameters;
    if (valueToSum) recorded.Set("_valueToSum", *valueToSum);
    backend.Record(FacebookRecord(AnalyticsRecordKind::Event, name, std::move(recorded)));
}

// Ignores the permissions and whether the client is started, and records nothing. The result has
// `cancelled` false and a non-empty `error`, so the game sees a failure, not a user who backed
// out.
void FacebookClient::LogInWithReadPermissions(const std::vector<std::string>&,
                                              std::function<void(const LoginResult&)> onResult) {
    Log::Write("Facebook login is not available on this platform: there is no login provider");
    DeliverCallback(poster, [callback = std::move(onResult)] {
        LoginResult result;
        result.error = "no login provider on this platform";
        if (callback) callback(result);
    });
}

void FacebookClient::GraphRequest(std::string_view path, HttpMethod method,
                                  std::function<void(const GraphResult&)> onResult) {
    // The outcome is fixed at the time of the call: a request made while Init's callback is still
    // queued fails even if start-up completes before delivery. Both branches set an error and both
    // deliver the callback.
    GraphResult result;
    if (*initialized) {
        // The path becomes the record's name and the method its one parameter, such as "method"
        // with "POST".
        backend.Record(FacebookRecord(AnalyticsRecordKind::GraphRequest, path,
                                      AnalyticsParameters().Set("method", MethodName(method))));
        result.error = "graph requests are recorded, not sent, on this platform";
    } else {
        Log::Write("Facebook client is not started; the graph request was not made");
        result.error = "the Facebook client is not started";
    }
    DeliverCallback(poster, [callback = std::move(onResult), result = std::move(result)] {
        if (callback) callback(result);
    });
}

} // namespace engine
