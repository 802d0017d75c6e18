#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// The key-value store could not do what was asked: the file cannot be opened or created, a
// damaged file cannot be moved aside, or a read or write failed (disk full, file locked).
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace engine
