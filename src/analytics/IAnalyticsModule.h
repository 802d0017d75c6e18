#pragma once

#include "platform/services/AnalyticsParameters.h"

#include <memory>
#include <string>

namespace handoff {

// The parameter set of one analytics event: keys in insertion order, values texts, integers or
// booleans. Shared, not copied: the controller hands the same set to every service that gets the
// event, and a module that queues an event keeps that same set. Nobody changes a set once it has
// been handed over, hence the const.
using AnalyticsEventParams = std::shared_ptr<const engine::AnalyticsParameters>;

// The adapter between the analytics controller and one outside analytics service: it turns the
// controller's two kinds of event into calls of that service's client library and hides the
// library's start-up state. Modules never fail the caller and never check the network.
class IAnalyticsModule {
public:
    virtual ~IAnalyticsModule() = default;

    // Starts the module's library, where it has one to start.
    virtual void Init() = 0;
    // An event without parameters.
    virtual void SendEvent(const std::string& evt) = 0;
    // An event with `param`; a null set is sent as an event without parameters.
    virtual void SendEvent(const std::string& evt, AnalyticsEventParams param) = 0;
};

} // namespace handoff
