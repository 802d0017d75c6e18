/*
 * Bridges the transport interface to the browser's fetch(). Begin starts a request under a new
 * handle, its promise callbacks later put an answer in a queue on Module, and Poll empties that
 * queue into C++ values. A handle's entry in the in-flight table decides whether its answer still
 * counts: finishing and aborting both remove it, and an answer without an entry is discarded.
 * Strings cross back as malloc'ed copies that the C++ side frees.
 */
#include "platform/services/web/FetchAnalyticsTransport.h"

#include "platform/services/NetworkReachability.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace engine {
namespace {

// 1,048,576, compared with the length of the decoded text, which JavaScript counts in UTF-16 units
// and not in bytes.
constexpr int LargestAnswer = 1 << 20;

// Requests in flight live in Module.handoffFetches (their AbortControllers); finished ones wait
// in Module.handoffFetchesDone until Poll takes them.
EM_JS(void, StartFetch, (int handle, const char* url, const char* body, const char* bearer, int timeoutMs,
                         int largestAnswer), {
    var inFlight = Module['handoffFetches'] = Module['handoffFetches'] || {};
    var done = Module['handoffFetchesDone'] = Module['handoffFetchesDone'] || [];
    var headers = { "Content-Type": "application/json" };
    var key = UTF8ToString(bearer);
    if (key) headers["Authorization"] = "Bearer " + key;
    var controller = new AbortController();
    inFlight[handle] = controller;
    var timer = setTimeout(function () { controller.abort(); }, timeoutMs);
    var finish = function (answer) {
        // finish is the one place that stops the timer, so the time limit covers reading the body
        // as well as waiting for the headers.
        clearTimeout(timer);
        if (!(handle in inFlight)) return; // aborted by the uploader: no answer wanted
        delete inFlight[handle];
        answer.handle = handle;
        done.push(answer);
    };
    fetch(UTF8ToString(url), { method: "POST", headers: headers, body: UTF8ToString(body), redirect: "manual",
                               credentials: "omit", cache: "no-store", signal: controller.signal })
        .then(function (response) {
            // fetch() resolves for HTTP error statuses too, so a 500 is reported as delivered with
            // status 500; delivered 0 means that no usable answer came.
            return response.text().then(function (text) {
                if (text.length > largestAnswer) {
                    finish({ delivered: 0, status: 0, body: "", retryAfter: "", error: "collector answer is too large" });
                    return;
                }
                finish({ delivered: 1, status: response.status, body: text,
                         retryAfter: response.headers.get("Retry-After") || "", error: "" });
            });
        })
        .catch(function (error) {
            // An AbortError that gets past the check in finish comes from the timer, because
            // AbortFetch removes the entry before it aborts.
            finish({ delivered: 0, status: 0, body: "", retryAfter: "",
                     error: error && error.name === "AbortError" ? "the request timed out" : "the request failed: " + error });
        });
});

// Moves the oldest finished answer into the out parameters, or returns 0 and leaves them
// untouched. The pointers are byte addresses, hence the shift by 2 to index the 32-bit heap. The
// caller must free the three strings.
EM_JS(int, TakeFinishedFetch, (int* handle, int* delivered, int* status, char** body, char** retryAfter, char** error), {
    var done = Module['handoffFetchesDone'];
    if (!done || !done.length) return 0;
    var answer = done.shift();
    HEAP32[handle >> 2] = answer.handle;
    HEAP32[delivered >> 2] = answer.delivered;
    HEAP32[status >> 2] = answer.status;
    HEAP32[body >> 2] = allocateUTF8(answer.body);
    HEAP32[retryAfter >> 2] = allocateUTF8(answer.retryAfter);
    HEAP32[error >> 2] = allocateUTF8(answer.error);
    return 1;
});

// The entry is deleted before the abort, so the rejection that follows finds no entry and queues
// no answer. Unknown and finished handles are ignored.
EM_JS(void, AbortFetch, (int handle), {
    var inFlight = Module['handoffFetches'];
    if (!inFlight || !(handle in inFlight)) return;
    var controller = inFlight[handle];
    delete inFlight[handle];
    controller.abort();
});

// Takes ownership of a string from the browser side and frees it after copying; null gives an
// empty string.
std::string Take(char* text) {
    std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return owned ? std::string(owned.get()) : std::string();
}

} // namespace

FetchAnalyticsTransport::~FetchAnalyticsTransport() {
    // Handles run from 1 to next without gaps, and AbortFetch skips those no longer in flight.
    for (Handle h = 1; h <= next; ++h)
        AbortFetch(static_cast<int>(h));
}

AnalyticsTransport::Handle FetchAnalyticsTransport::Begin(AnalyticsHttpRequest request) {
    const Handle handle = ++next;
    // StartFetch turns the texts into JavaScript strings before it returns, so the request's
    // buffers may go afterwards. The timeout is capped at 1 << 30 ms, about 12 days, which fits
    // both int and setTimeout's 32-bit delay.
    StartFetch(static_cast<int>(handle), request.url.c_str(), request.body.c_str(), request.bearer.c_str(),
               static_cast<int>(std::min<long long>(request.timeout.count(), 1 << 30)), LargestAnswer);
    // The key went to the browser with the request; do not leave it lying in freed memory.
    std::fill(request.bearer.begin(), request.bearer.end(), '\0');
    return handle;
}

std::vector<std::pair<AnalyticsTransport::Handle, AnalyticsHttpAnswer>> FetchAnalyticsTransport::Poll() {
    std::vector<std::pair<Handle, AnalyticsHttpAnswer>> finished;
    int handle = 0, delivered = 0, status = 0;
    char *body = nullptr, *retryAfter = nullptr, *error = nullptr;
    while (TakeFinishedFetch(&handle, &delivered, &status, &body, &retryAfter, &error)) {
        AnalyticsHttpAnswer answer;
        answer.delivered = delivered != 0;
        answer.status = status;
        answer.body = Take(body);
        answer.retryAfter = Take(retryAfter);
        answer.error = Take(error);
        finished.emplace_back(static_cast<Handle>(handle), std::move(answer));
    }
    return finished;
}

// An answer already queued is not withdrawn: the next Poll still returns it.
void FetchAnalyticsTransport::Abort(Handle handle) {
    AbortFetch(static_cast<int>(handle));
}

bool FetchAnalyticsTransport::NetworkAvailable() { return NetworkReachability::IsOnline(); }

} // namespace engine
