// Text layout from the shipped font, without GL: where the glyphs land for each alignment,
// line breaking, and the UTF-8 reader.
#include "platform/render/Font.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using engine::Font;
using engine::TextAlignment;
using engine::UiRect;

namespace {

UiRect Bounds(const std::vector<Font::Quad>& quads) {
    UiRect b{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (const Font::Quad& q : quads) {
        b.min = glm::min(b.min, q.rect.min);
        b.max = glm::max(b.max, q.rect.max);
    }
    return b;
}

// The distance field reaches a few pixels past each outline; ink starts that far inside.
float Pad(float pixelSize) {
    return static_cast<float>(Font::kSpread) * pixelSize / Font::kBakeSize + 1.0f;
}

TEST(FontTests, TheShippedFontLoads) {
    auto font = Font::Default();
    ASSERT_NE(font, nullptr);
    EXPECT_GT(font->AtlasWidth(), 0);
    EXPECT_EQ(font->AtlasPixels().size(), static_cast<size_t>(font->AtlasWidth()) * font->AtlasHeight());
    EXPECT_GT(font->MeasureWidth("Level 10", 40.0f), font->MeasureWidth("Level 1", 40.0f));
    EXPECT_NEAR(font->MeasureWidth("Level 1", 80.0f), 2.0f * font->MeasureWidth("Level 1", 40.0f), 0.01f);
}

TEST(FontTests, TextSitsInItsRectangleAsAligned) {
    auto font = Font::Default();
    ASSERT_NE(font, nullptr);
    const UiRect rect{{100.0f, 200.0f}, {500.0f, 320.0f}};
    const float size = 48.0f;
    struct Case {
        TextAlignment alignment;
        int column; // 0 left, 1 centre, 2 right
        int row;    // 0 upper, 1 middle, 2 lower
    } cases[] = {
        {TextAlignment::UpperLeft, 0, 0},    {TextAlignment::UpperCenter, 1, 0},
        {TextAlignment::UpperRight, 2, 0},   {TextAlignment::MiddleLeft, 0, 1},
        {TextAlignment::MiddleCenter, 1, 1}, {TextAlignment::MiddleRight, 2, 1},
        {TextAlignment::LowerLeft, 0, 2},    {TextAlignment::LowerCenter, 1, 2},
        {TextAlignment::LowerRight, 2, 2},
    };
    const float pad = Pad(size);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        const auto quads = font->Layout("HELLO 42", size, rect, c.alignment);
        ASSERT_EQ(quads.size(), 7u) << "one quad per visible glyph";
        const UiRect b = Bounds(quads);
        EXPECT_GE(b.min.x + pad, rect.min.x - 1.0f);
        EXPECT_LE(b.max.x - pad, rect.max.x + 1.0f);
        EXPECT_GE(b.min.y + pad, rect.min.y - 1.0f);
        EXPECT_LE(b.max.y - pad, rect.max.y + 1.0f);
        const float ink = (b.min.x + b.max.x) * 0.5f;
        if (c.column == 0) {
            EXPECT_NEAR(b.min.x + pad, rect.min.x, 6.0f);
        }
        if (c.column == 1) {
            EXPECT_NEAR(ink, rect.Center().x, 3.0f);
        }
        if (c.column == 2) {
            EXPECT_NEAR(b.max.x - pad, rect.max.x, 6.0f);
        }
        // Capitals and digits: with "middle" their ink is centred vertically.
        if (c.row == 1) {
            EXPECT_NEAR((b.min.y + b.max.y) * 0.5f, rect.Center().y, 2.0f);
        }
        if (c.row == 0) {
            EXPECT_GT(b.max.y - pad, rect.max.y - size * 0.5f);
        }
        if (c.row == 2) {
            EXPECT_LT(b.min.y + pad, rect.min.y + size * 0.5f);
        }
    }
}

TEST(FontTests, LongTextBreaksBetweenWordsToFitTheWidth) {
    auto font = Font::Default();
    ASSERT_NE(font, nullptr);
    const float size = 30.0f;
    const UiRect narrow{{0.0f, 0.0f}, {260.0f, 400.0f}};
    const auto one = font->Layout("Tap", size, narrow, TextAlignment::UpperLeft);
    const auto lines = font->Layout("Tap to run, tap again to pass", size, narrow, TextAlignment::UpperLeft);
    const UiRect b = Bounds(lines);
    EXPECT_LE(b.max.x - Pad(size), narrow.max.x + 1.0f) << "no line leaves the width";
    const float height = b.max.y - b.min.y;
    const float oneHeight = Bounds(one).max.y - Bounds(one).min.y;
    EXPECT_GT(height, oneHeight + font->LineHeight(size) * 0.9f) << "it took more than one line";
    // An explicit break always breaks; a word wider than the box stays whole on its line.
    const auto forced =
        font->Layout("A\nB", size, {{0.0f, 0.0f}, {1000.0f, 400.0f}}, TextAlignment::UpperLeft);
    ASSERT_EQ(forced.size(), 2u);
    EXPECT_NEAR(forced[0].rect.min.y - forced[1].rect.min.y, font->LineHeight(size), 1.0f);
    const auto wide =
        font->Layout("Unbreakable", size, {{0.0f, 0.0f}, {20.0f, 400.0f}}, TextAlignment::UpperLeft);
    EXPECT_EQ(wide.size(), 11u);
    float top = wide[0].rect.max.y, spread = 0.0f;
    for (const Font::Quad& q : wide)
        spread = std::max(spread, std::abs(q.rect.max.y - top) - size);
    EXPECT_LE(spread, 0.0f) << "all on one line";
}

TEST(FontTests, Utf8IsDecodedAndBrokenBytesBecomeReplacements) {
    struct Case {
        const char* text;
        std::u32string expected;
    } cases[] = {
        {"Level 7", U"Level 7"},
        {"\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"}, // two-byte sequences
        {"\xE2\x82\xAC"
         "5",
         U"\u20AC5"},                        // three bytes
        {"\xF0\x9F\x8F\x86", U"\U0001F3C6"}, // four bytes
        {"a\xFFz", U"a\uFFFDz"},             // a byte no sequence starts with
        {"\xC3", U"\uFFFD"},                 // cut short at the end
        {"\xE2\x28\xA1", U"\uFFFD(\uFFFD"},  // a bad continuation
    };
    for (const Case& c : cases) {
        const auto decoded = Font::DecodeUtf8(c.text);
        EXPECT_EQ(std::u32string(decoded.begin(), decoded.end()), c.expected) << c.text;
    }
}

TEST(FontTests, AFileThatIsNoFontIsRefusedWithItsName) {
    engine::LogCapture log;
    EXPECT_EQ(Font::Load("config.json"), nullptr);
    EXPECT_EQ(Font::Load("Fonts/Missing.ttf"), nullptr);
    EXPECT_TRUE(log.Contains("config.json: not a TrueType font"));
    EXPECT_TRUE(log.Contains("Fonts/Missing.ttf"));
    EXPECT_TRUE(log.Contains("not found"));
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kFontSource = HANDOFF_SOURCE_ASSETS_DIR "/../content/font/DejaVuSans-Bold.ttf";

// The shipped atlas is baked ahead of time from the TrueType source; a change to the baking
// code or the source without baking again would ship stale glyphs. A fresh bake must lay text
// out exactly as the shipped one (metrics, advances, kerning) from the same distance fields.
TEST(FontTests, TheShippedBakedFontIsWhatItsSourceBakesTo) {
    const auto shipped = Font::Default();
    ASSERT_NE(shipped, nullptr);
    std::string error;
    const auto fresh = Font::FromBytes(ReadFile(kFontSource), &error);
    ASSERT_NE(fresh, nullptr) << kFontSource << ": " << error;
    ASSERT_EQ(fresh->AtlasWidth(), shipped->AtlasWidth());
    ASSERT_EQ(fresh->AtlasHeight(), shipped->AtlasHeight());
    const std::vector<std::uint8_t> freshPixels = fresh->AtlasPixels();
    const std::vector<std::uint8_t> shippedPixels = shipped->AtlasPixels();
    ASSERT_EQ(shippedPixels.size(), freshPixels.size());
    int off = 0;
    for (size_t i = 0; i < freshPixels.size(); ++i)
        off += std::abs(int(freshPixels[i]) - int(shippedPixels[i])) > 1;
    EXPECT_EQ(off, 0) << "atlas pixels differ: run `cmake --build build/release --target regenerate_font`";
    // Kerned pairs (AV, To, Wa, LT), capitals, accents and the replacement glyph.
    const std::string text = "AVATAR To Wa LT 0123456789 \xC3\xA9\xC3\xBC \xE2\x80\xA6 \xFF";
    const UiRect rect{{0.0f, 0.0f}, {2000.0f, 100.0f}};
    const auto a = fresh->Layout(text, 37.0f, rect, TextAlignment::MiddleLeft);
    const auto b = shipped->Layout(text, 37.0f, rect, TextAlignment::MiddleLeft);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].rect.min, b[i].rect.min) << "glyph " << i;
        EXPECT_EQ(a[i].rect.max, b[i].rect.max) << "glyph " << i;
        EXPECT_EQ(a[i].uvTopLeft, b[i].uvTopLeft) << "glyph " << i;
    }
    EXPECT_LT(fresh->MeasureWidth("AV", 40.0f), fresh->MeasureWidth("A", 40.0f) + fresh->MeasureWidth("V", 40.0f))
        << "the pair is kerned";
    EXPECT_EQ(fresh->MeasureWidth("AVATAR To Wa", 40.0f), shipped->MeasureWidth("AVATAR To Wa", 40.0f));
    EXPECT_EQ(fresh->LineHeight(40.0f), shipped->LineHeight(40.0f));
}

