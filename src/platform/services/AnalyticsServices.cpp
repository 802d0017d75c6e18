/*
 * Builds the analytics set and ties its parts together. A record goes from a facade through the
 * sharing gate to the backend, which in the set made by Open is the outbox client working with the
 * queue and the writer. Open creates the parts in dependency order, since each takes references to
 * earlier ones. A set built over another backend has only the gate and the facades, so calls that
 * need the writer check for null first.
 */
#include "platform/services/AnalyticsServices.h"

#include "platform/Log.h"
#include "platform/core/WorkerThreads.h"
#include "platform/services/AnalyticsEventQueue.h"
#include "platform/services/AnalyticsIdentity.h"
#include "platform/services/AnalyticsOutbox.h"
#include "platform/services/AnalyticsOutboxWriter.h"
#include "platform/services/AppMetricaClient.h"
#include "platform/services/FacebookClient.h"
#include "platform/services/GameAnalyticsClient.h"
#include "platform/services/OutboxAnalyticsClient.h"

namespace engine {
namespace {

AnalyticsServices* current = nullptr;

// Between the facades and their backend: lets records through only while the player shares
// usage data.
class SharingGate final : public AnalyticsClient {
public:
    // `open` is a reference to the set's own `sharing` flag, so a change applies from the next
    // record on, without rebuilding the facades.
    SharingGate(AnalyticsClient& backend, const bool& open) : backend(backend), open(open) {}
    void Record(const AnalyticsRecord& record) override {
        if (open) backend.Record(record);
    }
    void RequestFlush(std::string_view service) override {
        if (open) backend.RequestFlush(service);
    }

private:
    AnalyticsClient& backend;
    const bool& open;
};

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
    Log::Info("Analytics: " + settings.Describe());

    // The default constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<AnalyticsServices> services(new AnalyticsServices());
    AnalyticsOutboxSettings outboxSettings;
    outboxSettings.capacity = settings.outboxCapacity;
    services->outbox = std::make_unique<AnalyticsOutbox>(AnalyticsOutbox::FileIn(dataDir), outboxSettings);
    services->queue = std::make_unique<AnalyticsEventQueue>();
    // The uploader and the outbox client get the same identities, so what events are recorded
    // under and what may be sent come from one reading of the settings.
    AnalyticsIdentities identities = AnalyticsIdentities::From(settings);
    // Left empty without an endpoint; the writer then stores events but makes no uploader.
    std::optional<AnalyticsUploaderSettings> uploaderSettings;
    if (settings.HasEndpoint()) {
        uploaderSettings.emplace();
        uploaderSettings->endpoint = settings.endpoint;
        uploaderSettings->collectorKey = settings.collectorKey;
        uploaderSettings->identities = identities;
        uploaderSettings->batchSize = settings.batchSize;
    }
    services->writer = std::make_unique<AnalyticsOutboxWriter>(*services->outbox, *services->queue,
                                                               std::move(uploaderSettings));
    // Without threads (the browser) the frame loop pumps the writer instead.
    if (WorkerThreads::Available()) services->writer->Start();
    services->outboxClient =
        std::make_unique<OutboxAnalyticsClient>(*services->queue, *services->writer, identities);
    services->MakeFacades(*services->outboxClient, settings, std::move(poster));
    return services;
}

AnalyticsServices::AnalyticsServices(AnalyticsClient& backend, const AnalyticsSettings& settings,
                                     ClientCallbackPoster poster) {
    MakeFacades(backend, settings, std::move(poster));
}

AnalyticsServices::~AnalyticsServices() {
    // Another set may have been made current since, and its pointer must survive this one's end.
    if (current == this) current = nullptr;
}

void AnalyticsServices::MakeFacades(AnalyticsClient& backend, const AnalyticsSettings& settings,
                                    ClientCallbackPoster poster) {
    // The facades are given the gate instead of the backend, so none of their records can bypass
    // the sharing choice.
    sharingGate = std::make_unique<SharingGate>(backend, sharing);
    appMetrica = std::make_unique<AppMetricaClient>(*sharingGate, settings);
    facebook = std::make_unique<FacebookClient>(*sharingGate, settings, std::move(poster));
    gameAnalytics = std::make_unique<GameAnalyticsClient>(*sharingGate, settings);
}

bool AnalyticsServices::Uploads() const {
    return writer && writer->Uploads();
}

void AnalyticsServices::CommitNow() {
    if (writer) writer->CommitNow();
}

void AnalyticsServices::SetSharingUsageData(bool share) {
    // Repeating the present choice neither empties the outbox again nor logs.
    if (share == sharing) return;
    // The gate must close before the discard: a record let through after the emptying would stay
    // in the outbox although sharing is off.
    sharing = share;
    // With a running writer thread this blocks the caller until the discard is done, for at most
    // ten seconds.
    if (!share && writer) writer->DiscardEverything();
    Log::Write(share ? "Analytics: usage data is shared again" : "Analytics: usage data is not shared; the outbox was emptied");
}

AnalyticsServices* AnalyticsServices::Current() {
    return current;
}

void AnalyticsServices::SetCurrent(AnalyticsServices* services) {
    current = services;
}

} // namespace engine
