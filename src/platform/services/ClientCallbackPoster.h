#pragma once

#include <functional>
#include <utility>

namespace engine {

// How a client facade hands a completion callback back to the game. When empty, the callback
// runs synchronously inside the facade call, on the caller's (main) thread, just before the call
// returns. The game may pass its main-thread dispatcher instead, so callbacks arrive at the next
// drain the way a real library's would; tests pass a queue to hold them back. Facades never call
// back from another thread.
using ClientCallbackPoster = std::function<void(std::function<void()>)>;

inline void DeliverCallback(const ClientCallbackPoster& poster, std::function<void()> callback) {
    if (poster)
        poster(std::move(callback));
    else
        callback();
}

} // namespace engine
