#include "platform/services/AnalyticsServices.h"

#include "platform/Log.h"
#include "platform/services/AnalyticsOutbox.h"
#include "platform/services/AnalyticsUploader.h"
#include "platform/services/AppMetricaClient.h"
#include "platform/services/FacebookClient.h"
#include "platform/services/GameAnalyticsClient.h"
#include "platform/services/OutboxAnalyticsClient.h"

namespace engine {
namespace {

AnalyticsServices* current = nullptr;

// The identity fields the collector needs to relay each service's events. The GameAnalytics
// secret key signs requests to that service and is not handed on.
std::map<std::string, std::map<std::string, std::string>> AppsOf(const AnalyticsSettings& settings) {
    std::map<std::string, std::map<std::string, std::string>> apps;
    auto put = [&](std::string_view service, const char* field, const std::string& value) {
        if (!value.empty()) apps[std::string(service)][field] = value;
    };
    put(AnalyticsServiceName::AppMetrica, "api_key", settings.appMetricaApiKey);
    put(AnalyticsServiceName::Facebook, "app_id", settings.facebookAppId);
    put(AnalyticsServiceName::Facebook, "client_token", settings.facebookClientToken);
    put(AnalyticsServiceName::GameAnalytics, "game_key", settings.gameAnalyticsGameKey);
    return apps;
}

} // namespace

std::unique_ptr<AnalyticsServices>
AnalyticsServices::Open(const std::filesystem::path& dataDir, ClientCallbackPoster poster,
                        const AnalyticsSettings::Environment& environment) {
    return Open(dataDir, dataDir / AnalyticsSettings::FileName, std::move(poster), environment);
}

std::unique_ptr<AnalyticsServices>
AnalyticsServices::Open(const std::filesystem::path& dataDir, const std::filesystem::path& settingsFile,
                        ClientCallbackPoster poster, const AnalyticsSettings::Environment& environment) {
    AnalyticsSettings settings = AnalyticsSettings::LoadFile(settingsFile, environment);
    Log::Write("Analytics: " + settings.Describe());

    std::unique_ptr<AnalyticsServices> services(new AnalyticsServices());
    AnalyticsOutboxSettings outboxSettings;
    outboxSettings.capacity = settings.outboxCapacity;
    services->outbox = std::make_unique<AnalyticsOutbox>(AnalyticsOutbox::FileIn(dataDir), outboxSettings);
    if (settings.HasEndpoint()) {
        AnalyticsUploaderSettings uploaderSettings;
        uploaderSettings.endpoint = settings.endpoint;
        uploaderSettings.collectorKey = settings.collectorKey;
        uploaderSettings.apps = AppsOf(settings);
        uploaderSettings.batchSize = settings.batchSize;
        services->uploader =
            std::make_unique<AnalyticsUploader>(*services->outbox, std::move(uploaderSettings));
        if (!services->uploader->Start()) services->uploader.reset();
    }
    services->outboxClient =
        std::make_unique<OutboxAnalyticsClient>(*services->outbox, services->uploader.get());
    services->MakeFacades(*services->outboxClient, settings, std::move(poster));
    return services;
}

AnalyticsServices::AnalyticsServices(AnalyticsClient& backend, const AnalyticsSettings& settings,
                                     ClientCallbackPoster poster) {
    MakeFacades(backend, settings, std::move(poster));
}

AnalyticsServices::~AnalyticsServices() {
    if (current == this) current = nullptr;
}

void AnalyticsServices::MakeFacades(AnalyticsClient& backend, const AnalyticsSettings& settings,
                                    ClientCallbackPoster poster) {
    appMetrica = std::make_unique<AppMetricaClient>(backend, settings);
    facebook = std::make_unique<FacebookClient>(backend, settings, std::move(poster));
    gameAnalytics = std::make_unique<GameAnalyticsClient>(backend, settings);
}

AnalyticsServices* AnalyticsServices::Current() {
    return current;
}

void AnalyticsServices::SetCurrent(AnalyticsServices* services) {
    current = services;
}

} // namespace engine
