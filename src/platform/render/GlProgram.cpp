/*
 * Builds shader programs from source pairs, caches their uniform locations, and makes the textures
 * and framebuffers that passes draw into. A program must be built and in use before its uniforms
 * are set. The target makers first release what the target held, then attach new storage and let
 * FinishTarget decide whether the result is kept. Each build is counted, so that
 * ReleaseShaderCompiler does nothing when there was none since its last run.
 */
#include "platform/render/GlProgram.h"

#include <glm/gtc/type_ptr.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

namespace {

// Programs built since the driver last freed its compiler (one GL context per process).
int buildsSinceRelease = 0;

// GLSL wants the version line first, so Compile passes this as the first of two strings and the
// sources must not carry their own. The two sampler types have no default precision in ES 3.0 and
// would not compile without a statement.
constexpr const char* kHeader = "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                "precision highp sampler2DShadow;\nprecision highp sampler3D;\n";

GLuint Compile(const std::string& name, GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    const char* parts[] = {kHeader, source};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // A longer log is cut at 4095 characters plus the terminator. It has to be read before the
        // shader is deleted.
        char log[4096] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        throw std::runtime_error("shader " + name + (kind == GL_VERTEX_SHADER ? " (vertex)" : " (fragment)") +
                                 " does not compile: " + log);
    }
    return shader;
}

} // namespace

GlProgram::~GlProgram() {
    if (program) glDeleteProgram(program);
}

void GlProgram::Build(const std::string& programName, const char* vertexSource, const char* fragmentSource) {
    name = programName;
    // Counted before compiling, so a build that throws also makes the next ReleaseShaderCompiler
    // do its work.
    ++buildsSinceRelease;
    GLuint vs = Compile(name, GL_VERTEX_SHADER, vertexSource);
    GLuint fs = 0;
    // Compile deletes only the shader that failed, so the finished vertex shader has to be deleted
    // here before the error travels on.
    try {
        fs = Compile(name, GL_FRAGMENT_SHADER, fragmentSource);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // A deleted shader that is still attached lives on until its program is deleted, so from here
    // the program alone owns both, whether or not the link succeeded.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        // Zero keeps the destructor from deleting the same id again.
        program = 0;
        throw std::runtime_error("shader " + name + " does not link: " + log);
    }
}

void ReleaseShaderCompiler() {
    if (buildsSinceRelease == 0) return;
    glReleaseShaderCompiler();
    buildsSinceRelease = 0;
#if defined(__GLIBC__)
    // What the driver just freed stays in the process (the allocator keeps it for later
    // allocations) unless it is handed back; so does what the level's loading freed on the
    // loader's thread. Releases come after a batch of builds (the first scene frame, the first
    // showing of a window), never in a steady frame.
    malloc_trim(0);
#endif
}

GLint GlProgram::Location(const char* uniform) {
    auto it = locations.find(std::string_view(uniform));
    if (it != locations.end()) return it->second;
    // The answer is cached even when it is -1, so a uniform the program lacks costs one driver
    // query, not one per frame.
    const GLint location = glGetUniformLocation(program, uniform);
    locations.emplace(uniform, location);
    return location;
}

// Like the other setters, this writes to the program currently in use, so Use() must come first.
// GL_FALSE because glm already stores matrices by column, as GL expects.
void GlProgram::Set(const char* uniform, const glm::mat3& m) {
    glUniformMatrix3fv(Location(uniform), 1, GL_FALSE, glm::value_ptr(m));
}

void GlProgram::Set(const char* uniform, const glm::mat4& m) {
    glUniformMatrix4fv(Location(uniform), 1, GL_FALSE, glm::value_ptr(m));
}

// Ids of zero are skipped and the fields go back to their defaults at the end, so a second call
// does nothing and Matches() is false until the target is made again.
void GlTarget::Release() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (colorTexture) glDeleteTextures(1, &colorTexture);
    if (colorBuffer) glDeleteRenderbuffers(1, &colorBuffer);
    if (depthBuffer) glDeleteRenderbuffers(1, &depthBuffer);
    *this = GlTarget{};
}

GLuint CreateTexture2D(int width, int height, GLenum internalFormat, GLenum format, GLenum type,
                       const void* pixels, GLenum filter, GLenum wrap) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format, type,
                 pixels);
    // Only level 0 is filled, so the filter must be one without mipmaps; GL's default minifying
    // filter would leave the texture incomplete. The texture stays bound on return.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
    return texture;
}

namespace {

// Ends the making of `target`, whose framebuffer is bound with all its attachments: records
// the size, unbinds it, and releases it all when the driver finds it incomplete.
bool FinishTarget(GlTarget& target, int width, int height) {
    target.width = width;
    target.height = height;
    // The check looks at the bound framebuffer, so it has to come before the unbinding.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) target.Release();
    return complete;
}

} // namespace

bool CreateTextureTarget(GlTarget& target, int width, int height, GLenum internalFormat, bool withDepth,
                         GLenum filter) {
    target.Release();
    // The pixel type has to suit the internal format even with no pixels to upload: half floats
    // for GL_RGBA16F, bytes for everything else.
    const bool half = internalFormat == GL_RGBA16F;
    target.colorTexture =
        CreateTexture2D(width, height, internalFormat, GL_RGBA, half ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE,
                        nullptr, filter, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.colorTexture, 0);
    if (withDepth) {
        glGenRenderbuffers(1, &target.depthBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, target.depthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depthBuffer);
    }
    return FinishTarget(target, width, height);
}

// No texture is made here, so colorTexture stays 0 and the result cannot be sampled directly.
// Colour and depth get the same sample count, without which the framebuffer would be incomplete.
bool CreateMultisampleTarget(GlTarget& target, int width, int height, GLenum internalFormat, int samples) {
    target.Release();
    glGenRenderbuffers(1, &target.colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, target.colorBuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    glGenRenderbuffers(1, &target.depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, target.depthBuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depthBuffer);
    return FinishTarget(target, width, height);
}

glm::vec3 LinearToSrgb(glm::vec3 color) {
    for (int i = 0; i < 3; ++i) {
        const float v = std::clamp(color[i], 0.0f, 1.0f);
        // The curve is a straight line near black and a power above it: 0.002 gives about 0.026,
        // and 0.5 gives about 0.735.
        color[i] = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    }
    return color;
}

} // namespace engine
