/*
 * Checks the conversions between UTF-8 and UTF-16: valid text must survive in both directions, and
 * malformed input turns into U+FFFD instead of causing an error.
 */
#include "platform/storage/Utf16.h"

#include <gtest/gtest.h>

#include <string>

using engine::ToUtf16;
using engine::ToUtf8;

TEST(Utf16Tests, ValidTextConvertsBothWays) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"Coins", u"Coins"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\xC3\xA9", u"\u00E9"},             // two bytes
        {"\xE2\x82\xAC", u"\u20AC"},         // three bytes
        {"\xEF\xBF\xBF", u"\uFFFF"},         // the last unit below the supplementary planes
        {"\xF0\x9F\x98\x80", u"\U0001F600"}, // four bytes, a surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"}, // the last code point
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(ToUtf8(c.utf16), c.utf8);
    }
}

// A broken sequence yields one U+FFFD as a whole, not one per byte: the four bytes F4 90 80 80
// give a single unit. Valid text next to it survives, such as the z after the cut-off E2 82.
TEST(Utf16Tests, MalformedUtf8BecomesReplacementCharacters) {
    struct Case {
        const char* why;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"cut-off sequence at the end", "a\xE2\x82", u"a\uFFFD"},
        {"cut-off sequence before ASCII", "\xE2\x82z", u"\uFFFDz"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"invalid lead byte", "\xFF", u"\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.why;
}

TEST(Utf16Tests, LoneSurrogatesBecomeReplacementCharactersInUtf8) {
    std::u16string lone{u'a', static_cast<char16_t>(0xD800), u'b', static_cast<char16_t>(0xDC00)};
    // The literal is split because b is a hexadecimal digit: written together, \xBDb would be read
    // as one escape.
    EXPECT_EQ(ToUtf8(lone), "a\xEF\xBF\xBD"
                            "b\xEF\xBF\xBD");
    // A high surrogate at the very end has no following unit to pair with, so the converter must
    // not look past the text.
    std::u16string highAtEnd{static_cast<char16_t>(0xDBFF)};
    EXPECT_EQ(ToUtf8(highAtEnd), "\xEF\xBF\xBD");
}
