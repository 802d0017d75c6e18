#pragma once

#include <filesystem>

namespace engine {

// Told by the key-value store after each write that must survive from then on: a write outside
// a transaction, or the commit of the outermost one. On the desktop the file itself is durable
// by then and nothing is left to do; the browser keeps the file in memory and copies the save
// folder to the browser's persistent storage from here.
class StoreDurability {
public:
    static void Written(const std::filesystem::path& storeFile);
};

} // namespace engine
