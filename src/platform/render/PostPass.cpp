/*
 * Turns the linear HDR scene texture into the final display picture. Draw first refreshes the
 * colour lookup table, then builds the bloom by shrinking the bright parts through a chain of
 * targets and blending them back up, and last runs one composite shader that adds the bloom, tone
 * maps, grades and dithers into the output. The bloom targets and the lookup table persist between
 * frames and are rebuilt when their inputs change. Every step draws the same attribute-free
 * triangle, and all of it needs a current GL context.
 */
#include "platform/render/PostPass.h"

#include "platform/Log.h"
#include "platform/render/ColorCurves.h"
#include "platform/resources/Resources.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

namespace {

// One oversized triangle covers the screen: vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1,
// 3). The visible part gets v_uv from 0 to 1, with no diagonal seam as two triangles would have.
constexpr const char* kVertex = R"(
out vec2 v_uv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_uv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Keeps what is brighter than the threshold, with a soft knee below it.
constexpr const char* kPrefilter = R"(
in vec2 v_uv;
uniform sampler2D u_source;
uniform vec2 u_texel;
uniform float u_threshold;
uniform float u_knee;
out vec4 o_color;
void main() {
    vec3 c = texture(u_source, v_uv + u_texel * vec2(-0.5, -0.5)).rgb;
    c += texture(u_source, v_uv + u_texel * vec2(0.5, -0.5)).rgb;
    c += texture(u_source, v_uv + u_texel * vec2(-0.5, 0.5)).rgb;
    c += texture(u_source, v_uv + u_texel * vec2(0.5, 0.5)).rgb;
    c *= 0.25;
    float brightness = max(c.r, max(c.g, c.b));
    float soft = clamp(brightness - u_threshold + u_knee, 0.0, 2.0 * u_knee);
    soft = soft * soft / (4.0 * u_knee + 1e-5);
    float contribution = max(soft, brightness - u_threshold) / max(brightness, 1e-5);
    o_color = vec4(min(c * contribution, vec3(16.0)), 1.0);
}
)";

// Halves a level. The centre weighs 4 and the four diagonal taps 1 each, so dividing by 8 keeps
// the overall brightness. u_texel is one texel of the source, not of the target.
constexpr const char* kDownsample = R"(
in vec2 v_uv;
uniform sampler2D u_source;
uniform vec2 u_texel;
out vec4 o_color;
void main() {
    vec3 c = texture(u_source, v_uv).rgb * 4.0;
    c += texture(u_source, v_uv + u_texel * vec2(-1.0, -1.0)).rgb;
    c += texture(u_source, v_uv + u_texel * vec2(1.0, -1.0)).rgb;
    c += texture(u_source, v_uv + u_texel * vec2(-1.0, 1.0)).rgb;
    c += texture(u_source, v_uv + u_texel * vec2(1.0, 1.0)).rgb;
    o_color = vec4(c / 8.0, 1.0);
}
)";

// Blurs the smaller level with a ring of eight taps (sides weigh 2, corners 1, 12 in total), then
// mixes it over the sharper level. Because it is a mix and not a sum, stacking levels does not
// raise the brightness.
constexpr const char* kUpsample = R"(
in vec2 v_uv;
uniform sampler2D u_low;
uniform sampler2D u_high;
uniform vec2 u_texel;
uniform float u_scatter;
out vec4 o_color;
void main() {
    vec3 c = texture(u_low, v_uv + u_texel * vec2(-1.0, 0.0)).rgb * 2.0;
    c += texture(u_low, v_uv + u_texel * vec2(1.0, 0.0)).rgb * 2.0;
    c += texture(u_low, v_uv + u_texel * vec2(0.0, -1.0)).rgb * 2.0;
    c += texture(u_low, v_uv + u_texel * vec2(0.0, 1.0)).rgb * 2.0;
    c += texture(u_low, v_uv + u_texel * vec2(-1.0, -1.0)).rgb;
    c += texture(u_low, v_uv + u_texel * vec2(1.0, -1.0)).rgb;
    c += texture(u_low, v_uv + u_texel * vec2(-1.0, 1.0)).rgb;
    c += texture(u_low, v_uv + u_texel * vec2(1.0, 1.0)).rgb;
    c /= 12.0;
    o_color = vec4(mix(texture(u_high, v_uv).rgb, c, u_scatter), 1.0);
}
)";

