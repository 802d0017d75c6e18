/*
 * Drives one PauseState through a table of window events and checks the paused state and the
 * resume report after each. State carries over between rows, so their order matters.
 */
#include "platform/window/PauseState.h"

#include <gtest/gtest.h>

using engine::PauseState;
using Event = PauseState::WindowEvent;

namespace {

TEST(PauseStateTests, PausesWhileAnyReasonHoldsAndReportsTheResumeOnce) {
    struct Step {
        Event event;
        bool paused;
        bool resumed;
    } steps[] = {
        {Event::FocusLost, true, false},
        {Event::Minimized, true, false},
        {Event::FocusGained, true, false}, // still minimised
        {Event::Restored, false, true},    // back: the loop resets its clock once
        {Event::Hidden, true, false},
        {Event::Shown, false, true},
        {Event::FocusGained, false, false}, // focus again without a pause is no resume
    };
    PauseState state;
    EXPECT_FALSE(state.IsPaused());
    for (const Step& s : steps) {
        state.OnWindowEvent(s.event);
        EXPECT_EQ(state.IsPaused(), s.paused) << static_cast<int>(s.event);
        EXPECT_EQ(state.TakeResumed(), s.resumed) << static_cast<int>(s.event);
        // The call above already took the resume if there was one, so a second call gives false on
        // each row.
        EXPECT_FALSE(state.TakeResumed()) << "a resume is reported once";
    }
}

} // namespace
