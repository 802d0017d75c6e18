/*
 * Turns a TrueType file or a prebaked font into metrics, a glyph table and a distance-field atlas,
 * then places text with them. Load caches by asset path and hands the bytes to FromBytes, which
 * fills a new Font through either Bake or ReadBaked. Serialise writes what ReadBaked reads, so the
 * two must agree field by field. Layout decodes the text, breaks it into lines and emits one quad
 * for each visible glyph. Stored metrics are in bake pixels, and text methods multiply them by
 * pixelSize / kBakeSize.
 */
#include "platform/render/Font.h"

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/core/WorkerThreads.h"
#include "platform/render/FontFile.h"
#include "platform/resources/Resources.h"

#include <stb_image.h>
#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

namespace engine {

namespace {

// The ranges leave out the control codes 127 to 159. U+FFFD is included because DecodeUtf8 emits
// it for broken input and Find falls back to it.
std::vector<char32_t> BakedCodepoints() {
    std::vector<char32_t> points;
    for (char32_t c = 32; c < 127; ++c)
        points.push_back(c);
    for (char32_t c = 160; c < 256; ++c)
        points.push_back(c);
    for (char32_t c : {U'\u2026', U'\u2022', U'\u2013', U'\u2014', U'\u2018', U'\u2019', U'\u201C', U'\u201D',
                       U'\u20AC', U'\u2605', U'\uFFFD'})
        points.push_back(c);
    return points;
}

// The first bytes of a baked font, then its format's version.
constexpr char kBakedMagic[4] = {'H', 'F', 'N', 'T'};
// ReadBaked refuses any other number, so raise this whenever the fields or their order change in
// Serialise.
constexpr std::uint32_t kBakedVersion = 1;

// Packs two glyph indices into one map key, left in the high half: (3, 5) gives
// 0x0000000300000005. Casting to 32 bits unsigned first keeps a negative index from sign-extending
// over the other half.
std::uint64_t PairKey(int left, int right) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(left)) << 32 | static_cast<std::uint32_t>(right);
}

// Guards `cache`. Load holds it through reading and baking too, so two threads asking for the same
// font cannot both do the work.
std::mutex cacheMutex;
// A null entry records a font that failed to load. std::less<> lets Load look up a string_view
// without building a string.
std::map<std::string, std::shared_ptr<const Font>, std::less<>> cache;

} // namespace

