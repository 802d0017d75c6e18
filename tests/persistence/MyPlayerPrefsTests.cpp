/*
 * Checks the typed settings that MyPlayerPrefs keeps in the raw PlayerPrefs store. Many tests
 * write through one layer and read through the other, which pins down both the value a caller gets
 * back and the form that lies in the store: integers and floats as value x multiplier + addend,
 * texts masked unit by unit, the sound, vibration and advert flags in plain form. Expected
 * integers are worked out again here by Wrapped() instead of being taken from the class. Reopen()
 * stands between write and read where a value must survive a restart.
 */
#include "persistence/MyPlayerPrefs.h"

#include "platform/Log.h"
#include "platform/storage/PlayerPrefs.h"

#include "support/StoreFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

using engine::DateTime;
using engine::DateTimeKind;
using engine::PlayerPrefs;
using handoff::AdType;
using handoff::CurrencyType;
using handoff::MyPlayerPrefs;

namespace {

// Held in 64 bits so that the products below can be formed without overflow before they are cut to
// 32 bits.
constexpr int64_t Multiplier = MyPlayerPrefs::ScrambleMultiplier;
constexpr int64_t Addend = MyPlayerPrefs::ScrambleAddend;

// The encoding reads a value back unchanged exactly when value x multiplier fits in 32 bits:
// the addend is added and taken away in the same wrapping arithmetic, so it always cancels.
constexpr int64_t LargestReadable = std::numeric_limits<int32_t>::max() / Multiplier;
constexpr int64_t SmallestReadable = std::numeric_limits<int32_t>::min() / Multiplier;
static_assert(LargestReadable >= 100'000'000 && SmallestReadable <= -100'000'000,
              "the game's counters must have room to grow");
// The masking test needs a non-zero mask, since a zero one would leave each unit unchanged. A
// multiplier above 1 keeps LargestReadable + 1 within 32 bits, so the cast in the integer test
// does not itself alter the value.
static_assert(Multiplier > 1 && Addend > 0 && MyPlayerPrefs::TextMask != 0);

// The stored integer that value x multiplier + addend gives in wrapping 32-bit arithmetic.
int32_t Wrapped(int64_t value) {
    int64_t product = value * Multiplier + Addend;
    // Only the low 32 bits are kept, and reading them as signed gives the wrap: a sum of
    // 2147483648 becomes -2147483648.
    uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(product) & 0xFFFF'FFFFu);
    return static_cast<int32_t>(low);
}

// Widens char by char, which is right only for ASCII; the bytes of a longer UTF-8 character would
// each become a unit of their own.
std::u16string U16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Three hours east of UTC for one test, then back to the process's zone.
class EastOfUtc {
public:
    EastOfUtc() {
        // The sign in a POSIX TZ text is reversed: -3 means that local time is three hours ahead
        // of UTC. tzset() makes the C library take up the change.
        setenv("TZ", "XXX-3", 1);
        tzset();
    }
    ~EastOfUtc() {
        unsetenv("TZ");
        tzset();
    }
};

} // namespace

class MyPlayerPrefsTests : public handoff::testing::StoreFixture {};

TEST_F(MyPlayerPrefsTests, AFreshInstallReadsTheDefaults) {
    engine::LogCapture log;
    // A missing key read by GetInt without a default decodes to -4, not 0, so the 1 and the zeros
    // here depend on the getters handling a missing key themselves.
    EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), 1);
    EXPECT_EQ(MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins), 0);
    for (AdType type : {AdType::Banner, AdType::Rewarded, AdType::Interstitial})
        EXPECT_EQ(MyPlayerPrefs::GetAdViews(type), 0) << handoff::AdTypeName(type);
    EXPECT_FALSE(MyPlayerPrefs::WasEventSended("level_10"));
    EXPECT_FALSE(MyPlayerPrefs::IsAdsDisabled());
    EXPECT_TRUE(MyPlayerPrefs::IsSoundOn());
    EXPECT_TRUE(MyPlayerPrefs::IsVibrationOn());
    EXPECT_EQ(MyPlayerPrefs::GetTotalPlaysCount(), 0);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"KEY_AdsDisabled = False"});
}

