/*
 * Passes a component's requests on to the current world and gives the optional hooks their
 * do-nothing defaults.
 */
#include "platform/core/Component.h"

#include "platform/core/Routine.h"
#include "platform/core/World.h"

namespace engine {

Component::Component() = default;
Component::~Component() = default;

void Component::SetEnabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    // Without an owner or a current world only the flag changes, so a component can be disabled
    // before it is attached.
    if (owner && World::HasCurrent()) World::Current().OnComponentEnabledChanged(*this);
}

void Component::Describe(FieldVisitor&) {}

RoutineHandle Component::StartRoutine(Routine routine) { return World::Current().Routines().Start(*this, std::move(routine)); }

void Component::StopAllRoutines() { World::Current().Routines().StopAll(*this); }

bool Component::InvokeNamed(std::string_view) { return false; }

void Component::OnTriggerEnter(Collider&) {}
void Component::OnTriggerExit(Collider&) {}

} // namespace engine