// The byte count is an upper bound on the code points, so the reserve avoids regrowth. For
// example, the bytes C3 A9 have a two-byte lead: 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives U+00E9.
std::vector<char32_t> Font::DecodeUtf8(std::string_view utf8) {
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        // The lead byte's high bits give the sequence length. 0 marks a byte that cannot start a
        // sequence, such as a stray continuation byte (0x80 to 0xBF).
        int length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
        // The length test also keeps the loop below from reading past the end. A cut-off E2 80 at
        // the end of the text gives two replacement characters, one for each byte.
        if (length == 0 || i + static_cast<size_t>(length) > utf8.size()) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        char32_t cp = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        bool ok = true;
        for (int k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            if ((b >> 6) != 0x2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        // Only the lead byte is consumed, so a valid character that starts right after it is still
        // decoded.
        if (!ok) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(length);
    }
    return out;
}

// Failures are cached like successes: a missing or unreadable font is logged on the first request,
// and later requests return nullptr quietly without touching the disk.
std::shared_ptr<const Font> Font::Load(std::string_view assetPath) {
    std::lock_guard lock(cacheMutex);
    if (auto it = cache.find(assetPath); it != cache.end()) return it->second;
    std::string error;
    auto file = FindFontFile(assetPath, &error);
    std::shared_ptr<Font> font;
    if (file) {
        RegularFileRead read = ReadRegularFile(*file, kMaxTextFileBytes);
        if (!read.Ok()) {
            Log::Write("Font " + file->string() + ": cannot read it: " + read.reason);
        } else {
            font = FromBytes(std::vector<std::uint8_t>(read.bytes.begin(), read.bytes.end()), &error);
            // Only fonts that come through Load get a path; one made directly by FromBytes keeps
            // an empty one.
            if (font)
                font->path = std::string(assetPath);
            else
                Log::Write("Font " + file->string() + ": " + error);
        }
    } else {
        Log::Write("Font " + std::string(assetPath) + ": " + error);
    }
    cache.emplace(std::string(assetPath), font);
    return font;
}

// `error` must point to a string, since the failure branches write through it without a check. A
// font that fails halfway is dropped here, so callers do not see a partly filled one.
std::shared_ptr<Font> Font::FromBytes(std::vector<std::uint8_t> bytes, std::string* error) {
    auto font = std::make_shared<Font>();
    const bool baked = bytes.size() >= 4 && std::memcmp(bytes.data(), kBakedMagic, 4) == 0;
    if (baked ? !font->ReadBaked(bytes, error) : !font->Bake(std::move(bytes), error)) return nullptr;
    return font;
}

// The order and width of each field written here is the file format, and ReadBaked takes them back
// in the same sequence.
std::vector<std::uint8_t> Font::Serialise() const {
    ByteWriter w;
    w.Raw(kBakedMagic, sizeof kBakedMagic);
    w.Put(kBakedVersion);
    w.Put(kBakeSize);
    w.Put<std::int32_t>(kSpread);
    w.Put(ascent);
    w.Put(descent);
    w.Put(lineGap);
    w.Put(capHeight);
    // Glyphs in code point order, so that the same font always gives the same bytes.
    std::vector<std::pair<char32_t, Glyph>> sorted(glyphs.begin(), glyphs.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    w.Count(sorted.size());
    for (const auto& [cp, g] : sorted) {
        w.Put(static_cast<std::uint32_t>(cp));
        w.Put<std::int32_t>(g.x);
        w.Put<std::int32_t>(g.y);
        w.Put<std::int32_t>(g.width);
        w.Put<std::int32_t>(g.height);
        w.Put(g.offsetX);
        w.Put(g.offsetY);
        w.Put(g.advance);
        w.Put<std::int32_t>(g.index);
    }
    // Asks Kerning for each ordered pair of baked glyphs, so it works whether the amounts come
    // from the TrueType data or from the stored table. Zero amounts are left out, because Kerning
    // returns 0 for a pair it does not find.
    std::vector<std::tuple<int, int, float>> pairs;
    for (const auto& [lcp, l] : sorted)
        for (const auto& [rcp, r] : sorted)
            if (const float k = Kerning(l, r); k != 0.0f) pairs.emplace_back(l.index, r.index, k);
    // Several code points can share one glyph index and so yield the same triple more than once.
    // Sorting brings the copies together for unique and also keeps the output reproducible.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    w.Count(pairs.size());
    for (const auto& [l, r, k] : pairs) {
        w.Put<std::int32_t>(l);
        w.Put<std::int32_t>(r);
        w.Put(k);
    }
    w.Put<std::int32_t>(atlasWidth);
    w.Put<std::int32_t>(atlasHeight);
    // A font that was itself read from a baked file already has its PNG, which is written again
    // unchanged. Only a font baked from TrueType has to compress its pixels here.
    std::vector<std::uint8_t> png = atlasPng;
    if (png.empty())
        stbi_write_png_to_func(
            [](void* context, void* data, int size) {
                // The callback is a plain C function pointer, so the lambda captures nothing and
                // receives the output vector through `context`.
                auto* out = static_cast<std::vector<std::uint8_t>*>(context);
                const auto* b = static_cast<const std::uint8_t*>(data);
                out->insert(out->end(), b, b + size);
            },
            &png, atlasWidth, atlasHeight, 1, atlas.data(), atlasWidth);
    w.Count(png.size());
    w.Raw(png.data(), png.size());
    const std::string& bytes = w.Bytes();
    return {bytes.begin(), bytes.end()};
}

// Fills this font from the bytes Serialise produced. It can return false after some members are
// set, so it is meant for a fresh Font that is discarded on failure, as FromBytes does.
bool Font::ReadBaked(const std::vector<std::uint8_t>& bytes, std::string* error) {
    ByteReader r(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Only a view; the compressed bytes are copied into atlasPng further down, before the function
    // returns.
    std::string_view png;
    try {
        char magic[sizeof kBakedMagic]; // FromBytes has looked at it
        {
            ByteReader::Field f(r, "magic");
            r.Take(magic, sizeof magic);
        }
        if (const auto version = r.Get<std::uint32_t>("version"); version != kBakedVersion) {
            *error = "a baked font of format " + std::to_string(version) + ", expected " +
                     std::to_string(kBakedVersion) + " (bake it again with handoff_bake_font)";
            return false;
        }
        const auto size = r.Get<float>("bakeSize");
        const auto spread = r.Get<std::int32_t>("spread");
        // Layout divides by kBakeSize and never consults a size stored in the file, so a font
        // baked at another size would be drawn at the wrong scale.
        if (size != kBakeSize || spread != kSpread) {
            *error = "baked at " + std::to_string(size) + " pixels with a spread of " + std::to_string(spread) +
                     ", expected " + std::to_string(kBakeSize) + " and " + std::to_string(kSpread);
            return false;
        }
        ascent = r.Get<float>("ascent");
        descent = r.Get<float>("descent");
        lineGap = r.Get<float>("lineGap");
        capHeight = r.Get<float>("capHeight");
        // 36 is the size of one glyph record: nine four-byte fields, from the code point to the
        // index.
        const size_t glyphCount = r.Count("glyphs", 36);
        for (size_t i = 0; i < glyphCount; ++i) {
            ByteReader::Field f(r, "glyphs", static_cast<int>(i));
            const auto cp = static_cast<char32_t>(r.Get<std::uint32_t>("codepoint"));
            Glyph g;
            g.x = r.Get<std::int32_t>("x");
            g.y = r.Get<std::int32_t>("y");
            g.width = r.Get<std::int32_t>("width");
            g.height = r.Get<std::int32_t>("height");
            g.offsetX = r.Get<float>("offsetX");
            g.offsetY = r.Get<float>("offsetY");
            g.advance = r.Get<float>("advance");
            g.index = r.Get<std::int32_t>("index");
            // emplace keeps the first entry if a code point appears twice.
            glyphs.emplace(cp, g);
        }
        // Each kerning record is 12 bytes: two glyph indices and the amount.
        const size_t pairCount = r.Count("kerning", 12);
        for (size_t i = 0; i < pairCount; ++i) {
            ByteReader::Field f(r, "kerning", static_cast<int>(i));
            const auto left = r.Get<std::int32_t>("left");
            const auto right = r.Get<std::int32_t>("right");
            kerning.emplace(PairKey(left, right), r.Get<float>("amount"));
        }
        atlasWidth = r.Get<std::int32_t>("atlasWidth");
        atlasHeight = r.Get<std::int32_t>("atlasHeight");
        png = r.Block("atlas");
    } catch (const ByteReader::Failure& failure) {
        *error = std::string("a baked font cut short: ") + failure.what();
        return false;
    }
    // The atlas stays compressed until the renderer uploads it (AtlasPixels); its header is
    // checked here.
    int w = 0, h = 0, channels = 0;
    // Reads only the image header, so no pixels are decoded here. The size must match because
    // Layout divides by atlasWidth and atlasHeight to get texture coordinates.
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()), &w, &h,
                               &channels) ||
        w != atlasWidth || h != atlasHeight) {
        *error = "a baked font whose atlas is not a readable " + std::to_string(atlasWidth) + " x " +
                 std::to_string(atlasHeight) + " image";
        return false;
    }
    atlasPng.assign(png.begin(), png.end());
    // Keeps each glyph's texture coordinates within 0 to 1, so that no quad samples outside the
    // atlas.
    for (const auto& [cp, g] : glyphs)
        if (g.x < 0 || g.y < 0 || g.width < 0 || g.height < 0 || g.x + g.width > atlasWidth ||
            g.y + g.height > atlasHeight) {
            *error = "a baked font whose glyph " + std::to_string(static_cast<std::uint32_t>(cp)) +
                     " lies outside its atlas";
            return false;
        }
    return true;
}

