/*
 * Joins HANDOFF_VERSION and the result of BuildCommit() into one line of text.
 */
#include "app/BuildInfo.h"

namespace handoff {

std::string VersionLine() {
    return std::string("handoff ") + HANDOFF_VERSION + " (commit " + BuildCommit() + ")";
}

} // namespace handoff
