/*
 * Draws the active root canvases over a finished picture as batches of quads. Draw sets the GL
 * state and walks each canvas's object tree with Visit, which hands a Style down by value;
 * AddImage and AddText turn components into quads, and AddQuad appends their vertices to one list.
 * Flush sends that list to the GPU when the texture or program is about to change and once at the
 * end of Draw, so quads are painted in the order they were added. UseTexture therefore has to come
 * before the AddQuad it serves. The constructor, Draw and the destructor need a current GL
 * context.
 */
#include "platform/render/UiPass.h"

#include "platform/Log.h"
#include "platform/core/World.h"
#include "platform/render/Font.h"
#include "platform/render/UiSprites.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

namespace {

// Position 2, texture coordinates 2, colour 4, local offset 2, half size 2 and parameters 3 add up
// to 15. The sizes in the constructor, the locations in kVertex and the list inserted by AddQuad
// must agree with it.
constexpr int kFloatsPerVertex = 15;

// The kinds the fragment shader knows; UiShape values map onto these.
enum Kind : int {
    // These numbers are repeated as literals in kFragment and index UiPass::programs, whose ten
    // places fit 0 to 9. A new kind needs its own branch in the shader and a larger array.
    kRect = 0,
    kRounded = 1,
    kButton = 2,
    kCoin = 3,
    kPanel = 4,
    kShadow = 5,
    kGlyph = 6,
    kImage = 7,
    kGear = 8,
    kHand = 9
};

// Positions are target pixels with y up from the bottom left: on a target 1000 wide, x = 250
// becomes 250 / 1000 * 2 - 1 = -0.5. AddQuad gives the six vertices of a quad the same half size
// and parameters, so interpolation leaves those constant while a_local runs across the shape.
constexpr const char* kVertex = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_local;
layout(location = 4) in vec2 a_half;
layout(location = 5) in vec3 a_params;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
out vec2 v_local;
out vec2 v_half;
out vec3 v_params;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_local = a_local;
    v_half = a_half;
    v_params = a_params;
    gl_Position = vec4(a_position / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Most shapes are signed distances in pixels, negative inside, and clamp(0.5 - d, 0, 1) turns them
// into an edge one pixel wide: d = 0 gives half coverage, d = -0.5 full coverage. v_params is
// (radius, kind, extra). A shadow's extra is its blur; a glyph has its rim width in the radius
// place and its bake-to-screen factor in extra. An atlas value of 192 gives (192 - 128) / 128 =
// 0.5, so that point lies half of u_spread inside the outline, then scaled to screen pixels.
constexpr const char* kFragment = R"(
in vec2 v_uv;
in vec4 v_color;
in vec2 v_local;
in vec2 v_half;
in vec3 v_params;
uniform sampler2D u_texture;
uniform float u_spread;
out vec4 o_color;

float RoundedBox(vec2 p, vec2 b, float r) {
    vec2 q = abs(p) - b + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

float Star(vec2 p, float r, float inner) {
    // Five points, one straight up: fold into one wedge, then the distance to its edge.
    const float an = 3.14159265 / 5.0;
    float bn = mod(atan(p.x, p.y), 2.0 * an) - an;
    p = length(p) * vec2(cos(bn), abs(sin(bn)));
    vec2 a = vec2(r, 0.0);
    vec2 b = vec2(inner * cos(an), inner * sin(an));
    vec2 e = b - a;
    vec2 w = p - a;
    float h = clamp(dot(w, e) / dot(e, e), 0.0, 1.0);
    float d = length(w - e * h);
    return d * sign(e.x * w.y - e.y * w.x) * -1.0;
}

float Capsule(vec2 p, vec2 a, vec2 b, float r) {
    vec2 pa = p - a;
    vec2 ba = b - a;
    float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
    return length(pa - ba * h) - r;
}

void main() {
    // One program per kind (KIND is defined in front of this source), so that a software
    // rasteriser, which runs every branch of a varying condition, runs only this kind's. The
    // HUD's kinds (rounded shapes, text and the coin, gear and hand icons) share one program
    // (KIND -1, the quad's own kind picking the shape): each program holds close to a megabyte
    // in the driver, and the HUD's few pixels cost little more for running the other kinds'
    // branches too. The windows' large kinds (panels, their shadows, buttons, images) keep a
    // program each.
#if KIND >= 0
    const int kind = KIND;
#else
    int kind = int(v_params.y + 0.5);
#endif
    float radius = v_params.x;
    vec4 c = v_color;
    if (kind == 3) {
        float r = length(v_local);
        float R = min(v_half.x, v_half.y);
        vec3 rgb = c.rgb * (r > R * 0.80 ? 0.78 : 1.05);
        float star = Star(vec2(v_local.x, -v_local.y), R * 0.5, R * 0.22);
        rgb = mix(rgb, min(c.rgb * 1.3 + 0.08, vec3(1.0)), clamp(0.5 - star, 0.0, 1.0));
        o_color = vec4(rgb, c.a * clamp(R - r + 0.5, 0.0, 1.0));
    } else if (kind == 8) {
        // Eight teeth round a ring, the hole in the middle left clear.
        float R = min(v_half.x, v_half.y);
        float r = length(v_local);
        float t = fract(atan(v_local.y, v_local.x) / 6.2831853 * 8.0);
        float tooth = smoothstep(0.15, 0.25, t) * (1.0 - smoothstep(0.55, 0.65, t));
        float outer = mix(R * 0.74, R, tooth);
        float a = clamp(outer - r + 0.5, 0.0, 1.0) * clamp(r - R * 0.32 + 0.5, 0.0, 1.0);
        o_color = vec4(c.rgb, c.a * a);
    } else if (kind == 9) {
        // A hand pointing up with its index finger, white with a dark outline and a blue cuff.
        // Measured in parts of the shorter half side, y pointing down the hand.
        float R = min(v_half.x, v_half.y);
        vec2 p = vec2(v_local.x, -v_local.y) / R;
        float finger = Capsule(p, vec2(-0.16, -0.76), vec2(-0.16, -0.05), 0.19);
        float palm = RoundedBox(p - vec2(0.06, 0.30), vec2(0.42, 0.36), 0.18);
        float knuckles = min(min(length(p - vec2(0.10, -0.02)), length(p - vec2(0.29, 0.02))),
                             length(p - vec2(0.44, 0.08))) - 0.14;
        float thumb = Capsule(p, vec2(-0.34, 0.36), vec2(-0.60, 0.06), 0.15);
        float cuff = RoundedBox(p - vec2(0.06, 0.80), vec2(0.34, 0.15), 0.06);
        float hand = min(min(finger, palm), min(knuckles, thumb));
        float shape = min(hand, cuff);
        float outline = 0.065;
        float px = 1.0 / R;
        vec3 skin = c.rgb;
        vec3 sleeve = vec3(0.16, 0.38, 0.86);
        vec3 rgb = cuff < hand ? sleeve : skin;
        // A dark band along the edge, and a seam where the cuff meets the hand.
        float band = smoothstep(-outline - px, -outline + px, shape);
        float seam = 1.0 - smoothstep(outline * 0.4 - px, outline * 0.4 + px, abs(hand - cuff));
        rgb = mix(rgb, vec3(0.08, 0.09, 0.14), max(band, seam));
        o_color = vec4(rgb, c.a * clamp(0.5 - shape * R, 0.0, 1.0));
    } else if (kind == 1 || kind == 4) {
        float d = RoundedBox(v_local, v_half, radius);
        float shade = kind == 4 ? mix(0.94, 1.06, v_local.y / v_half.y * 0.5 + 0.5) : 1.0;
        o_color = vec4(c.rgb * shade, c.a * clamp(0.5 - d, 0.0, 1.0));
    } else if (kind == 6) {
        // Distance in screen pixels from the outline, positive inside.
        float d = (texture(u_texture, v_uv).r * 255.0 - 128.0) / 128.0 * u_spread * v_params.z;
        float fill = clamp(d + 0.5, 0.0, 1.0);
        float outline = clamp(d + v_params.x + 0.5, 0.0, 1.0);
        vec4 edge = vec4(0.04, 0.06, 0.12, 0.55 * c.a);
        float a = fill * c.a + (1.0 - fill) * outline * edge.a;
        vec3 rgb = a > 0.0 ? (c.rgb * fill * c.a + edge.rgb * (1.0 - fill) * outline * edge.a) / a : c.rgb;
        o_color = vec4(rgb, a);
    }
#if KIND >= 0
    else if (kind == 0) {
        o_color = c;
    } else if (kind == 2) {
        float d = RoundedBox(v_local, v_half, radius);
        float lip = v_half.y * 0.16;
        vec3 rgb = c.rgb * mix(1.0, 1.12, smoothstep(0.0, v_half.y, v_local.y));
        float bottom = RoundedBox(v_local - vec2(0.0, lip), v_half - vec2(0.0, lip), max(radius - lip, 1.0));
        rgb = mix(rgb, c.rgb * 0.68, clamp(0.5 + bottom, 0.0, 1.0));
        o_color = vec4(rgb, c.a * clamp(0.5 - d, 0.0, 1.0));
    } else if (kind == 5) {
        float blur = v_params.z;
        float d = RoundedBox(v_local, v_half - blur, radius);
        o_color = vec4(c.rgb, c.a * (1.0 - smoothstep(-blur, blur, d)));
    } else {
        o_color = c * texture(u_texture, v_uv);
    }
#endif
}
)";

// Moves the colour 90% of the way to its Rec. 709 luminance, darkens it to 85% and cuts alpha to
// 75%. Opaque red has luma 0.2126, so its red becomes (0.1 + 0.9 * 0.2126) * 0.85, about 0.25, its
// green and blue about 0.16, and its alpha 0.75.
glm::vec4 Greyed(glm::vec4 c) {
    const float luma = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    const glm::vec3 grey = glm::mix(glm::vec3(c), glm::vec3(luma), 0.9f) * 0.85f;
    return {grey, c.a * 0.75f};
}

// Scale first, then offset: Visit composes nested styles on the strength of this order.
UiRect Apply(const UiRect& r, float scale, glm::vec2 offset) {
    return {r.min * scale + offset, r.max * scale + offset};
}

} // namespace

// The vertex array records the buffer bound at each glVertexAttribPointer call, so vbo has to be
// bound before the loop. Flush later refills the same buffer object, which keeps this layout
// valid.
UiPass::UiPass() {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const GLsizei stride = sizeof(float) * kFloatsPerVertex;
    const int sizes[] = {2, 2, 4, 2, 2, 3};
    size_t offset = 0;
    // offset counts floats, not bytes: it runs 0, 2, 4, 8, 10, 12, so the colour at location 2
    // starts at byte 16.
    for (GLuint i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offset * sizeof(float)));
        offset += static_cast<size_t>(sizes[i]);
    }
    glBindVertexArray(0);
    // Flush binds this texel whenever boundTexture is 0, so the sampler has a texture even for
    // shapes that do not read it.
    const unsigned char white[4] = {255, 255, 255, 255};
    whiteTexture =
        CreateTexture2D(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, white, GL_NEAREST, GL_CLAMP_TO_EDGE);
}

