/*
 * Turns the mode number passed across the library boundary back into a WindowedEntry and returns
 * that mode's exit status.
 */
#include "app/WindowedEntry.h"

#include "app/ScreenshotMode.h"
#include "app/WindowedMode.h"
#include "app/WindowedModule.h"

#include <iostream>

// C linkage keeps the name unmangled, so dlsym finds it by its plain string.
extern "C" __attribute__((visibility("default"))) int handoff_windowed_entry(int entry,
                                                                             const handoff::CommandLine& options) {
    switch (static_cast<handoff::WindowedEntry>(entry)) {
    case handoff::WindowedEntry::Play: return handoff::RunWindowedMode(options);
    case handoff::WindowedEntry::Screenshot: return handoff::RunScreenshotMode(options);
    }
    // A number outside the enum, such as 3, matches no case and lands here.
    std::cerr << "handoff: the window library has no mode " << entry << "\n";
    return 2;
}
