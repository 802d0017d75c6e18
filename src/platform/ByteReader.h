#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the game's binary files are little-endian, written and read as values lie in memory");

// Reads back what ByteWriter wrote, field by field, each checked against the bytes left. The
// first failure throws a ByteReader::Failure whose text names the file and the path of the field
// ("Hero.model: meshes[1].primitives[0].indices: the file ends before it"); the path is joined
// only then, so a good file costs no text.
class ByteReader {
public:
    struct Failure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Reads `bytes`, which must outlive the reader. `file` (which must outlive it too) starts
    // every failure's text; empty, the text starts with the field.
    explicit ByteReader(std::string_view bytes, std::string_view file = {}) : bytes(bytes), file(file) {}

    // Names the field being read while it lives: a plain name, or an element of a list.
    class Field {
    public:
        Field(ByteReader& reader, const char* name, int index = -1) : reader(reader) {
            reader.path.emplace_back(name, index);
        }
        ~Field() { reader.path.pop_back(); }
        Field(const Field&) = delete;
        Field& operator=(const Field&) = delete;

    private:
        ByteReader& reader;
    };

    // Throws the failure `what` at the field being read.
    [[noreturn]] void Fail(std::string_view what) const;

    template <class T>
    T Get(const char* name) {
        static_assert(std::is_trivially_copyable_v<T>);
        Field field(*this, name);
        T value;
        Take(&value, sizeof value);
        return value;
    }
    // A count of elements of `elementSize` bytes each, refused when the bytes left could not
    // hold that many (so that a damaged count never makes a huge allocation).
    std::size_t Count(const char* name, std::size_t elementSize);
    // A counted run of bytes, in place.
    std::string_view Block(const char* name);
    std::string Text(const char* name) { return std::string(Block(name)); }
    template <class T>
    std::vector<T> Array(const char* name) {
        static_assert(std::is_trivially_copyable_v<T>);
        const std::size_t n = Count(name, sizeof(T));
        std::vector<T> values(n);
        Field field(*this, name);
        Take(values.data(), n * sizeof(T));
        return values;
    }
    // The next `n` bytes into `out`, at the field being read.
    void Take(void* out, std::size_t n);

    std::size_t Left() const { return bytes.size() - at; }

private:
    std::string_view bytes;
    std::string_view file;
    std::size_t at = 0;
    std::vector<std::pair<const char*, int>> path;
};

} // namespace engine
