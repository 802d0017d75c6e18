#pragma once

#include "platform/core/Math.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// A TrueType font baked into a signed-distance atlas (stb_truetype), so that one atlas draws
// crisp text at any size, with an outline. Covers printable ASCII and Latin-1 and a few
// typographic marks. The game ships the atlas baked ahead of time (a ".font" file written by
// handoff_bake_font from the TrueType file in content/font/), so start-up reads it instead of
// computing distance fields; a ".ttf" path is baked when loaded.
// Layout needs no GL: the renderer turns the quads into draws, tests check them directly.
class Font {
public:
    static constexpr const char* kDefaultPath = "Fonts/DejaVuSans-Bold.font";
    // The TrueType file it is baked from, read (from the system's fonts) when the baked
    // atlas is missing.
    static constexpr const char* kSourcePath = "Fonts/DejaVuSans-Bold.ttf";
    // Atlas pixels per em at which the glyphs are baked, and how far (in those pixels) the
    // distance field reaches outside and inside each outline.
    static constexpr float kBakeSize = 48.0f;
    static constexpr int kSpread = 6;

    // A font by asset path, loaded (and for a ".ttf", baked) once. nullptr, with a log line
    // naming the file, when it is missing or not a font.
    static std::shared_ptr<const Font> Load(std::string_view assetPath);
    // A font from the bytes of a TrueType file or of a baked ".font" file (told apart by
    // their first bytes), not cached; nullptr with `error` set when they are neither.
    static std::shared_ptr<Font> FromBytes(std::vector<std::uint8_t> bytes, std::string* error);
    // The baked form of this font, for FromBytes: metrics, glyphs, kerning between the baked
    // glyphs and the atlas (PNG-compressed).
    std::vector<std::uint8_t> Serialise() const;
    // The game's font (kDefaultPath).
    static std::shared_ptr<const Font> Default();

    // One glyph placed on the screen: its rectangle in pixels (y up) and its part of the
    // atlas (uv, y down as stored: uvMin is the rectangle's top-left corner).
    struct Quad {
        UiRect rect;
        glm::vec2 uvTopLeft{0.0f};
        glm::vec2 uvBottomRight{0.0f};
    };

    // Lays `utf8` out in `rect` (pixels, y up) at `pixelSize` (the height of a line from
    // descender to ascender): lines break at '\n' and between words that would leave the
    // rectangle's width; a single word wider than the rectangle stays whole. The block of
    // lines is placed by `alignment`; "middle" centres the capital height, so one line of
    // capitals and digits sits visually centred. Text may overflow the rectangle vertically.
    std::vector<Quad> Layout(std::string_view utf8, float pixelSize, const UiRect& rect,
                             TextAlignment alignment) const;
    // The width in pixels of one line of text (no breaking).
    float MeasureWidth(std::string_view utf8, float pixelSize) const;
    // `pixelSize`, or the smaller size at which one line of `utf8` is `maxWidth` wide when it
    // would be wider (a label that shrinks to fit its rectangle).
    float SizeToFit(std::string_view utf8, float pixelSize, float maxWidth) const;
    // Distance between baselines at `pixelSize`.
    float LineHeight(float pixelSize) const;

    int AtlasWidth() const { return atlasWidth; }
    int AtlasHeight() const { return atlasHeight; }
    // One byte a pixel, rows from the top; 128 is the outline, more is inside. A baked font
    // keeps only its file's compressed atlas and decodes it on each call (the renderer uploads
    // it once and keeps no copy of its own), so hold on to the result. Empty when the baked
    // atlas does not decode.
    std::vector<std::uint8_t> AtlasPixels() const;
    const std::string& Path() const { return path; }

    // Decodes UTF-8; a broken sequence gives U+FFFD for each bad byte.
    static std::vector<char32_t> DecodeUtf8(std::string_view utf8);

    struct Glyph {
        // Atlas rectangle in pixels (top-left origin); empty for blanks.
        int x = 0, y = 0, width = 0, height = 0;
        // From the pen on the baseline to the bitmap's top-left corner, in bake pixels, y down.
        float offsetX = 0.0f, offsetY = 0.0f;
        float advance = 0.0f; // bake pixels
        int index = 0;        // glyph index in the font, for kerning
    };

private:
    struct Line {
        std::vector<char32_t> text;
        float width = 0.0f;
    };
    const Glyph* Find(char32_t codepoint) const;
    float Kerning(const Glyph& left, const Glyph& right) const;
    float Advance(const std::vector<char32_t>& text, size_t begin, size_t end, float scale) const;
    std::vector<Line> BreakLines(const std::vector<char32_t>& text, float scale, float maxWidth) const;
    bool Bake(std::vector<std::uint8_t> fileBytes, std::string* error);
    bool ReadBaked(const std::vector<std::uint8_t>& bytes, std::string* error);

    std::string path;
    std::vector<std::uint8_t> file;
    std::shared_ptr<void> info;                                            // stbtt_fontinfo, kept for kerning
    float bakeScale = 1.0f;                                                // font units to bake pixels
    float ascent = 0.0f, descent = 0.0f, lineGap = 0.0f, capHeight = 0.0f; // bake pixels
    std::unordered_map<char32_t, Glyph> glyphs;
    // Kerning of baked fonts (no TrueType file kept): bake pixels by (left, right) glyph index.
    std::unordered_map<std::uint64_t, float> kerning;
    int atlasWidth = 0, atlasHeight = 0;
    std::vector<std::uint8_t> atlas;    // the pixels of a font baked here from a TrueType file
    std::vector<std::uint8_t> atlasPng; // the compressed atlas of a baked file (atlas stays empty)
};

} // namespace engine
