#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// One POST of a batch to the collector.
struct AnalyticsHttpRequest {
    std::string url;
    std::string body;               // JSON
    std::string bearer;             // "Authorization: Bearer <bearer>" when not empty; a secret
    std::chrono::milliseconds timeout{30000}; // the whole exchange, after which it is abandoned
};

struct AnalyticsHttpAnswer {
    bool delivered = false; // false: no complete answer (refused, cut, timed out, aborted)
    long status = 0;
    std::string body;
    std::string retryAfter; // the Retry-After header's value, empty when absent
    std::string error;      // why it was not delivered; never holds a key
};

// How the uploader reaches the collector: requests that run in the background while the caller
// goes on, so that the one thread that writes the outbox never blocks on the network. The
// desktop build uses curl; a browser build puts fetch behind the same calls and pumps it from
// the frame (Wait then returns at once). Every call except Wake comes from one thread.
class AnalyticsTransport {
public:
    using Handle = std::uint64_t;
    virtual ~AnalyticsTransport() = default;

    // Starts `request`; several may be in flight at once.
    virtual Handle Begin(AnalyticsHttpRequest request) = 0;
    // Moves the requests in flight on without blocking; returns those that have ended since the
    // last call, with their answers.
    virtual std::vector<std::pair<Handle, AnalyticsHttpAnswer>> Poll() = 0;
    // Ends a request in flight without its answer.
    virtual void Abort(Handle handle) = 0;
    // Blocks until a request in flight can move on, Wake is called or `most` has passed.
    virtual void Wait(std::chrono::milliseconds most) = 0;
    // Cuts a Wait short (or the next one, when none is under way). Any thread.
    virtual void Wake() = 0;
    // Whether the network can be reached now. While it cannot, the uploader starts no request
    // (no failure, no back-off) and sends what waits once it can. curl cannot tell in advance
    // and tries; the browser knows its online state.
    virtual bool NetworkAvailable() { return true; }
};

} // namespace engine
