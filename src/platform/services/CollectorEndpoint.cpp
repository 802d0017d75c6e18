#include "platform/services/CollectorEndpoint.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <cctype>
#include <memory>
#include <strings.h>

namespace engine {
namespace {

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
};

std::optional<UrlParts> Parse(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle) return std::nullopt;
    std::string text(url);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl_url_get(handle.get(), which, &value, 0) != CURLUE_OK) return std::nullopt;
        std::string copy(value);
        curl_free(value);
        return copy;
    };
    auto scheme = part(CURLUPART_SCHEME);
    auto host = part(CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return std::nullopt;
    UrlParts parts{*scheme, *host, part(CURLUPART_PORT).value_or("")};
    for (char& c : parts.scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return parts;
}

bool IsLoopbackHost(const std::string& host) {
    if (strcasecmp(host.c_str(), "localhost") == 0) return true;
    if (host == "[::1]") return true;
    // Only a plain dotted quad counts: "127.0.0.1.example.com" is somebody else's name.
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) == 1) return (ntohl(address.s_addr) >> 24) == 127;
    return false;
}

} // namespace

std::optional<std::string> CollectorEndpoint::Problem(std::string_view url) {
    if (url.empty()) return "it is empty";
    auto parts = Parse(url);
    if (!parts) return "it is not a URL with a scheme and a host";
    if (parts->scheme == "https") return std::nullopt;
    if (parts->scheme == "http") {
        if (IsLoopbackHost(parts->host)) return std::nullopt;
        return "plain http is allowed only to a loopback host; use https";
    }
    return "only https URLs are allowed (plain http only to a loopback host)";
}

bool CollectorEndpoint::IsLoopback(std::string_view url) {
    auto parts = Parse(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https") && IsLoopbackHost(parts->host);
}

std::string CollectorEndpoint::Redacted(std::string_view url) {
    auto parts = Parse(url);
    if (!parts) return "(unparsable)";
    std::string text = parts->scheme + "://" + parts->host;
    if (!parts->port.empty()) text += ":" + parts->port;
    return text;
}

} // namespace engine
