#include "platform/render/ScenePass.h"

#include "platform/render/ColorCurves.h"
#include "platform/render/CourseRenderer.h"
#include "platform/render/DetailChoice.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/MeshSimplifier.h"
#include "platform/render/ModelAsset.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/Renderer.h"
#include "platform/render/RingRenderer.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {

// Fog toward the horizon colour, in the lit meshes' vertex shader and the course's fragments.
constexpr const char* kFog = R"(
uniform vec3 u_cameraPos;
uniform vec3 u_fogColor;
uniform float u_fogDensity;

float FogAmount(vec3 worldPos) {
    // Nothing near the play fades: the fog starts 25 units out and thickens with the square
    // of the distance beyond, so only the far course melts into the horizon.
    float d = max(length(worldPos - u_cameraPos) - 25.0, 0.0) * u_fogDensity;
    return clamp(1.0 - exp(-d * d), 0.0, 1.0);
}

vec3 Fog(vec3 c, vec3 worldPos) {
    return mix(c, u_fogColor, FogAmount(worldPos));
}
)";

// Lighting shared by everything lit: a sun with a filtered shadow map and a sky-to-ground
// ambient.
constexpr const char* kLighting = R"(
uniform vec3 u_lightDir;
uniform vec3 u_lightColor;
uniform vec3 u_skyAmbient;
uniform vec3 u_groundAmbient;
uniform sampler2DShadow u_shadowMap;
uniform int u_shadows;

// `p` is the point in the shadow map's texture space (0..1 across, depth 0..1).
float ShadowAt(vec3 p) {
    if (u_shadows == 0) return 1.0;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    // One lookup: the comparison sampler filters the four nearest texels, which softens the
    // edge enough for flat-shaded shapes at a quarter of the cost of four taps.
    return texture(u_shadowMap, p);
}

vec3 Shade(vec3 albedo, vec3 n, float shadow) {
    float ndl = max(dot(n, -u_lightDir), 0.0);
    vec3 ambient = mix(u_groundAmbient, u_skyAmbient, n.y * 0.5 + 0.5);
    return albedo * (ambient + u_lightColor * ndl * mix(0.35, 1.0, shadow));
}
)";

// The end of every colour shader. Drawn for the screen effect, the scene stays linear (the
// effect tone-maps and encodes it); drawn straight to the window, each shader does the
// effect's neutral work itself: the highlight shoulder, the sRGB curve and half a step of
// noise against banding, so both paths give the same picture.
constexpr const char* kOutput = R"(
uniform int u_toScreen;

vec3 ToOutput(vec3 c) {
    if (u_toScreen == 0) return c;
    c = ToSrgb(Shoulder(max(c, 0.0)));
    float noise = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    return clamp(c + (noise - 0.5) / 255.0, 0.0, 1.0);
}
)";

constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in float a_slot;
uniform mat4 u_model;
uniform mat3 u_normalMatrix;
uniform mat4 u_viewProj;
uniform mat4 u_lightViewProj;
uniform vec4 _Color1;
uniform vec4 _Color2;
uniform vec4 _Color3;
uniform vec4 _Color4;
uniform vec4 _Color5;
uniform vec4 _Color6;
uniform vec4 _Color7;
uniform vec4 _Color8;
uniform vec4 _Color9;
uniform vec3 u_patternAxis;
// As few values per vertex as the fragments need, packed four to a slot: the software
// rasteriser sets up and interpolates every slot of every triangle, and a figure is a few
// thousand small triangles. The fog is taken per vertex (a mesh is small beside its distance
// from the camera), the shadow map's point is divided out per vertex (the light's projection
// is orthographic), and the colour is the triangle's (one slot per primitive).
out vec4 v_normalPattern; // the normal (xyz), the pattern's coordinate (w)
out vec4 v_shadowFog;     // the shadow map's point (xyz), the fog's amount (w)
flat out vec4 v_colorSlot; // the slot's colour (rgb), the slot (w)

vec4 SlotColor(int slot) {
    if (slot <= 1) return _Color1;
    if (slot == 2) return _Color2;
    if (slot == 3) return _Color3;
    if (slot == 4) return _Color4;
    if (slot == 5) return _Color5;
    if (slot == 6) return _Color6;
    if (slot == 7) return _Color7;
    if (slot == 8) return _Color8;
    return _Color9;
}

void main() {
    vec4 world = u_model * vec4(a_position, 1.0);
    vec3 normal = normalize(u_normalMatrix * a_normal);
    int slot = int(a_slot + 0.5);
    v_colorSlot = vec4(SlotColor(slot).rgb, float(slot));
    // The pattern is a function of the model-space position along its axis: linear, so that
    // interpolating it is interpolating the position and taking it per fragment.
    v_normalPattern = vec4(normal, dot(a_position, u_patternAxis));
    // Offsetting along the normal keeps lit faces from shadowing themselves.
    vec4 light = u_lightViewProj * vec4(world.xyz + normal * 0.03, 1.0);
    v_shadowFog = vec4(light.xyz / light.w * 0.5 + 0.5, FogAmount(world.xyz));
    gl_Position = u_viewProj * world;
}
)";

constexpr const char* kLitFragment = R"(
in vec4 v_normalPattern;
in vec4 v_shadowFog;
flat in vec4 v_colorSlot;
// The renderer's pattern (see SurfacePattern): kind 0 none, 1 stripes, 2 halves.
uniform int u_patternKind;
uniform int u_patternSlot;
uniform vec4 u_patternColor;
uniform float u_patternSpacing;
uniform int u_glowSlot;
uniform float u_glow;
out vec4 o_color;

// How much of the pattern colour covers this fragment, 0..1, its edge smoothed over a pixel.
float PatternCover() {
    float d = v_normalPattern.w;
    if (u_patternKind == 1) {
        float t = d / u_patternSpacing;
        // A triangle wave above 0.25 for half of every period: the band.
        return clamp((abs(fract(t) - 0.5) - 0.25) / max(fwidth(t), 1e-4) + 0.5, 0.0, 1.0);
    }
    return clamp(d / max(fwidth(d), 1e-5) + 0.5, 0.0, 1.0);
}

void main() {
    vec3 albedo = v_colorSlot.rgb;
    int slot = int(v_colorSlot.w);
    if (u_patternKind != 0 && slot == u_patternSlot) albedo = mix(albedo, u_patternColor.rgb, PatternCover());
    vec3 c = Shade(albedo, normalize(v_normalPattern.xyz), ShadowAt(v_shadowFog.xyz));
    if (slot == u_glowSlot) c += albedo * u_glow;
    o_color = vec4(ToOutput(mix(c, u_fogColor, v_shadowFog.w)), 1.0);
}
)";

constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 a_position;
uniform mat4 u_model;
uniform mat4 u_lightViewProj;
void main() { gl_Position = u_lightViewProj * u_model * vec4(a_position, 1.0); }
)";

constexpr const char* kDepthFragment = R"(
void main() {}
)";

