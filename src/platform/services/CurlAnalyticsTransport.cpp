/*
 * Runs HTTP POST requests side by side on one curl multi handle, without a thread of its own.
 * Begin builds a Transfer, which owns everything curl points at, and files it under a number; Poll
 * moves the network along, and curl's callbacks fill the Transfer's answer meanwhile. Poll then
 * hands out each finished answer once and drops its Transfer. A request that cannot start is kept
 * without an easy handle, so its error also arrives through Poll. Transfers progress only inside
 * Poll; Wait merely sleeps until there is something to do.
 */
#include "platform/services/CurlAnalyticsTransport.h"

#include "platform/services/CollectorEndpoint.h"

#include "platform/services/CurlLibrary.h"

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

// 1,048,576 bytes; an answer of exactly this size is still accepted.
constexpr std::size_t LargestAnswer = 1 << 20;

} // namespace

// Owns one request's curl objects and buffers. curl keeps raw pointers to the URL, body, error
// buffer and the Transfer itself, so it lives on the heap and must not move while its easy handle
// exists.
struct CurlAnalyticsTransport::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    AnalyticsHttpRequest request;
    std::string authorization;
    AnalyticsHttpAnswer answer;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The easy handle goes first because it still refers to the header list, which curl does
        // not copy.
        if (easy) Curl()->easy_cleanup(easy);
        if (headers) Curl()->slist_free_all(headers);
        // The header text and the request held keys; do not leave them in freed memory.
        std::fill(authorization.begin(), authorization.end(), '\0');
        std::fill(request.bearer.begin(), request.bearer.end(), '\0');
    }
};

namespace {

// Called by curl for each piece of the body. The size is checked before appending, so the stored
// body never passes the limit; returning fewer bytes than offered makes curl end the transfer with
// a write error.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<CurlAnalyticsTransport::Transfer*>(user);
    size_t bytes = size * count;
    if (transfer->answer.body.size() + bytes > LargestAnswer) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->answer.body.append(data, bytes);
    return bytes;
}

// Called by curl once per header line. Picks out Retry-After in any letter case and stores its
// value trimmed: "Retry-After: 120\r\n" becomes "120". Whether that is a number or a date is left
// to the reader of the answer.
size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<CurlAnalyticsTransport::Transfer*>(user);
    std::string_view line(data, size * count);
    constexpr std::string_view Name = "retry-after:";
    if (line.size() > Name.size()) {
        bool matches = true;
        for (std::size_t i = 0; i < Name.size() && matches; ++i)
            matches = std::tolower(static_cast<unsigned char>(line[i])) == Name[i];
        if (matches) {
            std::string_view value = line.substr(Name.size());
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
                value.remove_suffix(1);
            transfer->answer.retryAfter = std::string(value);
        }
    }
    // Claims the whole line even when it is ignored; any other count would abort the transfer.
    return size * count;
}

} // namespace

// Without libcurl `multi` stays empty and every request ends at once with an error: the events
// stay in the outbox.
CurlAnalyticsTransport::CurlAnalyticsTransport() {
    if (const CurlLibrary* curl = Curl()) multi = curl->multi_init();
}

// Unfinished requests are dropped without an answer. Each easy handle is detached before its
// Transfer frees it, and the multi handle is closed last, as curl requires.
CurlAnalyticsTransport::~CurlAnalyticsTransport() {
    if (multi) {
        for (auto& [handle, transfer] : transfers)
            if (transfer->easy) Curl()->multi_remove_handle(static_cast<CURLM*>(multi), transfer->easy);
    }
    transfers.clear();
    if (multi) Curl()->multi_cleanup(static_cast<CURLM*>(multi));
}

