// Floating-point to_chars for a C++ library that lacks it, built on snprintf/strtod in the C
// locale. The shortest forms search the fewest significant digits that read back as the same
// value, which is what std::to_chars guarantees; the forms with a precision are printf's own.
// Header-only so that the native tests can hold it against the real std::to_chars.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace webcompat {

struct CharsResult {
    char* end;
    bool ok; // false: the text did not fit between first and last
};

namespace detail {

inline CharsResult Copy(char* first, char* last, const char* text, int length) {
    if (length < 0 || length > last - first) return {last, false};
    std::memcpy(first, text, static_cast<std::size_t>(length));
    return {first + length, true};
}

template <class T> bool ReadsBackAs(const char* text, T value) {
    if constexpr (sizeof(T) == sizeof(float))
        return std::strtof(text, nullptr) == value;
    else
        return std::strtod(text, nullptr) == value;
}

// The shortest "d.ddde±XX" that reads back as `value` (finite).
template <class T> int ShortestScientific(char (&buffer)[64], T value) {
    constexpr int mostDigits = sizeof(T) == sizeof(float) ? 9 : 17;
    int length = 0;
    for (int decimals = 0; decimals < mostDigits; ++decimals) {
        length = std::snprintf(buffer, sizeof buffer, "%.*e", decimals, static_cast<double>(value));
        if (ReadsBackAs(buffer, value)) break;
    }
    return length;
}

// Writes the digits and decimal exponent of a shortest scientific text in positional form.
inline std::string Positional(const char* scientific) {
    std::string text(scientific);
    std::string sign;
    if (text[0] == '-') {
        sign = "-";
        text.erase(0, 1);
    }
    const std::size_t e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits.push_back(c);
    // Trailing zeros of the mantissa carry no information (only "0" keeps one).
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int pointAt = exponent + 1; // digits before the decimal point
    std::string out;
    if (pointAt <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
    } else if (static_cast<std::size_t>(pointAt) >= digits.size()) {
        out = digits + std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0');
    } else {
        out = digits.substr(0, static_cast<std::size_t>(pointAt)) + "." + digits.substr(static_cast<std::size_t>(pointAt));
    }
    if (out == "0" || out.find_first_not_of("0.") == std::string::npos) out = "0";
    return sign + out;
}

template <class T> CharsResult NonFinite(char* first, char* last, T value) {
    const char* text = std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan") : (value < 0 ? "-inf" : "inf");
    return Copy(first, last, text, static_cast<int>(std::strlen(text)));
}

} // namespace detail

// Shortest round-trip form, scientific or fixed.
template <class T> CharsResult FloatToChars(char* first, char* last, T value, std::chars_format format) {
    if (!std::isfinite(value)) return detail::NonFinite(first, last, value);
    char buffer[64];
    const int length = detail::ShortestScientific(buffer, value);
    if (format == std::chars_format::scientific) return detail::Copy(first, last, buffer, length);
    if (format == std::chars_format::fixed) {
        // Past the last power of two where every whole number is exact, the shortest fixed
        // text is as long as the exact one, and the library writes the exact digits.
        constexpr T exactWholes = sizeof(T) == sizeof(float) ? 16777216.0f : 9007199254740992.0;
        if (std::fabs(value) >= exactWholes) {
            const int exact = std::snprintf(nullptr, 0, "%.0f", static_cast<double>(value));
            std::string text(static_cast<std::size_t>(exact) + 1, '\0');
            std::snprintf(text.data(), text.size(), "%.0f", static_cast<double>(value));
            return detail::Copy(first, last, text.c_str(), exact);
        }
        const std::string text = detail::Positional(buffer);
        return detail::Copy(first, last, text.c_str(), static_cast<int>(text.size()));
    }
    throw std::logic_error("to_chars: only the scientific and fixed shortest forms are provided in this build");
}

// printf's own forms: %.*e, %.*f, %.*g, %.*a.
inline CharsResult FloatToChars(char* first, char* last, double value, std::chars_format format, int precision) {
    if (!std::isfinite(value)) return detail::NonFinite(first, last, value);
    if (precision < 0) precision = 6;
    const char* pattern = format == std::chars_format::scientific ? "%.*e"
                          : format == std::chars_format::fixed    ? "%.*f"
                          : format == std::chars_format::hex      ? "%.*a"
                                                                  : "%.*g";
    const int length = std::snprintf(nullptr, 0, pattern, precision, value);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), pattern, precision, value);
    return detail::Copy(first, last, text.c_str(), length);
}

} // namespace webcompat
