// Bakes a TrueType font into the game's distance-field atlas and writes it in the baked form
// that the game loads at start-up (see platform/render/Font.h):
//
//   handoff_bake_font IN.ttf OUT.font
//
// The `regenerate_font` target runs it on content/font/DejaVuSans-Bold.ttf into
// assets/Fonts/DejaVuSans-Bold.font; the output depends only on the font and the baking code,
// and a test fails when the committed file differs from a fresh bake.
#include "platform/render/Font.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: handoff_bake_font IN.ttf OUT.font\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "handoff_bake_font: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    const auto font = engine::Font::FromBytes(std::move(bytes), &error);
    if (!font) {
        std::fprintf(stderr, "handoff_bake_font: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> baked = font->Serialise();
    const std::string temporary = std::string(argv[2]) + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(baked.data()), static_cast<std::streamsize>(baked.size()));
        if (!out) {
            std::fprintf(stderr, "handoff_bake_font: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "handoff_bake_font: cannot replace %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %d x %d atlas, %zu bytes\n", argv[2], font->AtlasWidth(), font->AtlasHeight(), baked.size());
    return 0;
}
