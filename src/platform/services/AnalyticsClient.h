#pragma once

#include "platform/services/AnalyticsRecord.h"

#include <string_view>

namespace engine {

// The backend under the client facades: where the calls the game makes on the analytics
// libraries end up. The game's build uses OutboxAnalyticsClient; tests of the game's analytics
// code use RecordingAnalyticsClient. Both calls return at once and never fail the caller.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;

    // Takes one record (an event, an app activation, a graph request) of `record.service`.
    virtual void Record(const AnalyticsRecord& record) = 0;
    // Asks for what `service` has recorded so far to be sent now.
    virtual void RequestFlush(std::string_view service) = 0;
};

} // namespace engine
