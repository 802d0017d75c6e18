#pragma once

#include "analytics/IAnalyticsModule.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace handoff {

// The Facebook adapter. The Facebook library refuses events until its start-up has completed, so
// events logged before then wait in a queue, in call order, and are delivered right after the
// start-up and the app activation; later events go straight through. When the start-up fails
// the queue is kept as it is and nothing is ever sent in this run; events logged after the
// failure are not queued at all, since nothing could deliver them, so a long run without the
// library (no app id configured) does not grow a queue without end. A new Init() tries again
// and queues again.
//
// The library is the Facebook client of the current analytics services
// (engine::AnalyticsServices::Current()); with no services open the start-up fails.
// Create it with std::make_shared: its library callbacks hold it weakly, so a callback that
// arrives after the module is gone does nothing. Main thread only.
class FacebookAnalyticsModule final : public IAnalyticsModule,
                                      public std::enable_shared_from_this<FacebookAnalyticsModule> {
public:
    // Reports an app activation when the library has started already; otherwise starts it.
    void Init() override;
    void SendEvent(const std::string& evt) override;
    void SendEvent(const std::string& evt, AnalyticsEventParams parameters) override;
    // Asks the user to log in (read permission "user_friends") unless somebody is logged in;
    // whatever the result, then asks the graph for "/me?fields=name,friends" and ignores the
    // answer. Nothing in the game calls it yet.
    void LoginToFaceBook();

    // Events waiting for the library's start-up.
    std::size_t QueuedCount() const { return logActionsQueue.size(); }

private:
    void LogEvent(const std::string& eventName);
    void LogEvent(const std::string& eventName, AnalyticsEventParams parameters);
    // The completion callback of the library's start-up.
    void InitCallback();

    std::vector<std::function<void()>> logActionsQueue;
    // The last start-up failed and none has been asked for since.
    bool startUpFailed = false;
};

} // namespace handoff
