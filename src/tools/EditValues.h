#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <string>

namespace handoff {

// A full set of screen post-processing values that a designer places in a scene: when the
// component first becomes active it pushes them into the render pipeline's effect, and
// UpdateSettings re-applies them after an edit (the tuning overlay calls it). Nothing is
// re-applied per frame. Without a render pipeline (headless) it does nothing.
//
// Scene fields, with the meaning of the effect's setting of the same name
// (engine::PostProcessingSettings): "Bloom", "BloomColor", "BloomAmount", "BloomDiffuse",
// "BloomThreshold", "BloomSoftness", "LUT", "LutAmount", "SourceLut" (an image asset path),
// "ImageFiltering", "Color", "Contrast", "Brightness", "Saturation", "Exposure", "Gamma",
// "Distortion", "LensDistortion".
class EditValues final : public engine::Component {
    ENGINE_COMPONENT(EditValues)
public:
    bool Bloom = false;
    glm::vec4 BloomColor{1.0f, 1.0f, 1.0f, 1.0f};
    float BloomAmount = 1.0f;
    float BloomDiffuse = 1.0f;
    float BloomThreshold = 0.0f;
    float BloomSoftness = 0.0f;
    bool LUT = false;
    float LutAmount = 0.0f;
    std::string SourceLut;
    bool ImageFiltering = false;
    glm::vec4 Color{1.0f, 1.0f, 1.0f, 1.0f};
    float Contrast = 0.0f;
    float Brightness = 0.0f;
    float Saturation = 0.0f;
    float Exposure = 0.0f;
    float Gamma = 0.0f;
    bool Distortion = false;
    float LensDistortion = 0.0f;

    // Copies the 18 values into the current post-processing effect and has it re-create
    // itself. Does nothing when there is no current effect.
    void UpdateSettings();

    void Describe(engine::FieldVisitor& visitor) override;
    // "UpdateSettings" by name, for tools that edit the fields through Describe.
    bool InvokeNamed(std::string_view operation) override;

protected:
    void Start() override;
};

} // namespace handoff
