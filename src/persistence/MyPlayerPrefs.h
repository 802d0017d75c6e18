#pragma once

#include "persistence/AdType.h"
#include "persistence/CurrencyType.h"
#include "platform/DateTime.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/storage/Utf16.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace handoff {

// The only way the game reads and writes saved state: the fixed catalogue of keys, the
// scrambled encodings of the stored values, and one typed operation per piece of state.
// Every read goes to the store and every write goes to it at once; nothing is cached here.
// Built on engine::PlayerPrefs, which must have a store bound. Main thread only.
class MyPlayerPrefs {
public:
    MyPlayerPrefs() = delete;

    static constexpr std::u16string_view KEY_IsSoundMuted = u"0x0c1a0fab";
    // Reserved: nothing reads or writes it.
    static constexpr std::u16string_view KEY_IsMusicMuted = u"0x0c1a0fac";
    static constexpr std::u16string_view KEY_CurrentLevelNum = u"0x0c1a0fad";
    static constexpr std::u16string_view KEY_AdsDisabled = u"0x0c1a0fb2";
    static constexpr std::u16string_view KEY_VibrationOn = u"0x0c1a0fb3";
    static constexpr std::u16string_view KEY_TotalPlaysCount = u"0x0c1a0fb8";
    static constexpr std::u16string_view KEY_ShareUsageData = u"0x0c1a0fbc";
    // Skins: the ids of the bought ones (masked text, comma-separated) and the one worn of each
    // kind (masked text). Missing keys read as the free skins.
    static constexpr std::u16string_view KEY_OwnedSkins = u"0x0c1a0fd0";
    static constexpr std::u16string_view KEY_SelectedBallSkin = u"0x0c1a0fd1";
    static constexpr std::u16string_view KEY_SelectedKitSkin = u"0x0c1a0fd2";

    // The scrambling constants. Saved games on players' devices depend on them: they must never
    // change. With these, integers from -195,225,786 to 195,225,786 read back unchanged (value x 11
    // stays inside 32 bits, so the wrapping addend cancels out), far beyond any level, coin or
    // view count. The small
    // addend keeps scrambled floats within about 2e-7 (plus 2e-7 relative) of what was written.
    static constexpr int32_t ScrambleMultiplier = 11;
    static constexpr int32_t ScrambleAddend = 47;
    static constexpr char16_t TextMask = 0x5A3C;
    // The largest integer the scrambled encoding reads back unchanged (value x 11 fits in 32
    // bits), and also the largest any stored integer decodes to. Levels and coin totals stop
    // growing here.
    static constexpr int32_t LargestSavedInt = INT32_MAX / ScrambleMultiplier;

    // Key builders. The event key is the event name followed by "_1"; the advert views key is the
    // advert kind's name followed by "0x0c1a0fb1"; the currency key is "0x0c1a0fb9" followed by
    // the masked currency name.
    static std::u16string KEY_Event(std::u16string_view eventName);
    static std::u16string KEY_Event(std::string_view eventName);
    static std::u16string KEY_AdViews(AdType type);
    static std::u16string KEY_CurrencyCount(CurrencyType currency);
    // Every code unit XORed with TextMask; applying it twice gives the text back.
    static std::u16string HashString(std::u16string_view text);

    // Scrambled integers: a missing key reads as the store's 0, decoded (so not 0); the overload
    // with a default gives the default when the key is missing.
    static int32_t GetInt(std::u16string_view key);
    static int32_t GetInt(std::u16string_view key, int32_t defValue);
    static void SetInt(std::u16string_view key, int32_t value);
    // Masked texts: a key holding the empty text exists, so it gives the empty text, not the default.
    static std::u16string GetString(std::u16string_view key);
    static std::u16string GetString(std::u16string_view key, std::u16string_view defValue);
    static void SetString(std::u16string_view key, std::u16string_view value);
    // Scrambled floats.
    static float GetFloat(std::u16string_view key);
    static float GetFloat(std::u16string_view key, float defValue);
    static void SetFloat(std::u16string_view key, float value);

    // Stores the decimal text of the time's 64-bit binary form, plain (negative for local times).
    static void SaveTime(std::u16string_view key, const engine::DateTime& time);
    // Reads a time written by SaveTime; a local time comes back in the current zone. Throws
    // std::invalid_argument when the key is missing or its text is not a 64-bit decimal number.
    static engine::DateTime LoadTime(std::u16string_view key);

    // The text forms of the items with `separator` between neighbours; empty for an empty list.
    // Items may be numbers (floats in their shortest exact form, "1.5", "1E+20"), booleans
    // ("True", "False"), texts, AdType or CurrencyType (their names).
    template <typename List>
    static std::u16string ListToString(const List& list, std::u16string_view separator);