AnalyticsTransport::Handle CurlAnalyticsTransport::Begin(AnalyticsHttpRequest request) {
    Handle handle = nextHandle++;
    auto transfer = std::make_unique<Transfer>();
    // Moved into its final place first, because the pointers given to curl below must refer to
    // this copy.
    transfer->request = std::move(request);
    const CurlLibrary* lib = multi ? Curl() : nullptr;
    transfer->easy = lib ? lib->easy_init() : nullptr;
    CURL* curl = transfer->easy;
    if (!curl) {
        // Not reported here: the entry without an easy handle is picked up by the next Poll.
        transfer->answer.error = Curl() ? "curl could not start a request" : "libcurl could not be opened";
        transfers.emplace(handle, std::move(transfer));
        return handle;
    }
    const auto& url = transfer->request.url;
    // Decides both whether plain http is permitted and whether proxies are bypassed, so a plain
    // http URL to another host fails inside curl.
    bool loopback = CollectorEndpoint::IsLoopback(url);
    lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
    lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, loopback ? "http,https" : "https");
    lib->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // A proxy from the environment must not carry requests meant for this machine.
    if (loopback) lib->easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Keeps curl from using signals for its timeouts, which would disturb a process with several
    // threads.
    lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(curl, CURLOPT_POST, 1L);
    // curl does not copy the body; the explicit size below also lets it contain zero bytes.
    lib->easy_setopt(curl, CURLOPT_POSTFIELDS, transfer->request.body.c_str());
    lib->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->request.body.size()));
    // At least 1, since curl reads 0 as no time limit. A timeout of 30,000 ms allows 10,000 ms for
    // connecting; one of 5,000 ms allows 5,000 for both.
    long timeoutMs = static_cast<long>(std::max<std::int64_t>(transfer->request.timeout.count(), 1));
    lib->easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(timeoutMs, 10000));
    lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    lib->easy_setopt(curl, CURLOPT_WRITEDATA, transfer.get());
    lib->easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    lib->easy_setopt(curl, CURLOPT_HEADERDATA, transfer.get());
    lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer->errorText);
    lib->easy_setopt(curl, CURLOPT_USERAGENT, "handoff-analytics/" HANDOFF_VERSION);
    // Stores the number, not a pointer, so Poll can look the request up in the map.
    lib->easy_setopt(curl, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle)));

    transfer->headers = lib->slist_append(transfer->headers, "Content-Type: application/json");
    // Without this curl waits for a "100 Continue" before sending larger bodies.
    transfer->headers = lib->slist_append(transfer->headers, "Expect:");
    if (!transfer->request.bearer.empty()) {
        transfer->authorization = "Authorization: Bearer " + transfer->request.bearer;
        transfer->headers = lib->slist_append(transfer->headers, transfer->authorization.c_str());
    }
    lib->easy_setopt(curl, CURLOPT_HTTPHEADER, transfer->headers);
    if (lib->multi_add_handle(static_cast<CURLM*>(multi), curl) != CURLM_OK) {
        transfer->answer.error = "curl could not start a request";
        // Freed and cleared at once, so Poll takes this for a failed start and the destructor does
        // not free it again.
        lib->easy_cleanup(transfer->easy);
        transfer->easy = nullptr;
    }
    transfers.emplace(handle, std::move(transfer));
    return handle;
}

std::vector<std::pair<AnalyticsTransport::Handle, AnalyticsHttpAnswer>> CurlAnalyticsTransport::Poll() {
    std::vector<std::pair<Handle, AnalyticsHttpAnswer>> ended;
    // Requests that could not even start end at once, with their error.
    for (auto it = transfers.begin(); it != transfers.end();) {
        if (!it->second->easy) {
            ended.emplace_back(it->first, std::move(it->second->answer));
            it = transfers.erase(it);
        } else {
            ++it;
        }
    }
    if (!multi) return ended;
    const CurlLibrary* lib = Curl();
    int running = 0;
    lib->multi_perform(static_cast<CURLM*>(multi), &running);
    int left = 0;
    while (CURLMsg* message = lib->multi_info_read(static_cast<CURLM*>(multi), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        void* priv = nullptr;
        lib->easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &priv);
        Handle handle = static_cast<Handle>(reinterpret_cast<std::uintptr_t>(priv));
        auto found = transfers.find(handle);
        if (found == transfers.end()) continue;
        Transfer& transfer = *found->second;
        CURLcode code = message->data.result;
        if (code == CURLE_OK) {
            // Delivered means that an HTTP answer arrived, whatever its status: a 500 counts too,
            // and the caller must look at the status.
            transfer.answer.delivered = true;
            lib->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &transfer.answer.status);
        } else {
            transfer.answer.delivered = false;
            // A partly received body is discarded, so a failed request never shows half an answer.
            transfer.answer.body.clear();
            // The size limit is tested first because curl itself would only report a failed write.
            // Next comes curl's detailed message, then the general text for the code.
            transfer.answer.error = transfer.tooLarge     ? std::string("collector answer is too large")
                                    : transfer.errorText[0] ? std::string(transfer.errorText)
                                                            : std::string(lib->easy_strerror(code));
        }
        // Invalidates the message, so its result was read beforehand; it must also precede the
        // erase, which frees the easy handle.
        lib->multi_remove_handle(static_cast<CURLM*>(multi), transfer.easy);
        ended.emplace_back(handle, std::move(transfer.answer));
        transfers.erase(found);
    }
    return ended;
}

// After this Poll will not report the request, not even one that failed to start. An unknown or
// already finished handle is ignored.
void CurlAnalyticsTransport::Abort(Handle handle) {
    auto found = transfers.find(handle);
    if (found == transfers.end()) return;
    if (found->second->easy && multi) Curl()->multi_remove_handle(static_cast<CURLM*>(multi), found->second->easy);
    transfers.erase(found);
}

void CurlAnalyticsTransport::Wait(std::chrono::milliseconds most) {
    if (!multi) return;
    // Negative waits become 0 and 90,000 ms becomes 60,000, which also keeps the value within an
    // int.
    int timeout = static_cast<int>(std::clamp<std::int64_t>(most.count(), 0, 60'000));
    Curl()->multi_poll(static_cast<CURLM*>(multi), nullptr, 0, timeout, nullptr);
}

// Ends a running Wait early, and curl permits it from another thread. If nobody is waiting, the
// next Wait returns at once.
void CurlAnalyticsTransport::Wake() {
    if (multi) Curl()->multi_wakeup(static_cast<CURLM*>(multi));
}

} // namespace engine
