#pragma once

#include "app/HeadlessRun.h"

namespace handoff {

struct CommandLine;
class GameController;
struct SessionSnapshot;

// The runner's view of a session: the level, its outcome, the coins, and whether a won level's
// progress is in the store (`controller` may be null).
RunSnapshot ToRunSnapshot(const SessionSnapshot& session, const GameController* controller);

// --headless: plays from the saved progress (or --level N) on the virtual clock with the
// scripted taps, and prints the result line to stdout. Returns the exit status.
int RunHeadlessMode(const CommandLine& options);

} // namespace handoff