constexpr const char* kSkyVertex = R"(
uniform mat4 u_invViewProj;
uniform vec3 u_cameraPos;
out vec3 v_ray;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    // The view ray through the point, scaled by the far point's w (the same across the far
    // plane): linear across the window, so it is interpolated instead of worked out per pixel.
    vec4 far = u_invViewProj * vec4(p, 1.0, 1.0);
    v_ray = far.xyz - u_cameraPos * far.w;
    // On the far plane: it only fills what the course left empty, and what is drawn after it
    // covers it.
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* kSkyFragment = R"(
in vec3 v_ray;
uniform vec3 u_zenith;
uniform vec3 u_horizon;
uniform vec3 u_ground;
out vec4 o_color;
void main() {
    vec3 dir = normalize(v_ray);
    vec3 c = dir.y > 0.0 ? mix(u_horizon, u_zenith, pow(dir.y, 0.6))
                         : mix(u_horizon, u_ground, clamp(-dir.y * 12.0, 0.0, 1.0));
    o_color = vec4(ToOutput(c), 1.0);
}
)";

// A quad in the object's x-z plane, corners from the vertex id (a triangle strip).
constexpr const char* kPlaneVertex = R"(
uniform mat4 u_model;
uniform mat4 u_viewProj;
uniform mat4 u_lightViewProj;
uniform float u_extent;
uniform float u_lift;
out vec2 v_local;
out vec3 v_worldPos;
out vec4 v_lightPos;
// The course is drawn a second time over the same quad where shadows may fall, and must land
// on exactly the depths of the first.
invariant gl_Position;
void main() {
    vec2 c = vec2((gl_VertexID & 1) == 0 ? -1.0 : 1.0, (gl_VertexID & 2) == 0 ? -1.0 : 1.0) * u_extent;
    v_local = c;
    vec4 world = u_model * vec4(c.x, u_lift, c.y, 1.0);
    v_worldPos = world.xyz;
    v_lightPos = u_lightViewProj * vec4(world.xyz + vec3(0.0, 0.03, 0.0), 1.0);
    gl_Position = u_viewProj * world;
}
)";

constexpr const char* kCourseFragment = R"(
in vec2 v_local;
in vec3 v_worldPos;
in vec4 v_lightPos;
uniform vec2 u_halfSize;
uniform float u_invStripe;
uniform vec4 u_grass1;
uniform vec4 u_grass2;
uniform vec4 u_lineColor;
uniform vec4 u_surround;
uniform float u_lineHalfWidth;
uniform float u_lineSpacing;
uniform float u_invLineSpacing;
// The light on a level surface: ambient and sun without shadow, and the sun's share a
// shadow takes away (the course faces straight up, so Shade's terms are the same everywhere).
uniform vec3 u_flatLight;
uniform vec3 u_flatSun;
out vec4 o_color;

// The smooth step from 1 to 0 across t = -1..1.
float EdgeFade(float t) {
    float x = clamp(t * 0.5 + 0.5, 0.0, 1.0);
    return 1.0 - x * x * (3.0 - 2.0 * x);
}

void main() {
    vec2 p = v_local;
    // Distances beyond the pitch's edges (negative inside).
    vec2 beyond = abs(p) - u_halfSize;
    float fromStart = p.y + u_halfSize.y;
    // Odd and even stripes along the pitch.
    float stripe = step(0.5, fract(floor(fromStart * u_invStripe) * 0.5));
    vec3 grass = mix(u_grass1.rgb, u_grass2.rgb, stripe);
    // One pixel's footprint along each axis, taken once: derivatives and divisions are a large
    // part of this shader's cost on software rasterisers, so every edge below is measured in
    // footprints by one multiplication.
    vec2 fw = max(fwidth(p), vec2(1e-4));
    vec2 perPixel = 1.0 / fw;
    float perWide = 1.0 / max(fw.x, fw.y);
    vec2 edge = beyond * perWide;
    float inside = EdgeFade(edge.x) * EdgeFade(edge.y);
    // A darker apron just outside the pitch, fading into the surround.
    float apron = clamp(max(beyond.x, beyond.y) * (1.0 / 6.0), 0.0, 1.0);
    vec3 surround = mix(u_grass1.rgb * 0.8, u_surround.rgb, apron * apron * (3.0 - 2.0 * apron));
    vec3 c = mix(surround, grass, inside);

    // The lines: the nearest of the side lines, the end lines and the lines across, in
    // footprints beyond its edge; the mask of the nearest is the brightest of the masks.
    float h = u_lineHalfWidth;
    float side = (abs(beyond.x + h) - h) * perPixel.x;
    float across = (abs(beyond.y + h) - h) * perPixel.y;
    if (u_lineSpacing > 0.0 && beyond.y <= 0.0)
        across = min(across, (abs(fromStart - u_lineSpacing * floor(fromStart * u_invLineSpacing + 0.5)) - h) * perPixel.y);
    float t = 1e9;
    if (beyond.y <= 0.0) t = side;
    if (beyond.x <= 0.0) t = min(t, across);
    c = mix(c, u_lineColor.rgb, EdgeFade(t) * u_lineColor.a);
    // COURSE_SHADOWS is defined in front of this source: 0 for the pass over the whole course,
    // 1 for the pass over the places where a shadow may fall.
    float shadow = COURSE_SHADOWS == 1 ? ShadowAt(v_lightPos.xyz / v_lightPos.w * 0.5 + 0.5) : 1.0;
    vec3 lit = c * (u_flatLight + u_flatSun * shadow);
    o_color = vec4(ToOutput(Fog(lit, v_worldPos)), 1.0);
}
)";

constexpr const char* kRingFragment = R"(
in vec2 v_local;
uniform vec4 u_color;
uniform float u_radius;
uniform float u_thickness;
uniform float u_fill;
uniform float u_pulse;
uniform float u_pulseScale;
out vec4 o_color;
float Band(float r, float outer, float thickness) {
    float w = max(fwidth(r), 1e-4);
    return smoothstep(outer - thickness - w, outer - thickness + w, r) * (1.0 - smoothstep(outer - w, outer + w, r));
}
void main() {
    float r = length(v_local);
    float a = Band(r, u_radius, u_thickness);
    a = max(a, u_fill * (1.0 - smoothstep(u_radius - u_thickness - 0.02, u_radius - u_thickness, r)));
    if (u_pulse >= 0.0) {
        float grow = u_radius * (1.0 + u_pulseScale * u_pulse);
        a = max(a, Band(r, grow, u_thickness * 0.7) * (1.0 - u_pulse));
    }
    a *= u_color.a;
    if (a <= 0.002) discard;
    o_color = vec4(ToOutput(u_color.rgb), a);
}
)";

constexpr const char* kLineVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_along;
uniform mat4 u_viewProj;
out vec2 v_along;
void main() {
    v_along = a_along;
    gl_Position = u_viewProj * vec4(a_position, 1.0);
}
)";

constexpr const char* kLineFragment = R"(
in vec2 v_along;
uniform vec4 u_color;
uniform float u_dash;
uniform float u_gap;
uniform float u_offset;
out vec4 o_color;
void main() {
    float a = u_color.a * (1.0 - smoothstep(0.55, 1.0, abs(v_along.y)));
    if (u_dash > 0.0) {
        float period = u_dash + max(u_gap, 0.0);
        float m = mod(v_along.x - u_offset, period);
        float w = max(fwidth(v_along.x), 1e-4);
        a *= smoothstep(0.0, w, m) * (1.0 - smoothstep(u_dash - w, u_dash, m));
    }
    if (a <= 0.002) discard;
    o_color = vec4(ToOutput(u_color.rgb), a);
}
)";

constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec4 a_center;
layout(location = 1) in vec4 a_color;
uniform mat4 u_viewProj;
uniform vec3 u_right;
uniform vec3 u_up;
out vec2 v_uv;
out vec4 v_color;
void main() {
    vec2 c = vec2((gl_VertexID & 1) == 0 ? -1.0 : 1.0, (gl_VertexID & 2) == 0 ? -1.0 : 1.0);
    v_uv = c;
    v_color = a_color;
    vec3 world = a_center.xyz + (u_right * c.x + u_up * c.y) * a_center.w * 0.5;
    gl_Position = u_viewProj * vec4(world, 1.0);
}
)";

constexpr const char* kParticleFragment = R"(
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() {
    float r = length(v_uv);
    float a = v_color.a * (1.0 - smoothstep(0.55, 1.0, r));
    if (a <= 0.002) discard;
    // A hot centre makes small sparks read as light.
    o_color = vec4(ToOutput(v_color.rgb * (1.0 + 0.6 * (1.0 - smoothstep(0.0, 0.5, r)))), a);
}
)";

// The four corners of a course's quad (as kPlaneVertex draws it) in world space.
std::array<glm::vec4, 4> CourseCorners(const CourseRenderer& c) {
    const glm::mat4 model = c.GetTransform().LocalToWorldMatrix();
    const float extent = std::max({c.surroundSize, c.size.x * 0.5f, c.size.y * 0.5f});
    return {model * glm::vec4(-extent, 0.0f, -extent, 1.0f), model * glm::vec4(extent, 0.0f, -extent, 1.0f),
            model * glm::vec4(extent, 0.0f, extent, 1.0f), model * glm::vec4(-extent, 0.0f, extent, 1.0f)};
}

// The box (lo, hi in pixels) around the part of a window of `size` that the convex quad
// `corners` does not cover once drawn with `viewProjection`; false when it covers all of it.
bool UncoveredBounds(const std::array<glm::vec4, 4>& corners, const glm::mat4& viewProjection, glm::vec2 size,
                     glm::vec2 bounds[2]) {
    // The quad in clip space, cut to the part between the near and far planes.
    std::array<glm::vec4, 8> poly{}, cut{};
    int n = 4;
    for (int i = 0; i < 4; ++i)
        poly[static_cast<size_t>(i)] = viewProjection * corners[static_cast<size_t>(i)];
    const auto clip = [&](const glm::vec4& plane) {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const glm::vec4& a = poly[static_cast<size_t>(i)];
            const glm::vec4& b = poly[static_cast<size_t>((i + 1) % n)];
            const float da = glm::dot(plane, a), db = glm::dot(plane, b);
            if (da >= 0.0f) cut[static_cast<size_t>(m++)] = a;
            if ((da >= 0.0f) != (db >= 0.0f)) cut[static_cast<size_t>(m++)] = glm::mix(a, b, da / (da - db));
        }
        poly = cut;
        n = m;
    };
    clip({0.0f, 0.0f, 0.0f, 1.0f});   // w >= 0 (in front of the eye)
    clip({0.0f, 0.0f, 1.0f, 1.0f});   // near: z >= -w
    clip({0.0f, 0.0f, -1.0f, 1.0f});  // far: z <= w
    bounds[0] = glm::vec2(0.0f);
    bounds[1] = size;
    std::array<glm::vec2, 8> px{};
    float area = 0.0f;
    for (int i = 0; i < n; ++i) {
        const glm::vec4& q = poly[static_cast<size_t>(i)];
        if (q.w <= 1e-6f) return true; // on the eye's plane: too close to bound, draw all of the sky
        px[static_cast<size_t>(i)] = (glm::vec2(q) / q.w * 0.5f + 0.5f) * size;
    }
    for (int i = 0; i < n; ++i) {
        const glm::vec2 a = px[static_cast<size_t>(i)], b = px[static_cast<size_t>((i + 1) % n)];
        area += a.x * b.y - b.x * a.y;
    }
    if (n < 3 || std::abs(area) < 1.0f) return true;
    const float turn = area > 0.0f ? 1.0f : -1.0f;
    // A point counts as covered only two pixels inside every edge, for the rounding of the
    // rasteriser and of the clipping above.
    const auto covered = [&](glm::vec2 p) {
        for (int i = 0; i < n; ++i) {
            const glm::vec2 a = px[static_cast<size_t>(i)], b = px[static_cast<size_t>((i + 1) % n)];
            const glm::vec2 e = b - a;
            const float length = glm::length(e);
            if (length < 1e-6f) continue;
            if (turn * (e.x * (p.y - a.y) - e.y * (p.x - a.x)) / length < 2.0f) return false;
        }
        return true;
    };
    // What is left open is bounded by the window's corners outside the quad, the quad's
    // corners inside the window and the points where its edges cross the window's border.
    glm::vec2 lo(1e30f), hi(-1e30f);
    const auto add = [&](glm::vec2 p) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    };
    const glm::vec2 windowCorners[4] = {{0.0f, 0.0f}, {size.x, 0.0f}, {size.x, size.y}, {0.0f, size.y}};
    for (const glm::vec2& w : windowCorners)
        if (!covered(w)) add(w);
    for (int i = 0; i < n; ++i) {
        const glm::vec2 a = px[static_cast<size_t>(i)], b = px[static_cast<size_t>((i + 1) % n)];
        if (a.x >= 0.0f && a.x <= size.x && a.y >= 0.0f && a.y <= size.y) add(a);
        for (int axis = 0; axis < 2; ++axis)
            for (const float border : {0.0f, size[axis]}) {
                if ((a[axis] - border) * (b[axis] - border) > 0.0f || a[axis] == b[axis]) continue;
                const glm::vec2 q = glm::mix(a, b, (border - a[axis]) / (b[axis] - a[axis]));
                const int other = 1 - axis;
                if (q[other] >= 0.0f && q[other] <= size[other]) add(q);
            }
    }
    if (lo.x > hi.x) return false;
    bounds[0] = glm::max(lo, glm::vec2(0.0f));
    bounds[1] = glm::min(hi, size);
    return true;
}

std::string WithOutput(const char* body) {
    return std::string(kColorCurvesGlsl) + kOutput + body;
}

std::string WithLighting(const char* body) {
    return std::string(kColorCurvesGlsl) + kOutput + kFog + kLighting + body;
}

// The six planes of a view-projection (normals point inward).
std::array<glm::vec4, 6> FrustumPlanes(const glm::mat4& m) {
    const glm::mat4 t = glm::transpose(m);
    std::array<glm::vec4, 6> planes = {t[3] + t[0], t[3] - t[0], t[3] + t[1],
                                       t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (glm::vec4& p : planes)
        p /= glm::length(glm::vec3(p));
    return planes;
}

bool SphereVisible(const std::array<glm::vec4, 6>& planes, const glm::vec3& center, float radius) {
    for (const glm::vec4& p : planes)
        if (glm::dot(glm::vec3(p), center) + p.w < -radius) return false;
    return true;
}

void WorldSphere(const glm::mat4& model, const glm::vec3& center, float radius, glm::vec3& worldCenter,
                 float& worldRadius) {
    worldCenter = glm::vec3(model * glm::vec4(center, 1.0f));
    const float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                  glm::length(glm::vec3(model[2]))});
    worldRadius = radius * scale;
}

void EnableBlending() {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// The state of the see-through draws (rings, lines, particles): tested against the depth of
// what is solid, writing none of their own, both faces, blended.
void BeginSeeThroughDraws() {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    EnableBlending();
}

} // namespace

