/*
 * Decides which collector URLs may be used and prints them without their private parts. The entry
 * points read a URL through ParseCollectorUrl and so agree on its scheme and host; one it cannot
 * read is refused, is not loopback, and prints as "(unparsable)".
 */
#include "platform/services/CollectorEndpoint.h"

#include "platform/services/CollectorUrl.h"

#include <arpa/inet.h>
#include <strings.h>

namespace engine {
namespace {

bool IsLoopbackHost(const std::string& host) {
    if (strcasecmp(host.c_str(), "localhost") == 0) return true;
    // The URL parser keeps the brackets of an IPv6 host, so the bare form is not looked for.
    if (host == "[::1]") return true;
    // Only a plain dotted quad counts: "127.0.0.1.example.com" is somebody else's name.
    unsigned char address[4] = {};
    if (inet_pton(AF_INET, host.c_str(), address) == 1) return address[0] == 127;
    return false;
}

} // namespace

std::optional<std::string> CollectorEndpoint::Problem(std::string_view url) {
    if (url.empty()) return "it is empty";
    auto parts = ParseCollectorUrl(url);
    if (!parts) return "it is not a URL with a scheme and a host";
    // The parser has already lowered the scheme, so an exact comparison is enough.
    if (parts->scheme == "https") return std::nullopt;
    if (parts->scheme == "http") {
        if (IsLoopbackHost(parts->host)) return std::nullopt;
        return "plain http is allowed only to a loopback host; use https";
    }
    return "only https URLs are allowed (plain http only to a loopback host)";
}

bool CollectorEndpoint::IsLoopback(std::string_view url) {
    auto parts = ParseCollectorUrl(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https") && IsLoopbackHost(parts->host);
}

std::string CollectorEndpoint::Redacted(std::string_view url) {
    auto parts = ParseCollectorUrl(url);
    if (!parts) return "(unparsable)";
    std::string text = parts->scheme + "://" + parts->host;
    if (!parts->port.empty()) text += ":" + parts->port;
    return text;
}

} // namespace engine
