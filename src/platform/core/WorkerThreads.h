#pragma once

namespace engine {

// How much work may go to other threads. The browser build has no threads (a page opened from
// disk or inside an advert cannot be cross-origin isolated), so work that would go to a worker
// runs inline there.
class WorkerThreads {
public:
    // False when no thread can be started; then Count() is 0.
    static bool Available();
    // The hardware threads there are to spread work over (at least 1 when Available()).
    static unsigned Count();
};

} // namespace engine
