#pragma once

namespace handoff {

struct CommandLine;

// Plays the game in a window until the player quits (Escape or closing the window): drawn
// by the renderer, paced to 60 frames a second, paused while the window is minimised or
// unfocused, with the tuning overlay on F1. Returns the process's exit status; reasons for
// a failure go to stderr.
int RunWindowedMode(const CommandLine& options);

} // namespace handoff
