/*
 * Hands the text to curl's date parser, and gives nothing when curl is unavailable or reports
 * failure with -1.
 */
#include "platform/services/HttpDate.h"

#include "platform/services/CurlLibrary.h"

namespace engine {

std::optional<std::int64_t> ParseHttpDate(const std::string& text) {
    const CurlLibrary* curl = Curl();
    if (!curl) return std::nullopt;
    time_t when = curl->getdate(text.c_str(), nullptr);
    if (when == -1) return std::nullopt;
    return static_cast<std::int64_t>(when);
}

} // namespace engine
