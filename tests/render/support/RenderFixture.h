#pragma once

#include "platform/core/Math.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Renderer;
class SdlWindow;
} // namespace engine

namespace render_testing {

// A picture read back from the renderer, RGBA8. Coordinates run from the bottom-left
// corner, like the UI's and the camera's screen points.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    glm::ivec4 At(int x, int y) const;
    // The mean colour of a rectangle [x0, x1) x [y0, y1) (clamped to the picture).
    glm::vec4 Mean(int x0, int y0, int x1, int y1) const;
    // Pixels whose colour differs from `other` by more than `tolerance` in any channel.
    int CountDifferent(const Picture& other, int tolerance) const;
    // Saves a PNG under HANDOFF_TEST_PICTURES (when set) as `name`.png, for looking at.
    void SaveForInspection(const std::string& name) const;
};

// A world on the headless clock with a renderer drawing off-screen into a hidden window's
// GL ES 3.0 context on the virtual display. Skips the test, saying why, when no display
// can be had.
class RenderFixture : public ::testing::Test {
protected:
    RenderFixture();
    ~RenderFixture() override;
    static constexpr int kWidth = 270;
    static constexpr int kHeight = 480;

    void SetUp() override;
    void TearDown() override;

    engine::World& World() { return headless->World(); }
    engine::Renderer& Renderer() { return *renderer; }
    // Steps one frame (which draws) and reads the picture back.
    Picture Draw();
    void Resize(int width, int height);

    std::unique_ptr<engine::SdlWindow> window;
    std::unique_ptr<testing_support::HeadlessWorld> headless;
    engine::Renderer* renderer = nullptr;
};

} // namespace render_testing
