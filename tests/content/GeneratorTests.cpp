// The generator writes the same bytes every time, and the committed assets are exactly what it
// writes, so nobody edits a generated file by hand or forgets to regenerate.

#include "GltfProbe.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

using namespace handoff::contenttests;

namespace {

std::vector<std::pair<std::string, std::string>>
Only(const std::vector<std::pair<std::string, std::string>>& files, const std::string& prefix) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : files)
        if (f.first.rfind(prefix, 0) == 0) out.push_back(f);
    return out;
}

} // namespace

TEST(GeneratorTests, TwoRunsWriteIdenticalBytes) {
    handoff::testing::TempDirectory first, second;
    ASSERT_EQ(RunGenerator(first.Path()), 0);
    ASSERT_EQ(RunGenerator(second.Path()), 0);
    auto a = ReadTree(first.Path());
    auto b = ReadTree(second.Path());
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].first, b[i].first);
        EXPECT_TRUE(a[i].second == b[i].second) << a[i].first << " differs between runs";
    }
}

TEST(GeneratorTests, CommittedAssetsAreWhatTheGeneratorWrites) {
    handoff::testing::TempDirectory fresh;
    ASSERT_EQ(RunGenerator(fresh.Path()), 0);
    auto generated = ReadTree(fresh.Path());
    auto committed = ReadTree(AssetsDir());
    for (const char* dir : {"Models/", "Animators/"}) {
        auto want = Only(generated, dir);
        auto have = Only(committed, dir);
        ASSERT_FALSE(want.empty()) << dir;
        // Every generated file is committed unchanged (other files may sit beside them).
        for (const auto& [path, bytes] : want) {
            const std::string& name = path;
            auto it = std::find_if(have.begin(), have.end(), [&](const auto& f) { return f.first == name; });
            ASSERT_NE(it, have.end()) << path << " is not committed; run the regenerate_content target";
            EXPECT_TRUE(it->second == bytes) << path << " is stale; run the regenerate_content target";
        }
    }
}

TEST(GeneratorTests, RejectsAMissingOutputArgument) {
    std::string command = "\"" + GeneratorBinary().string() + "\" --out > /dev/null 2>&1";
    int status = std::system(command.c_str());
    EXPECT_NE(status, 0);
}
