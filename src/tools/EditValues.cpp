#include "tools/EditValues.h"

#include "platform/render/PostProcessing.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(EditValues);

void EditValues::UpdateSettings() {
    engine::PostProcessing* effect = engine::PostProcessing::Current();
    if (!effect) return;
    engine::PostProcessingSettings& s = effect->settings;
    s.Bloom = Bloom;
    s.BloomColor = BloomColor;
    s.BloomAmount = BloomAmount;
    s.BloomDiffuse = BloomDiffuse;
    s.BloomThreshold = BloomThreshold;
    s.BloomSoftness = BloomSoftness;
    s.LUT = LUT;
    s.LutAmount = LutAmount;
    s.SourceLut = SourceLut;
    s.ImageFiltering = ImageFiltering;
    s.Color = Color;
    s.Contrast = Contrast;
    s.Brightness = Brightness;
    s.Saturation = Saturation;
    s.Exposure = Exposure;
    s.Gamma = Gamma;
    s.Distortion = Distortion;
    s.LensDistortion = LensDistortion;
    effect->Recreate();
}

void EditValues::Start() {
    UpdateSettings();
}

bool EditValues::InvokeNamed(std::string_view operation) {
    if (operation != "UpdateSettings") return Component::InvokeNamed(operation);
    UpdateSettings();
    return true;
}

void EditValues::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("Bloom", Bloom);
    visitor.Field("BloomColor", BloomColor);
    visitor.Field("BloomAmount", BloomAmount);
    visitor.Field("BloomDiffuse", BloomDiffuse);
    visitor.Field("BloomThreshold", BloomThreshold);
    visitor.Field("BloomSoftness", BloomSoftness);
    visitor.Field("LUT", LUT);
    visitor.Field("LutAmount", LutAmount);
    visitor.Field("SourceLut", SourceLut);
    visitor.Field("ImageFiltering", ImageFiltering);
    visitor.Field("Color", Color);
    visitor.Field("Contrast", Contrast);
    visitor.Field("Brightness", Brightness);
    visitor.Field("Saturation", Saturation);
    visitor.Field("Exposure", Exposure);
    visitor.Field("Gamma", Gamma);
    visitor.Field("Distortion", Distortion);
    visitor.Field("LensDistortion", LensDistortion);
}

} // namespace handoff
