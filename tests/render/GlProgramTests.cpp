// A program's uniform locations: asked of the driver once, then found again without any heap
// allocation (the passes set their uniforms by name in every frame).
#include "platform/render/GlProgram.h"
#include "render/support/RenderFixture.h"
#include "support/AllocationCount.h"

using namespace render_testing;

namespace {

// Builds a small program and asks for three uniforms, two it uses and one it lacks, then asks nine
// more times under an allocation counter and expects the same answers. Both uniforms feed
// gl_Position, since a compiler may drop an unused one and its location would then be -1.
constexpr const char* kVertex = R"(
uniform vec4 u_aNameLongerThanAnyShortString;
uniform float u_s;
void main() { gl_Position = u_aNameLongerThanAnyShortString * u_s; }
)";
constexpr const char* kFragment = R"(
out vec4 colour;
void main() { colour = vec4(1.0); }
)";

class GlProgramTests : public RenderFixture {};

TEST_F(GlProgramTests, LocationsAskedForAgainAreFoundWithoutAllocating) {
    if (IsSkipped()) return;
    engine::GlProgram program;
    program.Build("location test", kVertex, kFragment);
    const GLint longName = program.Location("u_aNameLongerThanAnyShortString");
    const GLint shortName = program.Location("u_s");
    // The absent name is asked for before counting starts too, so a repeated miss must be as free
    // of allocation as a repeated hit.
    const GLint missing = program.Location("u_notInTheProgramAtAllAndLongToo");
    EXPECT_GE(longName, 0);
    EXPECT_GE(shortName, 0);
    EXPECT_NE(longName, shortName);
    EXPECT_EQ(missing, -1);

    testing_support::AllocationCount allocations;
    ASSERT_TRUE(allocations.Start());
    GLint again[3] = {};
    for (int frame = 0; frame < 3; ++frame) {
        again[0] = program.Location("u_aNameLongerThanAnyShortString");
        again[1] = program.Location("u_s");
        again[2] = program.Location("u_notInTheProgramAtAllAndLongToo");
    }
    // Counting stops before the expectations, whose own work could allocate.
    const int allocated = allocations.Stop();
    // A build that cannot count skips this check alone; the locations are still compared.
    if (testing_support::kCanCountAllocations) EXPECT_EQ(allocated, 0);
    EXPECT_EQ(again[0], longName);
    EXPECT_EQ(again[1], shortName);
    EXPECT_EQ(again[2], -1);
}

} // namespace