// The order matters: bloom, tint and exposure work on linear light, and the shoulder and sRGB
// curve then bring it to display values. Contrast, brightness, saturation, gamma and the lookup
// expect those display values. The lookup coordinate is squeezed onto texel centres: with size 16,
// 0 maps to 0.5/16 and 1 to 15.5/16, so the end colours are not blended with the clamped edge.
// Noise comes last, just before the values are rounded to the output.
constexpr const char* kComposite = R"(
in vec2 v_uv;
uniform sampler2D u_scene;
uniform sampler2D u_bloom;
uniform sampler3D u_lut;
uniform int u_bloomOn;
uniform vec3 u_bloomTint;
uniform int u_filterOn;
uniform vec3 u_filterColor;
uniform float u_exposure;
uniform float u_contrast;
uniform float u_brightness;
uniform float u_saturation;
uniform float u_gamma;
uniform int u_lutOn;
uniform float u_lutAmount;
uniform float u_lutSize;
uniform int u_distortOn;
uniform float u_distortion;
uniform vec2 u_aspect;
out vec4 o_color;

vec2 Distort(vec2 uv) {
    vec2 c = (uv - 0.5) * u_aspect;
    float k = u_distortion * 0.6;
    float edge = dot(0.5 * u_aspect, 0.5 * u_aspect);
    // Positive values sample further out toward the edges (barrel); scaling by the corner's
    // factor keeps the corners on the picture, so no border shows.
    float norm = k > 0.0 ? 1.0 + k * edge : 1.0;
    c *= (1.0 + k * dot(c, c)) / norm;
    return c / u_aspect + 0.5;
}

void main() {
    vec2 uv = u_distortOn != 0 ? Distort(v_uv) : v_uv;
    vec3 c = texture(u_scene, uv).rgb;
    if (u_bloomOn != 0) c += texture(u_bloom, uv).rgb * u_bloomTint;
    if (u_filterOn != 0) c *= u_filterColor * exp2(u_exposure);
    c = ToSrgb(Shoulder(max(c, 0.0)));
    if (u_filterOn != 0) {
        c = (c - 0.5) * (1.0 + u_contrast) + 0.5 + u_brightness;
        float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
        c = max(mix(vec3(luma), c, 1.0 + u_saturation), 0.0);
        c = pow(c, vec3(1.0 / max(1.0 + u_gamma, 0.05)));
    }
    if (u_lutOn != 0) {
        c = clamp(c, 0.0, 1.0);
        vec3 graded = texture(u_lut, c * ((u_lutSize - 1.0) / u_lutSize) + 0.5 / u_lutSize).rgb;
        c = mix(c, graded, clamp(u_lutAmount, 0.0, 1.0));
    }
    // Half a step of noise breaks up banding in the sky's gradient.
    float noise = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    c += (noise - 0.5) / 255.0;
    o_color = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

// The vertex shader works from gl_VertexID alone, but a core profile still refuses to draw without
// a vertex array bound, hence the empty one.
void DrawFullscreen(GLuint vao) {
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Leaves `unit` as the active texture unit, so a later plain glBindTexture lands there.
void BindTexture(int unit, GLenum kind, GLuint texture) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(kind, texture);
}

} // namespace

PostPass::PostPass() {
    prefilter.Build("bloom prefilter", kVertex, kPrefilter);
    downsample.Build("bloom downsample", kVertex, kDownsample);
    upsample.Build("bloom upsample", kVertex, kUpsample);
    // The composite calls ToSrgb and Shoulder without defining them, so the curves' source must
    // come before it.
    composite.Build("post composite", kVertex, (std::string(kColorCurvesGlsl) + kComposite).c_str());
    glGenVertexArrays(1, &emptyVao);
    // A one-texel table keeps the sampler valid when no lookup is loaded.
    const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &lutTexture);
    glBindTexture(GL_TEXTURE_3D, lutTexture);
    // A single texel is already a complete mipmap chain, so this table can be sampled with the
    // default filters; a larger one cannot, which is why UpdateLut sets its own.
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
}

// Deletes GL objects, so the context that made them must still be current.
PostPass::~PostPass() {
    for (GlTarget& t : down)
        t.Release();
    for (GlTarget& t : up)
        t.Release();
    glDeleteVertexArrays(1, &emptyVao);
    if (lutTexture) glDeleteTextures(1, &lutTexture);
}

// Makes the bloom chain for a picture of this size, or keeps the present one when the halved size
// and format are unchanged. 1920 x 1080 gives six levels, from 960 x 540 down to 30 x 16. A
// picture with a side under 8 pixels gives none, and the caller must then go without bloom.
void PostPass::EnsureBloomTargets(int width, int height, GLenum format) {
    const int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    if (!down.empty() && bloomWidth == w && bloomHeight == h && bloomFormat == format) return;
    for (GlTarget& t : down)
        t.Release();
    for (GlTarget& t : up)
        t.Release();
    down.clear();
    up.clear();
    bloomWidth = w;
    bloomHeight = h;
    bloomFormat = format;
    int lw = w, lh = h;
    // Both lists grow together, so down[i] and up[i] have the same size. A level needs at least 4
    // texels on each side: 40 x 20 yields 20 x 10 and 10 x 5, then stops at 5 x 2.
    for (int level = 0; level < 6 && lw >= 4 && lh >= 4; ++level) {
        GlTarget d, u;
        CreateTextureTarget(d, lw, lh, format, false);
        CreateTextureTarget(u, lw, lh, format, false);
        down.push_back(d);
        up.push_back(u);
        lw /= 2;
        lh /= 2;
    }
}

