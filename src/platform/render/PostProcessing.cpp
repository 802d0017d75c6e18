#include "platform/render/PostProcessing.h"

#include "platform/resources/FieldVisitor.h"

namespace engine {

namespace {
PostProcessing* current = nullptr;
}

void PostProcessingSettings::Describe(FieldVisitor& visitor) {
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

PostProcessing* PostProcessing::Current() {
    return current;
}

void PostProcessing::SetCurrent(PostProcessing* instance) {
    current = instance;
}

void PostProcessing::Recreate() {
    active = settings;
    ++generation;
}

} // namespace engine
