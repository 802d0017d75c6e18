/*
 * Splits a URL into scheme, host and port with libcurl's URL parser, and fails as a whole when
 * scheme or host is missing. Without libcurl every URL counts as unreadable.
 */
#include "platform/services/CollectorUrl.h"

#include "platform/services/CurlLibrary.h"

#include <cctype>
#include <memory>

namespace engine {

std::optional<CollectorUrlParts> ParseCollectorUrl(std::string_view url) {
    const CurlLibrary* curl = Curl();
    if (!curl) return std::nullopt;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl->url(), curl->url_cleanup);
    if (!handle) return std::nullopt;
    std::string text(url);
    // With no flags set curl does not guess a missing scheme, so a bare host name is refused.
    if (curl->url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl->url_get(handle.get(), which, &value, 0) != CURLUE_OK) return std::nullopt;
        std::string copy(value);
        // curl allocated the text, so curl's own free must release it, after the copy is taken.
        curl->free(value);
        return copy;
    };
    auto scheme = part(CURLUPART_SCHEME);
    auto host = part(CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return std::nullopt;
    // A missing port is no error and stays empty; no default such as 443 is filled in.
    CollectorUrlParts parts{*scheme, *host, part(CURLUPART_PORT).value_or("")};
    for (char& c : parts.scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return parts;
}

} // namespace engine
