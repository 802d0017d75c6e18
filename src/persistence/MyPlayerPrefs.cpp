/*
 * Translates typed game state into engine::PlayerPrefs entries and back, encoding most values on
 * the way. Numbers go through ScrambleInt or ScrambleFloat and texts through HashString, while the
 * sound, vibration, usage-data and ads switches and saved times are stored plain, so a key must be
 * read by the same route it was written. Getters such as GetCurrencyCount build on the overloads
 * with a default, which test HasKey first, because an absent number would otherwise decode to
 * something other than 0. The text helpers at the end serve ListToString and SaveTime.
 */
#include "persistence/MyPlayerPrefs.h"

#include "platform/Log.h"
#include "platform/storage/KeyValueStore.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace handoff {
namespace {

using engine::PlayerPrefs;

constexpr std::u16string_view EventSuffix = u"_1";
constexpr std::u16string_view AdViewsSuffix = u"0x0c1a0fb1";
constexpr std::u16string_view CurrencyPrefix = u"0x0c1a0fb9";

std::u16string Ascii(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

// For messages only. A masked ASCII unit lies far above 0x7F, so the coin key prints as its plain
// prefix followed by five question marks.
std::string Narrow(std::u16string_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t unit : text)
        narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    return narrow;
}

} // namespace

std::u16string MyPlayerPrefs::KEY_Event(std::u16string_view eventName) {
    return std::u16string(eventName) + std::u16string(EventSuffix);
}

std::u16string MyPlayerPrefs::KEY_Event(std::string_view eventName) {
    return KEY_Event(engine::ToUtf16(eventName));
}

std::u16string MyPlayerPrefs::KEY_AdViews(AdType type) {
    return engine::ToUtf16(AdTypeName(type)) + std::u16string(AdViewsSuffix);
}

std::u16string MyPlayerPrefs::KEY_CurrencyCount(CurrencyType currency) {
    return std::u16string(CurrencyPrefix) + HashString(engine::ToUtf16(CurrencyTypeName(currency)));
}

// 'C' (0x43) becomes 0x5A7F, and masking that gives 0x43 again, so one function both encodes and
// decodes.
std::u16string MyPlayerPrefs::HashString(std::u16string_view text) {
    std::u16string masked(text);
    for (char16_t& unit : masked)
        unit = static_cast<char16_t>(unit ^ TextMask);
    return masked;
}

int32_t MyPlayerPrefs::ScrambleInt(int32_t value) {
    // Unsigned arithmetic wraps by definition; the conversion back to signed is modular.
    uint32_t stored = static_cast<uint32_t>(value) * static_cast<uint32_t>(ScrambleMultiplier) +
                      static_cast<uint32_t>(ScrambleAddend);
    return static_cast<int32_t>(stored);
}

// 5 is stored as 5 * 11 + 47 = 102 and comes back as 55 / 11; a stored 0 gives -47 / 11 = -4. The
// subtraction undoes a wrapped addition, but not a wrapped product: 195225787 * 11 wraps to
// -2147483639 and reads back as -195225785.
int32_t MyPlayerPrefs::UnscrambleInt(int32_t stored) {
    int32_t shifted =
        static_cast<int32_t>(static_cast<uint32_t>(stored) - static_cast<uint32_t>(ScrambleAddend));
    // The division must be signed: -1 is stored as 36, and 36 - 47 = -11 has to give -1.
    return shifted / ScrambleMultiplier;
}

float MyPlayerPrefs::ScrambleFloat(float value) {
    // Two statements, each rounded to single precision, so that no compiler fuses them into
    // one multiply-add: a fused result would differ in the last bit from other builds.
    float scaled = value * static_cast<float>(ScrambleMultiplier);
    float stored = scaled + static_cast<float>(ScrambleAddend);
    return stored;
}

float MyPlayerPrefs::UnscrambleFloat(float stored) {
    float shifted = stored - static_cast<float>(ScrambleAddend);
    return shifted / static_cast<float>(ScrambleMultiplier);
}

int32_t MyPlayerPrefs::GetInt(std::u16string_view key) {
    return UnscrambleInt(PlayerPrefs::GetInt(key));
}

// Presence decides, not the value: without HasKey a missing key would give -4 here instead of
// defValue.
int32_t MyPlayerPrefs::GetInt(std::u16string_view key, int32_t defValue) {
    return PlayerPrefs::HasKey(key) ? GetInt(key) : defValue;
}

void MyPlayerPrefs::SetInt(std::u16string_view key, int32_t value) {
    PlayerPrefs::SetInt(key, ScrambleInt(value));
}

std::u16string MyPlayerPrefs::GetString(std::u16string_view key) {
    return HashString(PlayerPrefs::GetString(key));
}

std::u16string MyPlayerPrefs::GetString(std::u16string_view key, std::u16string_view defValue) {
    return PlayerPrefs::HasKey(key) ? GetString(key) : std::u16string(defValue);
}

void MyPlayerPrefs::SetString(std::u16string_view key, std::u16string_view value) {
    PlayerPrefs::SetString(key, HashString(value));
}

