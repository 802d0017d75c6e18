/*
 * Keeps two copies of the effect's values, one to edit and one to draw with; Recreate copies the
 * first over the second. One table of member pointers names the values, and Describe walks it, so
 * a new row is visited without touching Describe. A file-wide pointer, not owned here, gives
 * access to the current effect.
 */
#include "platform/render/PostProcessing.h"

#include "platform/resources/FieldVisitor.h"

namespace engine {

namespace {
PostProcessing* current = nullptr;
}

std::span<const PostProcessingValue> PostProcessingValues() {
    using S = PostProcessingSettings;
    // Static because the returned span only points at the array.
    static const PostProcessingValue values[] = {
        {"Bloom", &S::Bloom},
        {"BloomColor", &S::BloomColor},
        {"BloomAmount", &S::BloomAmount, 0.0f, 3.0f},
        {"BloomDiffuse", &S::BloomDiffuse, 0.0f, 10.0f},
        {"BloomThreshold", &S::BloomThreshold, 0.0f, 2.0f},
        {"BloomSoftness", &S::BloomSoftness, 0.0f, 1.0f},
        {"LUT", &S::LUT},
        {"LutAmount", &S::LutAmount, 0.0f, 1.0f},
        {"SourceLut", &S::SourceLut},
        {"ImageFiltering", &S::ImageFiltering},
        {"Color", &S::Color},
        {"Contrast", &S::Contrast, -1.0f, 1.0f},
        {"Brightness", &S::Brightness, -1.0f, 1.0f},
        {"Saturation", &S::Saturation, -1.0f, 1.0f},
        {"Exposure", &S::Exposure, -3.0f, 3.0f},
        {"Gamma", &S::Gamma, -1.0f, 1.0f},
        {"Distortion", &S::Distortion},
        {"LensDistortion", &S::LensDistortion, -1.0f, 1.0f},
    };
    return values;
}

void PostProcessingSettings::Describe(FieldVisitor& visitor) {
    for (const PostProcessingValue& value : PostProcessingValues())
        std::visit([&](auto member) { visitor.Field(value.name, this->*member); }, value.member);
}

PostProcessing* PostProcessing::Current() {
    return current;
}

void PostProcessing::SetCurrent(PostProcessing* instance) {
    current = instance;
}

void PostProcessing::Recreate() {
    active = settings;
    // Rises on each call, even when the copied settings equal the old ones.
    ++generation;
}

} // namespace engine
