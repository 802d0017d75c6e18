#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

#include <string>
#include <vector>

#include <array>
#include <memory>

namespace engine {

struct ModelAsset;

// A second colour painted over the parts of one slot, and a glow, for a renderer alone.
// Painted in the mesh's own space, so the pattern moves and turns with the part.
struct SurfacePattern {
    enum class Kind { None, Stripes, Halves };
    Kind kind = Kind::None;
    int slot = 0;                     // whose parts carry the pattern (1..9; 0 none)
    glm::vec4 colour{1.0f};           // the pattern's colour, over the slot's own
    glm::vec3 axis{0.0f, 1.0f, 0.0f}; // Stripes: bands across this direction; Halves: the side it points to
    float spacing = 0.1f;             // Stripes: one band and one gap, in mesh units
    int glowSlot = 0;                 // whose parts glow (1..9; 0 none)
    float glow = 0.0f;                // light of their own, as a share of their colour
    bool operator==(const SurfacePattern&) const = default;
};

// Draws one mesh of a model at its node. The material's nine colour slots (_Color1.._Color9)
// can be overridden on this renderer alone; the shared model is never touched.
class MeshRenderer final : public Component {
    ENGINE_COMPONENT(MeshRenderer)
public:
    std::shared_ptr<const ModelAsset> model;
    int meshIndex = -1;
    bool castShadow = true;

    // Slot 1..9. An override wins over the model's own colour for every part in that slot.
    void SetColor(int slot, const glm::vec4& colour);
    void ClearColor(int slot);
    bool HasColorOverride(int slot) const;
    // The colour a part of `slot` is drawn with: the override, or `fallback` (the material's).
    glm::vec4 ColorFor(int slot, const glm::vec4& fallback) const;
    // It reads its node's pose only to draw it.
    bool NeedsCurrentPose() const override { return false; }
    // The pattern drawn over this renderer's parts (none by default).
    void SetPattern(const SurfacePattern& p) { pattern = p; }
    const SurfacePattern& Pattern() const { return pattern; }

    // The level of detail the renderer drew this mesh at last (0: in full). Kept here so that
    // a mesh near the size where the level changes does not flicker between two levels.
    mutable int drawnDetail = 0;

private:
    SurfacePattern pattern;
    std::array<glm::vec4, 9> overrides{};
    std::array<bool, 9> overridden{};
};

// Builds the node tree of a glTF model under its own object when it is created: one child
// object per model node, named as in the file, with the node's rest pose and a MeshRenderer
// for nodes that carry a mesh. Animators, ragdolls and ball spots then find the nodes by
// name. Nodes that already exist under the object (a template may place children inside
// the model) are reused rather than doubled. Scene fields: "model" (asset path),
// "colors" (up to nine colours for the slots, applied to every renderer built).
class ModelInstance final : public Component {
    ENGINE_COMPONENT(ModelInstance)
public:
    std::string modelPath;
    std::vector<glm::vec4> colors;

    void Describe(FieldVisitor& visitor) override;
    const std::shared_ptr<const ModelAsset>& Model() const { return model; }
    // Overrides slot `slot` (1..9) on every renderer of this model.
    void SetColor(int slot, const glm::vec4& colour);
    bool NeedsCurrentPose() const override { return false; }
    // Sets the pattern of every renderer of this model.
    void SetPattern(const SurfacePattern& pattern);

protected:
    void Awake() override;

private:
    void Build();
    std::shared_ptr<const ModelAsset> model;
    std::vector<Ref<MeshRenderer>> renderers;
};

} // namespace engine
