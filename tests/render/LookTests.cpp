// The look on a level-like scene: the teams read apart, the aim line and the holder's ring
// stand out from the turf, the HUD sits on top.
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/Renderer.h"
#include "render/support/RenderFixture.h"
#include "render/support/TestCourse.h"

using namespace render_testing;

namespace {

class LookTests : public RenderFixture {};

TEST_F(LookTests, TeamsAimLineAndHolderStandOut) {
    Resize(540, 960);
    World().SetTimeScale(0.0f);
    TestCourse course = TestCourse::Build(true);
    Draw();
    const Picture p = Draw();
    p.SaveForInspection("course");
    EXPECT_GT(Renderer().LastFrame().meshDraws, 60);
    EXPECT_GT(Renderer().LastFrame().shadowDraws, 100);

    auto screen = [&](const glm::vec3& world) {
        const glm::vec3 v = course.camera->WorldToScreenPoint(world);
        return glm::ivec2(static_cast<int>(v.x), static_cast<int>(v.y));
    };
    auto onScreen = [&](glm::ivec2 s) {
        return s.x >= 4 && s.y >= 4 && s.x < p.width - 4 && s.y < p.height - 4;
    };
    // Pixels around a point whose colour `test` accepts.
    auto around = [&](glm::ivec2 s, auto test) {
        int n = 0;
        for (int y = s.y - 4; y <= s.y + 4; ++y)
            for (int x = s.x - 4; x <= s.x + 4; ++x)
                n += test(p.At(x, y)) ? 1 : 0;
        return n;
    };
    auto blue = [](glm::ivec4 c) { return c.b > c.r + 60 && c.b > c.g + 20; };
    auto red = [](glm::ivec4 c) { return c.r > c.b + 60 && c.r > c.g + 60; };
    auto yellow = [](glm::ivec4 c) { return c.r > 190 && c.g > 160 && c.b < 120; };
    // Jerseys: heroes blue, defenders red, each clearly and never the other.
    int seen = 0;
    for (engine::GameObject* hero : course.heroes) {
        const glm::ivec2 s = screen(hero->GetTransform().Position() + glm::vec3(0.0f, 1.15f, 0.0f));
        if (!onScreen(s)) continue;
        ++seen;
        EXPECT_GT(around(s, blue), 8) << "hero at z " << hero->GetTransform().Position().z;
        EXPECT_EQ(around(s, red), 0);
    }
    for (engine::GameObject* enemy : course.enemies) {
        const glm::ivec2 s = screen(enemy->GetTransform().Position() + glm::vec3(0.0f, 1.15f, 0.0f));
        if (!onScreen(s)) continue;
        ++seen;
        EXPECT_GT(around(s, red), 8) << "defender at z " << enemy->GetTransform().Position().z;
        EXPECT_EQ(around(s, blue), 0);
    }
    EXPECT_GE(seen, 4);
    // The dashed aim line: most of its length shows bright yellow over the turf.
    int dashes = 0;
    for (int i = 0; i < 50; ++i) {
        const glm::vec3 w =
            glm::mix(course.aimLine->GetPosition(0), course.aimLine->GetPosition(1), (i + 0.5f) / 50.0f);
        dashes += yellow(p.At(screen(w).x, screen(w).y)) ? 1 : 0;
    }
    EXPECT_GT(dashes, 20);
    // The holder's ring, just behind its feet.
    EXPECT_GT(
        around(screen(course.heroes[0]->GetTransform().Position() + glm::vec3(0.0f, 0.0f, -0.55f)), yellow),
        5);
}

} // namespace
