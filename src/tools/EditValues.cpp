/*
 * Copies this component's inherited settings into the current effect, once from Start and again
 * whenever UpdateSettings is called, directly or by name.
 */
#include "tools/EditValues.h"

#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(EditValues);

void EditValues::UpdateSettings() {
    engine::PostProcessing* effect = engine::PostProcessing::Current();
    if (!effect) return;
    // The cast picks out the settings base, leaving the component part behind; Recreate follows so
    // that it sees the new values.
    effect->settings = static_cast<const engine::PostProcessingSettings&>(*this);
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
    PostProcessingSettings::Describe(visitor);
}

} // namespace handoff
