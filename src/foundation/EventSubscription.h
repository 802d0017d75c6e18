#pragma once

#include <functional>

namespace handoff {

// The handle of one subscription to an event channel. It does not end the subscription
// when it goes away: a subscriber that wants to leave calls Unsubscribe.
// Copies share the same subscription.
class EventSubscription {
public:
    // An empty handle; Unsubscribe does nothing.
    EventSubscription() = default;
    // `unsubscribeAction` removes the subscription from its channel; it is run on every
    // Unsubscribe and must be safe to run again.
    explicit EventSubscription(std::function<void()> unsubscribeAction);

    // Removes the subscription. Safe to call again and after the channel is gone: then
    // it removes nothing. Not to be called from inside a publication of the same channel
    // (the publication stops with CollectionModifiedError); hand it to the dispatcher instead.
    void Unsubscribe() const;

private:
    std::function<void()> unsubscribeAction;
};

} // namespace handoff
