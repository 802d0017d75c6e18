#pragma once

#include "platform/services/AnalyticsClient.h"

#include <string>
#include <vector>

namespace engine {

// Keeps every call in memory, in call order, for tests of the game's analytics code: which
// service got which event with which parameters, and where the flush requests fell.
// Main thread only, like the facades that call it.
class RecordingAnalyticsClient final : public AnalyticsClient {
public:
    struct Call {
        enum class Type { Record, Flush };
        Type type = Type::Record;
        AnalyticsRecord record; // for a flush only `record.service` is set
        bool operator==(const Call&) const = default;
    };

    void Record(const AnalyticsRecord& record) override;
    void RequestFlush(std::string_view service) override;

    const std::vector<Call>& Calls() const { return calls; }
    // The records alone, flushes left out.
    std::vector<AnalyticsRecord> Records() const;
    // The records of one service.
    std::vector<AnalyticsRecord> RecordsOf(std::string_view service) const;
    // One text per call, e.g. "facebook event level_start num=4" or "appmetrica flush".
    std::vector<std::string> Describe() const;
    void Clear() { calls.clear(); }

private:
    std::vector<Call> calls;
};

} // namespace engine
