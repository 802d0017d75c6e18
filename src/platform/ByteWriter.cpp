/*
 * Puts a 32-bit count ahead of variable-length data, checking the size before narrowing it, so an
 * oversized text throws with nothing appended.
 */
#include "platform/ByteWriter.h"

#include <limits>
#include <stdexcept>

namespace engine {

void ByteWriter::Count(std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a count of " + std::to_string(n) + " does not fit in 32 bits");
    Put(static_cast<std::uint32_t>(n));
}

void ByteWriter::Text(std::string_view text) {
    Count(text.size());
    Raw(text.data(), text.size());
}

} // namespace engine