TEST_F(MyPlayerPrefsTests, KeysAreTheFixedTexts) {
    // Saved values are found by these texts; changing one would make whatever is stored under the
    // old text read as missing.
    struct Case {
        std::u16string_view actual;
        std::u16string_view expected;
    } cases[] = {
        {MyPlayerPrefs::KEY_IsSoundMuted, u"0x0c1a0fab"},
        {MyPlayerPrefs::KEY_IsMusicMuted, u"0x0c1a0fac"},
        {MyPlayerPrefs::KEY_CurrentLevelNum, u"0x0c1a0fad"},
        {MyPlayerPrefs::KEY_AdsDisabled, u"0x0c1a0fb2"},
        {MyPlayerPrefs::KEY_VibrationOn, u"0x0c1a0fb3"},
        {MyPlayerPrefs::KEY_TotalPlaysCount, u"0x0c1a0fb8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
    EXPECT_EQ(MyPlayerPrefs::KEY_Event(u"level_5"), u"level_5_1");
    EXPECT_EQ(MyPlayerPrefs::KEY_Event("level_5"), u"level_5_1");
    EXPECT_EQ(MyPlayerPrefs::KEY_AdViews(AdType::Banner), u"Banner0x0c1a0fb1");
    EXPECT_EQ(MyPlayerPrefs::KEY_AdViews(AdType::Rewarded), u"Rewarded0x0c1a0fb1");
    EXPECT_EQ(MyPlayerPrefs::KEY_AdViews(AdType::Interstitial), u"Interstitial0x0c1a0fb1");

    std::u16string coins = MyPlayerPrefs::KEY_CurrencyCount(CurrencyType::Coins);
    // Ten plain characters plus the five masked ones of "Coins". The assertion is fatal because
    // the loop below indexes up to coins[14].
    ASSERT_EQ(coins.size(), 15u);
    EXPECT_EQ(coins.substr(0, 10), u"0x0c1a0fb9");
    std::u16string name = u"Coins";
    for (size_t i = 0; i < name.size(); ++i)
        EXPECT_EQ(coins[10 + i], static_cast<char16_t>(name[i] ^ MyPlayerPrefs::TextMask));
}

TEST_F(MyPlayerPrefsTests, MaskingIsItsOwnInverseForEveryCodeUnit) {
    std::u16string all(65536, u'\0');
    for (size_t unit = 0; unit < all.size(); ++unit)
        all[unit] = static_cast<char16_t>(unit);
    std::u16string masked = MyPlayerPrefs::HashString(all);
    ASSERT_EQ(masked.size(), all.size());
    // A fatal assertion stops at the first bad unit instead of reporting up to 65536 of them. The
    // range includes zero and lone surrogates, so masking must treat units as plain 16-bit
    // numbers.
    for (size_t unit = 0; unit < all.size(); ++unit)
        ASSERT_NE(masked[unit], all[unit]) << unit;
    EXPECT_EQ(MyPlayerPrefs::HashString(masked), all);
    EXPECT_EQ(MyPlayerPrefs::HashString(u""), u"");
}

TEST_F(MyPlayerPrefsTests, IntegersReadBackUnchangedAndAreStoredScrambled) {
    const int64_t values[] = {
        0, 1, 5, -1, -5, 1'000, 5'000'000, -5'000'000, LargestReadable, SmallestReadable};
    for (int64_t value : values) {
        SCOPED_TRACE(value);
        MyPlayerPrefs::SetInt(u"n", static_cast<int32_t>(value));
        EXPECT_EQ(PlayerPrefs::GetInt(u"n"), Wrapped(value));
        EXPECT_EQ(MyPlayerPrefs::GetInt(u"n"), value);
    }
    // Level 5 is not stored as 5 but as 5 x multiplier + addend.
    MyPlayerPrefs::SetCurrentLevelNum(5);
    EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), 5);
    EXPECT_EQ(PlayerPrefs::GetInt(MyPlayerPrefs::KEY_CurrentLevelNum), 5 * Multiplier + Addend);
    // A level below 1 is no level: it reads as the first, with a line naming the key and the
    // value, and the store keeps what was written.
    engine::LogCapture log;
    MyPlayerPrefs::SetCurrentLevelNum(-7);
    EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), 1);
    EXPECT_EQ(MyPlayerPrefs::GetInt(MyPlayerPrefs::KEY_CurrentLevelNum), -7);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               "MyPlayerPrefs: the saved level under '0x0c1a0fad' reads -7, below 1; playing level 1"});
    // Past the readable range the product wraps and the value comes back altered.
    for (int64_t value : {LargestReadable + 1, SmallestReadable - 1}) {
        // LargestReadable + 1 times the multiplier passes the 32-bit maximum, so the stored number
        // has wrapped and decoding it gives a different value. No exception is raised, so callers
        // must stay within the range.
        MyPlayerPrefs::SetInt(u"n", static_cast<int32_t>(value));
        EXPECT_NE(MyPlayerPrefs::GetInt(u"n"), value);
    }
}

