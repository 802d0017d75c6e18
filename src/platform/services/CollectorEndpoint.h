#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The rules for the analytics collector's URL: https to any host, plain http only to a
// loopback host (a collector that tests run on this machine). Nothing else is accepted.
class CollectorEndpoint {
public:
    // Why `url` may not be used, or nothing when it may. The reason never repeats the URL,
    // which can carry a token.
    static std::optional<std::string> Problem(std::string_view url);
    // True for http(s) URLs whose host is localhost, 127.0.0.0/8 or ::1.
    static bool IsLoopback(std::string_view url);
    // Scheme, host and port only, for diagnostics: user names, passwords, paths and queries
    // are left out. "(unparsable)" when `url` cannot be read.
    static std::string Redacted(std::string_view url);
};

} // namespace engine
