#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace engine::testing {

// A small HTTP collector on 127.0.0.1 for the uploader's tests. It stores events by id, so an
// event sent twice is stored once, and answers each request as its script says (acknowledging
// by default). One connection at a time, "Connection: close" on every answer.
class LocalCollector {
public:
    enum class Behaviour {
        Acknowledge,          // store the events, answer 200 with all their ids
        StoreThenHangUp,      // store the events, then close without answering (a lost answer)
        ServerError,          // store nothing, answer 500
        NotAnAcknowledgement, // store nothing, answer 200 with a body that is not the ack form
        AcknowledgeNone,      // store nothing, answer 200 with an empty list
        AcknowledgeFirstOnly, // store and acknowledge only the first event of the batch
        AcknowledgeLate,      // store the events, answer with all their ids after the late delay
        Unavailable,          // store nothing, answer 503 with the Retry-After value set here
        Hang,                 // store nothing, say nothing for the late delay, then close
    };

    LocalCollector();
    ~LocalCollector();
    LocalCollector(const LocalCollector&) = delete;
    LocalCollector& operator=(const LocalCollector&) = delete;

    std::string Url() const;
    // The next requests are answered by these behaviours in turn, later ones by Acknowledge.
    void Script(std::vector<Behaviour> behaviours);

    // How long AcknowledgeLate and Hang keep the request before answering (or closing).
    void SetLateDelay(std::chrono::milliseconds delay);
    // The Retry-After header of an Unavailable answer (left out when empty).
    void SetRetryAfter(std::string value);

    std::size_t Requests() const;
    // Distinct events stored.
    std::size_t StoredCount() const;
    // Every event id received, counting repeats.
    std::size_t ReceivedIds() const;
    // Stored events in the order first received (the JSON objects as sent).
    std::vector<nlohmann::json> StoredEvents() const;
    std::vector<nlohmann::json> Bodies() const;
    // Header values of the last request, names in lower case.
    std::map<std::string, std::string> LastHeaders() const;

    // Polls `condition` until it holds or `timeout` passes; returns whether it held.
    static bool WaitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // A port on 127.0.0.1 where nothing listens (bound once, then released).
    static int UnusedPort();

private:
    void Serve();
    void Handle(int connection);
    // Sleeps, but wakes when the collector is being destroyed.
    void Pause(std::chrono::milliseconds delay);

    int listener = -1;
    int port = 0;
    int wakePipe[2] = {-1, -1};
    std::thread server;

    mutable std::mutex mutex;
    std::deque<Behaviour> script;
    std::chrono::milliseconds lateDelay{500};
    std::string retryAfter;
    std::size_t requests = 0;
    std::size_t receivedIds = 0;
    std::set<std::string> storedIds;
    std::vector<nlohmann::json> stored;
    std::vector<nlohmann::json> bodies;
    std::map<std::string, std::string> lastHeaders;
};

} // namespace engine::testing
