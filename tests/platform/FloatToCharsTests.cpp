// The browser build's stand-in for floating-point std::to_chars, held against the real one of
// the desktop's C++ library: the game writes saved numbers and displayed texts with it, so both
// builds must write the same characters.
#include "web/compat/FloatToChars.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

template <class T> std::string Real(T value, std::chars_format format) {
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    EXPECT_EQ(error, std::errc{});
    return std::string(buffer, end);
}

template <class T> std::string StandIn(T value, std::chars_format format) {
    char buffer[400];
    auto [end, ok] = webcompat::FloatToChars(buffer, buffer + sizeof buffer, value, format);
    EXPECT_TRUE(ok);
    return std::string(buffer, end);
}

std::vector<double> EdgeValues() {
    using D = std::numeric_limits<double>;
    using F = std::numeric_limits<float>;
    return {0.0, -0.0, 1.0, -1.5, 0.1, 1e30, 1e-30, 123456789.0, 5e-324, D::min(), D::max(), D::epsilon(),
            static_cast<double>(F::min()), static_cast<double>(F::max()), static_cast<double>(F::denorm_min()),
            D::infinity(), -D::infinity(), D::quiet_NaN(), 1e22, 9007199254740993.0, 0.3, 2.5, 1e-5, 1e21};
}

TEST(FloatToChars, ShortestFormsMatchTheLibraryOnEdgesAndRandomBitPatterns) {
    std::mt19937_64 random(15);
    std::vector<double> doubles = EdgeValues();
    std::vector<float> floats;
    for (double d : doubles) floats.push_back(static_cast<float>(d));
    for (int i = 0; i < 20000; ++i) {
        doubles.push_back(std::bit_cast<double>(random()));
        floats.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
        // Values of the sizes the game writes: coins, times, tuning values.
        floats.push_back(static_cast<float>(static_cast<int>(random() % 200000) - 100000) / 64.0f);
    }
    int mismatches = 0;
    for (std::chars_format format : {std::chars_format::scientific, std::chars_format::fixed}) {
        for (double d : doubles)
            if (Real(d, format) != StandIn(d, format) && ++mismatches < 10)
                ADD_FAILURE() << "double " << Real(d, std::chars_format::scientific) << ": " << Real(d, format)
                              << " != " << StandIn(d, format);
        for (float f : floats)
            if (Real(f, format) != StandIn(f, format) && ++mismatches < 10)
                ADD_FAILURE() << "float " << Real(f, std::chars_format::scientific) << ": " << Real(f, format)
                              << " != " << StandIn(f, format);
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FloatToChars, PrecisionFormsMatchTheLibrary) {
    struct Case {
        double value;
        std::chars_format format;
        int precision;
    } cases[] = {
        {1e30, std::chars_format::fixed, 0},        // every digit of a large whole number
        {2.5, std::chars_format::fixed, 0},         // a half rounds to even
        {0.125, std::chars_format::fixed, 2},       // so does a half in the last place
        {-3.14159, std::chars_format::scientific, 3},
        {1e-7, std::chars_format::general, 4},      // general switches to scientific
        {123.0, std::chars_format::general, 6},
    };
    for (const Case& c : cases) {
        char real[128], standIn[128];
        auto r = std::to_chars(real, real + sizeof real, c.value, c.format, c.precision);
        auto s = webcompat::FloatToChars(standIn, standIn + sizeof standIn, c.value, c.format, c.precision);
        EXPECT_EQ(std::string(real, r.ptr), std::string(standIn, s.end)) << c.value;
    }
}

TEST(FloatToChars, ReportsATooSmallBufferWithoutWritingPastIt) {
    char buffer[8] = "xxxxxxx";
    auto result = webcompat::FloatToChars(buffer, buffer + 4, 1e30, std::chars_format::fixed);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(std::string(buffer), "xxxxxxx");
}

} // namespace
