#pragma once

#include "platform/services/AnalyticsTransport.h"

namespace engine {

// The browser's analytics transport: each request is a fetch() POST that runs while the page
// goes on; Poll() hands over the answers that arrived. The page has one thread, so Wait() returns
// at once and Wake() has nothing to wake. No cookies are sent and redirects are not followed. A
// collector on another origin must answer the browser's preflight (Access-Control-Allow-Origin,
// -Allow-Headers: Content-Type, Authorization; -Expose-Headers: Retry-After).
class FetchAnalyticsTransport final : public AnalyticsTransport {
public:
    ~FetchAnalyticsTransport() override;
    Handle Begin(AnalyticsHttpRequest request) override;
    std::vector<std::pair<Handle, AnalyticsHttpAnswer>> Poll() override;
    void Abort(Handle handle) override;
    void Wait(std::chrono::milliseconds) override {}
    void Wake() override {}
    // The browser's online state (navigator.onLine, through NetworkReachability).
    bool NetworkAvailable() override;

private:
    Handle next = 0;
};

} // namespace engine
