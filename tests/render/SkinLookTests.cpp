// Skins as drawn: every skin with a pattern shows it on its part (stripes as bands, halves as
// one side), and a glowing skin draws its part brighter, against the same skin drawn flat.
#include "game/SkinCatalogue.h"
#include "game/SkinDresser.h"
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "render/support/RenderFixture.h"
#include "render/support/TestCourse.h"

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace render_testing;
using handoff::Skin;
using handoff::SkinKind;
using handoff::SkinPattern;

namespace {

class SkinLookTests : public RenderFixture {
protected:
    static glm::ivec2 Pixel(const engine::Camera& camera, const glm::vec3& world) {
        const glm::vec3 s = camera.WorldToScreenPoint(world);
        return {static_cast<int>(s.x), static_cast<int>(s.y)};
    }
    static bool Differs(const glm::ivec4& a, const glm::ivec4& b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
    }
    static int Brightness(const glm::ivec4& c) { return c.r + c.g + c.b; }
};

TEST_F(SkinLookTests, EveryPatternAndGlowIsDrawnOnItsPart) {
    World().SetTimeScale(0.0f);
    engine::GameObject& cameraObject = engine::GameObject::Create("Camera");
    cameraObject.GetTransform().SetPosition({0.0f, 1.2f, -2.4f});
    engine::Camera& camera = cameraObject.AddComponent<engine::Camera>();
    // A team-mate facing the camera; a ball grown to the same size beside it, on its own.
    engine::GameObject& hero = PlaceModel("Hero", "Models/Hero.gltf", {0.0f, 0.0f, 0.0f}, 180.0f);
    engine::GameObject& ball = PlaceModel("Ball", "Models/Ball.gltf", {0.0f, 1.2f, 0.0f});
    ball.GetTransform().SetLocalScale(glm::vec3(6.0f));
    auto* heroModel = hero.GetComponent<engine::ModelInstance>();
    auto* ballModel = ball.GetComponent<engine::ModelInstance>();
    ASSERT_TRUE(heroModel && ballModel);

    int checked = 0;
    for (const Skin& skin : handoff::SkinCatalogue()) {
        if (skin.pattern.kind == SkinPattern::Kind::None && skin.glow <= 0.0f) continue;
        SCOPED_TRACE(std::string(skin.id));
        const bool isBall = skin.kind == SkinKind::Ball;
        hero.SetActive(!isBall);
        ball.SetActive(isBall);
        engine::ModelInstance& model = isBall ? *ballModel : *heroModel;
        // The centre of the patterned or glowing part: the ball's middle, or the chest.
        const glm::vec3 centre = isBall ? glm::vec3(0.0f, 1.2f, 0.0f) : glm::vec3(0.0f, 1.25f, 0.0f);
        const glm::ivec2 at = Pixel(camera, centre);
        const int half = isBall ? 95 : 22;

        Skin flat = skin;
        flat.pattern = {};
        flat.glow = 0.0f;
        handoff::SkinDresser::ApplyTo(model, flat);
        Draw();
        const Picture plain = Draw();
        handoff::SkinDresser::ApplyTo(model, skin);
        const Picture dressed = Draw();
        dressed.SaveForInspection("skin-" + std::string(skin.id));

        int changed = 0, brighter = 0;
        for (int y = at.y - half; y <= at.y + half; ++y)
            for (int x = at.x - half; x <= at.x + half; ++x) {
                changed += Differs(plain.At(x, y), dressed.At(x, y));
                brighter += Brightness(dressed.At(x, y)) > Brightness(plain.At(x, y)) + 24;
            }
        const int area = (2 * half + 1) * (2 * half + 1);
        // A glowing part (a whole ball, or a kit's trim) is drawn brighter.
        if (skin.glow > 0.0f) EXPECT_GT(brighter, area / 20) << "the glow brightens the part";
        if (skin.pattern.kind == SkinPattern::Kind::Stripes) {
            // Bands: along a line across them, the pattern comes and goes several times (on
            // some line through the part: a ball's panels break a line through its middle).
            const bool upright = skin.pattern.axis.x != 0.0f;
            int bands = 0;
            for (int offset = -half; offset <= half; offset += 4) {
                int onLine = 0;
                bool inBand = false;
                for (int t = -half; t <= half; ++t) {
                    const int x = upright ? at.x + t : at.x + offset, y = upright ? at.y + offset : at.y + t;
                    const bool now = Differs(plain.At(x, y), dressed.At(x, y));
                    onLine += now && !inBand;
                    inBand = now;
                }
                bands = std::max(bands, onLine);
            }
            EXPECT_GE(bands, 3) << "stripes across the part";
            EXPECT_GT(changed, area / 6);
            EXPECT_LT(changed, area * 3 / 4) << "stripes leave the part's own colour between them";
        }
        if (skin.pattern.kind == SkinPattern::Kind::Halves) {
            // One side of the part takes the second colour, the other keeps its own.
            const bool sideways = skin.pattern.axis.x != 0.0f;
            int first = 0, second = 0;
            for (int y = at.y - half; y <= at.y + half; ++y)
                for (int x = at.x - half; x <= at.x + half; ++x) {
                    const int along = sideways ? x - at.x : y - at.y;
                    if (std::abs(along) < 3) continue;
                    (along < 0 ? first : second) += Differs(plain.At(x, y), dressed.At(x, y));
                }
            EXPECT_GT(std::max(first, second), area / 8);
            EXPECT_LT(std::min(first, second), std::max(first, second) / 5) << "only one half";
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

} // namespace
