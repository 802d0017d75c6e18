#pragma once

#include "support/ShellRun.h"

#include <string>

namespace render_testing {

// Runs the game binary with `arguments` and waits for it to end, with its stdout and stderr
// merged in `out`. It draws on the virtual display (off-screen when there is none), without the
// leak report (the GL driver's allocations at exit are not the game's) and without a
// HANDOFF_DATA_DIR from the test's environment.
handoff::testing::ShellRun RunGameBinary(const std::string& arguments);

} // namespace render_testing