// Leaves the finished glow in up[0]. It needs at least two levels, because with one the upward
// loop never runs and up[0] is never written; Draw checks this first.
void PostPass::DrawBloom(GLuint sceneTexture, const PostProcessingSettings& s) {
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    prefilter.Use();
    prefilter.Set("u_source", 0);
    // The size of one texel of the full picture, recovered from the halved size; the shader steps
    // half of it in each direction.
    prefilter.Set("u_texel", glm::vec2(1.0f / static_cast<float>(bloomWidth * 2),
                                       1.0f / static_cast<float>(bloomHeight * 2)));
    const float threshold = std::max(s.BloomThreshold, 0.0f);
    prefilter.Set("u_threshold", threshold);
    // The knee is a share of the threshold. With threshold 1 and softness 0.5 it is 0.5: light
    // starts to count at brightness 0.5, and at 1.0 an eighth of it passes.
    prefilter.Set("u_knee", std::max(threshold * std::clamp(s.BloomSoftness, 0.0f, 1.0f), 1e-4f));
    glBindFramebuffer(GL_FRAMEBUFFER, down[0].framebuffer);
    glViewport(0, 0, down[0].width, down[0].height);
    BindTexture(0, GL_TEXTURE_2D, sceneTexture);
    DrawFullscreen(emptyVao);

    downsample.Use();
    downsample.Set("u_source", 0);
    // Each level reads the one just written, so the loop must go from large to small.
    for (size_t i = 1; i < down.size(); ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, down[i].framebuffer);
        glViewport(0, 0, down[i].width, down[i].height);
        downsample.Set("u_texel", glm::vec2(1.0f / static_cast<float>(down[i - 1].width),
                                            1.0f / static_cast<float>(down[i - 1].height)));
        BindTexture(0, GL_TEXTURE_2D, down[i - 1].colorTexture);
        DrawFullscreen(emptyVao);
    }

    // From the smallest level up: each level keeps its own detail and takes `scatter` of the
    // wider glow below it, so more diffusion spreads the light further.
    const float scatter = std::clamp(0.05f + std::max(s.BloomDiffuse, 0.0f) * 0.09f, 0.05f, 0.95f);
    upsample.Use();
    upsample.Set("u_low", 0);
    upsample.Set("u_high", 1);
    // BloomDiffuse 0 gives 0.05, 5 gives 0.5, and 10 or more stops at 0.95.
    upsample.Set("u_scatter", scatter);
    for (int i = static_cast<int>(down.size()) - 2; i >= 0; --i) {
        // The first step has no blurred result below it and reads the smallest `down` level; later
        // steps read the `up` level just written. With six levels, i = 4 mixes down[5] into
        // down[4], then i = 3 mixes up[4] into down[3].
        const GlTarget& low = (i + 1 == static_cast<int>(down.size()) - 1) ? down[static_cast<size_t>(i + 1)]
                                                                           : up[static_cast<size_t>(i + 1)];
        glBindFramebuffer(GL_FRAMEBUFFER, up[static_cast<size_t>(i)].framebuffer);
        glViewport(0, 0, up[static_cast<size_t>(i)].width, up[static_cast<size_t>(i)].height);
        upsample.Set("u_texel",
                     glm::vec2(1.0f / static_cast<float>(low.width), 1.0f / static_cast<float>(low.height)));
        BindTexture(0, GL_TEXTURE_2D, low.colorTexture);
        BindTexture(1, GL_TEXTURE_2D, down[static_cast<size_t>(i)].colorTexture);
        DrawFullscreen(emptyVao);
    }
}

