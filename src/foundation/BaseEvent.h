#pragma once

#include "foundation/EventSubscription.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace handoff {

// Thrown by a publication whose subscriber list was changed while it was being walked.
class CollectionModifiedError : public std::logic_error {
public:
    CollectionModifiedError()
        : std::logic_error("Collection was modified; enumeration operation may not execute.") {}
};

// An event channel: a list of callbacks, called in subscription order on Publish.
// `BaseEvent<>` carries no payload, `BaseEvent<T>` hands one T to every callback.
// The component that owns a channel keeps it as a field and wraps Subscribe in a method
// of its own. Main thread only.
//
// The list must not change while the same channel is publishing: a callback that wants to
// leave or to add a subscriber hands that to the main-thread dispatcher. A direct change
// takes effect, and the publication stops with CollectionModifiedError once the running
// callback returns. A callback that throws stops the publication too; its error reaches
// the caller of Publish.
template <typename... Payload> class BaseEvent {
    static_assert(sizeof...(Payload) <= 1, "an event carries at most one payload");

public:
    // Callbacks take the payload by const reference: every subscriber sees the same object.
    using Callback = std::function<void(const Payload&...)>;

    BaseEvent() : list(std::make_shared<List>()) {}
    // A channel is a place that subscriptions point at, not a value: it is neither copied
    // nor moved.
    BaseEvent(const BaseEvent&) = delete;
    BaseEvent& operator=(const BaseEvent&) = delete;

    // Appends `callback` at the end; the same callback may be subscribed more than once and
    // then runs once per subscription. The handle removes exactly the entry added here.
    EventSubscription Subscribe(Callback callback) {
        List& l = *list;
        const std::uint64_t id = l.nextId++;
        l.entries.push_back({id, std::make_shared<const Callback>(std::move(callback))});
        ++l.version;
        return EventSubscription([weak = std::weak_ptr<List>(list), id] {
            if (const auto alive = weak.lock()) alive->Remove(id);
        });
    }

    // Calls every callback in list order. Walks the list in place: nothing is copied or
    // allocated per publication.
    void Publish(const Payload&... payload) const {
        // Holding the list and the running callback keeps both alive even if the callback
        // removes itself, grows the list (moving its entries) or destroys this channel.
        const std::shared_ptr<List> l = list;
        const std::uint64_t version = l->version;
        for (std::size_t i = 0; i < l->entries.size(); ++i) {
            const std::shared_ptr<const Callback> callback = l->entries[i].callback;
            (*callback)(payload...);
            if (l->version != version) throw CollectionModifiedError();
        }
    }

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<const Callback> callback;
    };

    // Outlives the channel while a subscription handle or a running publication needs it.
    struct List {
        std::vector<Entry> entries;
        std::uint64_t nextId = 0;
        std::uint64_t version = 0;

        void Remove(std::uint64_t id) {
            // Ids grow with every subscription, so the entries stay sorted by id.
            const auto it =
                std::lower_bound(entries.begin(), entries.end(), id,
                                 [](const Entry& e, std::uint64_t wanted) { return e.id < wanted; });
            if (it == entries.end() || it->id != id) return;
            entries.erase(it);
            ++version;
        }
    };

    std::shared_ptr<List> list;
};

} // namespace handoff