// The programs are built by the first Draw, not here: a frame without a camera (the first
// one, while the level loads) compiles none of them.
ScenePass::ScenePass() {

    glGenVertexArrays(1, &emptyVao);

    glGenVertexArrays(1, &lineVao);
    glGenBuffers(1, &lineVbo);
    glBindVertexArray(lineVao);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(float) * 5 * 4, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(float) * 5, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(float) * 5,
                          reinterpret_cast<void*>(sizeof(float) * 3));

    glGenVertexArrays(1, &particleVao);
    glGenBuffers(1, &particleVbo);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(float) * 8, nullptr);
    glVertexAttribDivisor(0, 1);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(float) * 8,
                          reinterpret_cast<void*>(sizeof(float) * 4));
    glVertexAttribDivisor(1, 1);
    glBindVertexArray(0);
}

ScenePass::~ScenePass() {
    for (auto& [key, mesh] : meshes)
        Release(mesh);
    glDeleteVertexArrays(1, &emptyVao);
    glDeleteVertexArrays(1, &lineVao);
    glDeleteBuffers(1, &lineVbo);
    glDeleteVertexArrays(1, &particleVao);
    glDeleteBuffers(1, &particleVbo);
    if (shadowFramebuffer) glDeleteFramebuffers(1, &shadowFramebuffer);
    if (shadowTexture) glDeleteTextures(1, &shadowTexture);
}

void ScenePass::BuildPrograms() {
    if (lit.Id()) return;
    depth.Build("shadow depth", kDepthVertex, kDepthFragment);
    lit.Build("lit", (std::string(kFog) + kLitVertex).c_str(), WithLighting(kLitFragment).c_str());
    course.Build("course", kPlaneVertex, ("#define COURSE_SHADOWS 0\n" + WithLighting(kCourseFragment)).c_str());
    shadowedCourse.Build("shadowed course", kPlaneVertex,
                         ("#define COURSE_SHADOWS 1\n" + WithLighting(kCourseFragment)).c_str());
    sky.Build("sky", kSkyVertex, WithOutput(kSkyFragment).c_str());
    ring.Build("ring", kPlaneVertex, WithOutput(kRingFragment).c_str());
    line.Build("line", kLineVertex, WithOutput(kLineFragment).c_str());
    particle.Build("particle", kParticleVertex, WithOutput(kParticleFragment).c_str());
    // All at once, so the compiler's memory is freed before the first draw and not brought
    // back when rings, lines or particles first show.
    ReleaseShaderCompiler();
}

namespace {

// Where a level's indices lie in its block's index data, while the block is being filled.
struct LevelSpan {
    size_t firstIndex = 0, count = 0;
};

// Appends one level's triangles as the lit and depth programs read them (position, normal,
// slot) to a block's data, its indices counted from the block's first vertex.
LevelSpan AppendLevel(const ModelMesh& source, std::vector<float>& vertices, std::vector<uint32_t>& indices) {
    LevelSpan level;
    level.firstIndex = indices.size();
    for (const MeshPrimitive& prim : source.primitives) {
        const auto base = static_cast<uint32_t>(vertices.size() / 7);
        const int slot = std::clamp(prim.colorSlot, 1, 9);
        for (size_t i = 0; i < prim.positions.size(); ++i) {
            const glm::vec3 p = prim.positions[i];
            const glm::vec3 n = i < prim.normals.size() ? prim.normals[i] : glm::vec3(0.0f, 1.0f, 0.0f);
            vertices.insert(vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z, static_cast<float>(slot)});
        }
        for (uint32_t index : prim.indices)
            if (index < prim.positions.size()) indices.push_back(base + index);
    }
    level.count = indices.size() - level.firstIndex;
    return level;
}

// `asset` read again from its file for this frame's uploads, once per model; nullptr when the
// file no longer holds the same meshes.
const ModelAsset* ReadAgainOnce(const ModelAsset& asset,
                                std::vector<std::shared_ptr<const ModelAsset>>& readAgain) {
    for (const std::shared_ptr<const ModelAsset>& again : readAgain)
        if (again->path == asset.path) return again.get();
    std::shared_ptr<const ModelAsset> again = asset.ReadAgain();
    if (!again || again->meshes.size() != asset.meshes.size()) return nullptr;
    readAgain.push_back(again);
    return again.get();
}

size_t TriangleCount(const ModelMesh& mesh) {
    size_t n = 0;
    for (const MeshPrimitive& prim : mesh.primitives)
        n += prim.indices.size() / 3;
    return n;
}

} // namespace

void ScenePass::Release(GpuMesh& mesh) {
    if (mesh.block < 0) return;
    MeshBlock& block = meshBlocks[static_cast<size_t>(mesh.block)];
    mesh.block = -1;
    if (--block.meshes > 0) return;
    glDeleteVertexArrays(1, &block.vao);
    glDeleteBuffers(1, &block.vertices);
    glDeleteBuffers(1, &block.indices);
    block = MeshBlock{};
}

const ScenePass::GpuMesh* ScenePass::MeshFor(const MeshRenderer& renderer) const {
    return &meshes.find(std::make_pair(renderer.model.get(), renderer.meshIndex))->second;
}

void ScenePass::BindBlock(int block, int& bound) const {
    if (block == bound) return;
    glBindVertexArray(meshBlocks[static_cast<size_t>(block)].vao);
    bound = block;
}

