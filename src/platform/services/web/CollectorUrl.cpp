#include "platform/services/CollectorUrl.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

namespace engine {
namespace {

// The browser's URL parser; "scheme\nhost\nport", or null when it is not an absolute URL.
// The scheme comes without its ':' and in lower case, an IPv6 host in brackets.
EM_JS(char*, ParseUrlWithBrowser, (const char* text), {
    var url;
    try { url = new URL(UTF8ToString(text)); } catch (e) { return 0; }
    var parts = url.protocol.slice(0, -1) + "\n" + url.hostname + "\n" + url.port;
    var size = lengthBytesUTF8(parts) + 1;
    var copy = _malloc(size);
    stringToUTF8(parts, copy, size);
    return copy;
});

} // namespace

std::optional<CollectorUrlParts> ParseCollectorUrl(std::string_view url) {
    const std::string text(url);
    std::unique_ptr<char, decltype(&std::free)> parsed(ParseUrlWithBrowser(text.c_str()), &std::free);
    if (!parsed) return std::nullopt;
    const std::string joined(parsed.get());
    const auto first = joined.find('\n');
    const auto second = joined.find('\n', first + 1);
    CollectorUrlParts parts{joined.substr(0, first), joined.substr(first + 1, second - first - 1),
                            joined.substr(second + 1)};
    if (parts.host.empty()) return std::nullopt;
    return parts;
}

} // namespace engine
