#pragma once

// The screen-space UI of a frame: canvases in sort order, images and their built-in
// shapes, texts from the font atlas, buttons' pressed and greyed looks. Drawn over the
// finished picture, in its (sRGB) colours as authored. Internal to the renderer.

#include "platform/render/GlProgram.h"
#include "platform/ui/UiRect.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Font;
class GameObject;
class Image;
class Text;
class World;

class UiPass {
public:
    UiPass();
    ~UiPass();

    // Draws the UI of `world` into `target`; returns the number of quads drawn.
    int Draw(World& world, const GlTarget& target);

private:
    // Where a subtree is drawn: screen point p goes to p * scale + offset (a pressed button
    // shrinks its subtree about its centre), and whether it is greyed (a button that does
    // not take taps).
    struct Style {
        float scale = 1.0f;
        glm::vec2 offset{0.0f};
        bool grey = false;
    };
    void Visit(GameObject& object, Style style, int frame);
    void AddImage(const Image& image, const UiRect& rect, const Style& style);
    void AddText(const Text& text, const UiRect& rect, float pixelScale, const Style& style);
    // `crop` (left, bottom, right, top, fractions of `rect`) limits the quad drawn; the shape
    // is still the one of the whole rectangle.
    void AddQuad(const UiRect& rect, const glm::vec4& color, float kind, float radius, float extra,
                 glm::vec2 uvTopLeft = {0.0f, 0.0f}, glm::vec2 uvBottomRight = {1.0f, 1.0f},
                 const glm::vec4& crop = {0.0f, 0.0f, 1.0f, 1.0f});
    void UseTexture(GLuint texture);
    // Quads of one kind are drawn together by that kind's program; a change of kind or
    // texture draws what was gathered.
    void UseKind(int kind);
    GlProgram& ProgramFor(int kind);
    void Flush();
    GLuint SpriteTexture(const std::string& sprite);
    GLuint FontTexture(const Font& font);

    // By kind (the shapes, glyphs and images the fragment shader knows), each built the first
    // time a quad of that kind is drawn.
    std::array<GlProgram, 10> programs;
    int batchKind = 0;
    GLuint vao = 0, vbo = 0;
    std::vector<float> vertices;
    GLuint boundTexture = 0;
    GLuint whiteTexture = 0;
    int quads = 0;
    glm::vec2 screen{1.0f};
    std::shared_ptr<const Font> font;
    GLuint fontTexture = 0;
    bool fontFailed = false; // the atlas did not decode: text is left out
    std::map<std::string, GLuint> sprites;
};

} // namespace engine
