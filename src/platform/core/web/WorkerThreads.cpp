#include "platform/core/WorkerThreads.h"

namespace engine {

// A build without threads: starting one would abort the page.
bool WorkerThreads::Available() { return false; }

unsigned WorkerThreads::Count() { return 0; }

} // namespace engine
