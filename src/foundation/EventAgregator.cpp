/*
 * Registers the marker component by name, so scene files can place it.
 */
#include "foundation/EventAgregator.h"

#include "platform/resources/ComponentRegistry.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(EventAgregator);

} // namespace handoff
