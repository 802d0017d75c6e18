#include "app/ProcessExit.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

// The browser build keeps its usual end: its runtime flushes its own output streams there.
#if defined(__SANITIZE_ADDRESS__) || defined(__EMSCRIPTEN__)
#define HANDOFF_FULL_TEARDOWN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define HANDOFF_FULL_TEARDOWN 1
#endif
#endif

namespace handoff {

bool MayExitWithoutTeardown() {
#if defined(HANDOFF_FULL_TEARDOWN)
    return false;
#else
    return true;
#endif
}

void ExitWithoutTeardown(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(status);
}

} // namespace handoff