void ScenePass::UploadNewMeshes(const SceneFrame& frame) {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    struct Added {
        GpuMesh* mesh;
        LevelSpan levels[kDetailLevels];
    };
    std::vector<Added> added;
    // Models whose vertex data went with an earlier renderer, read again for this one.
    std::vector<std::shared_ptr<const ModelAsset>> readAgain;
    bool swept = false;
    for (const MeshDraw& draw : frame.meshes) {
        const ModelAsset* asset = draw.renderer->model.get();
        const auto key = std::make_pair(asset, draw.renderer->meshIndex);
        auto it = meshes.find(key);
        if (it != meshes.end() && it->second.owner.lock().get() == asset) continue;
        // Something new to draw: first let go of the meshes of models freed since (a model freed
        // and another loaded at the same address must not reuse the old buffers either).
        if (!swept) {
            swept = true;
            for (auto old = meshes.begin(); old != meshes.end();) {
                if (!old->second.owner.expired()) {
                    ++old;
                    continue;
                }
                Release(old->second);
                old = meshes.erase(old);
            }
        }
        // The triangles come from the model, or from its file when an earlier renderer let them
        // go (none when the file no longer holds the same meshes).
        const ModelAsset* data = asset->HasVertexData() ? asset : ReadAgainOnce(*asset, readAgain);
        static const ModelMesh kNoMesh;
        const ModelMesh& source =
            data ? data->meshes[static_cast<size_t>(draw.renderer->meshIndex)] : kNoMesh;
        GpuMesh& mesh = meshes[key];
        mesh.owner = draw.renderer->model;
        for (glm::vec4& c : mesh.slotColors)
            c = glm::vec4(1.0f);
        glm::vec3 lo(1e30f), hi(-1e30f);
        bool seen[9] = {};
        for (const MeshPrimitive& prim : source.primitives) {
            const int slot = std::clamp(prim.colorSlot, 1, 9);
            if (!seen[slot - 1]) {
                mesh.slotColors[slot - 1] = prim.baseColor;
                seen[slot - 1] = true;
            }
            for (const glm::vec3& p : prim.positions) {
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
        }
        if (lo.x <= hi.x) {
            mesh.center = (lo + hi) * 0.5f;
            mesh.radius = glm::length(hi - lo) * 0.5f;
        }
        Added entry{&mesh, {}};
        entry.levels[0] = AppendLevel(source, vertices, indices);
        // The grids are a share of the whole model's size, so that every part of a figure is
        // merged alike: 1/80 of a figure's height is about 2.4 cm.
        const float size = glm::length(asset->boundsMax - asset->boundsMin);
        std::vector<float> errors;
        for (int k = 1; k < kDetailLevels; ++k) {
            mesh.cells[k] = size / 80.0f * static_cast<float>(1 << (k - 1));
            errors.push_back(mesh.cells[k]);
        }
        const std::vector<ModelMesh> coarser = SimplifyMeshLevels(source, errors);
        size_t triangles = TriangleCount(source);
        for (int k = 1; k < kDetailLevels; ++k) {
            entry.levels[k] = entry.levels[k - 1];
            if (!(mesh.cells[k] > 0.0f)) continue;
            const ModelMesh& coarse = coarser[static_cast<size_t>(k - 1)];
            const size_t coarseTriangles = TriangleCount(coarse);
            // Not worth its triangles unless it saves a tenth of them.
            if (coarseTriangles * 10 > triangles * 9 || !KeepsShape(source, coarse)) continue;
            entry.levels[k] = AppendLevel(coarse, vertices, indices);
            triangles = coarseTriangles;
        }
        added.push_back(entry);
    }
    if (added.empty()) return;

    size_t slot = 0;
    while (slot < meshBlocks.size() && meshBlocks[slot].meshes > 0)
        ++slot;
    if (slot == meshBlocks.size()) meshBlocks.emplace_back();
    MeshBlock& block = meshBlocks[slot];
    block.meshes = static_cast<int>(added.size());
    glGenVertexArrays(1, &block.vao);
    glGenBuffers(1, &block.vertices);
    glGenBuffers(1, &block.indices);
    glBindVertexArray(block.vao);
    glBindBuffer(GL_ARRAY_BUFFER, block.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, block.indices);
    // Sixteen bits an index while the block's vertices allow it: half the bytes to keep and read.
    size_t indexSize = sizeof(uint32_t);
    if (vertices.size() / 7 <= 0xFFFF) {
        const std::vector<uint16_t> shortIndices(indices.begin(), indices.end());
        block.indexType = GL_UNSIGNED_SHORT;
        indexSize = sizeof(uint16_t);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(shortIndices.size() * indexSize),
                     shortIndices.data(), GL_STATIC_DRAW);
    } else {
        block.indexType = GL_UNSIGNED_INT;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * indexSize),
                     indices.data(), GL_STATIC_DRAW);
    }
    const GLsizei stride = sizeof(float) * 7;
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(sizeof(float) * 3));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(sizeof(float) * 6));
    glBindVertexArray(0);
    for (const Added& entry : added) {
        entry.mesh->block = static_cast<int>(slot);
        for (int k = 0; k < kDetailLevels; ++k) {
            entry.mesh->levels[k].indexOffset = static_cast<GLintptr>(entry.levels[k].firstIndex * indexSize);
            entry.mesh->levels[k].indexCount = static_cast<GLsizei>(entry.levels[k].count);
        }
    }
    // A model's vertex data goes once every mesh of it is on the GPU (a part not drawn yet would
    // have to read the file again), and only when it can be read again from its file.
    bool dropped = false;
    for (const Added& entry : added) {
        const std::shared_ptr<const ModelAsset> asset = entry.mesh->owner.lock();
        if (!asset || asset->file.empty() || !asset->HasVertexData()) continue;
        bool all = true;
        for (size_t i = 0; i < asset->meshes.size() && all; ++i)
            all = meshes.count(std::make_pair(asset.get(), static_cast<int>(i))) > 0;
        if (!all) continue;
        asset->DropVertexData();
        dropped = true;
    }
#if defined(__GLIBC__)
    // The models were read on the scene loader's thread, whose heap keeps what it frees unless it
    // is handed back; this is the first frame of a level (or one that shows a new model).
    if (dropped) malloc_trim(0);
#else
    (void)dropped;
#endif
}

void ScenePass::ChooseDetails(const SceneFrame& frame, const RenderSettings& settings, int targetHeight) {
    UploadNewMeshes(frame);
    meshDetail.assign(frame.meshes.size(), 0);
    shadowDetail.assign(frame.meshes.size(), 0);
    // Pixels per world unit at depth w: half the picture's height times the projection's
    // vertical scale, over w (a perspective camera's clip w is the depth).
    const float pixelsPerUnit = 0.5f * static_cast<float>(targetHeight) * std::abs(frame.view.projection[1][1]);
    const float texel = 2.0f * std::max(settings.shadowExtent, 1.0f) /
                        static_cast<float>(std::max(settings.shadowMapSize, 1));
    for (size_t i = 0; i < frame.meshes.size(); ++i) {
        const MeshDraw& draw = frame.meshes[i];
        const GpuMesh* mesh = MeshFor(*draw.renderer);
        const float scale = std::max({glm::length(glm::vec3(draw.model[0])), glm::length(glm::vec3(draw.model[1])),
                                      glm::length(glm::vec3(draw.model[2]))});
        const float w = (frame.view.viewProjection * draw.model * glm::vec4(mesh->center, 1.0f)).w;
        float pixels[kDetailLevels] = {};
        int level = 0;
        if (settings.detailPixels > 0.0f && w > 1e-3f) {
            for (int k = 1; k < kDetailLevels; ++k)
                pixels[k] = mesh->cells[k] * scale * pixelsPerUnit / w;
            level = ChooseDetail(pixels, kDetailLevels, draw.renderer->drawnDetail, settings.detailPixels, 1.25f);
        }
        draw.renderer->drawnDetail = level;
        meshDetail[i] = static_cast<unsigned char>(level);
        // The shadow map cannot show what is finer than its texels; nor can the picture show a
        // shadow in more detail than the mesh that casts it.
        int shadowLevel = level;
        if (settings.shadowDetailTexels > 0.0f)
            for (int k = level + 1; k < kDetailLevels; ++k)
                if (mesh->cells[k] * scale <= settings.shadowDetailTexels * texel) shadowLevel = k;
        shadowDetail[i] = static_cast<unsigned char>(shadowLevel);
    }
}

void ScenePass::EnsureShadowMap(int size) {
    size = std::max(size, 1);
    if (shadowTexture && shadowSize == size) return;
    if (shadowFramebuffer) glDeleteFramebuffers(1, &shadowFramebuffer);
    if (shadowTexture) glDeleteTextures(1, &shadowTexture);
    glGenTextures(1, &shadowTexture);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    // Sixteen bits of depth over the light's 139-unit range are steps of about 2 mm, finer than
    // the offsets that keep surfaces from shadowing themselves; half the memory of 24 bits.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    shadowSize = size;
}

glm::mat4 ScenePass::FitShadow(const SceneView& view, const RenderSettings& settings) const {
    // The point the camera looks at on the ground, or a little ahead when it looks level.
    glm::vec3 focus = view.position + view.forward * 12.0f;
    if (view.forward.y < -0.05f) {
        const float t = std::min(-view.position.y / view.forward.y, 40.0f);
        if (t > 0.0f) focus = view.position + view.forward * t;
    }
    const float extent = std::max(settings.shadowExtent, 1.0f);
    const glm::vec3 dir = glm::normalize(settings.lightDirection);
    const glm::vec3 up = std::abs(dir.y) < 0.99f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::mat4 lightView = glm::lookAtLH(focus - dir * 60.0f, focus, up);
    glm::mat4 projection = glm::orthoLH_NO(-extent, extent, -extent, extent, 1.0f, 140.0f);
    // Snapping the box to whole shadow texels keeps edges from crawling as the camera moves.
    const glm::mat4 shadow = projection * lightView;
    glm::vec4 origin = shadow * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    const float half = static_cast<float>(std::max(settings.shadowMapSize, 1)) * 0.5f;
    const glm::vec2 texel = glm::vec2(origin) * half;
    const glm::vec2 offset = (glm::round(texel) - texel) / half;
    projection[3][0] += offset.x;
    projection[3][1] += offset.y;
    return projection * lightView;
}

