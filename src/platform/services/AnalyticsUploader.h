#pragma once

#include "platform/services/AnalyticsOutbox.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

struct AnalyticsUploaderSettings {
    // The collector's URL; must pass CollectorEndpoint's rules or the uploader does not start.
    std::string endpoint;
    // Sent as "Authorization: Bearer <key>" when not empty.
    std::string collectorKey;
    // Per service, the identity fields the collector needs to relay its events (for example
    // {"facebook": {"app_id": ..., "client_token": ...}}). Only services present in a batch are sent.
    std::map<std::string, std::map<std::string, std::string>> apps;
    std::size_t batchSize = 100;
    // Back-off after a failed request: the first delay, doubled after each further failure up to the longest.
    std::chrono::milliseconds firstRetryDelay{2000};
    std::chrono::milliseconds longestRetryDelay{std::chrono::minutes(5)};
    // How often the outbox is sent without anybody asking.
    std::chrono::milliseconds uploadInterval{std::chrono::seconds(60)};
    // Whole-request limit; connecting has its own, shorter one.
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
};

struct AnalyticsUploaderStatus {
    bool running = false;
    std::uint64_t requests = 0;           // requests tried, answered or not
    std::uint64_t failedRequests = 0;     // no answer, not 2xx, or no usable acknowledgement
    std::uint64_t acknowledgedEvents = 0; // events removed from the outbox after an acknowledgement
    std::string lastError;                // empty after a success; never holds a key
};

// Sends the outbox to the collector from one worker thread, in batches, oldest first.
//
// Wire format (one HTTP POST per batch, JSON, UTF-8):
//   POST <endpoint>
//   Content-Type: application/json
//   Authorization: Bearer <collector key>          only when a collector key is configured
//   { "format": 1, "sent_at": <ms since epoch>,
//     "apps": { "<service>": { "<field>": "<value>", ... }, ... },
//     "events": [ { "id": "<32 hex>", "time": <ms since epoch>, "service": "appmetrica",
//                   "kind": "event" | "app_activation" | "graph_request", "name": "level_start",
//                   "params": [ ["num", "int", 4], ["result", "text", "win"], ... ] }, ... ] }
// The collector answers 2xx with { "acknowledged": ["<id>", ...] }: the ids it has stored. An id
// it has stored before is acknowledged again and not counted twice, so sending a batch again
// after a lost answer is harmless. Only acknowledged events leave the outbox; anything else (no
// answer, another status, a body without the list, none of the batch's ids in it) is a failure,
// followed by a growing back-off before the next try.
//
// TLS certificates are always checked against the system's store; plain http is accepted only
// for a loopback host. Redirects are not followed.
class AnalyticsUploader {
public:
    // `outbox` must outlive the uploader.
    AnalyticsUploader(AnalyticsOutbox& outbox, AnalyticsUploaderSettings settings);
    // Stops and joins the worker.
    ~AnalyticsUploader();
    AnalyticsUploader(const AnalyticsUploader&) = delete;
    AnalyticsUploader& operator=(const AnalyticsUploader&) = delete;

    // Starts the worker, which sends what the outbox holds at once. Returns false, with a log
    // line, when the endpoint cannot be used. Starting a running uploader does nothing.
    bool Start();
    // Asks the worker to finish, aborting a request in flight, and joins it. Events not yet
    // acknowledged stay in the outbox.
    void Stop();
    // Asks for an upload now; returns at once. A back-off in progress is still waited out.
    void RequestFlush();

    AnalyticsUploaderStatus Status() const;

    // The request body for `batch` (see the wire format above).
    static std::string BatchBody(const std::vector<AnalyticsOutboxEntry>& batch,
                                 const std::map<std::string, std::map<std::string, std::string>>& apps,
                                 std::int64_t sentAtMs);
    // The ids of an acknowledgement body, or nothing when the body is not one.
    static std::optional<std::vector<std::string>> ParseAcknowledgement(std::string_view body);

private:
    struct Answer {
        bool delivered = false;
        long status = 0;
        std::string body;
        std::string error;
    };

    void Run();
    // Sends batches until the outbox is empty (true) or a request fails (false).
    bool UploadAll(void* curl);
    Answer Post(void* curl, const std::string& body);
    void NoteFailure(const std::string& error);

    AnalyticsOutbox& outbox;
    AnalyticsUploaderSettings settings;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::thread worker;
    bool stopping = false;
    bool flushRequested = false;
    AnalyticsUploaderStatus status;
    std::chrono::milliseconds retryDelay{0};
};

} // namespace engine
