#pragma once

#include <string>

namespace handoff {

// The commit the program was built from (12 hex digits, "-modified" when tracked files had
// changed since), or "unknown" for a build outside a git checkout. Written at build time.
const char* BuildCommit();

// The line that --version prints: "handoff 0.1.0 (commit 0123456789ab)".
std::string VersionLine();

} // namespace handoff
