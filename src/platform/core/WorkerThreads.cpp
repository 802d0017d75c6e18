/*
 * For builds with threads: hardware_concurrency may report 0, so Count never drops below one.
 */
#include "platform/core/WorkerThreads.h"

#include <algorithm>
#include <thread>

namespace engine {

bool WorkerThreads::Available() { return true; }

unsigned WorkerThreads::Count() { return std::max(std::thread::hardware_concurrency(), 1u); }

} // namespace engine
