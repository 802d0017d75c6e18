/*
 * Turns a record into a push on the event queue, paired with the identity fingerprint of its
 * service, and passes flush requests to the writer.
 */
#include "platform/services/OutboxAnalyticsClient.h"

#include "platform/services/AnalyticsEventQueue.h"
#include "platform/services/AnalyticsOutboxWriter.h"

namespace engine {

OutboxAnalyticsClient::OutboxAnalyticsClient(AnalyticsEventQueue& queue, AnalyticsOutboxWriter& writer,
                                             const AnalyticsIdentities& identities)
    : queue(queue), writer(writer), identities(identities) {
    for (auto service :
         {AnalyticsServiceName::AppMetrica, AnalyticsServiceName::Facebook, AnalyticsServiceName::GameAnalytics})
        fingerprints[std::string(service)] = identities.FingerprintOf(service);
}

void OutboxAnalyticsClient::Record(const AnalyticsRecord& record) {
    auto found = fingerprints.find(record.service);
    // A service outside the three prepared in the constructor gets its fingerprint worked out on
    // this call, and the result is not stored.
    std::string identity =
        found != fingerprints.end() ? found->second : identities.FingerprintOf(record.service);
    queue.Push(record, std::move(identity));
}

void OutboxAnalyticsClient::RequestFlush(std::string_view) {
    writer.RequestFlush();
}

} // namespace engine
