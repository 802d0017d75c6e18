/*
 * Exercises the key-value store through its public calls and, where the file itself matters,
 * through a second SQLite connection held by SqliteProbe. The fixture supplies an open store, its
 * path and a Reopen that makes later reads come from what was saved. The tests cover exact round
 * trips of values and keys, the results for missing keys and mismatched types, and when a write
 * has reached the disk.
 */
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/StoreError.h"

#include "support/SqliteProbe.h"
#include "support/StoreFixture.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using handoff::testing::SqliteProbe;
using handoff::testing::StoreFixture;

namespace {

// Keys and texts that a byte- or character-oriented store would mangle.
struct OddText {
    const char* why;
    std::u16string text;
};

// Texts holding U+0000 are built with an explicit length, because a plain literal would end at the
// first zero unit. U+0102 and U+0201 are each other's bytes swapped (01 02 and 02 01), so a mix-up
// of byte order would turn one key into the other.
std::vector<OddText> OddTexts() {
    return {
        {"empty", u""},
        {"ASCII", u"0x0c1a0fad"},
        {"U+0000 inside", std::u16string(u"a\0b", 3)},
        {"U+0000 only", std::u16string(1, u'\0')},
        {"U+FFFF", u"\uFFFF"},
        {"lone high surrogate", std::u16string(1, static_cast<char16_t>(0xD800))},
        {"lone low surrogate", std::u16string(1, static_cast<char16_t>(0xDFFF))},
        {"surrogates reversed", std::u16string{static_cast<char16_t>(0xDC00), static_cast<char16_t>(0xD800)}},
        {"valid pair", u"\U0001F600"},
        {"byte order matters (U+0102)", u"\u0102"},
        {"byte order matters (U+0201)", u"\u0201"},
        {"long", std::u16string(5000, u'\u5A3C')},
    };
}

} // namespace

class KeyValueStoreTests : public StoreFixture {};

