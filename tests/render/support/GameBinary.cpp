#include "render/support/GameBinary.h"

#include "render/support/VirtualDisplay.h"

#include <cstdlib>

namespace render_testing {

handoff::testing::ShellRun RunGameBinary(const std::string& arguments) {
    // The child inherits the virtual display when there is one, and draws off-screen when not.
    VirtualDisplay::Ensure();
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    unsetenv("HANDOFF_DATA_DIR");
    return handoff::testing::RunPiped(std::string(HANDOFF_BINARY) + " " + arguments + " 2>&1");
}

} // namespace render_testing
