#pragma once

#include "app/HeadlessRun.h"
#include "game/SkinWardrobe.h"

#include <optional>
#include <string>

namespace handoff {

struct CommandLine;
class GameController;
struct SessionSnapshot;

// The runner's view of a session: the level, its outcome, the coins, and whether a won level's
// progress is in the store (`controller` may be null).
RunSnapshot ToRunSnapshot(const SessionSnapshot& session, const GameController* controller);

// The skin fields of the headless result line: " buy=OUTCOME" for a purchase, then
// " ball=ID kit=ID owned=ID,..." (the worn skins, the owned ones in shop order). Needs a store.
std::string FormatWardrobeFields(const std::optional<SkinWardrobe::Outcome>& purchase);

// --headless: plays from the saved progress (or --level N) on the virtual clock with the
// scripted taps (after buying --buy's skin), and prints the result line to stdout. Returns the exit status.
int RunHeadlessMode(const CommandLine& options);

} // namespace handoff
