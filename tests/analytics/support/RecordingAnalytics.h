#pragma once

#include "platform/services/AnalyticsServices.h"
#include "platform/services/AnalyticsSettings.h"
#include "platform/services/RecordingAnalyticsClient.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace handoff::testing {

// Analytics services over a recording backend, current for the object's lifetime, so that the
// game's analytics code can be checked call by call. No file, no network.
//
// `facebookConfigured`: whether the Facebook client has an app id (its start-up succeeds) or
// not (it fails). `holdCallbacks`: the clients' completion callbacks wait in Held() until
// DeliverHeldCallbacks(), as a library starting in the background would; otherwise they run
// inside the call.
class RecordingAnalytics {
public:
    struct Options {
        bool facebookConfigured = true;
        bool gameAnalyticsConfigured = false;
        bool holdCallbacks = false;
    };

    RecordingAnalytics() : RecordingAnalytics(Options{}) {}
    explicit RecordingAnalytics(Options options) {
        engine::AnalyticsSettings settings;
        if (options.facebookConfigured) settings.facebookAppId = "test-facebook-app";
        if (options.gameAnalyticsConfigured) {
            settings.gameAnalyticsGameKey = "test-game-key";
            settings.gameAnalyticsSecretKey = "test-secret-key";
        }
        engine::ClientCallbackPoster poster;
        if (options.holdCallbacks)
            poster = [this](std::function<void()> callback) { held.push_back(std::move(callback)); };
        services = std::make_unique<engine::AnalyticsServices>(recording, settings, std::move(poster));
        engine::AnalyticsServices::SetCurrent(services.get());
    }
    ~RecordingAnalytics() {
        if (engine::AnalyticsServices::Current() == services.get())
            engine::AnalyticsServices::SetCurrent(nullptr);
    }
    RecordingAnalytics(const RecordingAnalytics&) = delete;
    RecordingAnalytics& operator=(const RecordingAnalytics&) = delete;

    engine::RecordingAnalyticsClient& Recording() { return recording; }
    engine::AnalyticsServices& Services() { return *services; }
    // One line per call, e.g. "facebook event level_start num=4" or "appmetrica flush".
    std::vector<std::string> Calls() const { return recording.Describe(); }
    void Clear() { recording.Clear(); }

    std::size_t HeldCount() const { return held.size(); }
    // Runs the held callbacks in the order they were posted (and any they post meanwhile).
    void DeliverHeldCallbacks() {
        while (!held.empty()) {
            std::vector<std::function<void()>> now = std::move(held);
            held.clear();
            for (auto& callback : now)
                callback();
        }
    }

private:
    engine::RecordingAnalyticsClient recording;
    std::vector<std::function<void()>> held;
    std::unique_ptr<engine::AnalyticsServices> services;
};

} // namespace handoff::testing
