#include "platform/core/Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Which kind of press a polled frame carries, as one letter: P(ointer), T(ouch), S(pace), or -.
char PressOf(const InputFrame& in) {
    if (in.pointerPressed) return 'P';
    if (in.touchPressed) return 'T';
    if (in.keyPressed[static_cast<int>(Key::Space)]) return 'S';
    return '-';
}

TEST(ScriptedInputTests, EachTapLandsInItsOwnFrameWithItsKindAndPosition) {
    ScriptedInput input;
    // Added out of order: the frame decides, not the order of adding.
    input.Add({5, ScriptedInput::Kind::Space});
    input.Add({2, ScriptedInput::Kind::Pointer, {10.0f, 20.0f}});
    input.Add({3, ScriptedInput::Kind::Touch});
    std::string seen;
    glm::vec2 positionAt2{0.0f};
    for (int frame = 1; frame <= 7; ++frame) {
        InputFrame in;
        input.Poll(frame, in);
        seen += PressOf(in);
        if (frame == 2) positionAt2 = in.pointerPosition;
    }
    EXPECT_EQ(seen, "-PT-S--");
    EXPECT_EQ(positionAt2, glm::vec2(10.0f, 20.0f));
}

TEST(ScriptedInputTests, TapsOfPastFramesAreLetGoAndAFrameCanBePolledAgain) {
    ScriptedInput input(std::vector<int>{3, 5, 100});
    InputFrame in;
    input.Poll(3, in);
    EXPECT_EQ(PressOf(in), 'P');
    // The same frame polled again still has its tap.
    in.Clear();
    input.Poll(3, in);
    EXPECT_EQ(PressOf(in), 'P');
    EXPECT_EQ(input.PendingTaps(), 3u);

    in.Clear();
    input.Poll(6, in);
    EXPECT_EQ(PressOf(in), '-');
    // Only the tap still to come is kept, however long the script has run.
    EXPECT_EQ(input.PendingTaps(), 1u);
    in.Clear();
    input.Poll(100, in);
    EXPECT_EQ(PressOf(in), 'P');
}

} // namespace
