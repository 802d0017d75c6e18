#include "platform/services/AnalyticsUploader.h"

#include "platform/Log.h"
#include "platform/services/CollectorEndpoint.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace engine {
namespace {

constexpr std::size_t LargestAnswer = 1 << 20;

void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::int64_t WallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

struct Transfer {
    std::string body;
    bool tooLarge = false;
    const bool* stopping = nullptr;
    std::mutex* mutex = nullptr;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    if (transfer->body.size() + bytes > LargestAnswer) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Curl calls this often during a transfer; a non-zero answer aborts it, so Stop() never waits
// for a slow collector.
int CheckStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    std::lock_guard lock(*transfer->mutex);
    return *transfer->stopping ? 1 : 0;
}

} // namespace

AnalyticsUploader::AnalyticsUploader(AnalyticsOutbox& outbox, AnalyticsUploaderSettings settings)
    : outbox(outbox), settings(std::move(settings)) {
    this->settings.batchSize = std::max<std::size_t>(this->settings.batchSize, 1);
}

AnalyticsUploader::~AnalyticsUploader() {
    Stop();
}

bool AnalyticsUploader::Start() {
    std::lock_guard lock(mutex);
    if (worker.joinable()) return true;
    if (auto problem = CollectorEndpoint::Problem(settings.endpoint)) {
        Log::Write("Analytics uploads are off: the collector endpoint cannot be used (" + *problem +
                   "); events stay in the outbox");
        return false;
    }
    InitialiseCurlOnce();
    stopping = false;
    // Whatever the last run left in the outbox goes out first.
    flushRequested = true;
    status.running = true;
    worker = std::thread([this] { Run(); });
    return true;
}

void AnalyticsUploader::Stop() {
    {
        std::lock_guard lock(mutex);
        if (!worker.joinable()) return;
        stopping = true;
    }
    wake.notify_all();
    worker.join();
    std::lock_guard lock(mutex);
    status.running = false;
}

void AnalyticsUploader::RequestFlush() {
    {
        std::lock_guard lock(mutex);
        flushRequested = true;
    }
    wake.notify_all();
}

AnalyticsUploaderStatus AnalyticsUploader::Status() const {
    std::lock_guard lock(mutex);
    return status;
}

void AnalyticsUploader::Run() {
    using Clock = std::chrono::steady_clock;
    CURL* curl = curl_easy_init();
    std::unique_lock lock(mutex);
    bool retrying = false;
    Clock::time_point retryAt{};
    auto routineAt = Clock::now() + settings.uploadInterval;
    while (!stopping) {
        if (retrying)
            wake.wait_until(lock, retryAt, [&] { return stopping; });
        else
            wake.wait_until(lock, routineAt, [&] { return stopping || flushRequested; });
        if (stopping) break;
        flushRequested = false;

        lock.unlock();
        bool succeeded = curl && UploadAll(curl);
        lock.lock();

        if (succeeded || stopping) {
            retrying = false;
            retryDelay = std::chrono::milliseconds(0);
        } else {
            retryDelay = retryDelay.count() == 0 ? settings.firstRetryDelay
                                                 : std::min(retryDelay * 2, settings.longestRetryDelay);
            retrying = true;
            retryAt = Clock::now() + retryDelay;
            Log::Write("Analytics upload to " + CollectorEndpoint::Redacted(settings.endpoint) + " failed (" +
                       status.lastError + "); next try in " + std::to_string(retryDelay.count()) + " ms");
        }
        routineAt = Clock::now() + settings.uploadInterval;
    }
    lock.unlock();
    if (curl) curl_easy_cleanup(curl);
}

void AnalyticsUploader::NoteFailure(const std::string& error) {
    std::lock_guard lock(mutex);
    ++status.failedRequests;
    status.lastError = error;
}

