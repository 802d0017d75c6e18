// The settings survive a restart of the binary: one run taps the gear and the switches (at
// their screen positions, through the UI's hit-testing), later runs find them off: the
// window shows them off, and a headless level played with sharing off leaves no analytics
// event behind.
#include "platform/core/Math.h"
#include "platform/render/ImageFile.h"
#include "render/support/GameBinary.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <string>

using namespace render_testing;
using handoff::testing::ShellRun;

namespace {

// The colour at (x, y) from the top-left of a 540x960 shot.
glm::ivec3 PixelAt(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

TEST(SettingsRestartTests, SwitchesTurnedOffInOneRunAreOffInTheNext) {
    handoff::testing::TempDirectory data;
    const std::string dir = " --data-dir " + data.Path().string();
    const std::string shot = (data.Path() / "settings.png").string();

    // Sharing on (the default): a played level leaves its events in the outbox.
    ShellRun played = RunGameBinary("--headless --level 1 --taps 2" + dir);
    ASSERT_EQ(played.exitCode, 0) << played.out;
    ShellRun outbox = RunGameBinary("--analytics-outbox" + dir);
    ASSERT_NE(outbox.out.find("level_start"), std::string::npos) << outbox.out;

    ShellRun flipped = RunGameBinary("--screenshot " + shot + " --level 1 --frame 60" + dir +
                         " --press SettingsButton@10 --press SoundToggle@40 --press VibrationToggle@44"
                         " --press ShareUsageToggle@48");
    ASSERT_EQ(flipped.exitCode, 0) << flipped.out;
    outbox = RunGameBinary("--analytics-outbox" + dir);
    EXPECT_EQ(outbox.out.find("level_start"), std::string::npos) << "emptied when turned off\n" << outbox.out;

    // A new run: the window shows all three off (each knob on the left, its track grey).
    ShellRun reopened = RunGameBinary("--screenshot " + shot + " --level 1 --frame 40 --press SettingsButton@10" + dir);
    ASSERT_EQ(reopened.exitCode, 0) << reopened.out;
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(engine::ReadImage(shot, w, h, rgba));
    ASSERT_EQ(w, 540);
    for (int row : {355, 440, 525}) {
        SCOPED_TRACE(row);
        const glm::ivec3 left = PixelAt(rgba, w, 385, row), right = PixelAt(rgba, w, 440, row);
        EXPECT_GT(left.r, 230) << "the knob is on the left";
        EXPECT_LT(right.r, 160) << "the right of the track is bare";
        EXPECT_LT(std::abs(right.g - right.r), 25) << "and grey, not green";
    }

    // And a level played now records nothing.
    played = RunGameBinary("--headless --level 1 --taps 2" + dir);
    ASSERT_EQ(played.exitCode, 0) << played.out;
    outbox = RunGameBinary("--analytics-outbox" + dir);
    EXPECT_EQ(outbox.out.find("level_"), std::string::npos) << outbox.out;
    EXPECT_EQ(outbox.out.find("activate"), std::string::npos) << outbox.out;
}

} // namespace
