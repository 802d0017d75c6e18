#pragma once

#include <string>
#include <string_view>

namespace engine {

// UTF-8 to UTF-16. A malformed sequence (stray continuation byte, overlong form, encoded
// surrogate, value past U+10FFFF, cut-off sequence) becomes one U+FFFD per offending byte run.
std::u16string ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8. A lone surrogate, which UTF-8 cannot carry, becomes U+FFFD; use this for
// display and logs, never to move stored texts around.
std::string ToUtf8(std::u16string_view utf16);

} // namespace engine
