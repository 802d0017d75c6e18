#pragma once

#include "platform/services/AnalyticsTransport.h"

#include <memory>

namespace engine {

// The transport of this build: curl on the desktop, the browser's fetch() in the browser.
std::unique_ptr<AnalyticsTransport> MakePlatformAnalyticsTransport();

} // namespace engine
