#pragma once

#include "platform/services/AnalyticsClient.h"

namespace engine {

class AnalyticsOutbox;
class AnalyticsUploader;

// Writes every record to the durable outbox before returning; a flush request wakes the
// uploader (which sends the whole outbox, whatever the service). Without an uploader (no
// endpoint configured) records simply stay in the outbox.
class OutboxAnalyticsClient final : public AnalyticsClient {
public:
    // Both must outlive this client; `uploader` may be null.
    OutboxAnalyticsClient(AnalyticsOutbox& outbox, AnalyticsUploader* uploader);

    void Record(const AnalyticsRecord& record) override;
    void RequestFlush(std::string_view service) override;

private:
    AnalyticsOutbox& outbox;
    AnalyticsUploader* uploader;
};

} // namespace engine