// The sprite map also holds 0 for names that did not load; those entries have nothing to delete.
UiPass::~UiPass() {
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteTextures(1, &whiteTexture);
    if (fontTexture) glDeleteTextures(1, &fontTexture);
    for (auto& [name, texture] : sprites)
        if (texture) glDeleteTextures(1, &texture);
}

// The atlas is uploaded once and kept as long as the pass, whatever font a later call names; Draw
// keeps to one font, so the two stay paired. fontFailed makes a failed decode final, which limits
// the log line to one instead of one per text and frame.
GLuint UiPass::FontTexture(const Font& f) {
    if (fontTexture || fontFailed) return fontTexture;
    const std::vector<std::uint8_t> pixels = f.AtlasPixels();
    if (pixels.empty()) {
        Log::Write("Font " + f.Path() + ": its atlas does not decode; text is not drawn");
        fontFailed = true;
        return 0;
    }
    // Linear filtering interpolates the stored distances, which keeps outlines smooth when a glyph
    // is drawn larger than it was baked.
    fontTexture = CreateTexture2D(f.AtlasWidth(), f.AtlasHeight(), GL_R8, GL_RED, GL_UNSIGNED_BYTE,
                                  pixels.data(), GL_LINEAR, GL_CLAMP_TO_EDGE);
    return fontTexture;
}