float MyPlayerPrefs::GetFloat(std::u16string_view key) {
    return UnscrambleFloat(PlayerPrefs::GetFloat(key));
}

float MyPlayerPrefs::GetFloat(std::u16string_view key, float defValue) {
    return PlayerPrefs::HasKey(key) ? GetFloat(key) : defValue;
}

void MyPlayerPrefs::SetFloat(std::u16string_view key, float value) {
    PlayerPrefs::SetFloat(key, ScrambleFloat(value));
}

// Goes straight to PlayerPrefs, not through the masking SetString, since LoadTime parses the text
// unmasked.
void MyPlayerPrefs::SaveTime(std::u16string_view key, const engine::DateTime& time) {
    PlayerPrefs::SetString(key, IntegerText(time.ToBinary()));
}

engine::DateTime MyPlayerPrefs::LoadTime(std::u16string_view key) {
    std::u16string text = PlayerPrefs::GetString(key);
    std::string digits;
    bool plain = !text.empty();
    for (size_t i = 0; i < text.size() && plain; ++i) {
        char16_t unit = text[i];
        // A sign counts only in first place and with something after it: "-5" passes, "-" and
        // "1-2" do not.
        bool sign = i == 0 && (unit == u'-' || unit == u'+') && text.size() > 1;
        plain = sign || (unit >= u'0' && unit <= u'9');
        // std::from_chars takes a minus but no plus, so the plus is dropped here. After the test
        // above, the narrowing cast loses nothing.
        if (plain && unit != u'+') digits.push_back(static_cast<char>(unit));
    }
    int64_t binary = 0;
    if (plain) {
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), binary);
        // Digits alone are not enough: 9223372036854775808 is one past int64_t and comes back with
        // an error code.
        plain = error == std::errc() && end == digits.data() + digits.size();
    }
    if (!plain)
        throw std::invalid_argument("LoadTime: the text under '" + Narrow(key) +
                                    "' is not a 64-bit decimal number: '" + Narrow(text) + "'");
    return engine::DateTime::FromBinary(binary);
}

int32_t MyPlayerPrefs::GetCurrentLevelNum() {
    const int32_t level = GetInt(KEY_CurrentLevelNum, 1);
    if (level >= 1) return level;
    // The entry itself is not rewritten, so the line is logged at each read until a valid level is
    // saved. A plain 5 put in by hand, for example, decodes to (5 - 47) / 11 = -3 and lands here.
    engine::Log::Write("MyPlayerPrefs: the saved level under '" + Narrow(KEY_CurrentLevelNum) + "' reads " +
                       std::to_string(level) + ", below 1; playing level 1");
    return 1;
}

std::string MyPlayerPrefs::DamageInSavedProgress() {
    using Kind = engine::KeyValueStore::StoredKind;
    const engine::KeyValueStore* store = PlayerPrefs::Bound();
    if (!store) throw std::logic_error("MyPlayerPrefs: no store is bound");
    const auto kindName = [](Kind kind) {
        switch (kind) {
        case Kind::Float: return "a float";
        case Kind::Text: return "a text";
        default: return "a value of no kind this game writes";
        }
    };
    const std::u16string coinsKey = KEY_CurrencyCount(CurrencyType::Coins);
    const Kind level = store->KindUnder(KEY_CurrentLevelNum);
    // A missing key is not damage. A level that decodes below 1 is not reported either, since
    // GetCurrentLevelNum reads it as 1.
    if (level != Kind::Missing && level != Kind::Int)
        return "the level under '" + Narrow(KEY_CurrentLevelNum) + "' is " + kindName(level) + ", not an integer";
    const Kind coins = store->KindUnder(coinsKey);
    if (coins != Kind::Missing && coins != Kind::Int)
        return "the coin total under '" + Narrow(coinsKey) + "' is " + kindName(coins) + ", not an integer";
    // The kind is checked first so that only a real integer is decoded. A raw 0 reads as -4 and is
    // reported.
    if (coins == Kind::Int && GetInt(coinsKey) < 0)
        return "the coin total under '" + Narrow(coinsKey) + "' reads " + std::to_string(GetInt(coinsKey)) +
               ", below 0";
    return {};
}

void MyPlayerPrefs::SetCurrentLevelNum(int32_t level) {
    SetInt(KEY_CurrentLevelNum, level);
}

int32_t MyPlayerPrefs::GetCurrencyCount(CurrencyType currency) {
    return GetInt(KEY_CurrencyCount(currency), 0);
}

void MyPlayerPrefs::SetCurrencyCount(CurrencyType currency, int32_t count) {
    SetInt(KEY_CurrencyCount(currency), count);
}

int32_t MyPlayerPrefs::GetAdViews(AdType type) {
    return GetInt(KEY_AdViews(type), 0);
}

void MyPlayerPrefs::SetAdViews(AdType type, int32_t count) {
    SetInt(KEY_AdViews(type), count);
}

bool MyPlayerPrefs::WasEventSended(std::u16string_view eventName) {
    return PlayerPrefs::HasKey(KEY_Event(eventName));
}

