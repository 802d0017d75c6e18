#pragma once

#include "platform/services/AnalyticsTransport.h"

#include <map>
#include <memory>

namespace engine {

// The transport of the desktop build: curl's multi interface on the calling thread. TLS
// certificates are always checked against the system's store; plain http only for a loopback
// host; redirects are not followed; environment proxies are bypassed for loopback hosts.
class CurlAnalyticsTransport final : public AnalyticsTransport {
public:
    CurlAnalyticsTransport();
    ~CurlAnalyticsTransport() override;
    CurlAnalyticsTransport(const CurlAnalyticsTransport&) = delete;
    CurlAnalyticsTransport& operator=(const CurlAnalyticsTransport&) = delete;

    Handle Begin(AnalyticsHttpRequest request) override;
    std::vector<std::pair<Handle, AnalyticsHttpAnswer>> Poll() override;
    void Abort(Handle handle) override;
    void Wait(std::chrono::milliseconds most) override;
    void Wake() override;

    // One request in flight (defined in the source; public only for curl's callbacks).
    struct Transfer;

private:
    void* multi = nullptr;
    Handle nextHandle = 1;
    std::map<Handle, std::unique_ptr<Transfer>> transfers;
};

} // namespace engine