// A font baked from TrueType returns a copy of its pixels. Otherwise the PNG is decoded to one
// channel, and a failed decode or a size mismatch leaves the result empty.
std::vector<std::uint8_t> Font::AtlasPixels() const {
    if (atlasPng.empty()) return atlas;
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels =
        stbi_load_from_memory(atlasPng.data(), static_cast<int>(atlasPng.size()), &w, &h, &channels, 1);
    std::vector<std::uint8_t> decoded;
    if (pixels && w == atlasWidth && h == atlasHeight)
        decoded.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h));
    if (pixels) stbi_image_free(pixels);
    return decoded;
}

// Looking for the file first avoids the log line and the cached null that Load would leave for a
// missing path.
std::shared_ptr<const Font> Font::Default() {
    // Without the baked atlas (an install that leaves the Fonts folder to the system's
    // fonts-dejavu-core), the TrueType file is baked at start-up as before.
    if (!FindFontFile(kDefaultPath)) return Load(kSourcePath);
    return Load(kDefaultPath);
}

// Builds the font in four steps: metrics, one distance field per glyph, packing into the atlas,
// then copying the pixels. The packing needs the sizes the distance fields produce, so the order
// matters.
bool Font::Bake(std::vector<std::uint8_t> fileBytes, std::string* error) {
    // stbtt_fontinfo keeps a pointer into these bytes instead of copying them, so `file` has to
    // stay alive and unchanged for as long as `info` is used by Kerning.
    file = std::move(fileBytes);
    auto fontInfo = std::make_shared<stbtt_fontinfo>();
    const int offset = file.empty() ? -1 : stbtt_GetFontOffsetForIndex(file.data(), 0);
    if (offset < 0 || !stbtt_InitFont(fontInfo.get(), file.data(), offset)) {
        *error = "not a TrueType font";
        return false;
    }
    info = fontInfo;
    stbtt_fontinfo* f = fontInfo.get();
    // Chosen so that ascent minus descent is kBakeSize pixels. Descent is normally negative, as it
    // lies below the baseline.
    bakeScale = stbtt_ScaleForPixelHeight(f, kBakeSize);
    int a = 0, d = 0, g = 0;
    stbtt_GetFontVMetrics(f, &a, &d, &g);
    ascent = static_cast<float>(a) * bakeScale;
    descent = static_cast<float>(d) * bakeScale;
    lineGap = static_cast<float>(g) * bakeScale;

    struct Bitmap {
        char32_t codepoint;
        Glyph glyph;
        unsigned char* pixels;
    };
    std::vector<Bitmap> bitmaps;
    for (char32_t cp : BakedCodepoints()) {
        const int index = stbtt_FindGlyphIndex(f, static_cast<int>(cp));
        // Index 0 means that the font lacks the character. The space is kept even then, so that
        // words still have an advance between them.
        if (index == 0 && cp != U' ') continue;
        Glyph glyph;
        glyph.index = index;
        int advance = 0, bearing = 0;
        // The bearing goes unused because the bitmap offset fetched below is already measured from
        // the pen position.
        stbtt_GetGlyphHMetrics(f, index, &advance, &bearing);
        glyph.advance = static_cast<float>(advance) * bakeScale;
        bitmaps.push_back({cp, glyph, nullptr});
    }
    // The distance fields are the slow part of start-up (each pixel measures every edge of its
    // glyph); glyphs are independent and the font is only read, so they are made in parallel.
    std::atomic<size_t> next{0};
    // The shared counter hands each index to exactly one thread, and `bitmaps` is not resized
    // while they run, so the threads write to separate elements without a lock.
    auto work = [&] {
        for (size_t i = next++; i < bitmaps.size(); i = next++) {
            Bitmap& b = bitmaps[i];
            int w = 0, h = 0, xoff = 0, yoff = 0;
            // The outline gets the value 128, and the value falls by 128 / 6, about 21.3, for each
            // pixel outwards: 3 pixels outside is 64 and 6 pixels outside is 0. Blank glyphs such
            // as the space give a null bitmap, which is stored as size 0.
            b.pixels = stbtt_GetGlyphSDF(f, bakeScale, b.glyph.index, kSpread, 128,
                                         128.0f / static_cast<float>(kSpread), &w, &h, &xoff, &yoff);
            b.glyph.width = b.pixels ? w : 0;
            b.glyph.height = b.pixels ? h : 0;
            b.glyph.offsetX = static_cast<float>(xoff);
            b.glyph.offsetY = static_cast<float>(yoff);
        }
    };
    // The calling thread works as well, hence the minus one: a count of 4 starts 3 helpers. With
    // no worker threads available, the call to work() below does everything itself.
    const unsigned helpers = WorkerThreads::Available() ? std::min(WorkerThreads::Count(), 8u) - 1 : 0;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    // The joins must come before anything reads the glyph sizes, which the threads fill in.
    for (std::thread& t : threads)
        t.join();
    // The top of the H gives the capital height. Its bitmap begins kSpread pixels above the
    // outline, so an offsetY of -41 means 35 pixels. A font without an H gets an estimate from the
    // ascent.
    if (const auto it =
            std::find_if(bitmaps.begin(), bitmaps.end(), [](const Bitmap& b) { return b.codepoint == U'H'; });
        it != bitmaps.end())
        capHeight = -(it->glyph.offsetY + static_cast<float>(kSpread));
    else
        capHeight = ascent * 0.7f;

    // Shelf packing, tallest first, one pixel of clearance so that filtering never bleeds.
    std::vector<size_t> order(bitmaps.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting indices leaves `bitmaps` in place. With the tallest first, the first glyph on a
    // shelf sets its height and little space is lost above the others.
    std::sort(order.begin(), order.end(),
              [&](size_t l, size_t r) { return bitmaps[l].glyph.height > bitmaps[r].glyph.height; });
    atlasWidth = 1024;
    int x = 1, y = 1, shelf = 0;
    for (size_t i : order) {
        Glyph& glyph = bitmaps[i].glyph;
        if (glyph.width == 0) continue;
        // Starts a new shelf when the glyph and its clearance would pass the right edge: at x =
        // 1000 a glyph 30 wide needs 1031, more than 1024.
        if (x + glyph.width + 1 > atlasWidth) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        glyph.x = x;
        glyph.y = y;
        x += glyph.width + 1;
        shelf = std::max(shelf, glyph.height);
    }
    atlasHeight = 1;
    // Rounds the height up to a power of two: with y = 200 and a shelf of 50, 251 rows are needed
    // and 256 are made.
    while (atlasHeight < y + shelf + 1)
        atlasHeight *= 2;
    atlas.assign(static_cast<size_t>(atlasWidth) * static_cast<size_t>(atlasHeight), 0);
    // Blank glyphs have height 0, so their null bitmap is not read, yet they still enter the table
    // for their advance.
    for (Bitmap& b : bitmaps) {
        const Glyph& glyph = b.glyph;
        for (int row = 0; row < glyph.height; ++row)
            std::copy_n(b.pixels + row * glyph.width, glyph.width,
                        atlas.begin() + static_cast<std::ptrdiff_t>((glyph.y + row) * atlasWidth + glyph.x));
        if (b.pixels) stbtt_FreeSDF(b.pixels, nullptr);
        glyphs.emplace(b.codepoint, glyph);
    }
    return true;
}

// Falls back to the replacement character, then to '?'. The result is null only when the font has
// none of these, and callers then skip the character.
const Font::Glyph* Font::Find(char32_t codepoint) const {
    if (auto it = glyphs.find(codepoint); it != glyphs.end()) return &it->second;
    if (auto it = glyphs.find(U'\uFFFD'); it != glyphs.end()) return &it->second;
    if (auto it = glyphs.find(U'?'); it != glyphs.end()) return &it->second;
    return nullptr;
}

// `info` is set only by Bake, so a font read from a baked file uses the stored table, whose
// amounts are already in bake pixels.
float Font::Kerning(const Glyph& left, const Glyph& right) const {
    if (auto* f = static_cast<stbtt_fontinfo*>(info.get()))
        return static_cast<float>(stbtt_GetGlyphKernAdvance(f, left.index, right.index)) * bakeScale;
    const auto it = kerning.find(PairKey(left.index, right.index));
    return it == kerning.end() ? 0.0f : it->second;
}

// Measures the range [begin, end) without kerning against the character before `begin`, so a
// line's width does not depend on the text it was cut from. Layout moves its pen by the same rule,
// which keeps aligned lines true to their measured width.
float Font::Advance(const std::vector<char32_t>& text, size_t begin, size_t end, float scale) const {
    float width = 0.0f;
    const Glyph* previous = nullptr;
    for (size_t i = begin; i < end; ++i) {
        const Glyph* glyph = Find(text[i]);
        if (!glyph) continue;
        if (previous) width += Kerning(*previous, *glyph) * scale;
        width += glyph->advance * scale;
        previous = glyph;
    }
    return width;
}

float Font::MeasureWidth(std::string_view utf8, float pixelSize) const {
    const auto text = DecodeUtf8(utf8);
    return Advance(text, 0, text.size(), pixelSize / kBakeSize);
}

// For example, text 200 wide at size 40 with a maxWidth of 150 gets 40 * 150 / 200 = 30. A
// negative maxWidth counts as 0 and gives size 0, for which Layout returns no quads.
float Font::SizeToFit(std::string_view utf8, float pixelSize, float maxWidth) const {
    // Widths grow in proportion to the size (advances and kerning are scaled alike).
    const float width = MeasureWidth(utf8, pixelSize);
    if (width <= maxWidth || width <= 0.0f) return pixelSize;
    return pixelSize * std::max(maxWidth, 0.0f) / width;
}

float Font::LineHeight(float pixelSize) const {
    // Descent is normally negative, so subtracting it adds the part below the baseline.
    return (ascent - descent + lineGap) * pixelSize / kBakeSize;
}

std::vector<Font::Line> Font::BreakLines(const std::vector<char32_t>& text, float scale,
                                         float maxWidth) const {
    std::vector<Line> lines;
    size_t paragraphStart = 0;
    // The <= lets an empty text still give one empty line, and a text ending in '\n' give an empty
    // last line.
    while (paragraphStart <= text.size()) {
        size_t paragraphEnd = paragraphStart;
        while (paragraphEnd < text.size() && text[paragraphEnd] != U'\n')
            ++paragraphEnd;
        // Greedy: take words while the line still fits, then break at the last space.
        size_t lineStart = paragraphStart;
        while (true) {
            size_t lineEnd = lineStart;
            size_t lastFit = lineStart;
            while (lineEnd < paragraphEnd) {
                size_t wordEnd = lineEnd;
                // A step takes the spaces before a word together with the word, so the width
                // tested includes the gap.
                while (wordEnd < paragraphEnd && text[wordEnd] == U' ')
                    ++wordEnd;
                while (wordEnd < paragraphEnd && text[wordEnd] != U' ')
                    ++wordEnd;
                // The first word of a line is accepted without a width test. This keeps an
                // overlong word whole and guarantees that each pass moves forward; otherwise a
                // narrow rectangle would loop forever.
                if (lastFit != lineStart && Advance(text, lineStart, wordEnd, scale) > maxWidth) break;
                lastFit = wordEnd;
                lineEnd = wordEnd;
            }
            Line line;
            line.text.assign(text.begin() + static_cast<std::ptrdiff_t>(lineStart),
                             text.begin() + static_cast<std::ptrdiff_t>(lastFit));
            line.width = Advance(line.text, 0, line.text.size(), scale);
            lines.push_back(std::move(line));
            lineStart = lastFit;
            // Drops the spaces at a break so that the next line starts with its word. Spaces at
            // the start of a paragraph are kept.
            while (lineStart < paragraphEnd && text[lineStart] == U' ')
                ++lineStart;
            if (lineStart >= paragraphEnd) break;
        }
        paragraphStart = paragraphEnd + 1;
    }
    return lines;
}

std::vector<Font::Quad> Font::Layout(std::string_view utf8, float pixelSize, const UiRect& rect,
                                     TextAlignment alignment) const {
    std::vector<Quad> quads;
    if (pixelSize <= 0.0f) return quads;
    const float scale = pixelSize / kBakeSize;
    const auto text = DecodeUtf8(utf8);
    const std::vector<Line> lines = BreakLines(text, scale, rect.Width());
    const float lineHeight = LineHeight(pixelSize);
    const float count = static_cast<float>(lines.size());

    // Relies on the alignment values running row by row, three to a row: 5 gives column 2 and row
    // 1, which is right and middle.
    const int column = static_cast<int>(alignment) % 3; // left, centre, right
    const int row = static_cast<int>(alignment) / 3;    // upper, middle, lower
    float firstBaseline = 0.0f;
    // y points up, so the first baseline is the highest and later lines subtract lineHeight. In
    // the middle case, three lines with a capital height of 14 and a line height of 20 start at
    // centre + 13; the capitals then span centre + 27 to centre - 27.
    if (row == 0)
        firstBaseline = rect.max.y - ascent * scale;
    else if (row == 1)
        firstBaseline =
            rect.Center().y + (capHeight * scale + (count - 1.0f) * lineHeight) * 0.5f - capHeight * scale;
    else
        firstBaseline = rect.min.y - descent * scale + (count - 1.0f) * lineHeight;

    const float invW = 1.0f / static_cast<float>(atlasWidth);
    const float invH = 1.0f / static_cast<float>(atlasHeight);
    float baseline = firstBaseline;
    for (const Line& line : lines) {
        float pen = column == 0   ? rect.min.x
                    : column == 1 ? rect.Center().x - line.width * 0.5f
                                  : rect.max.x - line.width;
        const Glyph* previous = nullptr;
        for (char32_t cp : line.text) {
            const Glyph* glyph = Find(cp);
            if (!glyph) continue;
            if (previous) pen += Kerning(*previous, *glyph) * scale;
            // Blanks make no quad but still move the pen and take part in kerning.
            if (glyph->width > 0) {
                Quad q;
                const float left = pen + glyph->offsetX * scale;
                // offsetY is stored y down while the rectangle is y up, hence the subtraction. The
                // bitmap includes the kSpread border, so the quad reaches past the visible outline
                // on each side.
                const float top = baseline - glyph->offsetY * scale;
                q.rect = {{left, top - static_cast<float>(glyph->height) * scale},
                          {left + static_cast<float>(glyph->width) * scale, top}};
                q.uvTopLeft = {static_cast<float>(glyph->x) * invW, static_cast<float>(glyph->y) * invH};
                q.uvBottomRight = {static_cast<float>(glyph->x + glyph->width) * invW,
                                   static_cast<float>(glyph->y + glyph->height) * invH};
                quads.push_back(q);
            }
            pen += glyph->advance * scale;
            previous = glyph;
        }
        baseline -= lineHeight;
    }
    return quads;
}

} // namespace engine
