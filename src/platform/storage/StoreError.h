#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// The key-value store could not do what was asked: the file cannot be opened or created, a
// damaged file cannot be moved aside, or a read or write failed (disk full, file locked).
class StoreError : public std::runtime_error {
public:
    // What went wrong, in the terms a player can act on.
    enum class Cause { Other, DiskFull, Locked, ReadOnly, DiskError };

    explicit StoreError(const std::string& message, Cause cause = Cause::Other)
        : std::runtime_error(message), cause(cause) {}

    Cause GetCause() const { return cause; }

private:
    Cause cause;
};

// A few words for the player: "the disk is full", "another copy of the game is using it", ...
const char* DescribeForPlayer(StoreError::Cause cause);

} // namespace engine
