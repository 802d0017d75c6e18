#pragma once

#include "platform/core/Component.h"

namespace handoff {

// A marker component of the first scene. It has no fields and does nothing: event channels
// are fields of the components that publish them and never go through it.
class EventAgregator final : public engine::Component {
    ENGINE_COMPONENT(EventAgregator)
};

} // namespace handoff
