#pragma once

// The 3D part of a frame: shadow map, sky, course, meshes, rings, lines and particles,
// drawn into a (multisampled) linear-light target or straight into the window. Internal to the renderer.

#include "platform/render/GlProgram.h"
#include "platform/render/RenderFrame.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

struct ModelAsset;
struct RenderSettings;

class ScenePass {
public:
    ScenePass();
    ~ScenePass();

    struct Counts {
        int meshDraws = 0;
        int meshTriangles = 0;
        int shadowDraws = 0;
        int shadowTriangles = 0;
        int courseShadowRects = 0;
        int skyPixels = 0;
        int particles = 0;
        bool preparedBlendedPrograms = false;
    };

    // Draws `frame` into `target` (bound and sized by the caller): in linear light for the
    // screen effect, or with `encodeForScreen` as the finished sRGB picture (an 8-bit target
    // or the window).
    Counts Draw(const SceneFrame& frame, const RenderSettings& settings, const GlTarget& target,
                bool encodeForScreen);

private:
    // Level 0 is the mesh itself; each level after it merges the corners on a grid twice as
    // coarse (see SimplifyMesh). A level that would lose the part's shape, or save little,
    // draws the buffers of the one before it.
    static constexpr int kDetailLevels = 5;
    // The triangles of one level: a stretch of its block's index buffer.
    struct GpuLevel {
        GLintptr indexOffset = 0; // in bytes
        GLsizei indexCount = 0;
    };
    struct GpuMesh {
        std::weak_ptr<const ModelAsset> owner;
        int block = -1;                  // in meshBlocks
        GpuLevel levels[kDetailLevels];  // a level not worth its triangles repeats the one before
        float cells[kDetailLevels] = {}; // the grid of each level, in the mesh's units
        glm::vec4 slotColors[9];
        glm::vec3 center{0.0f};
        float radius = 0.0f;
    };
    // The meshes first drawn in the same frame share one vertex buffer, one index buffer and one
    // vertex array: a driver keeps a few kilobytes beside the data of each (about 4 KiB a mesh
    // level in Mesa), and most levels hold a few hundred triangles. A block is written once, when
    // it is made, so no draw still in flight ever waits for it; it goes when its last mesh does.
    struct MeshBlock {
        GLuint vao = 0, vertices = 0, indices = 0;
        GLenum indexType = GL_UNSIGNED_INT;
        int meshes = 0;
    };
    // Makes the GPU meshes of frame.meshes that have none (or whose model was freed and another
    // loaded at its address), in one new block.
    void UploadNewMeshes(const SceneFrame& frame);
    // The GPU mesh of a renderer of this frame's meshes (UploadNewMeshes made it).
    const GpuMesh* MeshFor(const MeshRenderer& renderer) const;
    void BindBlock(int block, int& bound) const;
    void Release(GpuMesh& mesh);
    // The level each of frame.meshes is drawn at in the picture, and in the shadow map.
    void ChooseDetails(const SceneFrame& frame, const RenderSettings& settings, int targetHeight);
    void EnsureShadowMap(int size);
    glm::mat4 FitShadow(const SceneView& view, const RenderSettings& settings) const;
    // Both add the triangles they drew to `triangles`.
    int DrawShadows(const SceneFrame& frame, const glm::mat4& lightViewProjection, int& triangles);
    // Every program of the scene, built together on the first draw.
    void BuildPrograms();
    void SetLighting(GlProgram& program, const SceneFrame& frame, const RenderSettings& settings,
                     const glm::mat4& lightViewProjection, bool withShadows);
    // The sky fills what nothing else covered; it is drawn only inside the window rectangle
    // holding every pixel that no course covers, and not at all when the courses fill the window
    // (unless settings.boundSky is off). Returns the pixels of the rectangle it was drawn in.
    int DrawSky(const SceneFrame& frame, const RenderSettings& settings, const GlTarget& target);
    void SetCourse(GlProgram& program, const CourseRenderer& course);
    // Makes a course program current with the frame's light (the shadow lookup in it or not)
    // and the light of the flat ground.
    void UseCourseProgram(GlProgram& program, const SceneFrame& frame, const RenderSettings& settings,
                          const glm::mat4& lightViewProjection, bool withShadows);
    // Fills shadowRects with the window rectangles (corners x0, y0, x1, y1) where the shadows of
    // shadowCasters can fall on the course's plane; false when they are not worth it or
    // cannot be bounded, and the shadowed course is drawn over the whole window instead.
    bool FindShadowRects(const glm::mat4& courseModel, const SceneView& view, const RenderSettings& settings,
                         const GlTarget& target);
    // The courses without the shadow map, all over.
    void DrawCourses(const SceneFrame& frame, const RenderSettings& settings, const glm::mat4& light);
    // The courses again with the shadow map, on the same depths, only where a caster's shadow
    // can fall (most of the window is course, and the shadow lookup is one of the dearest parts
    // of its shading on a software rasteriser). Returns how many window rectangles took the
    // shadows (0: the whole course did).
    int DrawCourseShadows(const SceneFrame& frame, const RenderSettings& settings, const glm::mat4& light,
                          const GlTarget& target);
    int DrawMeshes(const SceneFrame& frame, const RenderSettings& settings, const glm::mat4& light,
                   bool shadows, int& triangles);
    void UseRingProgram(const SceneFrame& frame);
    void UseLineProgram(const SceneFrame& frame);
    void UseParticleProgram(const SceneFrame& frame);
    void DrawRings(const SceneFrame& frame);
    void DrawLines(const SceneFrame& frame);
    int DrawParticles(const SceneFrame& frame);
    // A software rasteriser (Mesa's llvmpipe) turns a program into machine code for the GL
    // state it is drawn in at its first draw in that state, on the thread that draws: 5-10 ms
    // for the particles, the lines and the rings, in whichever frame first shows one (the first
    // tap starts the ball's trail and shows the aiming line). Each is drawn once in the first
    // frame with a scene, when the programs are built anyway, in the state it is drawn in and
    // with nothing the picture shows.
    void PrepareBlendedPrograms(const SceneFrame& frame);

    GlProgram lit, depth, sky, course, shadowedCourse, ring, line, particle;
    GLuint emptyVao = 0;
    GLuint lineVao = 0, lineVbo = 0;
    GLuint particleVao = 0, particleVbo = 0;
    std::vector<float> particleData;
    std::vector<glm::vec4> shadowCasters; // this frame's shadow casters: world centre, radius
    std::vector<glm::ivec4> shadowRects; // corners: x0, y0, x1, y1
    GLuint shadowFramebuffer = 0, shadowTexture = 0;
    int shadowSize = 0;
    std::map<std::pair<const ModelAsset*, int>, GpuMesh> meshes;
    std::vector<MeshBlock> meshBlocks; // a released block stays as an empty slot for the next
    std::vector<unsigned char> meshDetail, shadowDetail; // per entry of this frame's meshes
    bool toScreen = false;
    bool blendedProgramsReady = false;
};

} // namespace engine