// A baked file that was cut short or comes from another version of the format is refused
// with what is wrong and the field where it shows, never read past its end.
TEST(FontTests, ABrokenBakedFontIsRefusedWithTheReason) {
    const std::vector<std::uint8_t> good = Font::Default()->Serialise();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* expected;
    };
    std::vector<std::uint8_t> otherVersion = good;
    otherVersion[4] = 9;
    const Case cases[] = {
        {"cut inside the glyphs", {good.begin(), good.begin() + 200}, "cut short: glyphs: a count of"},
        {"cut inside the atlas", {good.begin(), good.end() - 100}, "cut short: atlas: a count of"},
        {"only the magic", {good.begin(), good.begin() + 4}, "cut short: version: the file ends before it"},
        {"another version", otherVersion, "format 9, expected 1"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Font::FromBytes(c.bytes, &error), nullptr) << c.what;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    }
    std::string error;
    const auto again = Font::FromBytes(good, &error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(again->Serialise(), good) << "reading and writing a baked font keeps every byte";
}

// A baked font keeps its atlas compressed until it is asked for the pixels. One whose atlas
// header reads but whose image data does not decode still lays text out, and gives no pixels
// (the renderer then leaves its text out) rather than garbage.
TEST(FontTests, TheAtlasIsDecodedWhenAskedForAndADamagedOneGivesNoPixels) {
    const std::vector<std::uint8_t> good = Font::Default()->Serialise();
    std::string error;
    const auto font = Font::FromBytes(good, &error);
    ASSERT_NE(font, nullptr) << error;
    EXPECT_EQ(font->AtlasPixels(), Font::Default()->AtlasPixels());

    // The image data's chunk renamed to an unknown critical one: the header still reads.
    std::vector<std::uint8_t> damaged = good;
    const std::string bytes(damaged.begin(), damaged.end());
    const size_t idat = bytes.rfind("IDAT");
    ASSERT_NE(idat, std::string::npos);
    damaged[idat + 3] = 'X';
    const auto broken = Font::FromBytes(damaged, &error);
    ASSERT_NE(broken, nullptr) << error;
    EXPECT_TRUE(broken->AtlasPixels().empty());
    EXPECT_FLOAT_EQ(broken->MeasureWidth("Level 1", 40.0f), font->MeasureWidth("Level 1", 40.0f));
}

} // namespace
