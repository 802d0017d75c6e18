#pragma once

// Shader programs and the small GL helpers that every pass shares. Only the renderer's
// own sources include this header.

#include "platform/core/Math.h"

#include <GLES3/gl3.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

// A linked vertex + fragment program with cached uniform locations. Sources start after
// the "#version 300 es" line and the precision statements, which are added here.
class GlProgram {
public:
    GlProgram() = default;
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    // Compiles and links; throws std::runtime_error with the driver's log and `name`.
    void Build(const std::string& name, const char* vertexSource, const char* fragmentSource);
    void Use() const { glUseProgram(program); }
    GLuint Id() const { return program; }
    // -1 when the program has no such (active) uniform; setting it then does nothing. A name
    // asked for before is found without making a string of it, so setting uniforms every
    // frame allocates nothing, however long their names.
    GLint Location(const char* uniform);

    void Set(const char* uniform, int value) { glUniform1i(Location(uniform), value); }
    void Set(const char* uniform, float value) { glUniform1f(Location(uniform), value); }
    void Set(const char* uniform, const glm::vec2& v) { glUniform2f(Location(uniform), v.x, v.y); }
    void Set(const char* uniform, const glm::vec3& v) { glUniform3f(Location(uniform), v.x, v.y, v.z); }
    void Set(const char* uniform, const glm::vec4& v) { glUniform4f(Location(uniform), v.x, v.y, v.z, v.w); }
    void Set(const char* uniform, const glm::mat3& m);
    void Set(const char* uniform, const glm::mat4& m);

private:
    GLuint program = 0;
    std::string name;
    // Looked up by string_view (transparent hash and equality), stored as strings.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, GLint, NameHash, std::equal_to<>> locations;
};

// Lets the driver free what it keeps for compiling (Mesa: a few megabytes of built-in
// functions) when a program was built since the last call; a later build brings it back.
// Called once a batch of builds is done, before the draws that follow them.
void ReleaseShaderCompiler();

// A colour texture (and optional depth) to draw into.
struct GlTarget {
    GLuint framebuffer = 0;
    GLuint colorTexture = 0;
    GLuint colorBuffer = 0; // a renderbuffer instead of a texture (multisampled targets)
    GLuint depthBuffer = 0;
    int width = 0, height = 0;

    void Release();
    bool Matches(int w, int h) const { return framebuffer != 0 && width == w && height == h; }
};

// Creates a texture target; `internalFormat` GL_RGBA8 or GL_RGBA16F.
// Returns false (and releases what it made) when the driver cannot draw into it.
bool CreateTextureTarget(GlTarget& target, int width, int height, GLenum internalFormat, bool withDepth,
                         GLenum filter = GL_LINEAR);
// A multisampled renderbuffer target with depth, resolved by blitting.
bool CreateMultisampleTarget(GlTarget& target, int width, int height, GLenum internalFormat, int samples);

// The sRGB encoding of a linear colour (clamped to 0..1), for clear colours.
glm::vec3 LinearToSrgb(glm::vec3 color);

GLuint CreateTexture2D(int width, int height, GLenum internalFormat, GLenum format, GLenum type,
                       const void* pixels, GLenum filter, GLenum wrap);

} // namespace engine
