#pragma once

#include "platform/services/AnalyticsIdentity.h"
#include "platform/services/AnalyticsOutbox.h"
#include "platform/services/AnalyticsTransport.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct AnalyticsUploaderSettings {
    // The collector's URL; must pass CollectorEndpoint's rules or nothing is uploaded.
    std::string endpoint;
    // Sent as "Authorization: Bearer <key>" when not empty.
    std::string collectorKey;
    // The service identities configured now. A batch goes under the identity its events were
    // recorded under; events of an identity that is no longer configured stay in the outbox.
    AnalyticsIdentities identities;
    std::size_t batchSize = 100;
    // Back-off after a failed request: the first delay, doubled after each further failure up to
    // the longest. A Retry-After of the collector lengthens a delay, never beyond the longest.
    std::chrono::milliseconds firstRetryDelay{2000};
    std::chrono::milliseconds longestRetryDelay{std::chrono::minutes(5)};
    // How often the outbox is sent without anybody asking.
    std::chrono::milliseconds uploadInterval{std::chrono::seconds(60)};
    // How long an answer is awaited before the batch counts as failed and its retry is planned.
    // The request itself runs on for as long again: an answer that comes late still removes its
    // events.
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
    // How long claimed events stay this uploader's; zero: twice the request timeout and 30 s.
    // A process killed while sending leaves claims that expire after this.
    std::chrono::milliseconds claimLease{0};
    // Wall clock in ms since the Unix epoch (claims, HTTP dates); empty: the system clock.
    std::function<std::int64_t()> clock;
};

struct AnalyticsUploaderStatus {
    std::uint64_t requests = 0;             // requests started
    std::uint64_t failedRequests = 0;       // no answer in time, not 2xx, or no usable acknowledgement
    std::uint64_t acknowledgedEvents = 0;   // events removed from the outbox after an acknowledgement
    std::uint64_t lateAcknowledgements = 0; // of those, removed by an answer that came after its retry was planned
    std::chrono::milliseconds lastRetryDelay{0};
    std::string lastError; // empty after a success; never holds a key
};

// Sends the outbox to the collector in batches, oldest first, one batch of one identity at a
// time, over a transport that works in the background. It has no thread of its own: the outbox
// writer (AnalyticsOutboxWriter) calls Step from its thread, or a single-threaded build from
// its frame.
//
// Wire format (one HTTP POST per batch, JSON, UTF-8):
//   POST <endpoint>
//   Content-Type: application/json
//   Authorization: Bearer <collector key>          only when a collector key is configured
//   { "format": 1, "sent_at": <ms since epoch>,
//     "apps": { "<service>": { "<field>": "<value>", ... } },   the one identity of the batch
//     "events": [ { "id": "<32 hex>", "time": <ms since epoch>, "service": "appmetrica",
//                   "kind": "event" | "app_activation" | "graph_request", "name": "level_start",
//                   "params": [ ["num", "int", 4], ["result", "text", "win"], ... ] }, ... ] }
// The collector answers 2xx with { "acknowledged": ["<id>", ...] }: the ids it has stored. An id
// it has stored before is acknowledged again and not counted twice, so sending a batch again
// after a lost answer is harmless. Only acknowledged events leave the outbox; anything else (no
// answer, another status, a body without the list, none of the batch's ids in it) is a failure,
// followed by a growing back-off (or the collector's Retry-After) before the next try.
//
// The events of a batch are claimed in the outbox while it is in flight, so that another
// process on the same data directory does not send them too.
class AnalyticsUploader {
public:
    using Clock = std::chrono::steady_clock;

    // `outbox` and `transport` must outlive the uploader.
    AnalyticsUploader(AnalyticsOutbox& outbox, AnalyticsTransport& transport, AnalyticsUploaderSettings settings);
    AnalyticsUploader(const AnalyticsUploader&) = delete;
    AnalyticsUploader& operator=(const AnalyticsUploader&) = delete;

    // Whether `settings` name a usable endpoint; logs why not.
    static bool CanUse(const AnalyticsUploaderSettings& settings);

    // Asks for an upload at the next step. Any thread. A back-off in progress is still waited out.
    void RequestFlush() { flushRequested = true; }
    // Applies the answers that have arrived and starts the next request when one is due.
    // Returns when the next step is needed at the latest (an answer's deadline, a retry, the
    // routine upload); a transport that finishes a request wakes its waiter earlier.
    Clock::time_point Step(Clock::time_point now);
    // At exit: waits at most `grace` for the answers in flight and applies them, abandons what
    // is still open and gives back this run's claims, so that the next start sends them at once.
    // While the collector answers well within the time left (twice its last round trip and
    // 100 ms), it also sends the batches that wait; a request it would likely have to abandon is
    // not started, since its events would only go out twice.
    void Finish(std::chrono::milliseconds grace);
    bool HasRequestsInFlight() const { return !inFlight.empty(); }

    // Any thread.
    AnalyticsUploaderStatus Status() const;

    // The request body for `entries` of `identity` (see the wire format above).
    static std::string BatchBody(const std::vector<AnalyticsOutboxEntry>& entries, const AnalyticsIdentity* identity,
                                 std::int64_t sentAtMs);
    // The ids of an acknowledgement body, or nothing when the body is not one.
    static std::optional<std::vector<std::string>> ParseAcknowledgement(std::string_view body);
    // A Retry-After value (whole seconds, or an HTTP date) as a delay from `nowMs`; nothing when
    // it cannot be read. A date in the past is no delay.
    static std::optional<std::chrono::milliseconds> ParseRetryAfter(std::string_view value, std::int64_t nowMs);

private:
    struct Request {
        AnalyticsTransport::Handle handle = 0;
        std::vector<std::string> ids;
        Clock::time_point startedAt;
        Clock::time_point answerDue;
        bool givenUp = false; // its failure is counted and a retry planned; its answer still counts
    };

    void Send(Clock::time_point now);
    void Apply(const Request& request, const AnalyticsHttpAnswer& answer, Clock::time_point now);
    void Fail(const std::string& error, std::optional<std::chrono::milliseconds> retryAfter, Clock::time_point now);
    void ApplyFinished(Clock::time_point now);
    std::int64_t WallClockMs() const;
    std::string SendableAs(const std::string& identity, const std::string& service) const;

    AnalyticsOutbox& outbox;
    AnalyticsTransport& transport;
    AnalyticsUploaderSettings settings;
    const std::string claimToken;

    std::atomic<bool> flushRequested{true}; // whatever the last run left goes out first
    std::vector<Request> inFlight;
    bool moreWaiting = false; // the last batch went through; the outbox may hold more
    bool retrying = false;
    Clock::time_point retryAt{};
    Clock::time_point routineAt{};
    std::chrono::milliseconds retryDelay{0};
    // How long the last acknowledged request took; none before the first.
    std::optional<Clock::duration> lastRoundTrip;

    mutable std::mutex statusMutex;
    AnalyticsUploaderStatus status;
};

} // namespace engine