    // 1 when nothing is saved. A saved level below 1 (a hand edit, a value scrambled another
    // way) also reads as 1, with one log line naming the key and the value: the player is
    // never locked out of the game, and the rest of the store is kept.
    static int32_t GetCurrentLevelNum();
    static void SetCurrentLevelNum(int32_t level);
    static int32_t GetCurrencyCount(CurrencyType currency);
    static void SetCurrencyCount(CurrencyType currency, int32_t count);
    static int32_t GetAdViews(AdType type);
    static void SetAdViews(AdType type, int32_t count);
    // Markers of once-only analytics events; only the presence of the key counts.
    static bool WasEventSended(std::u16string_view eventName);
    static bool WasEventSended(std::string_view eventName);
    static void OnEventSended(std::u16string_view eventName);
    static void OnEventSended(std::string_view eventName);
    // Logs "KEY_AdsDisabled = True" or "KEY_AdsDisabled = False" before answering.
    static bool IsAdsDisabled();
    static void SetAdsDisabled();
    // Sound is on unless the plain integer under KEY_IsSoundMuted is other than 0.
    static void SetSoundOn(bool on);
    static bool IsSoundOn();
    // Vibration is on unless the plain integer under KEY_VibrationOn is other than 1.
    static void SetVibrationOn(bool on);
    static bool IsVibrationOn();
    // Sharing usage data (analytics) is on unless the plain integer under KEY_ShareUsageData
    // is 0.
    static void SetShareUsageDataOn(bool on);
    static bool IsShareUsageDataOn();
    static int32_t GetTotalPlaysCount();
    static void SetTotalPlaysCount(int32_t totalPlaysCount);

    // Why the saved level or coin total cannot be what this game wrote, or empty: a value of
    // another kind than an integer (text, float, a malformed row) under either key, or a
    // negative coin total. The start-up treats such a store as damaged.
    static std::string DamageInSavedProgress();

    // Writes that must land together, such as a won level's number and coin total: all of them
    // on Commit(), none if the scope ends first.
    class Transaction {
    public:
        Transaction() = default;
        void Commit() { inner.Commit(); }
        bool IsOpen() const { return inner.IsOpen(); }

    private:
        engine::PlayerPrefs::Transaction inner;
    };

    // The encodings on their own, for tools that read raw stores. Integer arithmetic wraps in
    // 32 bits and the division truncates toward zero.
    static int32_t ScrambleInt(int32_t value);
    static int32_t UnscrambleInt(int32_t stored);
    static float ScrambleFloat(float value);
    static float UnscrambleFloat(float stored);

private:
    static std::u16string IntegerText(int64_t value);
    static std::u16string UnsignedText(uint64_t value);
    static std::u16string FloatingText(double value, bool singlePrecision);

    template <typename T> static std::u16string ItemText(const T& item);
};

template <typename T> std::u16string MyPlayerPrefs::ItemText(const T& item) {
    if constexpr (std::is_same_v<T, bool>) {
        return item ? u"True" : u"False";
    } else if constexpr (std::is_same_v<T, AdType>) {
        return engine::ToUtf16(AdTypeName(item));
    } else if constexpr (std::is_same_v<T, CurrencyType>) {
        return engine::ToUtf16(CurrencyTypeName(item));
    } else if constexpr (std::is_same_v<T, char16_t>) {
        return std::u16string(1, item);
    } else if constexpr (std::is_same_v<T, char>) {
        return engine::ToUtf16(std::string_view(&item, 1));
    } else if constexpr (std::is_enum_v<T>) {
        return ItemText(static_cast<std::underlying_type_t<T>>(item));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return IntegerText(item);
    } else if constexpr (std::is_integral_v<T>) {
        return UnsignedText(item);
    } else if constexpr (std::is_floating_point_v<T>) {
        return FloatingText(static_cast<double>(item), std::is_same_v<T, float>);
    } else if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
        return std::u16string(std::u16string_view(item));
    } else {
        static_assert(std::is_convertible_v<const T&, std::string_view>,
                      "ListToString: no text form for this item type");
        return engine::ToUtf16(std::string_view(item));
    }
}

template <typename List>
std::u16string MyPlayerPrefs::ListToString(const List& list, std::u16string_view separator) {
    std::u16string text;
    bool first = true;
    for (const auto& item : list) {
        if (!first) text += separator;
        first = false;
        text += ItemText(item);
    }
    return text;
}

} // namespace handoff
