#include "platform/storage/StoreDurability.h"

namespace engine {

// SQLite has synced the file (synchronous FULL) before the write returned.
void StoreDurability::Written(const std::filesystem::path&) {}

} // namespace engine
