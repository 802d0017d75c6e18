#pragma once

#include <filesystem>
#include <iosfwd>

namespace engine {

// Prints the events waiting in the outbox of `dataDir`, oldest first, one line each:
//   <UTC time, ms> <service> <kind> <name> [key=value ...]     (texts quoted, parameters in order)
// and then a closing line "events: N, dropped: D". A missing outbox prints "events: 0,
// dropped: 0" without creating one. Returns 0, or 1 (with a line on `out`) when the outbox
// cannot be opened. Backs `handoff --analytics-outbox`.
int PrintAnalyticsOutbox(const std::filesystem::path& dataDir, std::ostream& out);

} // namespace engine
