// The screen effect as drawn: each group changes the picture only while it is on, in the
// way its values say; edits show only after a re-create; the scene's EditValues drives it.
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/CourseRenderer.h"
#include "platform/render/ImageFile.h"
#include "platform/render/PostProcessing.h"
#include "platform/render/Renderer.h"
#include "platform/resources/Resources.h"
#include "render/support/RenderFixture.h"
#include "render/support/TestCourse.h"
#include "support/TempDirectory.h"
#include "tools/EditValues.h"

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace render_testing;

namespace {

// Renders one fixed scene under different effect settings and compares the pictures, sometimes
// byte for byte and sometimes by mean brightness or colourfulness. Settings reach the picture in
// two steps: they are written to the renderer's effect, then the effect is re-created, and most
// tests go through the helper that does both and draws. Byte-exact comparison works because time
// stands still and the camera never moves. The last test lets a scene component drive the effect
// instead and then ends the world to check that the current effect goes with it.
class PostProcessingTests : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one must stop by
        // itself before it touches the world.
        if (IsSkipped()) return;
        World().SetTimeScale(0.0f);
        engine::GameObject& cam = engine::GameObject::Create("Camera");
        cam.GetTransform().SetPosition({0.0f, 5.0f, -6.0f});
        cam.GetTransform().SetEulerAngles({30.0f, 0.0f, 0.0f});
        cam.AddComponent<engine::Camera>();
        auto& course = engine::GameObject::Create("Course").AddComponent<engine::CourseRenderer>();
        course.GetTransform().SetPosition({0.0f, 0.0f, 20.0f});
    }
    engine::PostProcessing& Effect() { return Renderer().PostEffect(); }
    // Starts from default settings on each call, so nothing from an earlier picture stays on. The
    // re-create must come after the edit, since edits alone do not reach the picture.
    Picture Apply(const std::function<void(engine::PostProcessingSettings&)>& edit) {
        Effect().settings = {};
        edit(Effect().settings);
        Effect().Recreate();
        return Draw();
    }
    // How colourful a picture is: the widest gap between a pixel's strongest and weakest channel.
    // Grey (90, 90, 90) gives 0 and (200, 120, 80) gives 120. Every third pixel of every third row
    // is read, and alpha is ignored.
    static int MaxChannelSpread(const Picture& p) {
        int spread = 0;
        for (int y = 0; y < p.height; y += 3)
            for (int x = 0; x < p.width; x += 3) {
                const glm::ivec4 c = p.At(x, y);
                spread = std::max(spread, std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}));
            }
        return spread;
    }
};

TEST_F(PostProcessingTests, EachGroupChangesThePictureOnlyWhileItIsOn) {
    using Settings = engine::PostProcessingSettings;
    struct Case {
        const char* name;
        std::function<void(Settings&)> values; // the group's values, with its switch left off
        std::function<void(Settings&)> on;
        // Receives the picture with no group on and the one with this group on.
        std::function<void(const Picture& base, const Picture& on)> check;
    } cases[] = {
        {"bloom",
         [](Settings& s) {
             s.BloomThreshold = 0.2f;
             s.BloomAmount = 2.0f;
             s.BloomDiffuse = 7.0f;
         },
         [](Settings& s) { s.Bloom = true; },
         [](const Picture& base, const Picture& on) {
             EXPECT_GT(on.Mean(0, 0, on.width, on.height).g,
                       base.Mean(0, 0, base.width, base.height).g + 10.0f)
                 << "light bleeds over the picture";
         }},
        {"saturation", [](Settings& s) { s.Saturation = -1.0f; },
         [](Settings& s) { s.ImageFiltering = true; },
         [](const Picture&, const Picture& on) { EXPECT_LE(MaxChannelSpread(on), 3) << "all grey"; }},
        {"colour",
         [](Settings& s) {
             s.Color = {1.0f, 0.0f, 0.0f, 1.0f};
         },
         [](Settings& s) { s.ImageFiltering = true; },
         [](const Picture&, const Picture& on) {
             const glm::vec4 m = on.Mean(0, 0, on.width, on.height);
             // Only red may pass the filter, so the other means fall to nearly nothing, while the
             // floor on red rules out a black picture.
             EXPECT_LT(m.g, 1.5f);
             EXPECT_LT(m.b, 1.5f);
             EXPECT_GT(m.r, 60.0f);
         }},
        {"exposure", [](Settings& s) { s.Exposure = 1.0f; }, [](Settings& s) { s.ImageFiltering = true; },
         [](const Picture& base, const Picture& on) {
             EXPECT_GT(on.Mean(0, 0, on.width, on.height).g,
                       base.Mean(0, 0, base.width, base.height).g + 15.0f);
         }},
        {"lens distortion", [](Settings& s) { s.LensDistortion = 0.8f; },
         [](Settings& s) { s.Distortion = true; },
         [](const Picture& base, const Picture& on) {
             // More than a twentieth of the pixels must move: over 6480 in a picture of 270 by
             // 480.
             EXPECT_GT(on.CountDifferent(base, 8), base.width * base.height / 20);
             EXPECT_EQ(on.At(base.width / 2, base.height / 2), base.At(base.width / 2, base.height / 2))
                 << "the centre stays put";
         }},
    };
    // Drawn and dropped, so that the base is not the scene's first frame.
    Draw();
    const Picture base = Apply([](Settings&) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The values are set but the switch is not, which shows that the switch alone decides
        // whether they count.
        const Picture off = Apply(c.values);
        EXPECT_EQ(off.CountDifferent(base, 0), 0) << "a group that is off changes nothing";
        // The same values again, then the switch, so nothing else separates this picture from the
        // one before.
        const Picture on = Apply([&](Settings& s) {
            c.values(s);
            c.on(s);
        });
        on.SaveForInspection(std::string("post-") + c.name);
        EXPECT_GT(on.CountDifferent(base, 2), 0);
        c.check(base, on);
    }
}