TEST_F(MyPlayerPrefsTests, HandEditedIntegersDecodeToTheTruncatedQuotient) {
    // 46 gives 46 - 47 = -1, which truncates to 0 where rounding down would give -1. The 32-bit
    // minimum minus 47 wraps to 2147483601, so a very negative stored number decodes to a large
    // positive one.
    const int32_t raws[] = {
        0, 100, -100, 46, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    for (int32_t raw : raws) {
        SCOPED_TRACE(raw);
        PlayerPrefs::SetInt(u"edited", raw);
        // (raw - addend) wraps in 32 bits, then divides truncating toward zero.
        int64_t shifted = static_cast<int32_t>(static_cast<uint32_t>(raw) - static_cast<uint32_t>(Addend));
        EXPECT_EQ(MyPlayerPrefs::GetInt(u"edited"), shifted / Multiplier);
    }
    // A missing key reads as the store's 0, decoded: 0 - 47 truncates to -4, not -5.
    EXPECT_EQ(MyPlayerPrefs::GetInt(u"never written"), -(Addend / Multiplier));
    // A default given by the caller comes back as it is; it is not run through the decoding.
    EXPECT_EQ(MyPlayerPrefs::GetInt(u"never written", 33), 33);
}

TEST_F(MyPlayerPrefsTests, DefaultsApplyOnlyToMissingKeys) {
    // The stored form of 0 is the addend, and an empty text is a value like others, so the default
    // must depend on whether the key exists and not on what the value is.
    MyPlayerPrefs::SetInt(u"zero", 0);
    EXPECT_EQ(MyPlayerPrefs::GetInt(u"zero", 9), 0);
    MyPlayerPrefs::SetString(u"empty", u"");
    EXPECT_EQ(MyPlayerPrefs::GetString(u"empty", u"fallback"), u"");
    EXPECT_EQ(MyPlayerPrefs::GetString(u"missing", u"fallback"), u"fallback");
    EXPECT_EQ(MyPlayerPrefs::GetString(u"missing"), u"");
    MyPlayerPrefs::SetFloat(u"half", 0.5f);
    EXPECT_EQ(MyPlayerPrefs::GetFloat(u"half", 9.0f), 0.5f);
    EXPECT_EQ(MyPlayerPrefs::GetFloat(u"missing", 9.0f), 9.0f);
}

TEST_F(MyPlayerPrefsTests, TextsAreStoredMaskedAndReadBackExactly) {
    // The third text is stored as a single zero unit, so its length must be kept and not found
    // from a terminator. The last holds half a surrogate pair, so texts must pass through as bare
    // 16-bit units, without a conversion that replaces invalid UTF-16.
    const std::u16string texts[] = {
        u"",
        u"player one",
        std::u16string(1, static_cast<char16_t>(MyPlayerPrefs::TextMask)), // masks to U+0000
        std::u16string{static_cast<char16_t>(0xD800), u'x', static_cast<char16_t>(0xFFFF)},
    };
    for (const std::u16string& text : texts) {
        MyPlayerPrefs::SetString(u"name", text);
        EXPECT_EQ(PlayerPrefs::GetString(u"name"), MyPlayerPrefs::HashString(text));
        EXPECT_EQ(MyPlayerPrefs::GetString(u"name"), text);
    }
    Reopen();
    EXPECT_EQ(MyPlayerPrefs::GetString(u"name"), texts[3]);
}

TEST_F(MyPlayerPrefsTests, FloatsReadBackWithinTheEncodingsRounding) {
    const float values[] = {0.0f, 0.5f, 1.0f, -2.25f, 0.1f, 0.3333333f, 123.456f, -98765.4f, 1e-6f, 1e20f};
    for (float value : values) {
        SCOPED_TRACE(value);
        MyPlayerPrefs::SetFloat(u"f", value);
        // The allowance is relative for large values and about 3e-7 for small ones. Near the
        // addend of 47 neighbouring floats lie about 3.8e-6 apart, so 1e-6 loses most of its
        // digits once the addend is added.
        EXPECT_NEAR(MyPlayerPrefs::GetFloat(u"f"), value, 3e-7 * (1 + std::fabs(value)));
        // The stored float is the scrambled one, not the value.
        EXPECT_EQ(PlayerPrefs::GetFloat(u"f"),
                  value * static_cast<float>(Multiplier) + static_cast<float>(Addend));
    }
}

TEST_F(MyPlayerPrefsTests, PlainFlagsKeepTheirRawValues) {
    MyPlayerPrefs::SetSoundOn(false);
    // The two flags have opposite senses: sound is kept as "muted", so off is 1, while vibration
    // is kept as "on", so off is 0. Both bypass the scrambling.
    EXPECT_EQ(PlayerPrefs::GetInt(MyPlayerPrefs::KEY_IsSoundMuted), 1);
    EXPECT_FALSE(MyPlayerPrefs::IsSoundOn());
    MyPlayerPrefs::SetSoundOn(true);
    EXPECT_EQ(PlayerPrefs::GetInt(MyPlayerPrefs::KEY_IsSoundMuted), 0);
    EXPECT_TRUE(MyPlayerPrefs::IsSoundOn());

    MyPlayerPrefs::SetVibrationOn(false);
    EXPECT_EQ(PlayerPrefs::GetInt(MyPlayerPrefs::KEY_VibrationOn), 0);
    EXPECT_FALSE(MyPlayerPrefs::IsVibrationOn());
    MyPlayerPrefs::SetVibrationOn(true);
    EXPECT_EQ(PlayerPrefs::GetInt(MyPlayerPrefs::KEY_VibrationOn), 1);
    EXPECT_TRUE(MyPlayerPrefs::IsVibrationOn());

    // Any other number reads as the non-default setting.
    PlayerPrefs::SetInt(MyPlayerPrefs::KEY_IsSoundMuted, 2);
    PlayerPrefs::SetInt(MyPlayerPrefs::KEY_VibrationOn, 2);
    // 2 counts as muted because it is not 0, and as vibration off because it is not 1, so the two
    // checks cannot share one rule.
    EXPECT_FALSE(MyPlayerPrefs::IsSoundOn());
    EXPECT_FALSE(MyPlayerPrefs::IsVibrationOn());
}

TEST_F(MyPlayerPrefsTests, EventMarkersUseTheSuffixedKey) {
    MyPlayerPrefs::OnEventSended("level_10");
    EXPECT_TRUE(PlayerPrefs::HasKey(u"level_10_1"));
    EXPECT_EQ(MyPlayerPrefs::GetInt(u"level_10_1"), 1);
    EXPECT_TRUE(MyPlayerPrefs::WasEventSended("level_10"));
    EXPECT_TRUE(MyPlayerPrefs::WasEventSended(u"level_10"));
    // The key text itself as an event name means "level_10_1_1", which was never sent.
    EXPECT_FALSE(MyPlayerPrefs::WasEventSended("level_10_1"));
    // The key "level_1_1" is looked up whole, so a sent "level_10" does not count for "level_1".
    EXPECT_FALSE(MyPlayerPrefs::WasEventSended("level_1"));
}

TEST_F(MyPlayerPrefsTests, AdvertCountsAreKeptPerKind) {
    MyPlayerPrefs::SetAdViews(AdType::Interstitial, 3);
    EXPECT_EQ(MyPlayerPrefs::GetInt(u"Interstitial0x0c1a0fb1"), 3);
    EXPECT_EQ(MyPlayerPrefs::GetAdViews(AdType::Interstitial), 3);
    EXPECT_EQ(MyPlayerPrefs::GetAdViews(AdType::Banner), 0);
    EXPECT_FALSE(PlayerPrefs::HasKey(MyPlayerPrefs::KEY_AdViews(AdType::Banner)));
    // The setter takes the new total, not an increment, so the caller reads, adds and writes back.
    MyPlayerPrefs::SetAdViews(AdType::Banner, MyPlayerPrefs::GetAdViews(AdType::Banner) + 1);
    EXPECT_EQ(MyPlayerPrefs::GetAdViews(AdType::Banner), 1);
    EXPECT_EQ(MyPlayerPrefs::GetAdViews(AdType::Interstitial), 3);
}

TEST_F(MyPlayerPrefsTests, AdsDisabledIsAMarkerAndItsCheckIsLogged) {
    engine::LogCapture log;
    EXPECT_FALSE(MyPlayerPrefs::IsAdsDisabled());
    MyPlayerPrefs::SetAdsDisabled();
    EXPECT_EQ(PlayerPrefs::GetInt(MyPlayerPrefs::KEY_AdsDisabled), 1);
    EXPECT_TRUE(MyPlayerPrefs::IsAdsDisabled());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"KEY_AdsDisabled = False", "KEY_AdsDisabled = True"}));
    // Only presence counts: a zero (or a text) under the key still disables adverts.
    PlayerPrefs::SetString(MyPlayerPrefs::KEY_AdsDisabled, u"");
    EXPECT_TRUE(MyPlayerPrefs::IsAdsDisabled());
}