bool AnalyticsUploader::UploadAll(void* curl) {
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
        }
        auto batch = outbox.ReadBatch(settings.batchSize);
        if (batch.empty()) return true;

        {
            std::lock_guard lock(mutex);
            ++status.requests;
        }
        Answer answer = Post(curl, BatchBody(batch, settings.apps, WallClockMs()));
        if (!answer.delivered) {
            NoteFailure(answer.error);
            return false;
        }
        if (answer.status < 200 || answer.status > 299) {
            NoteFailure("collector answered HTTP " + std::to_string(answer.status));
            return false;
        }
        auto acknowledged = ParseAcknowledgement(answer.body);
        if (!acknowledged) {
            NoteFailure("collector answer is not an acknowledgement");
            return false;
        }
        // Only ids of this batch count: a confused collector must not empty the outbox.
        std::set<std::string> sent;
        for (const auto& entry : batch)
            sent.insert(entry.id);
        std::vector<std::string> removable;
        for (const auto& id : *acknowledged)
            if (sent.count(id)) removable.push_back(id);
        std::size_t removed = removable.empty() ? 0 : outbox.Remove(removable);
        if (removed == 0) {
            NoteFailure("collector acknowledged none of the batch");
            return false;
        }
        std::lock_guard lock(mutex);
        status.acknowledgedEvents += removed;
        status.lastError.clear();
    }
}

AnalyticsUploader::Answer AnalyticsUploader::Post(void* handle, const std::string& body) {
    CURL* curl = static_cast<CURL*>(handle);
    curl_easy_reset(curl);
    Answer answer;
    Transfer transfer;
    transfer.stopping = &stopping;
    transfer.mutex = &mutex;
    char errorText[CURL_ERROR_SIZE] = {};

    bool loopback = CollectorEndpoint::IsLoopback(settings.endpoint);
    curl_easy_setopt(curl, CURLOPT_URL, settings.endpoint.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, loopback ? "http,https" : "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // A proxy from the environment must not carry requests meant for this machine.
    if (loopback) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.requestTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min<std::int64_t>(settings.requestTimeout.count(), 10000)));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckStop);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "handoff-analytics/" HANDOFF_VERSION);

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json");
    // Without this curl waits for a "100 Continue" before sending larger bodies.
    headers = curl_slist_append(headers, "Expect:");
    std::string authorization;
    if (!settings.collectorKey.empty()) {
        authorization = "Authorization: Bearer " + settings.collectorKey;
        headers = curl_slist_append(headers, authorization.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    // The header text held the key; do not leave it lying in freed memory.
    std::fill(authorization.begin(), authorization.end(), '\0');

    if (code != CURLE_OK) {
        answer.error = transfer.tooLarge ? std::string("collector answer is too large")
                       : errorText[0]    ? std::string(errorText)
                                         : std::string(curl_easy_strerror(code));
        return answer;
    }
    answer.delivered = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(transfer.body);
    return answer;
}

std::string
AnalyticsUploader::BatchBody(const std::vector<AnalyticsOutboxEntry>& batch,
                             const std::map<std::string, std::map<std::string, std::string>>& apps,
                             std::int64_t sentAtMs) {
    nlohmann::json events = nlohmann::json::array();
    std::set<std::string> services;
    for (const auto& entry : batch) {
        services.insert(entry.record.service);
        events.push_back({{"id", entry.id},
                          {"time", entry.timeMs},
                          {"service", entry.record.service},
                          {"kind", AnalyticsRecordKindName(entry.record.kind)},
                          {"name", entry.record.name},
                          {"params", entry.record.parameters.ToJson()}});
    }
    nlohmann::json appsJson = nlohmann::json::object();
    for (const auto& [service, fields] : apps)
        if (services.count(service) && !fields.empty()) appsJson[service] = fields;
    nlohmann::json body = {
        {"format", 1}, {"sent_at", sentAtMs}, {"apps", std::move(appsJson)}, {"events", std::move(events)}};
    // Invalid UTF-8 in a name must not stop the whole outbox: it is replaced, not thrown on.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<std::string>> AnalyticsUploader::ParseAcknowledgement(std::string_view body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("acknowledged")) return std::nullopt;
    const auto& list = json["acknowledged"];
    if (!list.is_array()) return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& id : list) {
        if (!id.is_string()) return std::nullopt;
        ids.push_back(id.get<std::string>());
    }
    return ids;
}

} // namespace engine