int ScenePass::DrawShadows(const SceneFrame& frame, const glm::mat4& lightViewProjection, int& triangles) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    glViewport(0, 0, shadowSize, shadowSize);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 4.0f);
    depth.Use();
    depth.Set("u_lightViewProj", lightViewProjection);
    const auto planes = FrustumPlanes(lightViewProjection);
    shadowCasters.clear();
    int draws = 0, bound = -1;
    for (size_t i = 0; i < frame.meshes.size(); ++i) {
        const MeshDraw& draw = frame.meshes[i];
        if (!draw.renderer->castShadow) continue;
        const GpuMesh* mesh = MeshFor(*draw.renderer);
        const GpuLevel& level = mesh->levels[shadowDetail[i]];
        if (mesh->levels[0].indexCount == 0) continue;
        glm::vec3 c;
        float r = 0.0f;
        WorldSphere(draw.model, mesh->center, mesh->radius, c, r);
        if (!SphereVisible(planes, c, r)) continue;
        shadowCasters.push_back({c, r});
        depth.Set("u_model", draw.model);
        BindBlock(mesh->block, bound);
        glDrawElements(GL_TRIANGLES, level.indexCount, meshBlocks[static_cast<size_t>(mesh->block)].indexType,
                       reinterpret_cast<const void*>(level.indexOffset));
        triangles += level.indexCount / 3;
        ++draws;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    return draws;
}

void ScenePass::SetLighting(GlProgram& program, const SceneFrame& frame, const RenderSettings& settings,
                            const glm::mat4& lightViewProjection, bool withShadows) {
    program.Set("u_lightDir", glm::normalize(settings.lightDirection));
    program.Set("u_lightColor", settings.lightColor);
    program.Set("u_skyAmbient", settings.skyAmbient);
    program.Set("u_groundAmbient", settings.groundAmbient);
    program.Set("u_cameraPos", frame.view.position);
    program.Set("u_fogColor", settings.skyHorizon);
    program.Set("u_fogDensity", settings.fogDensity);
    program.Set("u_viewProj", frame.view.viewProjection);
    program.Set("u_lightViewProj", lightViewProjection);
    program.Set("u_shadows", withShadows ? 1 : 0);
    program.Set("u_shadowMap", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
}

int ScenePass::DrawSky(const SceneFrame& frame, const RenderSettings& settings, const GlTarget& target) {
    // Most frames look down onto the course, and testing the sky's depth over the whole window
    // costs about a twentieth of the frame on a software rasteriser.
    const glm::vec2 size(static_cast<float>(target.width), static_cast<float>(target.height));
    glm::vec2 lo(0.0f), hi = size;
    if (settings.boundSky) {
        for (const CourseRenderer* c : frame.courses) {
            glm::vec2 open[2];
            if (!UncoveredBounds(CourseCorners(*c), frame.view.viewProjection, size, open)) return 0;
            lo = glm::max(lo, open[0]);
            hi = glm::min(hi, open[1]);
        }
    }
    // Two pixels more on every side, for the rasteriser's rounding.
    const glm::ivec2 from = glm::clamp(glm::ivec2(glm::floor(lo)) - 2, glm::ivec2(0), glm::ivec2(size));
    const glm::ivec2 to = glm::clamp(glm::ivec2(glm::ceil(hi)) + 2, glm::ivec2(0), glm::ivec2(size));
    if (to.x <= from.x || to.y <= from.y) return 0;
    glEnable(GL_SCISSOR_TEST);
    glScissor(from.x, from.y, to.x - from.x, to.y - from.y);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    sky.Use();
    sky.Set("u_toScreen", toScreen ? 1 : 0);
    sky.Set("u_invViewProj", glm::inverse(frame.view.viewProjection));
    sky.Set("u_cameraPos", frame.view.position);
    sky.Set("u_zenith", settings.skyZenith);
    sky.Set("u_horizon", settings.skyHorizon);
    sky.Set("u_ground", settings.skyGround);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_SCISSOR_TEST);
    return (to.x - from.x) * (to.y - from.y);
}

void ScenePass::SetCourse(GlProgram& program, const CourseRenderer& c) {
    program.Set("u_model", c.GetTransform().LocalToWorldMatrix());
    program.Set("u_extent", std::max({c.surroundSize, c.size.x * 0.5f, c.size.y * 0.5f}));
    program.Set("u_lift", 0.0f);
    program.Set("u_halfSize", c.size * 0.5f);
    program.Set("u_invStripe", 1.0f / std::max(c.stripeLength, 0.01f));
    program.Set("u_grass1", c.grassColor);
    program.Set("u_grass2", c.grassColor2);
    program.Set("u_lineColor", c.lineColor);
    program.Set("u_surround", c.surroundColor);
    program.Set("u_lineHalfWidth", c.lineWidth * 0.5f);
    program.Set("u_lineSpacing", c.lineSpacing);
    program.Set("u_invLineSpacing", c.lineSpacing > 0.0f ? 1.0f / c.lineSpacing : 0.0f);
}