TEST_F(MyPlayerPrefsTests, CurrencyAndCountersSurviveARestart) {
    MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, 1234);
    MyPlayerPrefs::SetTotalPlaysCount(77);
    MyPlayerPrefs::SetCurrentLevelNum(12);
    Reopen();
    EXPECT_EQ(MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins), 1234);
    EXPECT_EQ(PlayerPrefs::GetInt(MyPlayerPrefs::KEY_CurrencyCount(CurrencyType::Coins)), Wrapped(1234));
    EXPECT_EQ(MyPlayerPrefs::GetTotalPlaysCount(), 77);
    EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), 12);
}

TEST_F(MyPlayerPrefsTests, AWonLevelsTwoWritesLandTogether) {
    MyPlayerPrefs::SetCurrentLevelNum(4);
    MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, 40);
    {
        // Leaving the scope without Commit() drops both writes, so the level cannot move on
        // without its coins.
        MyPlayerPrefs::Transaction interrupted;
        MyPlayerPrefs::SetCurrentLevelNum(5);
        MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, 55);
    }
    Reopen();
    EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), 4);
    EXPECT_EQ(MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins), 40);
    {
        MyPlayerPrefs::Transaction won;
        MyPlayerPrefs::SetCurrentLevelNum(5);
        MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, 55);
        won.Commit();
    }
    Reopen();
    EXPECT_EQ(MyPlayerPrefs::GetCurrentLevelNum(), 5);
    EXPECT_EQ(MyPlayerPrefs::GetCurrencyCount(CurrencyType::Coins), 55);
}