// With no effect on, the scene shaders finish the picture themselves (straight into the
// window when there is one); an effect whose values change nothing takes the frame through
// the linear image and the colour pass instead. Both must give the same picture: only the
// rounding of the two sRGB encodings differs, and the colour pass's reading of the image,
// which on llvmpipe blends a trace of the neighbouring rows into thin lines.
TEST_F(PostProcessingTests, TheDirectPictureMatchesTheOneThroughTheColourPass) {
    const Picture direct = Apply([](engine::PostProcessingSettings&) {});
    EXPECT_FALSE(Renderer().LastFrame().drewInWindow) << "off-screen pictures have an image of their own";
    const Picture throughPass = Apply([](engine::PostProcessingSettings& s) { s.ImageFiltering = true; });
    direct.SaveForInspection("direct-path");
    throughPass.SaveForInspection("colour-pass-path");
    ASSERT_EQ(direct.rgba.size(), throughPass.rgba.size());
    long long total = 0;
    for (size_t i = 0; i < direct.rgba.size(); ++i)
        total += std::abs(int(direct.rgba[i]) - int(throughPass.rgba[i]));
    // An average over the bytes of all four channels, alpha included. It catches a slight shift of
    // the whole picture that the two pixel counts below would let through.
    const double meanDifference = static_cast<double>(total) / static_cast<double>(direct.rgba.size());
    EXPECT_LT(meanDifference, 1.0) << "mean difference per channel";
    const int pixels = direct.width * direct.height;
    EXPECT_LT(direct.CountDifferent(throughPass, 3), pixels * 3 / 100) << "pixels off by more than 3 of 255";
    // Catches the opposite case, a few pixels that are far off and would vanish in the mean.
    EXPECT_EQ(direct.CountDifferent(throughPass, 24), 0) << "pixels off by more than 24 of 255";
    // Two blank pictures would agree perfectly, so the scene has to be visible for the comparison
    // to count.
    EXPECT_GT(MaxChannelSpread(direct), 40) << "the picture shows the scene, not one flat colour";
    // And the effect still works after frames without it: bloom brightens the picture.
    const Picture bloom = Apply([](engine::PostProcessingSettings& s) {
        s.Bloom = true;
        s.BloomAmount = 2.0f;
    });
    EXPECT_GT(bloom.Mean(0, 0, bloom.width, bloom.height).g, direct.Mean(0, 0, direct.width, direct.height).g + 5);
    const Picture backToDirect = Apply([](engine::PostProcessingSettings&) {});
    EXPECT_EQ(backToDirect.CountDifferent(direct, 0), 0) << "switched off again, the direct picture returns";
}

TEST_F(PostProcessingTests, EditsShowOnlyAfterTheEffectIsRecreated) {
    Draw();
    const Picture base = Draw();
    // Written straight to the settings, without the helper, because the helper re-creates the
    // effect at once.
    Effect().settings.ImageFiltering = true;
    Effect().settings.Saturation = -1.0f;
    EXPECT_EQ(Draw().CountDifferent(base, 0), 0);
    Effect().Recreate();
    EXPECT_LE(MaxChannelSpread(Draw()), 3);
}