// Looks the name up as given, then with ".png" added. The result is cached under the requested
// name, and a failure is cached too, as 0, so a missing file is searched for and logged once. The
// caller draws a plain rectangle for 0.
GLuint UiPass::SpriteTexture(const std::string& sprite) {
    if (auto it = sprites.find(sprite); it != sprites.end()) return it->second;
    GLuint texture = 0;
    std::string error;
    auto file = Resources::Resolve(sprite, &error);
    if (!file) file = Resources::Resolve(sprite + ".png", &error);
    if (file) {
        int w = 0, h = 0, channels = 0;
        // The final 4 makes stb_image deliver four channels whatever the file holds, as GL_RGBA
        // below expects; channels receives the file's own count and is not used.
        if (unsigned char* pixels = stbi_load(file->string().c_str(), &w, &h, &channels, 4)) {
            texture = CreateTexture2D(w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, pixels, GL_LINEAR,
                                      GL_CLAMP_TO_EDGE);
            stbi_image_free(pixels);
        } else {
            Log::Write("Sprite " + file->string() + ": not a readable image; drawn as a plain rectangle");
        }
    } else {
        Log::Write("Sprite " + sprite + ": " + error + "; drawn as a plain rectangle");
    }
    sprites.emplace(sprite, texture);
    return texture;
}

