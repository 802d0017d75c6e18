// The browser build's game code run headless under node: the same command line as the desktop
// binary's --headless mode, so that both can be given the same taps and compared line for line.
// The assets are embedded; the save store lives in memory for the run (or under --data-dir).
#include "app/CommandLine.h"
#include "app/HeadlessMode.h"
#include "platform/resources/Resources.h"

#include <iostream>
#include <string>
#include <vector>

using namespace handoff;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    std::optional<CommandLine> options = CommandLine::Parse(args, error);
    if (!options) {
        std::cerr << "handoff: " << error << "\n" << CommandLine::Usage();
        return 2;
    }
    if (options->mode != CommandLine::Mode::Headless) {
        std::cerr << "handoff: this build plays headless only (--headless [--level N] [--taps ...] [--frames MAX])\n";
        return 2;
    }
    engine::Resources::SetRoot("/assets");
    if (options->dataDir.empty()) options->dataDir = "/tmp/handoff";
    return RunHeadlessMode(*options);
}
