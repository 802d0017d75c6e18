/*
 * Recolours one target through a property block. Awake looks up both possible targets and makes
 * the block; Start reads the chosen target's present overrides into it, sets the colours and
 * writes it back. The read must come first, or the write would not carry the overrides that were
 * already there.
 */
#include "tools/ChangeShaderValue.h"

#include "platform/Random.h"
#include "platform/render/MaterialPropertyBlock.h"
#include "platform/render/MeshRenderer.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

#include <string>

namespace handoff {

ENGINE_REGISTER_COMPONENT(ChangeShaderValue);

ChangeShaderValue::ChangeShaderValue() = default;
ChangeShaderValue::~ChangeShaderValue() = default;

void ChangeShaderValue::Awake() {
    rendererSkinnedMesh = engine::Ref<engine::ModelInstance>(GetComponent<engine::ModelInstance>());
    renderer = engine::Ref<engine::MeshRenderer>(GetComponent<engine::MeshRenderer>());
    // A block assigned before Awake is kept.
    if (!block) block = std::make_shared<engine::MaterialPropertyBlock>();
}

void ChangeShaderValue::Start() {
    engine::MeshRenderer* plain = renderer.Get();
    engine::ModelInstance* skinned = rendererSkinnedMesh.Get();
    if (!plain && !skinned) return;
    // The flag alone picks the target: with _skinnedMesh set and only a MeshRenderer present,
    // nothing is recoloured, and there is no fallback to the other one.
    if (_skinnedMesh ? !skinned : !plain) return;

    if (_skinnedMesh)
        block->ReadFrom(*skinned);
    else
        block->ReadFrom(*plain);

    if (_pickRandomColor) {
        // Seven, not nine: _Color8 and _Color9 keep what the renderer already had.
        for (int n = 1; n <= 7; ++n) {
            // Separate statements fix the order of the draws: red, green, blue, 21 in all for the
            // seven colours.
            const float r = engine::Random::Range(0.1f, 1.0f);
            const float g = engine::Random::Range(0.1f, 1.0f);
            const float b = engine::Random::Range(0.1f, 1.0f);
            block->SetColor("_Color" + std::to_string(n), {r, g, b, 1.0f});
        }
    } else {
        const glm::vec4* colours[9] = {&_color1, &_color2, &_color3, &_color4, &_color5,
                                       &_color6, &_color7, &_color8, &_color9};
        // The shader's names count from 1 and the array from 0, so _Color1 takes colours[0].
        for (int n = 1; n <= 9; ++n)
            block->SetColor("_Color" + std::to_string(n), *colours[n - 1]);
    }

    if (_skinnedMesh)
        block->WriteTo(*skinned);
    else
        block->WriteTo(*plain);
}

void ChangeShaderValue::Describe(engine::FieldVisitor& visitor) {
    // These strings are the names used in scene data, so changing one breaks the match with saved
    // scenes.
    visitor.Field("_skinnedMesh", _skinnedMesh);
    visitor.Field("_color1", _color1);
    visitor.Field("_color2", _color2);
    visitor.Field("_color3", _color3);
    visitor.Field("_color4", _color4);
    visitor.Field("_color5", _color5);
    visitor.Field("_color6", _color6);
    visitor.Field("_color7", _color7);
    visitor.Field("_color8", _color8);
    visitor.Field("_color9", _color9);
    visitor.Field("_pickRandomColor", _pickRandomColor);
}

} // namespace handoff
