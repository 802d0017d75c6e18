#pragma once

#include "platform/services/AnalyticsSettings.h"

#include <filesystem>
#include <iosfwd>

namespace engine {

// Prints the events waiting in the outbox of `dataDir`, oldest first, one line each:
//   <UTC time, ms> <service> <kind> <name> [key=value ...]     (texts quoted, parameters in order)
// followed, for an event recorded under an identity that the settings (`settingsFile`, or the
// one in `dataDir` when empty, read with `environment`) no longer configure, by "  [identity <fingerprint> not configured: kept, not sent]"; then a
// closing line "events: N, dropped: D". It only reads: the file is opened read-only, its layout
// is not changed, unreadable rows are shown as such and kept. A missing outbox prints
// "events: 0, dropped: 0" without creating one. Returns 0, or 1 (with a line on `out`) when the
// outbox cannot be read. Backs `handoff --analytics-outbox`.
int PrintAnalyticsOutbox(const std::filesystem::path& dataDir, std::ostream& out,
                         const AnalyticsSettings::Environment& environment = AnalyticsSettings::ProcessEnvironment,
                         const std::filesystem::path& settingsFile = {});

} // namespace engine
