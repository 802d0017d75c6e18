#pragma once

#include <filesystem>

namespace engine {

// Told by the key-value store and the analytics outbox after each write that must survive from
// then on: a write outside a transaction, or the commit of the outermost one. On the desktop the
// file itself is durable by then and nothing is left to do; the browser keeps the file in memory
// and copies the save folder to the browser's persistent storage from here (one copy at a time:
// writes that come while one runs are copied together right after it). Any thread.
class StoreDurability {
public:
    static void Written(const std::filesystem::path& storeFile);
};

} // namespace engine
