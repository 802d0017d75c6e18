#pragma once

#include <string>
#include <string_view>

namespace engine {

// The SHA-256 digest of `data` as 64 lower-case hex digits. Used to name a key without
// keeping it: a fingerprint tells two keys apart but cannot be turned back into one.
std::string Sha256Hex(std::string_view data);

} // namespace engine