// Vertices already gathered belong to the old texture, so they must be flushed before boundTexture
// changes. 0 stands for the white texture.
void UiPass::UseTexture(GLuint texture) {
    if (texture == boundTexture) return;
    Flush();
    boundTexture = texture;
}

namespace {

// The HUD's kinds, drawn by one shared program.
bool IsHudKind(int kind) {
    // A kind listed here needs its shader branch outside the "#if KIND >= 0" block: the shared
    // program is built with KIND -1, where that block is absent and a kind found only there would
    // write no colour.
    return kind == kRounded || kind == kGlyph || kind == kCoin || kind == kGear || kind == kHand;
}

// Where a kind's program is kept: the HUD's shared program sits in the coin's place.
size_t ProgramSlot(int kind) {
    // Rounded shapes, glyphs, coins, gears and hands all give slot 3, so places 1, 6, 8 and 9 of
    // the programs array stay unbuilt.
    return static_cast<size_t>(IsHudKind(kind) ? kCoin : kind);
}

} // namespace

// An Id() of zero marks a program not built yet. The KIND line put in front of kFragment fixes the
// branch at compile time, or with -1 leaves the choice to the kind each vertex carries.
GlProgram& UiPass::ProgramFor(int kind) {
    GlProgram& program = programs.at(ProgramSlot(kind));
    if (!program.Id()) {
        const int defined = IsHudKind(kind) ? -1 : kind;
        const std::string source = "#define KIND " + std::to_string(defined) + "\n" + kFragment;
        program.Build(IsHudKind(kind) ? std::string("ui hud") : "ui kind " + std::to_string(kind), kVertex,
                      source.c_str());
    }
    return program;
}

// Compares slots, not kinds: a coin followed by a gear stays in one batch, because both use the
// shared program. batchKind may then still name the coin, which leads ProgramFor to the same
// program.
void UiPass::UseKind(int kind) {
    if (ProgramSlot(kind) == ProgramSlot(batchKind)) return;
    Flush();
    batchKind = kind;
}

