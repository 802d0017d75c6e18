#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the game's binary files are little-endian, written and read as values lie in memory");

// Writes the fields of one of the game's binary files (the compact model form, the baked font)
// one after the other: numbers little-endian, counts and lengths as 32-bit unsigned numbers
// before what they count. ByteReader reads them back in the same order.
class ByteWriter {
public:
    // A value as it lies in memory: an integer, a float, a plain struct of them.
    template <class T>
    void Put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    // A count of what follows; throws std::length_error past 32 bits.
    void Count(std::size_t n);
    // The length, then the bytes.
    void Text(std::string_view text);
    // The count, then the elements as they lie in memory.
    template <class T>
    void Array(const std::vector<T>& values) {
        static_assert(std::is_trivially_copyable_v<T>);
        Count(values.size());
        Raw(values.data(), values.size() * sizeof(T));
    }
    // Bytes with no count before them.
    void Raw(const void* data, std::size_t size) { bytes.append(static_cast<const char*>(data), size); }

    const std::string& Bytes() const { return bytes; }
    std::string Take() { return std::move(bytes); }

private:
    std::string bytes;
};

} // namespace engine
