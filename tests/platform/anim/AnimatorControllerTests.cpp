/*
 * Checks that AnimatorController::Load keeps one shared controller for each pair of resource path
 * and assets folder. Two temporary folders hold a file of the same name with different state
 * names, and the test moves the resource root from one to the other and back, comparing pointers
 * and state names.
 */
#include "platform/anim/AnimatorController.h"

#include "platform/resources/Resources.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace engine;

namespace {

// A controller whose one state is named `state`, with a clip that moves nothing.
std::string ControllerWithState(const std::string& state) {
    return R"({"clips": [{"name": "Still", "duration": 1}], "defaultState": ")" + state +
           R"(", "states": [{"name": ")" + state + R"(", "clip": "Still"}]})";
}

TEST(AnimatorControllerCacheTests, OneLoadPerPathAndAssetsFolderEvenWhenTheFolderChangesBack) {
    handoff::testing::TempDirectory first, second;
    const std::pair<const std::filesystem::path*, const char*> folders[] = {{&first.Path(), "First"},
                                                                            {&second.Path(), "Second"}};
    for (const auto& [dir, state] : folders) {
        std::filesystem::create_directories(*dir / "Animators");
        std::ofstream(*dir / "Animators/Door.controller.json") << ControllerWithState(state);
    }
    const std::filesystem::path previousRoot = Resources::Root();
    Resources::SetRoot(first.Path());
    // The path omits the .json ending that the file on disk has.
    auto fromFirst = AnimatorController::Load("Animators/Door.controller");
    ASSERT_TRUE(fromFirst);
    EXPECT_EQ(AnimatorController::Load("Animators/Door.controller"), fromFirst) << "loaded once, then shared";
    Resources::SetRoot(second.Path());
    auto fromSecond = AnimatorController::Load("Animators/Door.controller");
    ASSERT_TRUE(fromSecond);
    EXPECT_EQ(fromSecond->states.at(0).name, "Second") << "the same path in another folder is another file";
    // Equal pointers here show that the first entry outlived the change of folder; a reload would
    // have made a new object.
    Resources::SetRoot(first.Path());
    EXPECT_EQ(AnimatorController::Load("Animators/Door.controller"), fromFirst);
    // The cache and the root outlive this test, so both are put back; otherwise later tests could
    // meet entries from the deleted folders.
    AnimatorController::ClearCache();
    Resources::SetRoot(previousRoot);
}

} // namespace
