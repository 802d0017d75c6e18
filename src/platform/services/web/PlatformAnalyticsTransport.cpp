/*
 * Puts the browser's fetch transport behind the factory function, so callers need not name it.
 */
#include "platform/services/PlatformAnalyticsTransport.h"

#include "platform/services/web/FetchAnalyticsTransport.h"

namespace engine {

std::unique_ptr<AnalyticsTransport> MakePlatformAnalyticsTransport() {
    return std::make_unique<FetchAnalyticsTransport>();
}

} // namespace engine