TEST_F(KeyValueStoreTests, IntegersRoundTripAcrossTheWholeRange) {
    const int32_t values[] = {
        0, 1, -1, 42, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
    for (int32_t value : values) {
        Store().SetInt(u"n", value);
        EXPECT_EQ(Store().GetInt(u"n"), value);
    }
}

TEST_F(KeyValueStoreTests, FloatsRoundTripBitForBit) {
    const float values[] = {
        0.0f,
        -0.0f,
        1.5f,
        -3.25e-7f,
        std::numeric_limits<float>::max(),
        std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::bit_cast<float>(0x7FC01234u), // a quiet NaN with a payload
        std::bit_cast<float>(0xFF800001u), // a signalling NaN, sign set
    };
    for (float value : values) {
        Store().SetFloat(u"f", value);
        // Compared as bits because == cannot do it: a NaN never equals itself, and -0.0f equals
        // 0.0f although the sign bit differs.
        EXPECT_EQ(std::bit_cast<uint32_t>(Store().GetFloat(u"f")), std::bit_cast<uint32_t>(value)) << value;
    }
}

TEST_F(KeyValueStoreTests, OddCodeUnitsSurviveInKeysAndTexts) {
    std::vector<OddText> odd = OddTexts();
    for (size_t i = 0; i < odd.size(); ++i) {
        // Every odd text is a key holding another odd text, so that both directions are exercised.
        const OddText& key = odd[i];
        // The index wraps around: with 12 entries the last one, i = 11, takes entry 12 % 12 = 0,
        // so the long key holds the empty text.
        const OddText& text = odd[(i + 1) % odd.size()];
        Store().SetString(key.text, text.text);
    }
    Reopen();
    for (size_t i = 0; i < odd.size(); ++i) {
        SCOPED_TRACE(std::string("key: ") + odd[i].why);
        EXPECT_TRUE(Store().HasKey(odd[i].text));
        EXPECT_EQ(Store().GetString(odd[i].text), odd[(i + 1) % odd.size()].text);
    }
    // Distinct keys stayed distinct: none shadowed another.
    EXPECT_EQ(SqliteProbe(StorePath()).RowCount(), static_cast<int64_t>(odd.size()));
}

TEST_F(KeyValueStoreTests, KeysThatArePrefixesOrCutAtZeroAreNotConfused) {
    // The key has three units: 'a', U+0000 and 'b'. A store that cut keys at zero would find it
    // under "a", and one that matched prefixes would also find it under the two-unit key below.
    Store().SetInt(std::u16string(u"a\0b", 3), 1);
    EXPECT_FALSE(Store().HasKey(u"a"));
    EXPECT_FALSE(Store().HasKey(std::u16string(u"a\0", 2)));
    // The empty string is a key like the others and must not disturb the one already stored.
    Store().SetInt(u"", 2);
    EXPECT_EQ(Store().GetInt(u""), 2);
    EXPECT_EQ(Store().GetInt(std::u16string(u"a\0b", 3)), 1);
}

TEST_F(KeyValueStoreTests, MissingKeysAndOtherTypesReadAsZeroOrEmpty) {
    Store().SetInt(u"int", 7);
    Store().SetFloat(u"float", 2.5f);
    Store().SetString(u"text", u"seven");
    // A getter of the wrong type gives zero or empty text and does not convert: "float" holds 2.5
    // yet reads as the integer 0, not 2. Only HasKey tells such a key from a missing one.
    struct Case {
        const char16_t* key;
        bool present;
        int32_t asInt;
        float asFloat;
        std::u16string asText;
    } cases[] = {
        {u"missing", false, 0, 0.0f, u""},
        {u"int", true, 7, 0.0f, u""},
        {u"float", true, 0, 2.5f, u""},
        {u"text", true, 0, 0.0f, u"seven"},
    };
    for (const Case& c : cases) {
        // Copies the UTF-16 units into chars one by one, which keeps the text readable only
        // because these keys are ASCII.
        SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
        EXPECT_EQ(Store().HasKey(c.key), c.present);
        EXPECT_EQ(Store().GetInt(c.key), c.asInt);
        EXPECT_EQ(Store().GetFloat(c.key), c.asFloat);
        EXPECT_EQ(Store().GetString(c.key), c.asText);
    }
}

TEST_F(KeyValueStoreTests, AWriteReplacesTheValueAndItsType) {
    Store().SetString(u"k", u"text");
    Store().SetInt(u"k", 5);
    EXPECT_EQ(Store().GetInt(u"k"), 5);
    EXPECT_EQ(Store().GetString(u"k"), u"");
    Store().SetFloat(u"k", 1.0f);
    EXPECT_EQ(Store().GetInt(u"k"), 0);
    EXPECT_EQ(Store().GetFloat(u"k"), 1.0f);
    // An empty text is still a stored value, so the key stays present although GetString would
    // return the same for a missing key.
    Store().SetString(u"k", u"");
    EXPECT_TRUE(Store().HasKey(u"k"));
    EXPECT_EQ(Store().GetFloat(u"k"), 0.0f);
    // Four writes of three types to one key leave a single row, so a change of type replaces the
    // old entry instead of adding one beside it.
    EXPECT_EQ(SqliteProbe(StorePath()).RowCount(), 1);
}

TEST_F(KeyValueStoreTests, ValuesPersistAcrossReopen) {
    Store().SetInt(u"level", 12);
    Store().SetFloat(u"volume", 0.75f);
    Store().SetString(u"name", u"Kai");
    Reopen();
    EXPECT_EQ(Store().GetInt(u"level"), 12);
    EXPECT_EQ(Store().GetFloat(u"volume"), 0.75f);
    EXPECT_EQ(Store().GetString(u"name"), u"Kai");
}

TEST_F(KeyValueStoreTests, AWriteIsCommittedWhenItReturns) {
    // Opened before the write, so the later read shows that an existing connection notices the
    // commit.
    SqliteProbe other(StorePath());
    EXPECT_EQ(other.IntegerUnder(u"coins"), std::nullopt);
    Store().SetInt(u"coins", 250);
    // Another connection sees it at once: nothing waits in an open transaction or a buffer.
    EXPECT_EQ(other.IntegerUnder(u"coins"), 250);
}

TEST_F(KeyValueStoreTests, AWriteIsInTheFilesWhenItReturns) {
    Store().SetInt(u"level", 4);
    Store().SetString(u"name", u"Kai");
    // Copy the files while the store is still open, as a power cut would leave them: nothing
    // has been folded back into the main file yet, so the write-ahead log must carry the writes.
    handoff::testing::TempDirectory snapshot;
    std::filesystem::path copy = snapshot.Path() / "prefs.sqlite";
    std::filesystem::copy_file(StorePath(), copy);
    // Asserted first, because copy_file throws when its source is missing and would hide the real
    // reason.
    ASSERT_TRUE(std::filesystem::exists(StorePath().string() + "-wal"));
    // SQLite finds a log by the database name plus "-wal", so the copy must follow the name of the
    // copied main file.
    std::filesystem::copy_file(StorePath().string() + "-wal", copy.string() + "-wal");

    engine::KeyValueStore recovered(copy);
    EXPECT_EQ(recovered.GetInt(u"level"), 4);
    EXPECT_EQ(recovered.GetString(u"name"), u"Kai");
}

TEST_F(KeyValueStoreTests, DurabilitySettingsAreInForce) {
    EXPECT_EQ(Store().ReadPragma("journal_mode"), "wal");
    EXPECT_EQ(Store().ReadPragma("synchronous"), "2"); // FULL
    EXPECT_EQ(Store().ReadPragma("application_id"), std::to_string(engine::KeyValueStore::ApplicationId));
    // WAL mode is recorded in the file, but synchronous belongs to the connection, so the store
    // has to set it again on each open.
    Reopen();
    EXPECT_EQ(Store().ReadPragma("journal_mode"), "wal");
    EXPECT_EQ(Store().ReadPragma("synchronous"), "2");
    // ReadPragma accepts a name and rejects text that would assign a value; the next line confirms
    // that the setting did not change.
    EXPECT_THROW(Store().ReadPragma("synchronous = OFF"), engine::StoreError);
    EXPECT_EQ(Store().ReadPragma("synchronous"), "2");
}
