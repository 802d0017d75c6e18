#pragma once

#include "platform/core/FrameSystem.h"
#include "platform/core/Math.h"
#include "platform/core/World.h"
#include "platform/render/PostProcessing.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

// The look of the lit scene: one directional light, a sky-to-ground ambient, shadows and
// distance fog. Colours are linear.
struct RenderSettings {
    // The direction the light travels (from the sun down onto the course).
    glm::vec3 lightDirection = glm::normalize(glm::vec3(0.45f, -1.0f, 0.55f));
    glm::vec3 lightColor{0.90f, 0.86f, 0.78f};
    glm::vec3 skyAmbient{0.30f, 0.35f, 0.45f};
    glm::vec3 groundAmbient{0.17f, 0.16f, 0.14f};
    // The background: zenith to horizon. Beyond 25 units the fog fades things into the horizon
    // colour, with the square of the distance times `fogDensity`.
    glm::vec3 skyZenith{0.20f, 0.45f, 0.85f};
    glm::vec3 skyHorizon{0.72f, 0.84f, 0.95f};
    // Below the horizon, where no course covers the view.
    glm::vec3 skyGround{0.13f, 0.26f, 0.08f};
    float fogDensity = 0.012f;
    bool shadows = true;
    int shadowMapSize = 1024;
    // Half the side of the square around the camera's point of interest that casts shadows.
    float shadowExtent = 20.0f;
    // The course is shaded with the shadow map only inside the window rectangles that can hold
    // a caster's shadow; where those cover more than this share of the picture, it is shaded
    // with it all over (0: always all over).
    float courseShadowRectsLimit = 0.5f;
    // The sky is drawn only inside the window rectangle that the courses leave open (none when
    // they fill the window); false draws it over the whole window (what tests compare with).
    bool boundSky = true;
    // Meshes small on screen are drawn with fewer triangles: their corners merged on a grid
    // whose cubes span at most this many pixels where they stand (0: always in full).
    float detailPixels = 1.0f;
    // Shadow casters are drawn into the shadow map merged on a grid of at most this many of
    // its texels (0: as in the picture).
    float shadowDetailTexels = 1.25f;
    // Samples per pixel for smooth edges; 1 draws without multisampling.
    int msaaSamples = 4;
    // Software rasterisers (Mesa's llvmpipe) draw without multisampling unless this is set:
    // there it costs about a third of the frame. Stills (screenshots) set it.
    bool multisampleInSoftware = false;
    // The programs of particles, lines and rings are made ready for drawing in the first frame
    // with a scene, by drawing each once with nothing the picture shows, so that the frame that
    // first shows one costs no more than the next; false leaves them to their first draw.
    bool prepareBlendedPrograms = true;
    // The screen-space UI (the HUD and its windows) on top of the scene; a still of the scene
    // alone (the web app's icons) leaves it out.
    bool drawUi = true;
};

// The renderer of one world: each frame, in the drawing stage, it draws what the main camera
// sees (sky, course, meshes with their colour slots and shadows, rings, lines, particles),
// runs the post-processing effect, then draws the screen-space UI on top. With no effect
// switched on, the scene is drawn as the finished sRGB picture straight into the window
// (single-sampled), without an image of its own or a colour pass; switching one on in the
// tuning overlay takes the frame through the linear image and the effect from then on. It needs the GL
// ES 3.0 context of the window to be current whenever the world steps, from the first
// frame to its destruction; GL objects are made on the first draw. Headless worlds have no
// renderer: nothing else in the engine or the game needs one.
//
// It owns the run's post-processing effect and makes it PostProcessing::Current() while it
// lives. The output is the window's framebuffer, or only an off-screen image (screenshots
// and tests), read back with ReadPixels.
class Renderer final : public WorldService, public FrameSystem {
public:
    explicit Renderer(World& world);
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The current world's renderer, or nullptr (headless).
    static Renderer* Find();

    // The size of the picture in pixels; also the UI's screen size. Set it before the
    // frame (the window's drawable size, or a screenshot's size).
    void SetOutputSize(int width, int height);
    int OutputWidth() const { return outputWidth; }
    int OutputHeight() const { return outputHeight; }
    // Off-screen: draw only into the renderer's own image (nothing reaches the window).
    void SetOffscreen(bool value) { offscreen = value; }
    // A disabled renderer skips its draws (the frames before a screenshot).
    void SetEnabled(bool value) { enabled = value; }
    bool Enabled() const { return enabled; }

    RenderSettings& Settings() { return settings; }
    PostProcessing& PostEffect() { return post; }

    // The last frame drawn, RGBA8, rows from the top: the off-screen image, or the window's
    // back buffer when the frame was drawn straight into it (read it before the swap).
    // Empty before the first frame.
    std::vector<std::uint8_t> ReadPixels() const;
    // What the window shows before the swap (its back buffer), at the output size, same
    // layout; for checking the on-screen path.
    std::vector<std::uint8_t> ReadScreenPixels() const;

    // Counts of the last frame, for tools and benchmarks.
    struct Stats {
        int meshDraws = 0;
        int meshTriangles = 0;
        int shadowDraws = 0;
        int shadowTriangles = 0;
        int courseShadowRects = 0; // window rectangles the course was shaded with shadows in; 0 all over
        int skyPixels = 0;         // pixels of the window rectangle the sky was drawn in
        int particles = 0;
        int uiQuads = 0;
        bool drewScene = false;
        bool preparedBlendedPrograms = false; // the particles', lines' and rings' programs were made ready
        bool drewInWindow = false; // straight into the window, without an image of its own
    };
    const Stats& LastFrame() const { return stats; }

    int Order() const override { return 0; }
    void Draw() override;

private:
    struct Gpu;
    World& world;
    RenderSettings settings;
    PostProcessing post;
    std::unique_ptr<Gpu> gpu;
    int outputWidth = 540;
    int outputHeight = 960;
    bool offscreen = false;
    bool enabled = true;
    bool failed = false;
    bool drewInWindow = false;
    Stats stats;
};

} // namespace engine
