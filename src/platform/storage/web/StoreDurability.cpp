#include "platform/storage/StoreDurability.h"

#include <emscripten.h>

namespace engine {
namespace {

// Absent where no save folder was mounted (the headless build under node).
EM_JS(void, WriteSavesToBrowserStorage, (), {
    if (Module['handoffWriteSaves']) Module['handoffWriteSaves']();
});

} // namespace

void StoreDurability::Written(const std::filesystem::path&) { WriteSavesToBrowserStorage(); }

} // namespace engine
