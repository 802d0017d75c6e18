// Included ahead of every C++ file of the browser build: the C++20 pieces that emscripten
// 3.1.6's C++ library lacks (std::bit_cast, floating-point std::to_chars), so that the game's
// sources compile unchanged.
#pragma once

#include "FloatToChars.h"

#include <bit>
#include <charconv>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
#endif

inline to_chars_result to_chars(char* first, char* last, float value, chars_format format) {
    auto [end, ok] = webcompat::FloatToChars(first, last, value, format);
    return {end, ok ? errc{} : errc::value_too_large};
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format) {
    auto [end, ok] = webcompat::FloatToChars(first, last, value, format);
    return {end, ok ? errc{} : errc::value_too_large};
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format, int precision) {
    auto [end, ok] = webcompat::FloatToChars(first, last, value, format, precision);
    return {end, ok ? errc{} : errc::value_too_large};
}
inline to_chars_result to_chars(char* first, char* last, float value, chars_format format, int precision) {
    auto [end, ok] = webcompat::FloatToChars(first, last, static_cast<double>(value), format, precision);
    return {end, ok ? errc{} : errc::value_too_large};
}

} // namespace std
