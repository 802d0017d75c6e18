#pragma once

namespace handoff {

// Whether this build may end a process without tearing down what it holds. False in builds with
// AddressSanitizer or LeakSanitizer, whose leak check runs as a process exits normally (a process
// ended without its teardown would never be checked), and in the browser build.
bool MayExitWithoutTeardown();

// Ends the process at once with `status`, after flushing the standard output and error streams:
// no destructor and no exit handler runs, and the operating system takes the memory back whole.
// The caller must first have closed every file it writes, with its data synced where that
// matters; what was written is then safe on disk, and only the freeing is skipped.
[[noreturn]] void ExitWithoutTeardown(int status);

} // namespace handoff
