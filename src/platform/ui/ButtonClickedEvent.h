#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace engine {

// The click listeners of a button, called in the order they were added. A listener may add
// or remove listeners (its own included) while a click is delivered: the change applies
// from the next click, and the listener that is running stays alive until it returns.
class ButtonClickedEvent {
public:
    using Listener = std::function<void()>;

    // Returns an id for RemoveListener.
    int AddListener(Listener listener);
    void RemoveListener(int id);
    // Removes every listener added by code.
    void RemoveAllListeners() { listeners.clear(); }
    int ListenerCount() const { return static_cast<int>(listeners.size()); }
    // Calls every listener. A listener that throws is logged and the rest still run.
    void Invoke();

private:
    struct Entry {
        int id;
        std::shared_ptr<const Listener> call;
    };
    std::vector<Entry> listeners;
    int nextId = 1;
};

} // namespace engine