TEST_F(MyPlayerPrefsTests, TimesAreStoredAsTheDecimalBinaryFormAndReadBack) {
    // Needed for the fourth time below: 01:00 on the first day of year 1, less three hours, is
    // 22:00 on the day before the calendar starts, and its ticks and kind must still come back.
    // The zone must hold for both saving and loading.
    EastOfUtc zone;
    const DateTime times[] = {
        DateTime(2024, 5, 6, 7, 8, 9, DateTimeKind::Utc),
        DateTime(2024, 5, 6, 7, 8, 9, DateTimeKind::Local),
        DateTime(2024, 5, 6, 7, 8, 9),
        DateTime(1, 1, 1, 1, 0, 0, DateTimeKind::Local), // its UTC form lies before the calendar
        DateTime::FromTicks(DateTime::MaxTicks, DateTimeKind::Utc),
    };
    for (const DateTime& time : times) {
        MyPlayerPrefs::SaveTime(u"last", time);
        EXPECT_EQ(PlayerPrefs::GetString(u"last"), U16(std::to_string(time.ToBinary())));
        DateTime back = MyPlayerPrefs::LoadTime(u"last");
        EXPECT_EQ(back.Ticks(), time.Ticks());
        EXPECT_EQ(back.Kind(), time.Kind());
    }
    // A local time is written with a leading minus sign, the others without.
    MyPlayerPrefs::SaveTime(u"local", DateTime(2024, 1, 1, 0, 0, 0, DateTimeKind::Local));
    EXPECT_EQ(PlayerPrefs::GetString(u"local").front(), u'-');
    MyPlayerPrefs::SaveTime(u"utc", DateTime(2024, 1, 1, 0, 0, 0, DateTimeKind::Utc));
    EXPECT_NE(PlayerPrefs::GetString(u"utc").front(), u'-');
}

