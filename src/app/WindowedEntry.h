#pragma once

namespace handoff {
struct CommandLine;
}

// The one symbol libhandoff_windowed.so is looked up by (see app/WindowedModule.h): runs the
// mode numbered by WindowedEntry with the options and returns the exit status.
extern "C" int handoff_windowed_entry(int entry, const handoff::CommandLine& options);
