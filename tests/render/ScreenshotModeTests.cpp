// The binary's --screenshot mode: a PNG of the asked size, the same bytes for the same frame,
// and a clear failure when the file cannot be written.
#include "platform/render/ImageFile.h"
#include "render/support/GameBinary.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

using namespace render_testing;
using handoff::testing::ShellRun;

namespace {

// Each call is one complete run of the game binary. The caller puts the output path first and the
// options after it, and gets back the exit code and the printed text to check before opening the
// picture.
ShellRun Shot(const std::string& arguments) {
    return RunGameBinary("--screenshot " + arguments);
}

// Binary mode keeps the bytes exactly as stored, with no newline translation. A file that cannot
// be opened gives an empty string, not an error.
std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScreenshotModeTests, WritesTheAskedFrameAtTheAskedSizeTheSameEveryTime) {
    handoff::testing::TempDirectory dir;
    const std::string first = (dir.Path() / "first.png").string();
    const std::string second = (dir.Path() / "second.png").string();
    const ShellRun a = Shot(first + " --level 1 --frame 40 --taps 10 --size 180x320");
    ASSERT_EQ(a.exitCode, 0) << a.out;
    const ShellRun b = Shot(second + " --level 1 --frame 40 --taps 10 --size 180x320");
    ASSERT_EQ(b.exitCode, 0) << b.out;

    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(engine::ReadImage(first, w, h, rgba));
    EXPECT_EQ(w, 180);
    EXPECT_EQ(h, 320);
    std::set<std::uint32_t> colours;
    // Red, green and blue are packed into one 24-bit key and alpha is left out: 1, 2, 3 becomes 1
    // + 512 + 196608 = 197121. The i + 3 bound keeps the reads inside the buffer.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        colours.insert(rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16);
    EXPECT_GT(colours.size(), 200u) << "a drawn level, not an empty picture";
    // This compares the encoded files, not the decoded pixels, so the PNG writing has to be
    // repeatable as well as the drawing.
    EXPECT_EQ(Bytes(first), Bytes(second)) << "the same frame of the same taps is the same picture";
}

// --no-hud: the same frame's scene without the HUD drawn over it.
TEST(ScreenshotModeTests, NoHudDrawsTheSameSceneWithoutTheHud) {
    handoff::testing::TempDirectory dir;
    const std::string withHud = (dir.Path() / "hud.png").string();
    const std::string withoutHud = (dir.Path() / "scene.png").string();
    const ShellRun a = Shot(withHud + " --level 1 --frame 40 --size 180x320");
    ASSERT_EQ(a.exitCode, 0) << a.out;
    const ShellRun b = Shot(withoutHud + " --level 1 --frame 40 --size 180x320 --no-hud");
    ASSERT_EQ(b.exitCode, 0) << b.out;

    int w = 0, h = 0, w2 = 0, h2 = 0;
    std::vector<std::uint8_t> hud, scene;
    ASSERT_TRUE(engine::ReadImage(withHud, w, h, hud));
    ASSERT_TRUE(engine::ReadImage(withoutHud, w2, h2, scene));
    // Equal lengths let one index walk both buffers below.
    ASSERT_EQ(hud.size(), scene.size());
    std::set<std::uint32_t> colours;
    std::size_t differing = 0;
    for (size_t i = 0; i + 3 < scene.size(); i += 4) {
        colours.insert(scene[i] | scene[i + 1] << 8 | scene[i + 2] << 16);
        // A pixel counts once however many of its channels differ.
        if (scene[i] != hud[i] || scene[i + 1] != hud[i + 1] || scene[i + 2] != hud[i + 2]) ++differing;
    }
    const std::size_t pixels = scene.size() / 4;
    EXPECT_GT(colours.size(), 200u) << "the level is drawn";
    EXPECT_GT(differing, 0u) << "the HUD is left out";
    // At 180x320 there are 57600 pixels, so at most 14399 may differ.
    EXPECT_LT(differing, pixels / 4) << "only where the HUD was: " << differing << " of " << pixels << " pixels differ";
}

TEST(ScreenshotModeTests, AFileThatCannotBeWrittenFailsAndSaysWhich) {
    const ShellRun run = Shot("/nonexistent-folder/shot.png --level 1 --frame 2 --size 64x64");
    // Exactly 1 is expected, so a run that ends with some other non-zero code fails here too.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("/nonexistent-folder/shot.png"), std::string::npos) << run.out;
}

} // namespace