TEST_F(MyPlayerPrefsTests, LoadingATimeThatIsNotANumberFails) {
    // A key that was never saved fails in the same way as a bad text, so a caller must expect the
    // exception on a first run.
    EXPECT_THROW(MyPlayerPrefs::LoadTime(u"never saved"), std::invalid_argument);
    // The whole text must be digits after an optional sign. Plain std::stoll would not do: it
    // skips the blank in " 12", stops quietly at the "a" in "12a", and reports the 20-digit
    // number, which exceeds 64 bits, as std::out_of_range.
    const std::u16string texts[] = {u"", u"-", u"12a", u" 12", u"1.5", u"99999999999999999999", u"0x10"};
    for (const std::u16string& text : texts) {
        PlayerPrefs::SetString(u"t", text);
        EXPECT_THROW(MyPlayerPrefs::LoadTime(u"t"), std::invalid_argument);
    }
    PlayerPrefs::SetString(u"t", u"+630822816000000000");
    EXPECT_EQ(MyPlayerPrefs::LoadTime(u"t").Year(), 2000);
}

TEST_F(MyPlayerPrefsTests, ListsJoinTheTextFormsOfTheirItems) {
    EXPECT_EQ(MyPlayerPrefs::ListToString(std::vector<int>{1, 2, 3}, u", "), u"1, 2, 3");
    EXPECT_EQ(MyPlayerPrefs::ListToString(std::vector<int>{}, u", "), u"");
    EXPECT_EQ(MyPlayerPrefs::ListToString(std::vector<int>{42}, u", "), u"42");
    EXPECT_EQ(MyPlayerPrefs::ListToString(std::list<int64_t>{-7, 9'000'000'000}, u""), u"-79000000000");
    EXPECT_EQ(MyPlayerPrefs::ListToString(std::vector<bool>{true, false}, u"|"), u"True|False");
    EXPECT_EQ(MyPlayerPrefs::ListToString(std::vector<std::string>{"a", "", "b"}, u"/"), u"a//b");
    EXPECT_EQ(MyPlayerPrefs::ListToString(std::vector<std::u16string>{u"\u00E9", u"x"}, u" "), u"\u00E9 x");
    EXPECT_EQ(MyPlayerPrefs::ListToString(std::vector<AdType>{AdType::Banner, AdType::Interstitial}, u","),
              u"Banner,Interstitial");
    // The single flag picks a float list, because the shortest digits differ by type. The cases
    // bracket the switch to exponent form: as doubles, 123456789012345 stays plain but 1e15 does
    // not, and 0.0001 stays plain but 0.00001 does not; a float has switched by 1e7. Exponents
    // have at least two digits, as in 1E+07.
    struct Case {
        double value;
        bool single;
        std::u16string text;
    } numbers[] = {
        {1.5, false, u"1.5"},
        {0.1, false, u"0.1"},
        {0.1f, true, u"0.1"}, // the float's own shortest form, not 0.100000001
        {-0.0, false, u"-0"},
        {100, false, u"100"},
        {123456789012345.0, false, u"123456789012345"},
        {1e15, false, u"1E+15"},
        {1234567.0f, true, u"1234567"},
        {1e7f, true, u"1E+07"},
        {0.0001, false, u"0.0001"},
        {0.00001, false, u"1E-05"},
        {-2.5e-300, false, u"-2.5E-300"},
        {std::nan(""), false, u"NaN"},
        {-std::numeric_limits<double>::infinity(), false, u"-Infinity"},
    };
    for (const Case& c : numbers) {
        std::u16string text =
            c.single ? MyPlayerPrefs::ListToString(std::vector<float>{static_cast<float>(c.value)}, u"")
                     : MyPlayerPrefs::ListToString(std::vector<double>{c.value}, u"");
        EXPECT_EQ(text, c.text) << c.value;
    }
}
