#include "foundation/Utils.h"

#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace handoff {

namespace {

// Suffixes by the number of three-digit groups above the first. The doubled "o" is left
// out on purpose: "nn" is followed by "pp".
constexpr std::array<std::string_view, 30> postfixes = {
    "",   "K",  "M",  "B",  "T",  "aa", "bb", "cc", "dd", "ee", "ff", "gg", "hh", "ii", "jj",
    "kk", "ll", "mm", "nn", "pp", "qq", "rr", "ss", "tt", "uu", "vv", "ww", "xx", "yy", "zz",
};

// Independent of the floating-point rounding mode, which other code could have changed.
float RoundHalfToEven(float v) {
    const float nearest = std::round(v); // halves go away from zero here
    if (std::fabs(v - std::trunc(v)) == 0.5f) return 2.0f * std::round(v / 2.0f);
    return nearest;
}

// The decimal digits of a non-negative whole float, exactly (1e30f is 1000000015047466219876688855040).
std::string WholeDigits(float wholeMagnitude) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      static_cast<double>(wholeMagnitude), std::chars_format::fixed, 0);
    return std::string(buffer.data(), result.ptr);
}

// `digits` is a non-negative number without leading zeros.
std::string Compact(const std::string& digits) {
    const std::size_t n = digits.size();
    if (n < 4) return digits;
    const std::size_t k = (n - 1) / 3;
    const std::size_t r = (n - 1) - 3 * k;
    // A float has at most 39 digits (k = 12) and an int 10, well inside the table.
    return digits.substr(0, r + 1) + "." + digits.substr(r + 1, 2) + std::string(postfixes.at(k));
}

std::string NonFiniteText(float f) {
    if (std::isnan(f)) return "NaN";
    return f > 0 ? "Infinity" : "-Infinity";
}

std::string TwoDigits(std::uint64_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

} // namespace

std::string Utils::NumToString(int x) {
    // Through 64 bits, so that the magnitude of INT_MIN fits.
    const std::int64_t wide = x;
    const std::string magnitude = Compact(std::to_string(wide < 0 ? -wide : wide));
    return wide < 0 ? "-" + magnitude : magnitude;
}

std::string Utils::NumToString(float f) {
    if (!std::isfinite(f)) return NonFiniteText(f);
    const float whole = RoundHalfToEven(f);
    const std::string magnitude = Compact(WholeDigits(std::fabs(whole)));
    return whole < 0 ? "-" + magnitude : magnitude;
}

std::string Utils::SecondsToString(float sec) {
    if (!std::isfinite(sec)) return NonFiniteText(sec);
    // The product is taken in single precision on purpose: the text follows the float value.
    const float milliseconds = RoundHalfToEven(sec * 1000.0f);
    if (!std::isfinite(milliseconds)) {
        // Past about 3.4e35 s the product overflows. A float that large is a whole number of
        // seconds, so its milliseconds are its own digits followed by three zeros.
        const std::string seconds = WholeDigits(std::fabs(sec));
        return (sec < 0 ? "-" : "") + seconds + ",000";
    }
    std::string digits = WholeDigits(std::fabs(milliseconds));
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    digits.insert(digits.size() - 3, ",");
    return milliseconds < 0 ? "-" + digits : digits;
}

std::string Utils::TimeSpanToString(engine::TimeSpan timeSpan) {
    const std::int64_t ticks = timeSpan.Ticks();
    // Unsigned, so that the magnitude of the most negative span fits.
    const std::uint64_t magnitude =
        ticks < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
    const std::uint64_t totalSeconds = magnitude / engine::TimeSpan::TicksPerSecond;
    const std::uint64_t hours = totalSeconds / 3600;
    const std::uint64_t minutes = totalSeconds / 60 % 60;
    const std::uint64_t seconds = totalSeconds % 60;

    std::string text = TwoDigits(minutes) + ":" + TwoDigits(seconds);
    if (hours > 0) text = TwoDigits(hours) + ":" + text;
    return ticks < 0 && totalSeconds > 0 ? "-" + text : text;
}

bool Utils::IsDifferentDays(const std::optional<engine::DateTime>& a, const engine::DateTime& b) {
    if (!a) return true;
    return a->Day() != b.Day() || a->Month() != b.Month() || a->Year() != b.Year();
}

glm::vec3 Utils::Round(const glm::vec3& v) {
    return {RoundHalfToEven(v.x), RoundHalfToEven(v.y), RoundHalfToEven(v.z)};
}

glm::vec3 Utils::ToVector3(const glm::vec2& v) {
    return {v.x, v.y, 0.0f};
}

float Utils::NormalDistrib(int mean, float variance) {
    constexpr float kTwoPi = 6.2831855f;
    const float sigma = std::sqrt(variance);
    // Two separate statements: the angle's draw must come first.
    const float angle = std::sin(kTwoPi * engine::Random::Value());
    // Never the logarithm of 0: a radius draw of exactly 0 (one in 2^24) would give an infinity.
    const float radius = std::sqrt(-2.0f * std::log(engine::Random::ValueAboveZero()));
    return sigma * (angle * radius) + static_cast<float>(mean);
}

glm::vec2 Utils::WorldToCanvasPoint(const glm::vec3& point, const engine::RectTransform& canvasRect,
                                    const engine::Camera& camera) {
    glm::vec3 viewport = camera.WorldToViewportPoint(point);
    engine::UiRect rect = canvasRect.CanvasRect();
    return {viewport.x * rect.Width(), viewport.y * rect.Height()};
}

void Utils::SetLayerOnAll(engine::GameObject& obj, int layer) {
    obj.VisitSubtree(true, [layer](engine::GameObject& o) {
        o.SetLayer(layer);
        return true;
    });
}

void Utils::MyLog(const std::string& v) {
    engine::GameObject* debugText = engine::GameObject::Find("debug_text");
    if (!debugText) return;
    auto* label = debugText->GetComponent<engine::Text>();
    if (!label) return;
    label->SetEnabled(true);
    label->SetText(label->GetText() + v + "\n");
}

} // namespace handoff
