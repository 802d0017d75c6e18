// Feeds real SDL events through the pump, with SDL's dummy video driver (no display needed).
#include "platform/window/SdlEventPump.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace engine;

namespace {

class SdlEventPumpTests : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL picks its video driver during SDL_Init, so this has to be set first. The final 1
        // replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        window = SDL_CreateWindow("test", 0, 0, 540, 960, 0);
        ASSERT_TRUE(window) << SDL_GetError();
        // Creating a window can queue events of its own. They are gathered and dropped here so
        // that a test sees just the events it pushes.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // gtest runs TearDown even after a fatal failure in SetUp, so the window may still be
        // null.
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    void PushWindowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.windowID = SDL_GetWindowID(window);
        SDL_PushEvent(&e);
    }
    void PushKey(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
    SDL_Window* window = nullptr;
};

TEST_F(SdlEventPumpTests, FocusLossPausesAndFocusReturnResumes) {
    SdlEventPump pump(window);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pump.Pump(false);
    EXPECT_TRUE(pump.Pause().IsPaused());
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    pump.Pump(true); // returns because an event is queued
    EXPECT_FALSE(pump.Pause().IsPaused());
    EXPECT_TRUE(pump.Pause().TakeResumed());
}

TEST_F(SdlEventPumpTests, PressesBecomeOneFrameOfInputAndEscapeQuits) {
    SdlEventPump pump(window);
    PushKey(SDLK_SPACE);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 10;
    click.button.y = 20;
    SDL_PushEvent(&click);
    // One Pump takes in both the key and the click; the Poll that follows hands them over
    // together.
    pump.Pump(false);
    InputFrame frame;
    pump.Poll(1, frame);
    EXPECT_TRUE(frame.keyPressed[static_cast<int>(Key::Space)]);
    EXPECT_TRUE(frame.pointerPressed);
    InputFrame next;
    // There is no Pump between the two polls, so the press can be gone only because the first Poll
    // used it up.
    pump.Poll(2, next);
    EXPECT_FALSE(next.pointerPressed) << "a press counts in one frame only";
    // Checked before Escape is pushed, to show that the space key and the click did not ask to
    // quit.
    EXPECT_FALSE(pump.QuitRequested());
    PushKey(SDLK_ESCAPE);
    pump.Pump(false);
    EXPECT_TRUE(pump.QuitRequested());
}

} // namespace
