/*
 * Starts the GameAnalytics library in two deferred steps, a frame delay and then the main-thread
 * dispatcher, and discards events.
 */
#include "analytics/GAAnalyticsModule.h"

#include "foundation/Initializer.h"
#include "foundation/MainThreadDispatcher.h"
#include "platform/services/AnalyticsServices.h"
#include "platform/services/GameAnalyticsClient.h"

namespace handoff {

void GAAnalyticsModule::Init() {
    Initializer::InvokeAfterFrames(
        [] {
            MainThreadDispatcher::Instance()->Dispatch([] {
                // Looked up when the dispatched call runs, since the services may have been closed
                // or replaced after Init.
                if (engine::AnalyticsServices* services = engine::AnalyticsServices::Current())
                    services->GameAnalytics().Initialize();
            });
        },
        2);
}

void GAAnalyticsModule::SendEvent(const std::string&) {}

void GAAnalyticsModule::SendEvent(const std::string&, AnalyticsEventParams) {}

} // namespace handoff
