#pragma once

#include "platform/core/Math.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace engine {

class FieldVisitor;

// The values of the screen effect that the renderer runs after the scene: bloom, a colour
// lookup, colour filtering and lens distortion. Each group has a switch; a group that is
// off changes nothing, whatever its values. Neutral values are the defaults.
//
//  - Bloom: pixels brighter than `BloomThreshold` (linear; 0 lets everything glow) bleed
//    light around them, tinted by `BloomColor` and scaled by `BloomAmount`. `BloomSoftness`
//    (0..1) widens the knee below the threshold, `BloomDiffuse` (0..10) spreads the glow
//    from tight to wide.
//  - LUT: the colour lookup table `SourceLut` (an image asset: a strip of N tiles of N x N,
//    red across each tile, green up, blue from tile to tile; 16 or 32 per side) is blended
//    in by `LutAmount` (0..1). Without a table the lookup does nothing.
//  - ImageFiltering: the colour is multiplied by `Color` and by 2^`Exposure` (stops),
//    then `Contrast` (-1..1, around mid grey), `Brightness` (-1..1, added), `Saturation`
//    (-1 grey .. 1 doubled) and `Gamma` (-1..1: positive brightens the mid-tones).
//  - Distortion: `LensDistortion` (-1..1) bends the picture: positive bulges like a
//    wide lens (barrel), negative pinches (pincushion).
struct PostProcessingSettings {
    bool Bloom = false;
    glm::vec4 BloomColor{1.0f};
    float BloomAmount = 1.0f;
    float BloomDiffuse = 1.0f;
    float BloomThreshold = 0.0f;
    float BloomSoftness = 0.0f;
    bool LUT = false;
    float LutAmount = 0.0f;
    std::string SourceLut;
    bool ImageFiltering = false;
    glm::vec4 Color{1.0f};
    float Contrast = 0.0f;
    float Brightness = 0.0f;
    float Saturation = 0.0f;
    float Exposure = 0.0f;
    float Gamma = 0.0f;
    bool Distortion = false;
    float LensDistortion = 0.0f;

    // The 18 values of PostProcessingValues() under their names, in that order (the
    // tuning overlay and scene files).
    void Describe(FieldVisitor& visitor);
    bool operator==(const PostProcessingSettings&) const = default;
};

// One tuning value of the effect: its name in scene files and the tuning overlay, the
// settings field that holds it, and for a number with a slider the slider's range
// (min == max: no slider, the overlay drags the number freely).
struct PostProcessingValue {
    using Member = std::variant<bool PostProcessingSettings::*, float PostProcessingSettings::*,
                                glm::vec4 PostProcessingSettings::*, std::string PostProcessingSettings::*>;
    const char* name;
    Member member;
    float min = 0.0f;
    float max = 0.0f;
};

// The one list of the effect's values, in the order scene files and the overlay show them.
std::span<const PostProcessingValue> PostProcessingValues();

// The post-processing effect of the render pipeline: a settings record that callers edit
// and a re-create step that makes the edited settings the ones drawn with. Edits without a
// re-create do not show. The renderer owns the one instance of a run and makes it current
// while it lives; headless runs have none.
class PostProcessing {
public:
    PostProcessing() = default;
    PostProcessing(const PostProcessing&) = delete;
    PostProcessing& operator=(const PostProcessing&) = delete;

    // The shared current instance, or nullptr when no render pipeline runs.
    static PostProcessing* Current();
    // Makes `instance` the current one (nullptr clears it). The renderer calls this.
    static void SetCurrent(PostProcessing* instance);

    // What callers edit.
    PostProcessingSettings settings;

    // Takes the edited settings into use.
    void Recreate();
    // The settings the effect draws with: `settings` as of the last Recreate.
    const PostProcessingSettings& Active() const { return active; }
    // Counts the re-creations, so that the renderer rebuilds what depends on the settings
    // (the lookup table) only when they changed.
    std::uint64_t Generation() const { return generation; }

private:
    PostProcessingSettings active;
    std::uint64_t generation = 0;
};

} // namespace engine
