/*
 * Holds the one set of launch options, created on first use.
 */
#include "game/LaunchOptions.h"

namespace handoff {

LaunchOptions& LaunchOptions::Current() {
    static LaunchOptions options;
    return options;
}

} // namespace handoff
