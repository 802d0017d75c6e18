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

// Whether the screen effect changes the picture. With none on, the scene is drawn as the
// finished picture straight into the window: no linear image, no colour pass, no copy.
bool EffectOn(const PostProcessingSettings& s) {
    return (s.Bloom && s.BloomAmount > 0.0f) || s.ImageFiltering || (s.LUT && !s.SourceLut.empty()) ||
           s.Distortion;
}

} // namespace

// Everything that lives in the GL context: made on the first draw, so that a renderer can
// exist (and be configured) before the context is current.
struct Renderer::Gpu {
    ScenePass scene;
    // Made when an effect is first switched on, so that a run without one compiles none of
    // its shaders.
    std::unique_ptr<PostPass> postPass;
    UiPass ui;
    SceneFrame frame;
    GlTarget multisampled; // the scene with multisampling, resolved into `hdr` or `output`
    GlTarget hdr;          // the linear scene the post pass reads
    GlTarget output;       // the finished picture, RGBA8, when it is not drawn in the window
    GLenum hdrFormat = GL_RGBA8;
    int samples = 1;
    bool software = false;
    int wantedSamples = 0;
    bool multisampledLinear = false; // what `multisampled` holds: the linear scene or the picture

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

    // The off-screen images a frame needs: the picture (when it does not go to the window),
    // the linear scene (with an effect on), and the multisampled scene in the format of
    // what it resolves into.
    void EnsureTargets(int width, int height, bool needOutput, bool linear) {
        if (needOutput && !output.Matches(width, height) &&
            !CreateTextureTarget(output, width, height, GL_RGBA8, true, GL_NEAREST))
            throw std::runtime_error("cannot create the output image");
        if (linear && !hdr.Matches(width, height)) {
            if (!CreateTextureTarget(hdr, width, height, hdrFormat, true)) {
                hdrFormat = GL_RGBA8;
                if (!CreateTextureTarget(hdr, width, height, hdrFormat, true))
                    throw std::runtime_error("cannot create the scene image");
            }
        }
        if (wantedSamples <= 1) {
            multisampled.Release();
            samples = 1;
            return;
        }
        if (multisampled.Matches(width, height) && multisampledLinear == linear) return;
        multisampled.Release();
        samples = 1;
        GLint maxSamples = 1;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        const int s = std::min(wantedSamples, static_cast<int>(maxSamples));
        if (s > 1 && CreateMultisampleTarget(multisampled, width, height, linear ? hdrFormat : GL_RGBA8, s))
            samples = s;
        multisampledLinear = linear;
    }
    void Resolve(const GlTarget& into) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, into.framebuffer);
        glBlitFramebuffer(0, 0, into.width, into.height, 0, 0, into.width, into.height, GL_COLOR_BUFFER_BIT,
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
            g.multisampled.Release(); // remade below with the new sample count
            g.wantedSamples = samples;
        }
        GatherScene(world, g.frame);
        const bool effect = g.frame.hasCamera && EffectOn(post.Active());
        // Multisampled pictures are resolved into `output` and copied to the window from there
        // (a resolve into the window needs its exact format); single-sampled ones without an
        // effect are drawn in the window itself.
        const bool toWindow = !offscreen && !effect && samples <= 1;
        g.EnsureTargets(outputWidth, outputHeight, !toWindow, effect);
        const GlTarget window{0, 0, 0, 0, outputWidth, outputHeight};
        const GlTarget& picture = toWindow ? window : g.output;
        stats = {};
        if (g.frame.hasCamera) {
            const GlTarget& sceneTarget = g.samples > 1 ? g.multisampled : effect ? g.hdr : picture;
            const ScenePass::Counts counts = g.scene.Draw(g.frame, settings, sceneTarget, !effect);
            stats.meshDraws = counts.meshDraws;
            stats.meshTriangles = counts.meshTriangles;
            stats.shadowDraws = counts.shadowDraws;
            stats.shadowTriangles = counts.shadowTriangles;
            stats.courseShadowRects = counts.courseShadowRects;
            stats.skyPixels = counts.skyPixels;
            stats.particles = counts.particles;
            stats.preparedBlendedPrograms = counts.preparedBlendedPrograms;
            stats.drewScene = true;
            if (g.samples > 1) g.Resolve(effect ? g.hdr : g.output);
            if (effect) {
                if (!g.postPass) g.postPass = std::make_unique<PostPass>();
                g.postPass->Draw(g.hdr.colorTexture, g.hdr.width, g.hdr.height, post, g.output, g.hdrFormat);
            }
        } else {
            // No camera: an empty sky behind the UI.
            const glm::vec3 sky = LinearToSrgb(settings.skyHorizon);
            glBindFramebuffer(GL_FRAMEBUFFER, picture.framebuffer);
            glViewport(0, 0, picture.width, picture.height);
            glClearColor(sky.r, sky.g, sky.b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        stats.uiQuads = settings.drawUi ? g.ui.Draw(world, picture) : 0;
        if (!offscreen && !toWindow) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, g.output.framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, g.output.width, g.output.height, 0, 0, g.output.width, g.output.height,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        // The UI and the screen effect build their programs as they first draw them. Not in
        // the frames before the first scene (the level loading): the scene's programs come
        // next, and freeing and remaking the compiler's built-ins would slow the first frame.
        if (g.frame.hasCamera) ReleaseShaderCompiler();
        drewInWindow = toWindow;
        stats.drewInWindow = toWindow;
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
    if (!gpu) return {};
    if (drewInWindow) return ReadFramebuffer(0, outputWidth, outputHeight);
    if (!gpu->output.framebuffer) return {};
    return ReadFramebuffer(gpu->output.framebuffer, gpu->output.width, gpu->output.height);
}

std::vector<std::uint8_t> Renderer::ReadScreenPixels() const {
    if (!gpu) return {};
    return ReadFramebuffer(0, outputWidth, outputHeight);
}

} // namespace engine