// Draws what has been gathered with the present batchKind, boundTexture and screen, so these may
// change only after it has run. An empty list returns at once and costs no draw call. The vertex
// array is expected to be bound already, as Draw does.
void UiPass::Flush() {
    if (vertices.empty()) return;
    GlProgram& program = ProgramFor(batchKind);
    program.Use();
    program.Set("u_screen", screen);
    program.Set("u_texture", 0);
    program.Set("u_spread", static_cast<float>(Font::kSpread));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, boundTexture ? boundTexture : whiteTexture);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // Giving the buffer a whole new store lets the driver hand out fresh memory instead of waiting
    // for an earlier draw that still reads the old contents.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / kFloatsPerVertex));
    // clear() keeps the capacity, so later batches reuse the memory.
    vertices.clear();
}

// Appends one rectangle as six vertices. An empty rectangle, an invisible colour or an empty crop
// adds nothing and is not counted. The meaning of radius and extra depends on the kind; they go to
// the shader unchanged.
void UiPass::AddQuad(const UiRect& rect, const glm::vec4& color, float kind, float radius, float extra,
                     glm::vec2 uvTopLeft, glm::vec2 uvBottomRight, const glm::vec4& crop) {
    if (rect.Width() <= 0.0f || rect.Height() <= 0.0f || color.a <= 0.0f) return;
    const glm::vec2 from = glm::clamp(glm::vec2(crop.x, crop.y), 0.0f, 1.0f);
    const glm::vec2 to = glm::clamp(glm::vec2(crop.z, crop.w), 0.0f, 1.0f);
    if (to.x <= from.x || to.y <= from.y) return;
    // Has to precede the insertion below: it may flush, and this quad must not land in the
    // previous program's batch.
    UseKind(static_cast<int>(kind));
    // Centre and half size come from the whole rectangle, not from the cropped corners. A
    // rectangle 200 wide cropped to its left half spans local x from -100 to 0 with half.x still
    // 100, so the crop cuts straight through the shape instead of rounding off the new edge.
    const glm::vec2 center = rect.Center();
    const glm::vec2 half = rect.Size() * 0.5f;
    const glm::vec2 lo = rect.min + rect.Size() * from;
    const glm::vec2 hi = rect.min + rect.Size() * to;
    // Texture coordinates at a fraction of the rectangle (y up); rows are stored from the top.
    const auto uv = [&](float fx, float fy) {
        // fy = 0 is the bottom edge and takes uvBottomRight.y. With the default coordinates, a
        // crop of the lowest quarter runs v from 1 at the bottom to 0.75 at its top.
        return glm::vec2(uvTopLeft.x + (uvBottomRight.x - uvTopLeft.x) * fx,
                         uvBottomRight.y + (uvTopLeft.y - uvBottomRight.y) * fy);
    };
    const glm::vec2 uvLo = uv(from.x, from.y);
    const glm::vec2 uvHi = uv(to.x, to.y);
    // Corners as (x, y, u, v).
    const float corners[4][4] = {{lo.x, lo.y, uvLo.x, uvLo.y},
                                 {hi.x, lo.y, uvHi.x, uvLo.y},
                                 {hi.x, hi.y, uvHi.x, uvHi.y},
                                 {lo.x, hi.y, uvLo.x, uvHi.y}};
    // Two triangles sharing the diagonal from corner 0 to corner 2. The kind travels as a float
    // between radius and extra; the shader adds 0.5 before truncating it, so small interpolation
    // errors do not change it.
    for (int index : {0, 1, 2, 0, 2, 3}) {
        const float* c = corners[index];
        vertices.insert(vertices.end(),
                        {c[0], c[1], c[2], c[3], color.r, color.g, color.b, color.a, c[0] - center.x,
                         c[1] - center.y, half.x, half.y, radius, kind, extra});
    }
    ++quads;
}

