#pragma once

// The screen effect after the scene: bloom, colour filtering, the colour lookup and lens
// distortion, ending in the sRGB picture that the UI is drawn over. Internal to the renderer.

#include "platform/render/GlProgram.h"
#include "platform/render/PostProcessing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class PostPass {
public:
    PostPass();
    ~PostPass();

    // Reads the linear scene from `sceneTexture` (width x height) and writes the finished
    // picture into `output`.
    void Draw(GLuint sceneTexture, int width, int height, const PostProcessing& effect,
              const GlTarget& output, GLenum hdrFormat);

private:
    void EnsureBloomTargets(int width, int height, GLenum format);
    void DrawBloom(GLuint sceneTexture, const PostProcessingSettings& s);
    void UpdateLut(const PostProcessing& effect);

    GlProgram prefilter, downsample, upsample, composite;
    GLuint emptyVao = 0;
    std::vector<GlTarget> down, up;
    int bloomWidth = 0, bloomHeight = 0;
    GLenum bloomFormat = 0;
    GLuint lutTexture = 0;
    int lutSize = 0;
    std::uint64_t lutGeneration = ~std::uint64_t{0};
    std::string lutPath;
};

} // namespace engine
