#pragma once

#include "platform/services/AnalyticsClient.h"
#include "platform/services/AnalyticsIdentity.h"

#include <map>
#include <string>

namespace engine {

class AnalyticsEventQueue;
class AnalyticsOutboxWriter;

// Appends every record to the event queue, tagged with the fingerprint of its service's
// identity now, and returns at once: the outbox writer commits it on its own thread. A flush
// request wakes the uploader. Without uploads (no endpoint configured) records simply stay in
// the outbox.
class OutboxAnalyticsClient final : public AnalyticsClient {
public:
    // Both must outlive this client.
    OutboxAnalyticsClient(AnalyticsEventQueue& queue, AnalyticsOutboxWriter& writer,
                          const AnalyticsIdentities& identities);

    void Record(const AnalyticsRecord& record) override;
    void RequestFlush(std::string_view service) override;

private:
    AnalyticsEventQueue& queue;
    AnalyticsOutboxWriter& writer;
    AnalyticsIdentities identities;
    // Worked out once: the main thread must not hash on every event.
    std::map<std::string, std::string, std::less<>> fingerprints;
};

} // namespace engine
