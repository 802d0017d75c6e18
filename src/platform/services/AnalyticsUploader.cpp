/*
 * Moves events from the outbox to the collector as a small state machine driven by repeated Step
 * calls. Each step applies finished answers, gives up on overdue ones, and claims and sends a
 * batch if one is due. Apply then either removes acknowledged events and sets moreWaiting, which
 * leads straight to the next batch, or calls Fail, which sets the back-off. The scheduling fields
 * have no lock and belong to the stepping thread; only flushRequested and the mutex-guarded status
 * are shared. Finish runs the same cycle against a deadline and then releases the claims.
 */
#include "platform/services/AnalyticsUploader.h"

#include "platform/Log.h"
#include "platform/services/CollectorEndpoint.h"
#include "platform/services/HttpDate.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <set>

namespace engine {
namespace {

constexpr std::chrono::seconds OfflineRecheck{1};

} // namespace

// In the body this->settings is needed, because the parameter of the same name has been moved
// from.
AnalyticsUploader::AnalyticsUploader(AnalyticsOutbox& outbox, AnalyticsTransport& transport,
                                     AnalyticsUploaderSettings settings)
    : outbox(outbox), transport(transport), settings(std::move(settings)), claimToken(AnalyticsOutbox::NewId()) {
    this->settings.batchSize = std::max<std::size_t>(this->settings.batchSize, 1);
    // The lease must outlast the transfer, which Send allows twice requestTimeout. With the
    // default 30 s the transfer may take 60 s and the lease is 90 s. A positive lease from the
    // caller is kept as given.
    if (this->settings.claimLease.count() <= 0)
        this->settings.claimLease = 2 * this->settings.requestTimeout + std::chrono::seconds(30);
    routineAt = Clock::now() + this->settings.uploadInterval;
}

// The constructor does not repeat this check, so it is for the caller to ask before creating an
// uploader.
bool AnalyticsUploader::CanUse(const AnalyticsUploaderSettings& settings) {
    if (auto problem = CollectorEndpoint::Problem(settings.endpoint)) {
        Log::Write("Analytics uploads are off: the collector endpoint cannot be used (" + *problem +
                   "); events stay in the outbox");
        return false;
    }
    return true;
}

AnalyticsUploaderStatus AnalyticsUploader::Status() const {
    std::lock_guard lock(statusMutex);
    return status;
}

// Wall time serves the claims, the sent_at field and HTTP dates. Deadlines and back-off use the
// steady Clock, so setting the system time does not shift them.
std::int64_t AnalyticsUploader::WallClockMs() const {
    if (settings.clock) return settings.clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Returns the fingerprint to send under, or an empty string when no configured identity matches
// it. Claim receives this as its sendableAs callback.
std::string AnalyticsUploader::SendableAs(const std::string& identity, const std::string& service) const {
    // Events kept by a build that recorded no identity go under their service's identity now,
    // as that build would have sent them.
    std::string fingerprint = identity.empty() ? settings.identities.FingerprintOf(service) : identity;
    return settings.identities.Find(fingerprint) ? fingerprint : std::string();
}

AnalyticsUploader::Clock::time_point AnalyticsUploader::Step(Clock::time_point now) {
    // Answers are applied before deadlines are checked, so one that has already arrived is not
    // counted as a timeout just because this step ran late.
    ApplyFinished(now);
    for (auto& request : inFlight) {
        if (!request.givenUp && now >= request.answerDue) {
            // The request stays in inFlight so that a late answer can still be matched, but it no
            // longer holds back the next send.
            request.givenUp = true;
            Fail("no answer within " + std::to_string(settings.requestTimeout.count()) + " ms", std::nullopt, now);
        }
    }
    bool waitingForAnswer =
        std::any_of(inFlight.begin(), inFlight.end(), [](const Request& request) { return !request.givenUp; });
    // Offline, whatever is due stays due (a flush asked for included) until the network is back.
    bool online = transport.NetworkAvailable();
    // At most one request is awaited at a time; those given up on do not count.
    if (online && !waitingForAnswer && (!retrying || now >= retryAt)) {
        // A flush asked for during a back-off stays asked for until it is over.
        bool due = retrying || moreWaiting || now >= routineAt || flushRequested.exchange(false);
        if (due) Send(now);
    }

    Clock::time_point next = routineAt;
    if (retrying) next = std::min(next, retryAt);
    bool answerAwaited =
        std::any_of(inFlight.begin(), inFlight.end(), [](const Request& request) { return !request.givenUp; });
    // A flush during a back-off must not ask for an immediate step, since that step could not send
    // and the caller would spin until retryAt.
    if (!answerAwaited && (moreWaiting || (!retrying && flushRequested))) next = now;
    // Offline nothing can be sent: the network is looked at again a second later.
    if (!online) next = std::max(next, now + OfflineRecheck);
    for (const auto& request : inFlight)
        if (!request.givenUp) next = std::min(next, request.answerDue);
    return next;
}

void AnalyticsUploader::Send(Clock::time_point now) {
    // The flags are cleared before claiming, so an empty outbox ends the run of batches.
    // retryDelay is left alone, because only an acknowledged answer ends the growth of the
    // back-off.
    moreWaiting = false;
    retrying = false;
    routineAt = now + settings.uploadInterval;
    std::int64_t wallNow = WallClockMs();
    AnalyticsClaimRequest claim;
    claim.token = claimToken;
    claim.nowMs = wallNow;
    claim.leaseMs = settings.claimLease.count();
    claim.maxCount = settings.batchSize;
    claim.sendableAs = [this](const std::string& identity, const std::string& service) {
        return SendableAs(identity, service);
    };
    AnalyticsOutboxBatch batch = outbox.Claim(claim);
    if (batch.entries.empty()) return;

    Request request;
    for (const auto& entry : batch.entries)
        request.ids.push_back(entry.id);
    AnalyticsHttpRequest http;
    http.url = settings.endpoint;
    http.bearer = settings.collectorKey;
    http.body = BatchBody(batch.entries, settings.identities.Find(batch.identity), wallNow);
    // The transfer may run on after its answer is given up on, so that a late answer still
    // counts; the claim lasts longer than both.
    http.timeout = 2 * settings.requestTimeout;
    request.startedAt = now;
    request.answerDue = now + settings.requestTimeout;
    request.handle = transport.Begin(std::move(http));
    inFlight.push_back(std::move(request));
    std::lock_guard lock(statusMutex);
    ++status.requests;
}

void AnalyticsUploader::ApplyFinished(Clock::time_point now) {
    for (auto& [handle, answer] : transport.Poll()) {
        auto found = std::find_if(inFlight.begin(), inFlight.end(),
                                  [handle = handle](const Request& request) { return request.handle == handle; });
        // An answer whose handle is no longer tracked is dropped.
        if (found == inFlight.end()) continue;
        // Taken out of the list before it is applied, so whatever the outcome the request no
        // longer counts as in flight.
        Request request = std::move(*found);
        inFlight.erase(found);
        Apply(request, answer, now);
    }
}

void AnalyticsUploader::Apply(const Request& request, const AnalyticsHttpAnswer& answer, Clock::time_point now) {
    // A request given up on has had its failure counted; only an acknowledgement still matters.
    auto fail = [&](const std::string& error, std::optional<std::chrono::milliseconds> retryAfter = std::nullopt) {
        if (!request.givenUp) Fail(error, retryAfter, now);
    };
    if (!answer.delivered) return fail(answer.error);
    if (answer.status < 200 || answer.status > 299)
        return fail("collector answered HTTP " + std::to_string(answer.status),
                    ParseRetryAfter(answer.retryAfter, WallClockMs()));
    auto acknowledged = ParseAcknowledgement(answer.body);
    if (!acknowledged) return fail("collector answer is not an acknowledgement");
    // Only ids of this batch count: a confused collector must not empty the outbox.
    std::set<std::string> sent(request.ids.begin(), request.ids.end());
    std::vector<std::string> removable;
    for (const auto& id : *acknowledged)
        if (sent.count(id)) removable.push_back(id);
    // Acknowledging part of a batch is a success: 3 ids out of 100 remove those 3 and reset the
    // back-off. An empty list, or one with only foreign ids, ends up here as a failure.
    if (removable.empty()) return fail("collector acknowledged none of the batch");
    std::size_t removed = outbox.Remove(removable);
    {
        std::lock_guard lock(statusMutex);
        // Counts what the outbox reports as removed, not how many ids the collector named.
        status.acknowledgedEvents += removed;
        if (request.givenUp) status.lateAcknowledgements += removed;
        if (!request.givenUp) status.lastError.clear();
    }
    // A late acknowledgement leaves the schedule alone, because its failure has already planned a
    // retry or a newer request may be under way.
    if (!request.givenUp) {
        retryDelay = std::chrono::milliseconds(0);
        moreWaiting = true;
        lastRoundTrip = now - request.startedAt;
    }
}

void AnalyticsUploader::Fail(const std::string& error, std::optional<std::chrono::milliseconds> retryAfter,
                             Clock::time_point now) {
    // With the defaults, failures in a row wait 2, 4, 8 and so on up to 256 s, then 300 s, as 512
    // exceeds the longest delay.
    retryDelay = retryDelay.count() == 0 ? settings.firstRetryDelay
                                         : std::min(retryDelay * 2, settings.longestRetryDelay);
    std::chrono::milliseconds delay = retryDelay;
    // Retry-After can lengthen this wait but not shorten it: with a back-off of 2 s, 120 s gives
    // 120 s and an hour is cut to 300 s. It does not feed into retryDelay, so the next failure
    // doubles from 2 s to 4 s.
    if (retryAfter) delay = std::min(std::max(delay, *retryAfter), settings.longestRetryDelay);
    retrying = true;
    moreWaiting = false;
    retryAt = now + delay;
    {
        std::lock_guard lock(statusMutex);
        ++status.failedRequests;
        status.lastError = error;
        status.lastRetryDelay = delay;
    }
    Log::Write("Analytics upload to " + CollectorEndpoint::Redacted(settings.endpoint) + " failed (" + error +
               "); next try in " + std::to_string(delay.count()) + " ms");
}

void AnalyticsUploader::Finish(std::chrono::milliseconds grace) {
    auto deadline = Clock::now() + grace;
    for (;;) {
        ApplyFinished(Clock::now());
        auto now = Clock::now();
        // Requests already given up on are waited for too, since their answers can still remove
        // events.
        if (inFlight.empty()) {
            // A last round trip of 200 ms requires more than 500 ms to be left. Without a measured
            // round trip no further batch is started.
            bool answersInTime =
                lastRoundTrip && now + 2 * *lastRoundTrip + std::chrono::milliseconds(100) < deadline;
            bool wanted = moreWaiting || flushRequested;
            if (!wanted || retrying || !answersInTime) break;
            flushRequested = false;
            Send(now);
            // Nothing could be claimed, so there is no answer to wait for.
            if (inFlight.empty()) break;
        }
        if (now >= deadline) break;
        // The cast cuts off fractions of a millisecond; the extra one keeps the final wait from
        // becoming zero and the loop from spinning.
        transport.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                       std::chrono::milliseconds(1));
    }
    for (const auto& request : inFlight)
        transport.Abort(request.handle);
    inFlight.clear();
    // Released only after the aborts, so this uploader has no transfer open when its events become
    // free to claim.
    outbox.Release(claimToken);
}

std::string AnalyticsUploader::BatchBody(const std::vector<AnalyticsOutboxEntry>& entries,
                                         const AnalyticsIdentity* identity, std::int64_t sentAtMs) {
    nlohmann::json events = nlohmann::json::array();
    for (const auto& entry : entries) {
        events.push_back({{"id", entry.id},
                          {"time", entry.timeMs},
                          {"service", entry.record.service},
                          {"kind", AnalyticsRecordKindName(entry.record.kind)},
                          {"name", entry.record.name},
                          {"params", entry.record.parameters.ToJson()}});
    }
    nlohmann::json apps = nlohmann::json::object();
    // With no identity, or one without fields, "apps" is sent as an empty object.
    if (identity && !identity->fields.empty()) apps[identity->service] = identity->fields;
    nlohmann::json body = {
        {"format", 1}, {"sent_at", sentAtMs}, {"apps", std::move(apps)}, {"events", std::move(events)}};
    // Invalid UTF-8 in a name must not stop the whole outbox: it is replaced, not thrown on.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<std::string>> AnalyticsUploader::ParseAcknowledgement(std::string_view body) {
    // Parsing with exceptions turned off makes malformed text a discarded value, so a bad answer
    // becomes an ordinary failure in Apply.
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("acknowledged")) return std::nullopt;
    const auto& list = json["acknowledged"];
    if (!list.is_array()) return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& id : list) {
        // One entry that is not a string rejects the whole list. An empty list is valid and
        // returns an empty vector, not nullopt.
        if (!id.is_string()) return std::nullopt;
        ids.push_back(id.get<std::string>());
    }
    return ids;
}

std::optional<std::chrono::milliseconds> AnalyticsUploader::ParseRetryAfter(std::string_view value,
                                                                            std::int64_t nowMs) {
    // The cast matters because isspace is undefined for negative char values.
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
        value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
        value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // More digits than a day of seconds needs are capped anyway; do not overflow on them.
        if (value.size() > 9) return std::chrono::milliseconds(std::int64_t{999'999'999} * 1000);
        return std::chrono::milliseconds(std::stoll(std::string(value)) * 1000);
    }
    std::optional<std::int64_t> when = ParseHttpDate(std::string(value));
    if (!when) return std::nullopt;
    // The date is in seconds and nowMs in milliseconds: a date of 1060 s against a now of 1000000
    // ms gives 60000 ms.
    std::int64_t delay = *when * 1000 - nowMs;
    return std::chrono::milliseconds(std::max<std::int64_t>(delay, 0));
}

} // namespace engine
