// A font asset is read from the assets folder, and from the system's DejaVu folder when a
// package leaves our copy out.
#include "platform/render/FontFile.h"

#include "platform/resources/Resources.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using engine::FindFontFile;
using engine::Resources;
namespace fs = std::filesystem;

TEST(FontFileTests, TheAssetsCopyFirstThenTheSystemsTwin) {
    handoff::testing::TempDirectory assets, system;
    fs::create_directories(assets.Path() / "Fonts");
    std::ofstream(assets.Path() / "config.json") << "{}";
    std::ofstream(assets.Path() / "Fonts" / "Ours.ttf") << "ours";
    std::ofstream(system.Path() / "Ours.ttf") << "system's";
    std::ofstream(system.Path() / "SystemOnly.ttf") << "system's";
    std::ofstream(system.Path() / "Elsewhere.ttf") << "system's";
    const fs::path previous = Resources::Root();
    Resources::SetRoot(assets.Path());

    struct Case {
        const char* assetPath;
        std::optional<fs::path> expected;
    } cases[] = {
        {"Fonts/Ours.ttf", assets.Path() / "Fonts" / "Ours.ttf"},
        {"Fonts/SystemOnly.ttf", system.Path() / "SystemOnly.ttf"},
        {"Fonts/Missing.ttf", std::nullopt},
        // Only a file right in Fonts/ has a twin, and only by its own name.
        {"Elsewhere.ttf", std::nullopt},
        {"Fonts/sub/Elsewhere.ttf", std::nullopt},
        {"Fonts/../Elsewhere.ttf", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assetPath);
        std::string error;
        std::optional<fs::path> found = FindFontFile(c.assetPath, system.Path(), &error);
        EXPECT_EQ(found, c.expected);
        if (!c.expected) {
            EXPECT_NE(error.find(c.assetPath), std::string::npos) << error;
        }
    }
    std::string error;
    FindFontFile("Fonts/Missing.ttf", system.Path(), &error);
    EXPECT_NE(error.find(system.Path().string()), std::string::npos) << "says where else it looked: " << error;
    Resources::SetRoot(previous);
}

} // namespace
