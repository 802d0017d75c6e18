// The level of detail follows the size on screen, with a band that keeps a mesh near a switch
// from flickering between two levels.
#include "platform/render/DetailChoice.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(DetailChoiceTests, TheCoarsestLevelWithinTheThresholdUnlessTheLastOneIsStillWithinTheBand) {
    struct Case {
        const char* what;
        float pixels[4]; // one cube of each level on screen; level 0 is the mesh itself
        int previous;
        int expected;
    };
    const Case cases[] = {
        {"near: every cube spans more than a pixel and a half", {0.0f, 2.0f, 4.0f, 8.0f}, 0, 0},
        {"smaller on screen: level 1 fits", {0.0f, 1.4f, 2.8f, 5.6f}, 0, 1},
        {"far: the coarsest fits", {0.0f, 0.2f, 0.4f, 0.8f}, 0, 3},
        {"far, coming from full detail in one step", {0.0f, 0.2f, 0.4f, 0.8f}, 0, 3},
        {"coming nearer: level 2 is kept inside the band", {0.0f, 0.9f, 1.8f, 3.6f}, 2, 2},
        {"nearer still, past the band: back to level 1", {0.0f, 1.0f, 2.0f, 4.0f}, 2, 1},
        {"going away: coarser as soon as it fits, not only past the band", {0.0f, 0.7f, 1.5f, 3.0f}, 1, 2},
        {"a previous level out of range is ignored", {0.0f, 2.0f, 4.0f, 8.0f}, 7, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseDetail(c.pixels, 4, c.previous, 1.5f, 1.25f), c.expected) << c.what;
}

// A mesh moving back and forth across a switch changes level once each way, not every frame.
TEST(DetailChoiceTests, AMeshWobblingAcrossASwitchChangesLevelOnlyOnceEachWay) {
    int level = 0, changes = 0;
    for (int frame = 0; frame < 200; ++frame) {
        // Level 1's cube spans 1.5 px +- 8 %: across the threshold every few frames.
        const float wobble = 1.5f * (1.0f + 0.08f * ((frame / 3) % 2 == 0 ? 1.0f : -1.0f));
        const float pixels[3] = {0.0f, wobble, 2.0f * wobble};
        const int next = ChooseDetail(pixels, 3, level, 1.5f, 1.25f);
        changes += next != level ? 1 : 0;
        level = next;
    }
    EXPECT_EQ(changes, 1) << "once coarser, it stays inside the band";
    EXPECT_EQ(level, 1);
}

} // namespace