// Turns an image into one quad, or two for a panel. Corner radii are shares of the shorter side
// and so scale with the element: a 400 by 100 rectangle gets 20 when rounded, 50 as a pill and 30
// as a button. Greying comes before the alpha test, so the test sees the alpha that is drawn.
void UiPass::AddImage(const Image& image, const UiRect& layoutRect, const Style& style) {
    glm::vec4 color = image.color;
    color.a = image.EffectiveAlpha();
    if (style.grey) color = Greyed(color);
    if (color.a <= 0.001f) return;
    const UiRect rect = Apply(layoutRect, style.scale, style.offset);
    const float shortSide = std::min(rect.Width(), rect.Height());
    switch (ShapeForSprite(image.sprite)) {
    case UiShape::Rect:
        UseTexture(0);
        AddQuad(rect, color, kRect, 0.0f, 0.0f, {}, {1.0f, 1.0f}, image.crop);
        break;
    case UiShape::Rounded:
        UseTexture(0);
        AddQuad(rect, color, kRounded, shortSide * 0.2f, 0.0f, {}, {1.0f, 1.0f}, image.crop);
        break;
    case UiShape::Pill:
        UseTexture(0);
        AddQuad(rect, color, kRounded, shortSide * 0.5f, 0.0f, {}, {1.0f, 1.0f}, image.crop);
        break;
    case UiShape::Circle: {
        UseTexture(0);
        // A square on the shorter side with a radius of half that side is a disc: a 300 by 100
        // rectangle gives a disc 100 across in its centre.
        const glm::vec2 half(shortSide * 0.5f);
        AddQuad({rect.Center() - half, rect.Center() + half}, color, kRounded, shortSide * 0.5f, 0.0f, {},
                {1.0f, 1.0f}, image.crop);
        break;
    }
    case UiShape::Button:
        UseTexture(0);
        AddQuad(rect, color, kButton, shortSide * 0.3f, 0.0f, {}, {1.0f, 1.0f}, image.crop);
        break;
    case UiShape::Coin:
        UseTexture(0);
        // The shader sizes the coin by the shorter half side and leaves the rest clear, so it
        // stays round in an oblong rectangle; the gear does the same.
        AddQuad(rect, color, kCoin, 0.0f, 0.0f);
        break;
    case UiShape::Gear:
        UseTexture(0);
        AddQuad(rect, color, kGear, 0.0f, 0.0f);
        break;
    case UiShape::Hand: {
        UseTexture(0);
        const glm::vec2 half(shortSide * 0.5f);
        AddQuad({rect.Center() - half, rect.Center() + half}, color, kHand, 0.0f, 0.0f);
        break;
    }
    case UiShape::Panel: {
        UseTexture(0);
        // With a short side of 500 the radius is 35 and the blur 20, and the shadow reaches 20
        // past the sides, 36 below and 4 above, as if lit from above. The radius stops growing at
        // 60, and the blur does not go below 4.
        const float radius = std::min(shortSide * 0.07f, 60.0f);
        const float blur = std::max(shortSide * 0.04f, 4.0f);
        const UiRect shadow{rect.min + glm::vec2(-blur, -blur * 1.8f),
                            rect.max + glm::vec2(blur, blur * 0.2f)};
        // The shadow goes in first so that the card covers its middle. The shader takes the blur
        // off its half size again and fades the edge across twice that width.
        AddQuad(shadow, {0.0f, 0.0f, 0.0f, color.a * 0.45f}, kShadow, radius + blur, blur);
        AddQuad(rect, color, kPanel, radius, 0.0f);
        break;
    }
    case UiShape::Image: {
        const GLuint texture = SpriteTexture(image.sprite);
        UseTexture(texture);
        // A texture of 0 means the file did not load; kRect then fills the rectangle with the
        // image's colour.
        AddQuad(rect, color, texture ? kImage : kRect, 0.0f, 0.0f, {}, {1.0f, 1.0f}, image.crop);
        break;
    }
    }
}

