#include "analytics/FacebookAnalyticsModule.h"

#include "platform/Log.h"
#include "platform/services/AnalyticsServices.h"
#include "platform/services/FacebookClient.h"

#include <optional>
#include <utility>

namespace handoff {
namespace {

engine::FacebookClient* FacebookLibrary() {
    engine::AnalyticsServices* services = engine::AnalyticsServices::Current();
    return services ? &services->Facebook() : nullptr;
}

bool LibraryStarted() {
    engine::FacebookClient* client = FacebookLibrary();
    return client && client->IsInitialized();
}

// Logs the event on whatever client is current when it runs.
void LogNow(const std::string& eventName, const AnalyticsEventParams& parameters) {
    engine::FacebookClient* client = FacebookLibrary();
    if (!client) return;
    if (parameters)
        client->LogAppEvent(eventName, std::nullopt, *parameters);
    else
        client->LogAppEvent(eventName);
}

} // namespace

void FacebookAnalyticsModule::Init() {
    startUpFailed = false;
    engine::FacebookClient* client = FacebookLibrary();
    if (client && client->IsInitialized()) {
        client->ActivateApp();
        return;
    }
    if (!client) {
        // Nothing to start: the same outcome as a library that failed to.
        InitCallback();
        return;
    }
    client->Init([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->InitCallback();
    });
}

void FacebookAnalyticsModule::InitCallback() {
    if (!LibraryStarted()) {
        engine::Log::Info("Failed to Initialize the Facebook SDK");
        startUpFailed = true;
        return;
    }
    FacebookLibrary()->ActivateApp();
    // Taken out first, so the queue is already empty should a queued log ever lead back here.
    std::vector<std::function<void()>> queued = std::move(logActionsQueue);
    logActionsQueue.clear();
    for (const auto& action : queued)
        action();
}

void FacebookAnalyticsModule::SendEvent(const std::string& evt) {
    LogEvent(evt);
}

void FacebookAnalyticsModule::SendEvent(const std::string& evt, AnalyticsEventParams parameters) {
    LogEvent(evt, std::move(parameters));
}

void FacebookAnalyticsModule::LogEvent(const std::string& eventName) {
    LogEvent(eventName, nullptr);
}

void FacebookAnalyticsModule::LogEvent(const std::string& eventName, AnalyticsEventParams parameters) {
    if (LibraryStarted()) {
        LogNow(eventName, parameters);
        return;
    }
    if (startUpFailed) return;
    logActionsQueue.push_back(
        [eventName, parameters = std::move(parameters)] { LogNow(eventName, parameters); });
}

void FacebookAnalyticsModule::LoginToFaceBook() {
    engine::FacebookClient* client = FacebookLibrary();
    if (!client || client->IsLoggedIn()) return;
    client->LogInWithReadPermissions({"user_friends"}, [](const engine::FacebookClient::LoginResult&) {
        // The login result itself is not used; the graph request follows whatever it says.
        if (engine::FacebookClient* current = FacebookLibrary())
            current->GraphRequest("/me?fields=name,friends", engine::FacebookClient::HttpMethod::Get,
                                  [](const engine::FacebookClient::GraphResult&) {});
    });
}

} // namespace handoff
