#pragma once

#include <filesystem>
#include <iosfwd>

namespace engine {
class AnalyticsServices;
struct UserFolders;
} // namespace engine

namespace handoff {

struct CommandLine;

// Opens the analytics services of the player's folders (the settings file of the config
// folder, or the data folder's for older installs; the outbox in the data folder; the
// uploader when an endpoint is configured) and makes them the current set that the game's analytics modules reach. Call it
// before the first scene loads: the analytics controller starts the Facebook library when it is
// created. The set is kept here until CloseAnalytics() or the end of the program; opening again
// closes the previous set first. Completion callbacks of the libraries arrive through the
// main-thread dispatcher, as a real library's would (synchronously while none exists).
engine::AnalyticsServices& OpenAnalytics(const engine::UserFolders& folders);
// Commits every analytics record made so far (waiting a short while at most): for the moment
// the game pauses.
void CommitAnalytics();
// Stops the uploader and closes the outbox; events not yet sent stay on disk. Safe to call
// when nothing is open. Later reports are dropped.
void CloseAnalytics();

// `handoff --analytics-outbox`: prints the events waiting in the outbox of the data directory
// the options name (or the default one) to `out`, and returns the exit status.
int RunAnalyticsOutboxMode(const CommandLine& options, std::ostream& out);
int RunAnalyticsOutboxMode(const CommandLine& options);

} // namespace handoff
