/*
 * Gives each render test a world with an off-screen renderer, and the pictures it draws as pixels
 * to measure. SetUp makes the hidden window before the world whose renderer uses its context, and
 * TearDown undoes them in reverse. Draw then steps the world and copies the output into a Picture,
 * which stays valid after later frames because it holds its own pixels.
 */
#include "render/support/RenderFixture.h"

#include "platform/render/ImageFile.h"
#include "platform/render/Renderer.h"
#include "platform/window/SdlWindow.h"
#include "render/support/VirtualDisplay.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace render_testing {

glm::ivec4 Picture::At(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    // Rows are stored top first while y counts from the bottom, so y is flipped: in a 270x480
    // picture, (0, 0) starts at byte 479 * 270 * 4 = 517320.
    const size_t i =
        (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

glm::vec4 Picture::Mean(int x0, int y0, int x1, int y1) const {
    // Clamps to width, not width - 1, because x1 is exclusive; an empty rectangle yields zeros.
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, 0, width);
    y0 = std::clamp(y0, 0, height);
    y1 = std::clamp(y1, 0, height);
    glm::dvec4 sum(0.0);
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            sum += glm::dvec4(At(x, y));
            ++n;
        }
    return n ? glm::vec4(sum / static_cast<double>(n)) : glm::vec4(0.0f);
}

int Picture::CountDifferent(const Picture& other, int tolerance) const {
    // Pictures of different sizes count as wholly different. Alpha is never compared.
    if (other.width != width || other.height != height) return width * height;
    int count = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(rgba[i + c]) - int(other.rgba[i + c])) > tolerance) {
                ++count;
                break;
            }
    return count;
}

void Picture::SaveForInspection(const std::string& name) const {
    const char* dir = std::getenv("HANDOFF_TEST_PICTURES");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    engine::WritePng((std::filesystem::path(dir) / (name + ".png")).string(), width, height, rgba);
}

RenderFixture::RenderFixture() = default;
RenderFixture::~RenderFixture() = default;

void RenderFixture::SetUp() {
    // The skip returns from SetUp with the pointers still null, which TearDown's resets accept.
    if (!VirtualDisplay::Ensure()) GTEST_SKIP() << VirtualDisplay::Reason();
    engine::SdlWindow::Settings settings;
    settings.width = 64;
    settings.height = 64;
    settings.hidden = true;
    window = std::make_unique<engine::SdlWindow>(settings);
    headless = std::make_unique<testing_support::HeadlessWorld>();
    renderer = &World().Service<engine::Renderer>();
    renderer->SetOffscreen(true);
    renderer->SetOutputSize(kWidth, kHeight);
}

void RenderFixture::TearDown() {
    // The world (and its renderer's GL objects) goes while the context still exists.
    headless.reset();
    window.reset();
}

void RenderFixture::Resize(int width, int height) {
    renderer->SetOutputSize(width, height);
}

Picture RenderFixture::Draw() {
    headless->Step();
    Picture p;
    p.width = renderer->OutputWidth();
    p.height = renderer->OutputHeight();
    p.rgba = renderer->ReadPixels();
    return p;
}

} // namespace render_testing
