#include "platform/services/HttpDate.h"

#include <curl/curl.h>

namespace engine {

std::optional<std::int64_t> ParseHttpDate(const std::string& text) {
    time_t when = curl_getdate(text.c_str(), nullptr);
    if (when == -1) return std::nullopt;
    return static_cast<std::int64_t>(when);
}

} // namespace engine
