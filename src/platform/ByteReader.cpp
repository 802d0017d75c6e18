/*
 * Reads from one buffer by moving a single position forward: Block relies on Count, and Count on
 * Take, which checks what is left before copying. Fail throws with the file name and the field
 * path reached.
 */
#include "platform/ByteReader.h"

#include <cstring>

namespace engine {

void ByteReader::Fail(std::string_view what) const {
    std::string message(file);
    if (!message.empty()) message += ": ";
    if (path.empty()) message += "the file";
    for (size_t i = 0; i < path.size(); ++i) {
        if (i > 0) message += '.';
        message += path[i].first;
        // A negative index means none: "items" against "items[2]".
        if (path[i].second >= 0) message += "[" + std::to_string(path[i].second) + "]";
    }
    message += ": ";
    message += what;
    throw Failure(message);
}

std::size_t ByteReader::Count(const char* name, std::size_t elementSize) {
    Field field(*this, name);
    std::uint32_t n;
    Take(&n, sizeof n);
    // Divides rather than multiplies, since n * elementSize could overflow; an element size of 0
    // skips the check.
    if (elementSize > 0 && n > Left() / elementSize)
        Fail("a count of " + std::to_string(n) + " elements, more than the file holds");
    return n;
}

std::string_view ByteReader::Block(const char* name) {
    const std::size_t n = Count(name, 1);
    const std::string_view block = bytes.substr(at, n);
    at += n;
    return block;
}

void ByteReader::Take(void* out, std::size_t n) {
    if (n > Left()) Fail("the file ends before it");
    if (n > 0) std::memcpy(out, bytes.data() + at, n);
    at += n;
}

} // namespace engine
