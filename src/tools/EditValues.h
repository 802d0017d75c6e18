#pragma once

#include "platform/core/Component.h"
#include "platform/render/PostProcessing.h"

#include <string_view>

namespace handoff {

// A full set of screen post-processing values that a designer places in a scene: when the
// component first becomes active it pushes them into the render pipeline's effect, and
// UpdateSettings re-applies them after an edit (the tuning overlay calls it). Nothing is
// re-applied per frame. Without a render pipeline (headless) it does nothing.
//
// The values, their defaults and their scene field names are the effect's own
// (engine::PostProcessingSettings, listed by engine::PostProcessingValues()); "SourceLut"
// is an image asset path.
class EditValues final : public engine::Component, public engine::PostProcessingSettings {
    ENGINE_COMPONENT(EditValues)
public:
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
