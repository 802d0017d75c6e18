#pragma once

#include "foundation/BaseEvent.h"
#include "foundation/EventSubscription.h"

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace handoff::testing {

// Names of watched channels in the order they were published, across watchers: lets a test
// assert that "loaded" came before "opening".
class EventJournal {
public:
    void Record(std::string name) { entries.push_back(std::move(name)); }
    const std::vector<std::string>& Entries() const { return entries; }
    void Clear() { entries.clear(); }

private:
    std::vector<std::string> entries;
};

namespace detail {
template <typename... Payload> struct Recorded { using type = std::tuple<>; };
template <typename Payload> struct Recorded<Payload> { using type = std::decay_t<Payload>; };
} // namespace detail

// Subscribes to a channel for its own lifetime and records every publication: its payload
// (a copy) for `BaseEvent<T>`, an empty tuple for `BaseEvent<>`.
//   EventWatcher<int> watcher(channel);
//   ...
//   EXPECT_THAT(watcher.Payloads(), ElementsAre(7));   // published once, with 7
// The channel must outlive the watcher.
template <typename... Payload> class EventWatcher {
public:
    using Record = typename detail::Recorded<Payload...>::type;

    explicit EventWatcher(BaseEvent<Payload...>& channel, EventJournal* journal = nullptr,
                          std::string name = {})
        : journal(journal), name(std::move(name)) {
        subscription = channel.Subscribe([this](const Payload&... payload) {
            payloads.push_back(Record(payload...));
            if (this->journal != nullptr) this->journal->Record(this->name);
        });
    }
    ~EventWatcher() { subscription.Unsubscribe(); }
    EventWatcher(const EventWatcher&) = delete;
    EventWatcher& operator=(const EventWatcher&) = delete;

    int Count() const { return static_cast<int>(payloads.size()); }
    // Payloads in publication order.
    const std::vector<Record>& Payloads() const { return payloads; }
    void Clear() { payloads.clear(); }

private:
    EventJournal* journal;
    std::string name;
    std::vector<Record> payloads;
    EventSubscription subscription;
};

} // namespace handoff::testing
