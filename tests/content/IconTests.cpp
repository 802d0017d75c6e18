// The installed icons are the generator's drawing of the ball, committed unchanged, at every
// size of the hicolor theme the game installs.

#include "GltfProbe.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <memory>

using namespace handoff::contenttests;

namespace {

// Both tests rely on this list: its length is the number of files the generator must write, and
// each value names one committed file, such as 512.png.
const int kSizes[] = {512, 256, 128, 64, 48, 32, 16};

std::filesystem::path CommittedIcons() { return AssetsDir().parent_path() / "packaging" / "icons"; }

// The quotes keep paths with spaces whole. Only standard output is discarded, so the generator's
// error output still shows up in the test log. The result is the status from std::system, where 0
// means success.
int RunIcons(const std::filesystem::path& out) {
    std::string command = "\"" + GeneratorBinary().string() + "\" --icons \"" + out.string() + "\" \"" +
                          (AssetsDir() / "Models" / "Ball.gltf").string() + "\" > /dev/null";
    return std::system(command.c_str());
}

} // namespace

TEST(IconTests, CommittedIconsAreWhatTheGeneratorDraws) {
    handoff::testing::TempDirectory fresh;
    ASSERT_EQ(RunIcons(fresh.Path()), 0);
    auto generated = ReadTree(fresh.Path());
    auto committed = ReadTree(CommittedIcons());
    // The loop below walks the generated files, so without this count an empty output would pass.
    ASSERT_EQ(generated.size(), std::size(kSizes));
    for (const auto& [file, bytes] : generated) {
        // A structured binding can't be captured by a lambda in C++17, hence the plain reference.
        const std::string& name = file;
        auto it = std::find_if(committed.begin(), committed.end(), [&](const auto& f) { return f.first == name; });
        ASSERT_NE(it, committed.end()) << name << " is not committed; run the regenerate_content target";
        // Comparing inside EXPECT_TRUE keeps the raw image bytes out of the failure message.
        EXPECT_TRUE(it->second == bytes) << "packaging/icons/" << name << " is stale; run the regenerate_content target";
    }
}

TEST(IconTests, EverySizeIsSquareWithClearCornersAndAnOpaqueBall) {
    for (int size : kSizes) {
        SCOPED_TRACE(size);
        const std::string file = (CommittedIcons() / (std::to_string(size) + ".png")).string();
        int w = 0, h = 0, channels = 0;
        // The deleter also frees the pixels when an ASSERT leaves the test early.
        std::unique_ptr<unsigned char, void (*)(void*)> pixels(stbi_load(file.c_str(), &w, &h, &channels, 4),
                                                               stbi_image_free);
        ASSERT_TRUE(pixels) << file;
        EXPECT_EQ(w, size);
        EXPECT_EQ(h, size);
        // The 4 passed to stbi_load forces RGBA in memory, while channels still reports what the
        // file itself holds.
        EXPECT_EQ(channels, 4) << "an icon needs its alpha channel";
        // Four bytes per pixel, alpha last: for w = 16, pixel (1, 2) gives (2 * 16 + 1) * 4 + 3 =
        // 135.
        auto alpha = [&](int x, int y) { return pixels.get()[(static_cast<size_t>(y) * w + x) * 4 + 3]; };
        EXPECT_EQ(alpha(0, 0), 0);
        EXPECT_EQ(alpha(w - 1, h - 1), 0);
        EXPECT_EQ(alpha(w / 2, h / 2), 255);
        // The ball's centre is light (white or grey panels), not the grass around it.
        const unsigned char* centre = &pixels.get()[(static_cast<size_t>(h / 2) * w + w / 2) * 4];
        EXPECT_GT(centre[0] + centre[1] + centre[2], 3 * 60) << "dark centre";
    }
}
