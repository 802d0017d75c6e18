#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The parts of a URL that the collector's rules look at: the scheme in lower case, the host
// (an IPv6 host in brackets) and the port as written (empty when none is given).
struct CollectorUrlParts {
    std::string scheme;
    std::string host;
    std::string port;
};

// Nothing when `url` is not an absolute URL with a scheme and a non-empty host. Parsed by
// curl's URL parser on the desktop and by the browser's own in the browser, so that each build
// reads the URL the way its transport will.
std::optional<CollectorUrlParts> ParseCollectorUrl(std::string_view url);

} // namespace engine
