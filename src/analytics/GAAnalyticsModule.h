#pragma once

#include "analytics/IAnalyticsModule.h"

#include <string>

namespace handoff {

// The GameAnalytics adapter. It only starts its library, a little after Init: at the end of the
// frame after the current one it hands the start-up to the main-thread dispatcher, so the library
// starts at the dispatcher's next drain. Events are not forwarded: the game sends nothing to
// GameAnalytics, and the analytics controller does not create this module.
class GAAnalyticsModule final : public IAnalyticsModule {
public:
    // Needs a world (for the scheduler) and a registered MainThreadDispatcher when the deferred
    // call comes due. With no analytics services open at that moment, nothing starts.
    void Init() override;
    // Do nothing.
    void SendEvent(const std::string& evt) override;
    void SendEvent(const std::string& evt, AnalyticsEventParams evtParams) override;
};

} // namespace handoff
