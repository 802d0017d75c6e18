#pragma once

namespace handoff {

struct CommandLine;

// The modes that open a window or draw with GL. Their code, with SDL, GL and the sound
// libraries it needs, lives in libhandoff_windowed.so, which a build with shared libraries opens
// here on first use from the game's private library folder; the headless, bot and level-check
// runs never load it. A static build has it linked in.
enum class WindowedEntry { Play = 1, Screenshot = 2 };

// Runs the mode and returns the process's exit status; when the library cannot be opened, says
// why on stderr and returns 2.
int RunWindowedEntry(WindowedEntry entry, const CommandLine& options);

} // namespace handoff
