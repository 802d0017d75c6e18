/*
 * Puts the curl transport behind the factory function, so callers need not name it.
 */
#include "platform/services/PlatformAnalyticsTransport.h"

#include "platform/services/CurlAnalyticsTransport.h"

namespace engine {

std::unique_ptr<AnalyticsTransport> MakePlatformAnalyticsTransport() {
    return std::make_unique<CurlAnalyticsTransport>();
}

} // namespace engine