bool MyPlayerPrefs::WasEventSended(std::string_view eventName) {
    return WasEventSended(engine::ToUtf16(eventName));
}

void MyPlayerPrefs::OnEventSended(std::u16string_view eventName) {
    SetInt(KEY_Event(eventName), 1);
}

void MyPlayerPrefs::OnEventSended(std::string_view eventName) {
    OnEventSended(engine::ToUtf16(eventName));
}

bool MyPlayerPrefs::IsAdsDisabled() {
    // Only presence is tested, so a value of 0 under the key still means disabled.
    bool disabled = PlayerPrefs::HasKey(KEY_AdsDisabled);
    engine::Log::Info(std::string("KEY_AdsDisabled = ") + (disabled ? "True" : "False"));
    return disabled;
}

void MyPlayerPrefs::SetAdsDisabled() {
    PlayerPrefs::SetInt(KEY_AdsDisabled, 1);
}

void MyPlayerPrefs::SetSoundOn(bool on) {
    // The key holds the opposite sense, muted, so that the store's 0 for a missing key means sound
    // on.
    PlayerPrefs::SetInt(KEY_IsSoundMuted, on ? 0 : 1);
}

bool MyPlayerPrefs::IsSoundOn() {
    return PlayerPrefs::GetInt(KEY_IsSoundMuted) == 0;
}

void MyPlayerPrefs::SetVibrationOn(bool on) {
    PlayerPrefs::SetInt(KEY_VibrationOn, on ? 1 : 0);
}

bool MyPlayerPrefs::IsVibrationOn() {
    // A missing key would read as 0, which means off, so the default of on needs its own test.
    if (!PlayerPrefs::HasKey(KEY_VibrationOn)) return true;
    return PlayerPrefs::GetInt(KEY_VibrationOn) == 1;
}

void MyPlayerPrefs::SetShareUsageDataOn(bool on) {
    PlayerPrefs::SetInt(KEY_ShareUsageData, on ? 1 : 0);
}

bool MyPlayerPrefs::IsShareUsageDataOn() {
    if (!PlayerPrefs::HasKey(KEY_ShareUsageData)) return true;
    return PlayerPrefs::GetInt(KEY_ShareUsageData) != 0;
}

int32_t MyPlayerPrefs::GetTotalPlaysCount() {
    return GetInt(KEY_TotalPlaysCount, 0);
}

void MyPlayerPrefs::SetTotalPlaysCount(int32_t totalPlaysCount) {
    SetInt(KEY_TotalPlaysCount, totalPlaysCount);
}

std::u16string MyPlayerPrefs::IntegerText(int64_t value) {
    // A 64-bit value needs at most 20 characters, sign included, so the conversion cannot fail and
    // the error is ignored.
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    return Ascii(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

std::u16string MyPlayerPrefs::UnsignedText(uint64_t value) {
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    return Ascii(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

std::u16string MyPlayerPrefs::FloatingText(double value, bool singlePrecision) {
    if (std::isnan(value)) return u"NaN";
    if (std::isinf(value)) return value > 0 ? u"Infinity" : u"-Infinity";
    // The shortest digits that read back as the same value, in scientific form "d.ddde+XX".
    char buffer[48];
    // The cast back to float matters: 0.1f printed as a double would give 0.10000000149011612
    // instead of 0.1.
    auto [end, error] =
        singlePrecision ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value),
                                        std::chars_format::scientific)
                        : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)error;
    // From here the number is split into its digits without the point and a decimal exponent: 12.5
    // is "1.25e+01", so digits "125" and exponent 1.
    std::string_view scientific(buffer, static_cast<size_t>(end - buffer));
    bool negative = scientific.front() == '-';
    if (negative) scientific.remove_prefix(1);
    size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e))
        if (c != '.') digits.push_back(c);
    int exponent = std::stoi(std::string(scientific.substr(e + 1)));

    // Plain notation while the number has no more integer digits than the type's usual
    // precision (15 for double, 7 for float) and no more than four leading zeros after the point.
    std::string text = negative ? "-" : "";
    const int precision = singlePrecision ? 7 : 15;
    // For a double, 123456789012345 (exponent 14) stays plain while 1e15 becomes "1E+15"; 0.0001
    // is still plain and 0.00001 becomes "1E-05".
    if (exponent >= precision || exponent < -4) {
        text += digits[0];
        if (digits.size() > 1) text += "." + digits.substr(1);
        char exponentText[16];
        std::snprintf(exponentText, sizeof exponentText, "E%c%02d", exponent < 0 ? '-' : '+',
                      std::abs(exponent));
        text += exponentText;
    } else if (exponent < 0) {
        // 0.00012 has digits "12" and exponent -4: three zeros after the point, then the digits.
        text += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<int>(digits.size()) <= exponent + 1) {
        // 1500 has digits "15" and exponent 3, so two zeros are added.
        text += digits + std::string(static_cast<size_t>(exponent + 1) - digits.size(), '0');
    } else {
        // Digits "125" with exponent 1 split after two digits into "12.5".
        text += digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<size_t>(exponent + 1));
    }
    return Ascii(text);
}

} // namespace handoff
