#include "platform/services/OutboxAnalyticsClient.h"

#include "platform/services/AnalyticsOutbox.h"
#include "platform/services/AnalyticsUploader.h"

namespace engine {

OutboxAnalyticsClient::OutboxAnalyticsClient(AnalyticsOutbox& outbox, AnalyticsUploader* uploader)
    : outbox(outbox), uploader(uploader) {}

void OutboxAnalyticsClient::Record(const AnalyticsRecord& record) {
    outbox.Add(record);
}

void OutboxAnalyticsClient::RequestFlush(std::string_view) {
    if (uploader) uploader->RequestFlush();
}

} // namespace engine
