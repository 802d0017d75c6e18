#pragma once

namespace handoff {

struct CommandLine;

// Plays level N on the headless clock (1/60 s a frame) with the given taps and writes frame F,
// drawn at --size, to the PNG file. Starts from a fresh save in a temporary folder unless a
// data directory is given, so a picture never depends on (or changes) the player's progress.
// Needs no display: without one it draws off-screen through EGL. Returns the exit status.
int RunScreenshotMode(const CommandLine& options);

} // namespace handoff
