// Which assets folder a program uses when none is set: the variable, the installed assets
// beside the program, an "assets" folder of the build or source tree above it.
#include "platform/resources/AssetsFolder.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(AssetsFolderTests, TheVariableThenTheInstalledAssetsThenATreeAbove) {
    // The installed layout the build was configured with, e.g. bin/ and share/handoff.
    const fs::path program = "prefix/bin/handoff";
    const fs::path installed = (program.parent_path() / engine::InstalledAssetsFromProgram()).lexically_normal();
    struct Case {
        const char* why;
        std::vector<fs::path> configs; // folders that hold a config.json, relative to the scratch folder
        fs::path program;
        const char* variable;
        fs::path expected;
    } cases[] = {
        {"installed", {installed, "assets"}, program, nullptr, installed},
        {"the variable over everything", {installed}, program, "elsewhere", "elsewhere"},
        {"an empty variable is not set", {installed}, program, "", installed},
        {"a build tree's link", {"build/release/assets"}, "build/release/tests/t", nullptr, "build/release/assets"},
        {"an installed folder without config.json is not the assets", {"assets"}, program, nullptr, "assets"},
        {"nothing found names the installed place", {}, program, nullptr, installed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        handoff::testing::TempDirectory scratch;
        const fs::path root = scratch.Path();
        fs::create_directories(root / installed);
        for (const fs::path& folder : c.configs) {
            fs::create_directories(root / folder);
            std::ofstream(root / folder / "config.json") << "{}";
        }
        const std::string variable = c.variable && *c.variable ? (root / c.variable).string() : std::string();
        const fs::path found = engine::FindAssetsFolder(root / c.program, c.variable ? variable.c_str() : nullptr);
        EXPECT_EQ(found, root / c.expected);
    }
}

} // namespace
