#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

#include <array>
#include <memory>

namespace engine {
class MaterialPropertyBlock;
class MeshRenderer;
class ModelInstance;
} // namespace engine

namespace handoff {

// Gives one renderer colours of its own for the shader's _Color1 .. _Color9 without touching
// the shared model: from the nine set colours, or (with _pickRandomColor) as random colours
// for _Color1 .. _Color7, each channel drawn from 0.1 to 1 by the game's random generator.
// Applied once, when the component first becomes active; overrides of other properties
// already on the renderer survive.
//
// "The skinned mesh" is the whole model: with _skinnedMesh the colours go to the
// ModelInstance on this object (every part it built), otherwise to the MeshRenderer on this
// object. Either may be absent; then nothing happens.
//
// Scene fields: "_skinnedMesh" (bool), "_color1" .. "_color9" (colours, default white),
// "_pickRandomColor" (bool). The renderer references are looked up on the object when the
// component is created.
class ChangeShaderValue final : public engine::Component {
    ENGINE_COMPONENT(ChangeShaderValue)
public:
    ChangeShaderValue();
    ~ChangeShaderValue() override;

    // The overrides written to the renderer; made when the component is created.
    std::shared_ptr<engine::MaterialPropertyBlock> block;
    bool _skinnedMesh = false;
    engine::Ref<engine::MeshRenderer> renderer;
    engine::Ref<engine::ModelInstance> rendererSkinnedMesh;
    glm::vec4 _color1{1.0f}, _color2{1.0f}, _color3{1.0f}, _color4{1.0f}, _color5{1.0f}, _color6{1.0f},
        _color7{1.0f}, _color8{1.0f}, _color9{1.0f};
    bool _pickRandomColor = false;

    void Describe(engine::FieldVisitor& visitor) override;

protected:
    void Awake() override;
    void Start() override;
};

} // namespace handoff
