#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

// Seconds since the epoch of an HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT" and the older forms),
// or nothing when `text` is not one. Read by curl on the desktop and by the browser's Date.
std::optional<std::int64_t> ParseHttpDate(const std::string& text);

} // namespace engine