bool ScenePass::FindShadowRects(const glm::mat4& courseModel, const SceneView& view, const RenderSettings& settings,
                                const GlTarget& target) {
    shadowRects.clear();
    const glm::vec3 origin(courseModel[3]);
    const glm::vec3 normal = glm::normalize(glm::cross(glm::vec3(courseModel[2]), glm::vec3(courseModel[0])));
    const glm::vec3 light = glm::normalize(settings.lightDirection);
    // Two shadow texels (the filtered lookup reaches one) and the lookups' lift off the surface.
    const float margin = 4.0f * std::max(settings.shadowExtent, 1.0f) /
                             static_cast<float>(std::max(settings.shadowMapSize, 1)) +
                         0.1f;
    const float along = glm::dot(normal, light);
    if (std::abs(along) < 0.05f) return false; // the light grazes the course: shadows reach anywhere
    const glm::vec3 u = glm::normalize(
        glm::cross(normal, std::abs(normal.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 0.0f, 1.0f)));
    const glm::vec3 v = glm::cross(normal, u);
    const glm::vec2 size(static_cast<float>(target.width), static_cast<float>(target.height));
    for (const glm::vec4& caster : shadowCasters) {
        const glm::vec3 center(caster);
        // A sphere's shadow on a plane is an ellipse around where the light through its centre
        // lands, at most radius / cos(angle of incidence) across.
        const glm::vec3 hit = center + light * (glm::dot(normal, origin - center) / along);
        const float reach = caster.w / std::abs(along) + margin;
        // The square around that ellipse, in clip space, cut where it passes behind the camera.
        glm::vec4 corners[4];
        const glm::vec2 signs[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
        for (int i = 0; i < 4; ++i)
            corners[i] = view.viewProjection * glm::vec4(hit + (u * signs[i].x + v * signs[i].y) * reach, 1.0f);
        constexpr float kNear = 1e-3f;
        glm::vec2 lo(1e30f), hi(-1e30f);
        auto add = [&](const glm::vec4& clip) {
            const glm::vec2 pixel = (glm::vec2(clip) / clip.w * 0.5f + 0.5f) * size;
            lo = glm::min(lo, pixel);
            hi = glm::max(hi, pixel);
        };
        for (int i = 0; i < 4; ++i) {
            const glm::vec4& a = corners[i];
            const glm::vec4& b = corners[(i + 1) % 4];
            if (a.w >= kNear) add(a);
            if ((a.w >= kNear) != (b.w >= kNear)) add(glm::mix(a, b, (kNear - a.w) / (b.w - a.w)));
        }
        if (lo.x > hi.x) continue; // all of it behind the camera
        lo = glm::clamp(lo, glm::vec2(-1.0f), size + 1.0f);
        hi = glm::clamp(hi, glm::vec2(-1.0f), size + 1.0f);
        const glm::ivec2 from = glm::clamp(glm::ivec2(glm::floor(lo)) - 1, glm::ivec2(0), glm::ivec2(size));
        const glm::ivec2 to = glm::clamp(glm::ivec2(glm::ceil(hi)) + 1, glm::ivec2(0), glm::ivec2(size));
        if (to.x <= from.x || to.y <= from.y) continue; // off screen
        // The casters are mostly the parts of a few figures: a rectangle that meets another
        // grows into the box around both, so that each figure's shadow is shaded once.
        glm::ivec4 rect(from, to);
        for (size_t i = 0; i < shadowRects.size();) {
            const glm::ivec4& other = shadowRects[i];
            if (rect.x <= other.z && other.x <= rect.z && rect.y <= other.w && other.y <= rect.w) {
                rect = glm::ivec4(glm::min(glm::ivec2(rect), glm::ivec2(other)),
                                  glm::max(glm::ivec2(rect.z, rect.w), glm::ivec2(other.z, other.w)));
                shadowRects[i] = shadowRects.back();
                shadowRects.pop_back();
                i = 0; // grown, it may meet one it missed before
            } else {
                ++i;
            }
        }
        shadowRects.push_back(rect);
    }
    float area = 0.0f;
    for (const glm::ivec4& r : shadowRects)
        area += static_cast<float>((r.z - r.x) * (r.w - r.y));
    // Where the rectangles cover much of the picture, one pass over all of it costs less.
    return area < settings.courseShadowRectsLimit * size.x * size.y;
}

void ScenePass::UseCourseProgram(GlProgram& program, const SceneFrame& frame, const RenderSettings& settings,
                                 const glm::mat4& lightViewProjection, bool withShadows) {
    program.Use();
    program.Set("u_toScreen", toScreen ? 1 : 0);
    SetLighting(program, frame, settings, lightViewProjection, withShadows);
    // Shade's light on a surface facing straight up, worked out once for the whole course.
    const glm::vec3 sun = settings.lightColor * std::max(-glm::normalize(settings.lightDirection).y, 0.0f);
    program.Set("u_flatLight", settings.skyAmbient + sun * 0.35f);
    program.Set("u_flatSun", sun * 0.65f);
}

void ScenePass::DrawCourses(const SceneFrame& frame, const RenderSettings& settings, const glm::mat4& light) {
    if (frame.courses.empty()) return;
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(emptyVao);
    UseCourseProgram(course, frame, settings, light, false);
    for (const CourseRenderer* c : frame.courses) {
        SetCourse(course, *c);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glDepthFunc(GL_LEQUAL);
}

int ScenePass::DrawCourseShadows(const SceneFrame& frame, const RenderSettings& settings, const glm::mat4& light,
                                 const GlTarget& target) {
    if (frame.courses.empty() || shadowCasters.empty()) return 0;
    int rects = 0;
    // On exactly the depths the course was drawn at: where a mesh stands in front, it is not
    // shaded again.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(emptyVao);
    UseCourseProgram(shadowedCourse, frame, settings, light, true);
    for (const CourseRenderer* c : frame.courses) {
        SetCourse(shadowedCourse, *c);
        if (!FindShadowRects(c->GetTransform().LocalToWorldMatrix(), frame.view, settings, target)) {
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            continue;
        }
        rects += static_cast<int>(shadowRects.size());
        glEnable(GL_SCISSOR_TEST);
        for (const glm::ivec4& r : shadowRects) {
            glScissor(r.x, r.y, r.z - r.x, r.w - r.y);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glDisable(GL_SCISSOR_TEST);
    }
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    return rects;
}

int ScenePass::DrawMeshes(const SceneFrame& frame, const RenderSettings& settings, const glm::mat4& light,
                          bool shadows, int& triangles) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    // Our models wind their front faces clockwise in the left-handed engine space.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    lit.Use();
    lit.Set("u_toScreen", toScreen ? 1 : 0);
    SetLighting(lit, frame, settings, light, shadows);
    static const char* const kSlotNames[9] = {"_Color1", "_Color2", "_Color3", "_Color4", "_Color5",
                                              "_Color6", "_Color7", "_Color8", "_Color9"};
    const auto planes = FrustumPlanes(frame.view.viewProjection);
    int draws = 0, bound = -1;
    for (size_t i = 0; i < frame.meshes.size(); ++i) {
        const MeshDraw& draw = frame.meshes[i];
        const GpuMesh* mesh = MeshFor(*draw.renderer);
        const GpuLevel& level = mesh->levels[meshDetail[i]];
        if (mesh->levels[0].indexCount == 0) continue;
        glm::vec3 c;
        float r = 0.0f;
        WorldSphere(draw.model, mesh->center, mesh->radius, c, r);
        if (!SphereVisible(planes, c, r)) continue;
        lit.Set("u_model", draw.model);
        lit.Set("u_normalMatrix", glm::transpose(glm::inverse(glm::mat3(draw.model))));
        for (int slot = 1; slot <= 9; ++slot)
            lit.Set(kSlotNames[slot - 1], draw.renderer->ColorFor(slot, mesh->slotColors[slot - 1]));
        const SurfacePattern& pattern = draw.renderer->Pattern();
        lit.Set("u_patternKind", static_cast<int>(pattern.kind));
        lit.Set("u_patternSlot", pattern.slot);
        lit.Set("u_glowSlot", pattern.glowSlot);
        lit.Set("u_glow", pattern.glow);
        if (pattern.kind != SurfacePattern::Kind::None) {
            lit.Set("u_patternColor", pattern.colour);
            lit.Set("u_patternAxis", pattern.axis);
            lit.Set("u_patternSpacing", pattern.spacing);
        }
        BindBlock(mesh->block, bound);
        glDrawElements(GL_TRIANGLES, level.indexCount, meshBlocks[static_cast<size_t>(mesh->block)].indexType,
                       reinterpret_cast<const void*>(level.indexOffset));
        triangles += level.indexCount / 3;
        ++draws;
    }
    return draws;
}

// Each see-through program with what its draws share in a frame, its vertex array (and buffer)
// bound: used by its draws and by PrepareBlendedPrograms alike, so that both draw in one state.
void ScenePass::UseRingProgram(const SceneFrame& frame) {
    ring.Use();
    ring.Set("u_toScreen", toScreen ? 1 : 0);
    ring.Set("u_viewProj", frame.view.viewProjection);
    ring.Set("u_lightViewProj", glm::mat4(1.0f));
    glBindVertexArray(emptyVao);
}

void ScenePass::UseLineProgram(const SceneFrame& frame) {
    line.Use();
    line.Set("u_toScreen", toScreen ? 1 : 0);
    line.Set("u_viewProj", frame.view.viewProjection);
    glBindVertexArray(lineVao);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo);
}

void ScenePass::UseParticleProgram(const SceneFrame& frame) {
    particle.Use();
    particle.Set("u_toScreen", toScreen ? 1 : 0);
    particle.Set("u_viewProj", frame.view.viewProjection);
    particle.Set("u_right", frame.view.right);
    particle.Set("u_up", frame.view.up);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
}

void ScenePass::DrawRings(const SceneFrame& frame) {
    if (frame.rings.empty()) return;
    BeginSeeThroughDraws();
    UseRingProgram(frame);
    for (const RingRenderer* r : frame.rings) {
        const float pulse = r->pulseSpeed > 0.0f
                                ? frame.time * r->pulseSpeed - std::floor(frame.time * r->pulseSpeed)
                                : -1.0f;
        ring.Set("u_model", r->GetTransform().LocalToWorldMatrix());
        ring.Set("u_extent", r->radius * (1.0f + std::max(r->pulseScale, 0.0f)) + 0.05f);
        ring.Set("u_lift", 0.02f);
        ring.Set("u_color", r->color);
        ring.Set("u_radius", r->radius);
        ring.Set("u_thickness", r->thickness);
        ring.Set("u_fill", r->fill);
        ring.Set("u_pulse", pulse);
        ring.Set("u_pulseScale", r->pulseScale);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

void ScenePass::DrawLines(const SceneFrame& frame) {
    if (frame.lines.empty()) return;
    BeginSeeThroughDraws();
    UseLineProgram(frame);
    for (const LineRenderer* l : frame.lines) {
        const glm::vec3 a = l->GetPosition(0), b = l->GetPosition(1);
        const glm::vec3 along = b - a;
        const float length = glm::length(along);
        if (length < 1e-5f || l->width <= 0.0f) continue;
        // The band turns about its own axis to face the camera.
        glm::vec3 side = glm::cross(along / length, frame.view.position - (a + b) * 0.5f);
        if (glm::length(side) < 1e-5f) side = frame.view.right;
        side = glm::normalize(side) * (l->width * 0.5f);
        const float v[20] = {(a - side).x, (a - side).y, (a - side).z, 0.0f,   -1.0f,
                             (a + side).x, (a + side).y, (a + side).z, 0.0f,   1.0f,
                             (b - side).x, (b - side).y, (b - side).z, length, -1.0f,
                             (b + side).x, (b + side).y, (b + side).z, length, 1.0f};
        glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof v, v);
        line.Set("u_color", l->color);
        line.Set("u_dash", l->dashLength);
        line.Set("u_gap", l->gapLength);
        line.Set("u_offset", frame.time * l->scrollSpeed);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

int ScenePass::DrawParticles(const SceneFrame& frame) {
    particleData.clear();
    for (const ParticleEmitter* emitter : frame.particles) {
        const float lifetime = emitter->lifetime > 0.0f ? emitter->lifetime : 1.0f;
        for (const ParticleEmitter::Particle& p : emitter->Particles()) {
            // Particles fade out over the last third of their life.
            const float fade = std::clamp((1.0f - p.age / lifetime) * 3.0f, 0.0f, 1.0f);
            if (p.size <= 0.0f || fade <= 0.0f) continue;
            particleData.insert(particleData.end(),
                                {p.position.x, p.position.y, p.position.z, p.size, emitter->color.r,
                                 emitter->color.g, emitter->color.b, emitter->color.a * fade});
        }
    }
    const auto count = static_cast<GLsizei>(particleData.size() / 8);
    if (count == 0) return 0;
    BeginSeeThroughDraws();
    UseParticleProgram(frame);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleData.size() * sizeof(float)),
                 particleData.data(), GL_STREAM_DRAW);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);
    return count;
}

void ScenePass::PrepareBlendedPrograms(const SceneFrame& frame) {
    blendedProgramsReady = true;
    // One small primitive each, a metre in front of the camera and fully transparent: each of
    // these shaders discards what it would draw at no opacity, so the picture stays as it was.
    const glm::vec3 at = frame.view.position + frame.view.forward;
    const glm::vec3 side = frame.view.right * 0.05f, up = frame.view.up * 0.05f;
    const glm::vec4 clear(1.0f, 1.0f, 1.0f, 0.0f);
    BeginSeeThroughDraws();

    UseRingProgram(frame);
    ring.Set("u_model", glm::translate(glm::mat4(1.0f), at));
    ring.Set("u_extent", 0.05f);
    ring.Set("u_lift", 0.0f);
    ring.Set("u_color", clear);
    ring.Set("u_radius", 0.04f);
    ring.Set("u_thickness", 0.02f);
    ring.Set("u_fill", 1.0f);
    ring.Set("u_pulse", -1.0f);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    UseLineProgram(frame);
    line.Set("u_color", clear);
    line.Set("u_dash", 0.0f);
    const glm::vec3 a = at - side, b = at + side;
    const float band[20] = {(a - up).x, (a - up).y, (a - up).z, 0.0f, -1.0f, (a + up).x, (a + up).y,
                            (a + up).z, 0.0f, 1.0f, (b - up).x, (b - up).y, (b - up).z, 0.1f,
                            -1.0f, (b + up).x, (b + up).y, (b + up).z, 0.1f, 1.0f};
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof band, band);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    UseParticleProgram(frame);
    const float spark[8] = {at.x, at.y, at.z, 0.1f, clear.r, clear.g, clear.b, clear.a};
    glBufferData(GL_ARRAY_BUFFER, sizeof spark, spark, GL_STREAM_DRAW);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, 1);
}

