#include "platform/services/HttpDate.h"

#include <emscripten.h>

namespace engine {
namespace {

// Milliseconds since the epoch, or NaN.
EM_JS(double, ParseDateWithBrowser, (const char* text), { return Date.parse(UTF8ToString(text)); });

} // namespace

std::optional<std::int64_t> ParseHttpDate(const std::string& text) {
    const double ms = ParseDateWithBrowser(text.c_str());
    if (!(ms == ms)) return std::nullopt; // NaN: not a date
    return static_cast<std::int64_t>(ms / 1000.0);
}

} // namespace engine
