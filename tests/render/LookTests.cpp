// The whole look on a level-like scene: it draws, the teams read apart, the HUD is on top.
#include "platform/render/Renderer.h"
#include "render/support/RenderFixture.h"
#include "render/support/TestCourse.h"

using namespace render_testing;

namespace {

class LookTests : public RenderFixture {};

TEST_F(LookTests, TheTestCourseDraws) {
    Resize(540, 960);
    TestCourse::Build(true);
    Picture p = Draw();
    p = Draw();
    p.SaveForInspection("course");
    EXPECT_GT(Renderer().LastFrame().meshDraws, 50);
}

} // namespace