// Lays the text out in the scaled rectangle and adds one quad per glyph. The font size is
// multiplied by the style's scale as well, so that text shrinks together with a pressed button's
// rectangle.
void UiPass::AddText(const Text& text, const UiRect& layoutRect, float pixelScale, const Style& style) {
    if (!font || text.text.empty()) return;
    glm::vec4 color = text.color;
    color.a = text.EffectiveAlpha();
    if (style.grey) color = Greyed(color);
    if (color.a <= 0.001f) return;
    const UiRect rect = Apply(layoutRect, style.scale, style.offset);
    float pixelSize = text.fontSize * pixelScale * style.scale;
    if (text.shrinkToFit) pixelSize = font->SizeToFit(text.text, pixelSize, rect.Width());
    if (pixelSize < 1.0f) return;
    const GLuint atlas = FontTexture(*font);
    if (!atlas) return;
    UseTexture(atlas);
    // Screen pixels per atlas pixel: 0.5 when text is drawn at half the baked size. It goes to the
    // shader as extra, where it turns baked distances into screen distances.
    const float bakeToScreen = pixelSize / Font::kBakeSize;
    // A dark rim of about 6% of the size keeps white text legible on the bright course; it
    // must stay inside the distance field's reach.
    const float outline =
        std::min(pixelSize * 0.06f, static_cast<float>(Font::kSpread) * bakeToScreen - 0.5f);
    // At very small sizes the reach limit above can drop below zero; the rim width is then held at
    // 0.
    for (const Font::Quad& q : font->Layout(text.text, pixelSize, rect, text.alignment))
        AddQuad(q.rect, color, kGlyph, std::max(outline, 0.0f), bakeToScreen, q.uvTopLeft, q.uvBottomRight);
}

// Paints an object before its children and its image before its text, so what comes later lies on
// top. An inactive object hides its whole subtree. style is a copy, so changes made here reach the
// descendants but not the siblings.
void UiPass::Visit(GameObject& object, Style style, int frame) {
    if (!object.ActiveInHierarchy()) return;
    const UiLayout layout = UiLayout::Of(object);
    const UiRect screenRect = layout.ScreenRect();
    if (Button* button = object.GetComponent<Button>(); button && button->Enabled()) {
        // Greying wins over the dip: a button that is not interactable does not shrink. Otherwise
        // the dip lasts for the frame of the press and the seven after it; a negative
        // LastPressedFrame() gives none.
        if (!button->IsInteractable()) {
            style.grey = true;
        } else if (button->LastPressedFrame() >= 0 && frame - button->LastPressedFrame() < 8) {
            // A pressed button dips: its subtree shrinks a little about its centre.
            constexpr float kPressScale = 0.93f;
            // The shrink about c is applied first and the inherited style after it, so the offset
            // has to be computed while style.scale is still the parent's. With c = 100 and a fresh
            // style the offset becomes 7: point 100 stays at 93 + 7 = 100, and point 200 moves to
            // 186 + 7 = 193.
            const glm::vec2 c = screenRect.Center();
            style.offset = style.scale * (c - c * kPressScale) + style.offset;
            style.scale *= kPressScale;
        }
    }
    if (Image* image = object.GetComponent<Image>(); image && image->Enabled())
        AddImage(*image, screenRect, style);
    if (Text* text = object.GetComponent<Text>(); text && text->Enabled()) {
        const float canvasScale = layout.canvas ? layout.canvas->ScaleFactor() : 1.0f;
        AddText(*text, screenRect, canvasScale * layout.scale.y, style);
    }
    for (Transform* child : object.GetTransform().Children())
        Visit(child->GetGameObject(), style, frame);
}

// Returns 0 without touching GL when there is no UI service or canvas. Afterwards the target's
// framebuffer and viewport are still set and depth test, culling and blending are off, so a later
// pass has to set what it needs.
int UiPass::Draw(World& world, const GlTarget& target) {
    UiSystem* ui = world.FindService<UiSystem>();
    if (!ui || ui->Canvases().empty()) return 0;
    if (!font) font = Font::Default();
    quads = 0;
    screen = {static_cast<float>(target.width), static_cast<float>(target.height)};
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The picture stays opaque: UI alpha blends colour only.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glBindVertexArray(vao);
    // Set directly instead of through UseTexture and UseKind: the Flush that ended the previous
    // Draw left no vertices waiting.
    boundTexture = 0;
    batchKind = kRect;
    const std::vector<Canvas*> canvases = ui->Canvases();
    for (Canvas* canvas : canvases)
        if (canvas->IsActiveAndEnabled() && canvas->IsRootCanvas())
            Visit(canvas->GetGameObject(), Style{}, world.FrameCount());
    // No further change of texture or program pushes out the last batch, so it is drawn here,
    // while blending and the vertex array are still set.
    Flush();
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    return quads;
}

} // namespace engine