// Runs on every Draw but goes past the first line only when the effect's generation has changed.
// On any failure lutSize stays 0, which makes Draw switch the lookup off.
void PostPass::UpdateLut(const PostProcessing& effect) {
    if (effect.Generation() == lutGeneration) return;
    lutGeneration = effect.Generation();
    const PostProcessingSettings& s = effect.Active();
    // Switching the lookup off keeps the loaded table, so switching it on again with the same path
    // costs no reload.
    if (!s.LUT || s.SourceLut == lutPath) return;
    // Recorded before loading, so a file that fails is not tried and logged again until the path
    // changes.
    lutPath = s.SourceLut;
    lutSize = 0;
    if (lutPath.empty()) return;
    std::string error;
    auto file = Resources::Resolve(lutPath, &error);
    // The path may be given without its extension.
    if (!file) file = Resources::Resolve(lutPath + ".png", &error);
    if (!file) {
        Log::Write("Colour lookup " + lutPath + ": " + error);
        return;
    }
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(file->string().c_str(), &w, &h, &channels, 4);
    if (!pixels) {
        Log::Write("Colour lookup " + file->string() + ": not a readable image (" + stbi_failure_reason() +
                   ")");
        return;
    }
    // The height alone fixes N: a strip 256 wide and 16 high holds 16 tiles of 16 x 16.
    if (h < 2 || w != h * h) {
        Log::Write("Colour lookup " + file->string() +
                   ": expected a strip of N tiles of N x N (width N * N, "
                   "height N), got " +
                   std::to_string(w) + " x " + std::to_string(h));
        stbi_image_free(pixels);
        return;
    }
    // Strip to volume: red across a tile, green up (the image's bottom row is green 0), blue
    // from tile to tile.
    const int n = h;
    std::vector<unsigned char> volume(static_cast<size_t>(n * n * n * 4));
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // With n = 16, red 3, green 0 and blue 2 read row 15, column 35 of the strip and
                // go to texel (2 * 16 + 0) * 16 + 3 = 515.
                const int row = n - 1 - g;
                const unsigned char* src =
                    pixels +
                    (static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(b * n + r)) * 4;
                unsigned char* dst = volume.data() + ((static_cast<size_t>(b) * n + g) * n + r) * 4;
                std::copy_n(src, 4, dst);
            }
    stbi_image_free(pixels);
    glBindTexture(GL_TEXTURE_3D, lutTexture);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, n, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, volume.data());
    // No mipmaps are uploaded, and the default minifying filter would need them. Linear filtering
    // also blends between the table's entries.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    // Set last, so a size above 0 means the table is uploaded.
    lutSize = n;
}

// `width` and `height` describe the scene and set the bloom sizes and aspect; the final draw fills
// `output`, which may differ in size.
void PostPass::Draw(GLuint sceneTexture, int width, int height, const PostProcessing& effect,
                    const GlTarget& output, GLenum hdrFormat) {
    const PostProcessingSettings& s = effect.Active();
    UpdateLut(effect);
    const bool bloom = s.Bloom && s.BloomAmount > 0.0f;
    if (bloom) {
        EnsureBloomTargets(width, height, hdrFormat);
        if (down.size() >= 2) DrawBloom(sceneTexture, s);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    glViewport(0, 0, output.width, output.height);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    composite.Use();
    composite.Set("u_scene", 0);
    composite.Set("u_bloom", 1);
    composite.Set("u_lut", 2);
    BindTexture(0, GL_TEXTURE_2D, sceneTexture);
    const bool bloomReady = bloom && down.size() >= 2;
    // The scene stands in when there is no bloom, so the sampler still has a valid texture;
    // u_bloomOn keeps it from being added.
    BindTexture(1, GL_TEXTURE_2D, bloomReady ? up[0].colorTexture : sceneTexture);
    BindTexture(2, GL_TEXTURE_3D, lutTexture);
    composite.Set("u_bloomOn", bloomReady ? 1 : 0);
    composite.Set("u_bloomTint", glm::vec3(s.BloomColor) * s.BloomAmount);
    composite.Set("u_filterOn", s.ImageFiltering ? 1 : 0);
    composite.Set("u_filterColor", glm::vec3(s.Color));
    composite.Set("u_exposure", s.Exposure);
    composite.Set("u_contrast", s.Contrast);
    composite.Set("u_brightness", s.Brightness);
    composite.Set("u_saturation", s.Saturation);
    composite.Set("u_gamma", s.Gamma);
    composite.Set("u_lutOn", s.LUT && lutSize > 0 ? 1 : 0);
    composite.Set("u_lutAmount", s.LutAmount);
    // The shader divides by this size, so it must not be 0 even when the lookup is off.
    composite.Set("u_lutSize", static_cast<float>(std::max(lutSize, 1)));
    composite.Set("u_distortOn", s.Distortion ? 1 : 0);
    composite.Set("u_distortion", std::clamp(s.LensDistortion, -1.0f, 1.0f));
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    // The longer side becomes 1, so the distortion is round on screen: 1920 x 1080 gives (1,
    // 0.5625), and a portrait picture of 1080 x 1920 gives (0.5625, 1).
    composite.Set("u_aspect", aspect < 1.0f ? glm::vec2(aspect, 1.0f) : glm::vec2(1.0f, 1.0f / aspect));
    DrawFullscreen(emptyVao);
    // BindTexture left unit 2 active; later code that binds without choosing a unit gets unit 0.
    glActiveTexture(GL_TEXTURE0);
}

} // namespace engine
