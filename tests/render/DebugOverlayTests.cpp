// The F1 tuning overlay over a drawn frame: off until toggled, drawn over the picture when
// on, keeping from the game only the input that lands on it; its JSON copy of the values.
#include "platform/core/World.h"
#include "platform/render/DebugOverlay.h"
#include "platform/render/JsonFieldWriter.h"
#include "platform/render/PostProcessing.h"
#include "platform/render/Renderer.h"
#include "platform/window/SdlWindow.h"
#include "render/support/RenderFixture.h"
#include "render/support/TestCourse.h"
#include "render/support/VirtualDisplay.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace render_testing;

namespace {

// These events are passed straight to HandleEvent rather than through SDL's queue, so just the
// fields set here carry meaning and the rest stay zero.
SDL_Event Key(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    return e;
}

// SDL_Event is a union whose motion and button members lay out their coordinates differently, so
// the position must be written through the member that matches the type.
SDL_Event Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
    }
    return e;
}

TEST(DebugOverlayTests, ToggledByF1DrawnOverThePictureAndKeepingItsOwnClicks) {
    // The test draws and reads back real pixels, so it is skipped with the reason when no display
    // can be had.
    if (!VirtualDisplay::Ensure()) GTEST_SKIP() << VirtualDisplay::Reason();
    engine::SdlWindow::Settings settings;
    settings.width = 540;
    settings.height = 960;
    settings.hidden = true;
    engine::SdlWindow window(settings);
    auto world = std::make_unique<engine::World>();
    engine::Renderer& renderer = world->Service<engine::Renderer>();
    renderer.SetOutputSize(window.DrawableWidth(), window.DrawableHeight());
    TestCourse::Build(true);
    world->SetTimeScale(0.0f); // a still scene: each frame draws the same picture
    {
        // The overlay holds on to the window and the world it is given, so the inner block ends
        // its life before the world is reset below.
        engine::DebugOverlay overlay(window, *world);
        EXPECT_FALSE(overlay.Visible()) << "off by default";
        // Draws the overlay after the world's step, so the pixels read back hold the finished
        // picture with the overlay on top.
        auto frame = [&] {
            world->Step(1.0 / 60.0);
            overlay.Draw();
            return renderer.ReadScreenPixels();
        };
        world->Step(1.0 / 60.0);
        world->Step(1.0 / 60.0);
        // The baseline, read without a call to overlay.Draw. As time stands still, the hidden
        // overlay's frame must match it byte for byte.
        const std::vector<std::uint8_t> bare = renderer.ReadScreenPixels();
        const std::vector<std::uint8_t> plain = frame();
        EXPECT_EQ(plain, bare) << "hidden, it leaves the picture alone";
        const SDL_Event click = Mouse(SDL_MOUSEBUTTONDOWN, 60, 60);
        EXPECT_FALSE(overlay.HandleEvent(&click)) << "hidden, clicks go to the game";

        const SDL_Event f1 = Key(SDLK_F1);
        EXPECT_TRUE(overlay.HandleEvent(&f1)) << "the toggle key is the overlay's";
        EXPECT_TRUE(overlay.Visible());
        // The pointer is put over the panel before the click, at the same spot where the hidden
        // overlay let the click through.
        const SDL_Event over = Mouse(SDL_MOUSEMOTION, 60, 60);
        overlay.HandleEvent(&over);
        frame(); // the panel finds its size on its first frame
        const std::vector<std::uint8_t> shown = frame();
        EXPECT_NE(shown, plain) << "shown, it draws over the picture";
        Picture{renderer.OutputWidth(), renderer.OutputHeight(), shown}.SaveForInspection("overlay");
        // The frame-time graph spans the panel (it once drew as a one-point sliver) and every
        // label is whole in the default 360-point panel (it once read "BloomThreshol").
        const engine::DebugOverlay::PanelLayout& layout = overlay.LastPanelLayout();
        EXPECT_GT(layout.contentWidth, 250.0f);
        EXPECT_NEAR(layout.graphWidth, layout.contentWidth, 1.0f);
        EXPECT_EQ(layout.graphHeight, 50.0f);
        EXPECT_EQ(layout.clippedLabels, 0);
        EXPECT_TRUE(overlay.HandleEvent(&click)) << "a click on the panel stays with the panel";
        // The button is released before the pointer leaves, so the next move is not a drag that
        // began on the panel.
        const SDL_Event up = Mouse(SDL_MOUSEBUTTONUP, 60, 60);
        overlay.HandleEvent(&up);
        frame();
        const SDL_Event away = Mouse(SDL_MOUSEMOTION, 500, 920);
        overlay.HandleEvent(&away);
        // A frame is drawn between the move and the click, so the overlay has taken in the new
        // pointer position by the time it must decide whose click it is.
        frame();
        const SDL_Event elsewhere = Mouse(SDL_MOUSEBUTTONDOWN, 500, 920);
        EXPECT_FALSE(overlay.HandleEvent(&elsewhere)) << "a click beside it reaches the game";
        // Sent while the overlay is still visible, which is when it could have kept the key.
        const SDL_Event escape = Key(SDLK_ESCAPE);
        EXPECT_FALSE(overlay.HandleEvent(&escape)) << "Escape always reaches the game";

        EXPECT_TRUE(overlay.HandleEvent(&f1));
        EXPECT_FALSE(overlay.Visible());
    }
    // Destroys the world while the window it drew to still exists.
    world.reset();
}

TEST(DebugOverlayTests, TheValuesAreCopiedAsTheFieldsOfASceneFile) {
    engine::PostProcessingSettings s;
    s.Bloom = true;
    s.BloomColor = {1.0f, 0.5f, 0.25f, 1.0f};
    s.BloomThreshold = 0.85f;
    // The quotes inside the path check that the writer escapes strings; unescaped, they would make
    // the parse below throw.
    s.SourceLut = "Textures/Luts/Warm \"v2\"";
    engine::JsonFieldWriter writer;
    s.Describe(writer);
    const nlohmann::json fields = nlohmann::json::parse(writer.Text());
    // Pins the number of described fields, so adding or removing one in Describe means changing
    // this count too.
    EXPECT_EQ(fields.size(), 18u);
    EXPECT_EQ(fields["Bloom"], true);
    // 1, 0.5 and 0.25 are exact in binary, so they compare equal as doubles. 0.85 is rounded when
    // stored as a float and needs the tolerance below.
    EXPECT_EQ(fields["BloomColor"], nlohmann::json::array({1.0, 0.5, 0.25, 1.0}));
    EXPECT_NEAR(fields["BloomThreshold"].get<double>(), 0.85, 1e-6);
    EXPECT_EQ(fields["SourceLut"], "Textures/Luts/Warm \"v2\"");
    // Not set above, so this shows that a field left at its default is written out too.
    EXPECT_EQ(fields["LUT"], false);
}

} // namespace
