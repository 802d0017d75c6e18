#include "platform/render/Renderer.h"

#include "platform/Log.h"
#include "platform/render/GlProgram.h"
#include "platform/render/PostPass.h"
#include "platform/render/RenderFrame.h"
#include "platform/render/ScenePass.h"
#include "platform/render/UiPass.h"
#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace engine {

namespace {

bool HasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (ext && std::strcmp(ext, name) == 0) return true;
    }
    return false;
}

glm::vec3 ToSrgb(glm::vec3 c) {
    for (int i = 0; i < 3; ++i) {
        const float v = std::clamp(c[i], 0.0f, 1.0f);
        c[i] = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    }
    return c;
}

} // namespace

// Everything that lives in the GL context: made on the first draw, so that a renderer can
// exist (and be configured) before the context is current.
struct Renderer::Gpu {
    ScenePass scene;
    PostPass postPass;
    UiPass ui;
    SceneFrame frame;
    GlTarget multisampled; // the scene with multisampling, resolved into `hdr`
    GlTarget hdr;          // the linear scene the post pass reads
    GlTarget output;       // the finished picture, RGBA8
    GLenum hdrFormat = GL_RGBA8;
    int samples = 1;
    bool software = false;
    int wantedSamples = 0;

    Gpu() {
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const std::string renderer = name ? name : "";
        software = renderer.find("llvmpipe") != std::string::npos ||
                   renderer.find("softpipe") != std::string::npos ||
                   renderer.find("SwiftShader") != std::string::npos;
        // Half floats keep the bright parts above 1 for the bloom; without them the scene is
        // drawn in 8 bits and only what is near white glows.
        hdrFormat =
            HasExtension("GL_EXT_color_buffer_float") || HasExtension("GL_EXT_color_buffer_half_float")
                ? GL_RGBA16F
                : GL_RGBA8;
    }
    ~Gpu() {
        multisampled.Release();
        hdr.Release();
        output.Release();
    }

    void EnsureTargets(int width, int height, int wantedSamples) {
        if (!output.Matches(width, height) &&
            !CreateTextureTarget(output, width, height, GL_RGBA8, false, GL_NEAREST))
            throw std::runtime_error("cannot create the output image");
        if (!hdr.Matches(width, height)) {
            if (!CreateTextureTarget(hdr, width, height, hdrFormat, true)) {
                hdrFormat = GL_RGBA8;
                if (!CreateTextureTarget(hdr, width, height, hdrFormat, true))
                    throw std::runtime_error("cannot create the scene image");
            }
            multisampled.Release();
            samples = 1;
            GLint maxSamples = 1;
            glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
            const int s = std::min(wantedSamples, static_cast<int>(maxSamples));
            if (s > 1 && CreateMultisampleTarget(multisampled, width, height, hdrFormat, s)) samples = s;
        }
    }
    const GlTarget& SceneTarget() const { return samples > 1 ? multisampled : hdr; }
    void Resolve() {
        if (samples <= 1) return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, hdr.framebuffer);
        glBlitFramebuffer(0, 0, hdr.width, hdr.height, 0, 0, hdr.width, hdr.height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
};

Renderer::Renderer(World& world) : world(world) {
    PostProcessing::SetCurrent(&post);
    world.AddSystem(*this);
}

Renderer::~Renderer() {
    world.RemoveSystem(*this);
    if (PostProcessing::Current() == &post) PostProcessing::SetCurrent(nullptr);
}

Renderer* Renderer::Find() {
    return World::HasCurrent() ? World::Current().FindService<Renderer>() : nullptr;
}

void Renderer::SetOutputSize(int width, int height) {
    outputWidth = std::max(width, 1);
    outputHeight = std::max(height, 1);
    world.Service<UiSystem>().SetScreenSize(
        {static_cast<float>(outputWidth), static_cast<float>(outputHeight)});
}

void Renderer::Draw() {
    if (!enabled || failed) return;
    try {
        if (!gpu) gpu = std::make_unique<Gpu>();
        Gpu& g = *gpu;
        // The UI lays out against the picture being drawn.
        world.Service<UiSystem>().SetScreenSize(
            {static_cast<float>(outputWidth), static_cast<float>(outputHeight)});
        const int samples = g.software && !settings.multisampleInSoftware ? 1 : settings.msaaSamples;
        if (samples != g.wantedSamples) {
            g.hdr.Release(); // remade below with the new sample count
            g.wantedSamples = samples;
        }
        g.EnsureTargets(outputWidth, outputHeight, samples);
        GatherScene(world, g.frame);
        stats = {};
        if (g.frame.hasCamera) {
            const ScenePass::Counts counts = g.scene.Draw(g.frame, settings, g.SceneTarget());
            stats.meshDraws = counts.meshDraws;
            stats.shadowDraws = counts.shadowDraws;
            stats.particles = counts.particles;
            stats.drewScene = true;
            g.Resolve();
            g.postPass.Draw(g.hdr.colorTexture, g.hdr.width, g.hdr.height, post, g.output, g.hdrFormat);
        } else {
            // No camera: an empty sky behind the UI.
            const glm::vec3 sky = ToSrgb(settings.skyHorizon);
            glBindFramebuffer(GL_FRAMEBUFFER, g.output.framebuffer);
            glViewport(0, 0, g.output.width, g.output.height);
            glClearColor(sky.r, sky.g, sky.b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        stats.uiQuads = g.ui.Draw(world, g.output);
        if (!offscreen) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, g.output.framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, g.output.width, g.output.height, 0, 0, g.output.width, g.output.height,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } catch (const std::exception& e) {
        // A driver that cannot run our shaders cannot draw any later frame either; say why
        // once and let the game run on undrawn.
        Log::Write(std::string("Renderer: ") + e.what() + "; nothing more is drawn");
        failed = true;
    }
}

namespace {

std::vector<std::uint8_t> ReadFramebuffer(GLuint framebuffer, int w, int h) {
    std::vector<std::uint8_t> raw(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL's rows run from the bottom; images run from the top.
    std::vector<std::uint8_t> pixels(raw.size());
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row), row,
                    pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(h - 1 - y) * row));
    return pixels;
}

} // namespace

std::vector<std::uint8_t> Renderer::ReadPixels() const {
    if (!gpu || !gpu->output.framebuffer) return {};
    return ReadFramebuffer(gpu->output.framebuffer, gpu->output.width, gpu->output.height);
}

std::vector<std::uint8_t> Renderer::ReadScreenPixels() const {
    if (!gpu || !gpu->output.framebuffer) return {};
    return ReadFramebuffer(0, gpu->output.width, gpu->output.height);
}

} // namespace engine