ScenePass::Counts ScenePass::Draw(const SceneFrame& frame, const RenderSettings& settings,
                                  const GlTarget& target, bool encodeForScreen) {
    Counts counts;
    toScreen = encodeForScreen;
    BuildPrograms();
    EnsureShadowMap(settings.shadows ? settings.shadowMapSize : 1);
    const glm::mat4 light = FitShadow(frame.view, settings);
    ChooseDetails(frame, settings, target.height);
    if (settings.shadows) counts.shadowDraws = DrawShadows(frame, light, counts.shadowTriangles);

    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    const glm::vec3 clear = toScreen ? LinearToSrgb(settings.skyHorizon) : settings.skyHorizon;
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The course and the sky first, handed to the rasteriser at once: a software rasteriser
    // shades them (most of the picture) on its threads while this one works through the
    // meshes' vertices. Meshes drawn after them cover them where they stand in front; a tie
    // of depths stays the mesh's (the course is drawn with LESS, the meshes with LEQUAL).
    // (Drawing the shadow casters after this flush as well was measured slower.)
    DrawCourses(frame, settings, light);
    counts.skyPixels = DrawSky(frame, settings, target);
    glFlush();
    counts.meshDraws = DrawMeshes(frame, settings, light, settings.shadows, counts.meshTriangles);
    if (settings.shadows) counts.courseShadowRects = DrawCourseShadows(frame, settings, light, target);
    DrawRings(frame);
    DrawLines(frame);
    counts.particles = DrawParticles(frame);
    if (!blendedProgramsReady && settings.prepareBlendedPrograms) {
        PrepareBlendedPrograms(frame);
        counts.preparedBlendedPrograms = true;
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    return counts;
}

} // namespace engine
