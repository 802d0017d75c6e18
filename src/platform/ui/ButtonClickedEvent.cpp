#include "platform/ui/ButtonClickedEvent.h"

#include "platform/core/World.h"

#include <algorithm>

namespace engine {

int ButtonClickedEvent::AddListener(Listener listener) {
    const int id = nextId++;
    listeners.push_back({id, std::make_shared<const Listener>(std::move(listener))});
    return id;
}

void ButtonClickedEvent::RemoveListener(int id) {
    listeners.erase(
        std::remove_if(listeners.begin(), listeners.end(), [&](const Entry& e) { return e.id == id; }),
        listeners.end());
}

void ButtonClickedEvent::Invoke() {
    // Listeners often rewire the button they were called from (a window that closes removes
    // its buttons' listeners), so the click goes to the listeners as they were when it began.
    // Clicks are rare events, so the copy costs nothing per frame.
    const std::vector<Entry> snapshot = listeners;
    for (const Entry& entry : snapshot) {
        if (!*entry.call) continue;
        World::Current().Guarded("a button click listener", nullptr, [&] { (*entry.call)(); });
    }
}

} // namespace engine
