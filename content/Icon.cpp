/*
 * Draws a ball model over a patch of ground in software and saves it as square PNG icons.
 * RenderIcons loads the triangles once, then gives each size a fresh, larger IconCanvas:
 * DrawGround first, then Fill for each projected triangle, then Downsample. The ground leaves the
 * depth values untouched, so it must be drawn before the ball. Colours are treated as linear until
 * Downsample converts them to sRGB. Failures come back as text, and an empty string means success.
 */
#include "Icon.h"

#include "Preview.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace content {
namespace {

// Samples per pixel along each axis, so a pixel averages 16 samples and a 256-pixel icon is drawn
// at 1024 x 1024.
constexpr int kSupersample = 4;

struct Sample {
    glm::vec3 colour{0.0f}; // linear
    float alpha = 0.0f;
    // The largest float, so the first triangle to reach a sample passes the depth test.
    float depth = std::numeric_limits<float>::max();
};

// Inside a square of side 1 from (0,0) with corners rounded by `radius`, in unit coordinates.
bool InsideRoundedSquare(float x, float y, float margin, float radius) {
    const float lo = margin + radius, hi = 1.0f - margin - radius;
    // Distances outside the inner box, zero within it. With margin 0.06 and radius 0.16 the box
    // runs from 0.22 to 0.78. The point (0.10, 0.10) gives 0.0288, above 0.0256, and is outside;
    // (0.10, 0.50) gives 0.0144 and is inside.
    const float dx = std::max({lo - x, 0.0f, x - hi}), dy = std::max({lo - y, 0.0f, y - hi});
    return dx * dx + dy * dy <= radius * radius;
}

// Twice the signed area of the triangle abc; the sign tells on which side of the line ab the point
// c lies.
float Edge(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

uint8_t ToByte(float value) {
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// The inverse of SrgbToLinear: 0.214 gives about 0.5.
float ToSrgb(float linear) {
    const float c = std::clamp(linear, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// `size` counts samples per side, not output pixels. Samples that nothing draws on keep alpha 0,
// which leaves the icon's corners transparent.
class IconCanvas {
public:
    explicit IconCanvas(int size) : size(size), samples(static_cast<size_t>(size) * size) {}

    // The grass patch, its chalk line and the ball's shadow, in unit coordinates (y down).
    void DrawGround() {
        const float margin = 0.06f, radius = 0.16f;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // The half step tests the sample's centre, which keeps the shape symmetric at any
                // size.
                const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
                const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
                if (!InsideRoundedSquare(u, v, margin, radius)) continue;
                glm::vec3 grass = glm::mix(glm::vec3(0.16f, 0.48f, 0.10f), glm::vec3(0.06f, 0.26f, 0.04f), v);
                if (std::fabs(v - 0.80f) < 0.022f) grass = glm::vec3(0.92f);
                // Scales the shadow's ellipse to a unit circle. It comes after the chalk line so
                // that it darkens the line too.
                const float sx = (u - 0.52f) / 0.27f, sy = (v - 0.80f) / 0.065f;
                if (sx * sx + sy * sy < 1.0f) grass *= 0.45f;
                Sample& s = At(x, y);
                s.colour = grass;
                s.alpha = 1.0f;
            }
    }

    // Corner x and y are in samples, and a smaller z is nearer. Dividing by the signed area makes
    // the weights positive inside for either winding, so back faces are filled too and the depth
    // test hides them.
    void Fill(const glm::vec3 (&corner)[3], glm::vec3 colour) {
        const glm::vec2 a(corner[0]), b(corner[1]), c(corner[2]);
        const float area = Edge(a, b, c);
        // A triangle seen edge-on covers nothing, and its area would be a zero or tiny divisor
        // below.
        if (std::fabs(area) < 1e-8f) return;
        // Clipping the box to the canvas keeps At in range; a triangle wholly outside gives an
        // empty loop.
        const int minX = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
        const int maxX = std::min(size - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
        const int minY = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
        const int maxY = std::min(size - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = minY; y <= maxY; ++y)
            for (int x = minX; x <= maxX; ++x) {
                const glm::vec2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                const float w0 = Edge(b, c, p) / area, w1 = Edge(c, a, p) / area, w2 = Edge(a, b, p) / area;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                const float z = w0 * corner[0].z + w1 * corner[1].z + w2 * corner[2].z;
                Sample& s = At(x, y);
                if (z >= s.depth) continue;
                s.depth = z;
                s.colour = colour;
                s.alpha = 1.0f;
            }
    }

    // Averages each block of factor x factor samples (colours weighted by their alpha) into
    // one sRGB pixel with straight alpha.
    std::vector<uint8_t> Downsample(int factor) const {
        // `factor` should divide `size`, since leftover samples are ignored.
        const int out = size / factor;
        std::vector<uint8_t> rgba(static_cast<size_t>(out) * out * 4);
        for (int y = 0; y < out; ++y)
            for (int x = 0; x < out; ++x) {
                glm::vec3 colour(0.0f);
                float alpha = 0.0f;
                for (int sy = 0; sy < factor; ++sy)
                    for (int sx = 0; sx < factor; ++sx) {
                        const Sample& s = samples[static_cast<size_t>(y * factor + sy) * size + x * factor + sx];
                        colour += s.colour * s.alpha;
                        alpha += s.alpha;
                    }
                uint8_t* px = &rgba[(static_cast<size_t>(y) * out + x) * 4];
                // Averages over the covered samples only, so edges do not darken. With 4 of 16
                // samples covered, the pixel keeps the full grass colour and gets alpha 0.25,
                // stored as 64.
                if (alpha > 0.0f) colour /= alpha;
                px[0] = ToByte(ToSrgb(colour.r));
                px[1] = ToByte(ToSrgb(colour.g));
                px[2] = ToByte(ToSrgb(colour.b));
                px[3] = ToByte(alpha / static_cast<float>(factor * factor));
            }
        return rgba;
    }

private:
    Sample& At(int x, int y) { return samples[static_cast<size_t>(y) * size + x]; }

    int size;
    std::vector<Sample> samples;
};

} // namespace

std::string RenderIcons(const std::filesystem::path& ballModel, const std::filesystem::path& outDir,
                        const std::vector<int>& sizes) {
    std::string error;
    const std::vector<ModelTriangle> ball = LoadRestTriangles(ballModel, error);
    if (ball.empty()) return error.empty() ? ballModel.string() + " holds no triangles" : error;
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const ModelTriangle& t : ball)
        for (const glm::vec3& p : t.p) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    const glm::vec3 centre = (lo + hi) * 0.5f;
    // The largest extent of the bounding box sets the scale, so the model's own units and origin
    // do not matter.
    const float diameter = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});

    // Three-quarters from above and to the left, as the preview's third view; left-handed.
    const glm::vec3 forward = glm::normalize(glm::vec3(-0.55f, -0.45f, -0.7f));
    const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), forward));
    // Already unit length, because forward and right are perpendicular unit vectors.
    const glm::vec3 up = glm::cross(forward, right);
    const glm::vec3 light = glm::normalize(glm::vec3(-0.35f, 0.8f, 0.6f));

    std::error_code ec;
    // This overload does not throw; a folder that cannot be made shows up as a failed PNG write
    // below.
    std::filesystem::create_directories(outDir, ec);
    for (int size : sizes) {
        const int canvasSize = size * kSupersample;
        IconCanvas canvas(canvasSize);
        canvas.DrawGround();
        // The ball spans 62% of the canvas: a 64-pixel icon has 256 samples per side, about 159 of
        // them across the ball.
        const float scale = 0.62f * static_cast<float>(canvasSize) / diameter;
        const glm::vec2 middle(0.5f * static_cast<float>(canvasSize), 0.47f * static_cast<float>(canvasSize));
        for (const ModelTriangle& t : ball) {
            glm::vec3 corner[3];
            for (int c = 0; c < 3; ++c) {
                const glm::vec3 d = t.p[c] - centre;
                // Image y grows downwards, so the up component is subtracted. Depth stays in model
                // units because it is only compared.
                corner[c] = glm::vec3(middle.x + glm::dot(d, right) * scale, middle.y - glm::dot(d, up) * scale,
                                      glm::dot(d, forward));
            }
            // Faces turned from the light keep 0.38 of their colour, and those facing it directly
            // reach 1.0.
            const float shade = 0.38f + 0.62f * std::max(0.0f, glm::dot(t.normal, light));
            canvas.Fill(corner, t.colour * shade);
        }
        const std::vector<uint8_t> rgba = canvas.Downsample(kSupersample);
        const std::filesystem::path file = outDir / (std::to_string(size) + ".png");
        // Stops at the first failure; icons already saved remain.
        if (!stbi_write_png(file.string().c_str(), size, size, 4, rgba.data(), size * 4))
            return "cannot write " + file.string();
    }
    return {};
}

} // namespace content
