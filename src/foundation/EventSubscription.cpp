/*
 * Stores a channel's removal callback and runs it on each request.
 */
#include "foundation/EventSubscription.h"

#include <utility>

namespace handoff {

EventSubscription::EventSubscription(std::function<void()> unsubscribeAction)
    : unsubscribeAction(std::move(unsubscribeAction)) {}

void EventSubscription::Unsubscribe() const {
    // A default-made handle holds an empty std::function, which would throw if called.
    if (unsubscribeAction) unsubscribeAction();
}

} // namespace handoff
