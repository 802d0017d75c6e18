#pragma once

#include <string>

namespace render_testing {

// The X display the render tests draw on: an Xvfb of our own, started once per test
// process on a free display number (Xvfb picks it and tells us), so that the tests need no
// desktop and always draw with Mesa's software renderer. Stopped when the process ends.
class VirtualDisplay {
public:
    // Starts the server on first use. False, with Reason() saying why, when Xvfb is missing
    // or does not start.
    static bool Ensure();
    static const std::string& Reason();
};

} // namespace render_testing
