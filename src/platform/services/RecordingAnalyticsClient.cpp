/*
 * Appends both kinds of call to one vector, so their relative order survives, and answers the
 * queries by walking it from the front. The queries return copies, which stay valid after later
 * calls or a Clear().
 */
#include "platform/services/RecordingAnalyticsClient.h"

namespace engine {

void RecordingAnalyticsClient::Record(const AnalyticsRecord& record) {
    calls.push_back({Call::Type::Record, record});
}

void RecordingAnalyticsClient::RequestFlush(std::string_view service) {
    Call call;
    call.type = Call::Type::Flush;
    // The view is copied into a string, so the caller's text need not outlive the call.
    call.record.service = std::string(service);
    calls.push_back(std::move(call));
}

std::vector<AnalyticsRecord> RecordingAnalyticsClient::Records() const {
    std::vector<AnalyticsRecord> records;
    for (const auto& call : calls)
        if (call.type == Call::Type::Record) records.push_back(call.record);
    return records;
}

std::vector<AnalyticsRecord> RecordingAnalyticsClient::RecordsOf(std::string_view service) const {
    std::vector<AnalyticsRecord> records;
    for (const auto& call : calls)
        if (call.type == Call::Type::Record && call.record.service == service) records.push_back(call.record);
    return records;
}

std::vector<std::string> RecordingAnalyticsClient::Describe() const {
    std::vector<std::string> lines;
    for (const auto& call : calls) {
        // Flushes are handled first because their record holds a service but no kind or name worth
        // printing.
        if (call.type == Call::Type::Flush) {
            lines.push_back(call.record.service + " flush");
            continue;
        }
        std::string line = call.record.service + " " +
                           std::string(AnalyticsRecordKindName(call.record.kind)) + " " + call.record.name;
        // The separating space is added together with the parameters, so a record without them has
        // no trailing blank.
        if (!call.record.parameters.Empty()) line += " " + call.record.parameters.Describe();
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace engine