TEST_F(PostProcessingTests, TheColourLookupMapsColoursThroughTheTable) {
    // A table that inverts every colour, as a 16-tile strip in a folder of its own.
    handoff::testing::TempDirectory folder;
    const int n = 16;
    // 16 tiles of 16 by 16 side by side make a strip 256 wide and 16 high, at four bytes a pixel
    // 16384 bytes.
    std::vector<std::uint8_t> strip(static_cast<size_t>(n * n * n * 4));
    for (int g = 0; g < n; ++g)
        for (int b = 0; b < n; ++b)
            for (int r = 0; r < n; ++r) {
                const int row = n - 1 - g; // the bottom row holds green 0
                // Blue picks the tile, red the column within it and green the row. For red 1,
                // green 0, blue 2 that is row 15, column 33, so byte (15 * 256 + 33) * 4 = 15492.
                std::uint8_t* p =
                    strip.data() + (static_cast<size_t>(row) * n * n + static_cast<size_t>(b * n + r)) * 4;
                // Steps run from 0 to 15 and 255 / 15 is exactly 17, so no step is rounded: red 5
                // is stored as 255 - 85 = 170.
                p[0] = static_cast<std::uint8_t>(255 - r * 255 / (n - 1));
                p[1] = static_cast<std::uint8_t>(255 - g * 255 / (n - 1));
                p[2] = static_cast<std::uint8_t>(255 - b * 255 / (n - 1));
                p[3] = 255;
            }
    std::filesystem::create_directories(folder.Path() / "Luts");
    ASSERT_TRUE(engine::WritePng((folder.Path() / "Luts" / "Invert.png").string(), n * n, n, strip));
    // The root is shared by everything that loads resources, so it is kept here and put back
    // below. The assertion above comes before the change, so a failed write leaves the root as it
    // was.
    const std::filesystem::path assets = engine::Resources::Root();
    engine::Resources::SetRoot(folder.Path());

    // The picture through the colour pass, as the lookup's is (the direct one rounds thin
    // lines a little differently).
    const Picture base = Apply([](engine::PostProcessingSettings& s) { s.ImageFiltering = true; });
    const Picture inverted = Apply([](engine::PostProcessingSettings& s) {
        s.LUT = true;
        s.LutAmount = 1.0f;
        s.SourceLut = "Luts/Invert";
    });
    const Picture half = Apply([](engine::PostProcessingSettings& s) {
        s.LUT = true;
        s.LutAmount = 0.5f;
        s.SourceLut = "Luts/Invert";
    });
    // Put back only after the last picture that needs the table; the checks below read finished
    // pictures.
    engine::Resources::SetRoot(assets);
    for (int y = 10; y < base.height; y += 37)
        for (int x = 10; x < base.width; x += 29) {
            const glm::ivec4 b = base.At(x, y), i = inverted.At(x, y), h = half.At(x, y);
            for (int k = 0; k < 3; ++k) {
                // A base value of 200 should come out as 55, and 51 to 59 pass, which allows for
                // interpolation between the table's 16 steps and for rounding.
                EXPECT_NEAR(i[k], 255 - b[k], 4) << x << "," << y;
                // The average of v and 255 - v is 127.5 whatever v is, so the expected value needs
                // no base colour.
                EXPECT_NEAR(h[k], 127.5f, 4.0f) << "half way between a colour and its inverse is mid grey";
            }
        }
}

TEST_F(PostProcessingTests, TheScenesEditValuesSetTheLook) {
    EXPECT_EQ(engine::PostProcessing::Current(), &Effect()) << "the renderer's effect is the current one";
    auto& look = engine::GameObject::Create("Look").AddComponent<handoff::EditValues>();
    look.ImageFiltering = true;
    look.Saturation = -1.0f;
    // UpdateSettings is not called before this frame, so the component's values have to reach the
    // effect without it. The next frame is the one measured.
    Draw();
    EXPECT_LE(MaxChannelSpread(Draw()), 3);
    look.Saturation = 0.0f;
    // An edit made while the scene runs is handed over by this call; with saturation back at 0 the
    // colours must return although the filter group is still on.
    look.UpdateSettings();
    EXPECT_GT(MaxChannelSpread(Draw()), 60);
    // Ends the world and its renderer, so Effect() must not be used after this; the static
    // Current() can still be asked.
    headless.reset();
    EXPECT_EQ(engine::PostProcessing::Current(), nullptr) << "and goes with the renderer";
}

} // namespace
