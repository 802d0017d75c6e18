// The byte reader and writer under the compact model form and the baked font: values come back
// bit for bit, in little-endian order, and a short or damaged file is refused at the field.
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using engine::ByteReader;
using engine::ByteWriter;

namespace {

template <class T>
std::uint64_t Bits(T value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

TEST(ByteReaderTests, ValuesAtTheirLimitsComeBackBitForBitInLittleEndianOrder) {
    ByteWriter w;
    w.Put<std::uint32_t>(0x01020304u);
    w.Put<std::uint8_t>(255);
    w.Put(std::numeric_limits<std::int32_t>::min());
    w.Put(std::numeric_limits<std::uint64_t>::max());
    w.Put(-0.0f);
    w.Put(std::numeric_limits<float>::denorm_min());
    w.Put(std::numeric_limits<float>::quiet_NaN());
    w.Put(-std::numeric_limits<float>::infinity());
    w.Text("");
    w.Text(std::string("a\0b", 3)); // a length, not a terminator
    w.Array(std::vector<float>{});
    w.Array(std::vector<std::uint16_t>{0, 0xffff});
    const std::string bytes = w.Bytes();
    // The first number, least significant byte first; a text is its length, then its bytes.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(bytes.substr(37, 4 + 3), std::string("\x03\0\0\0a\0b", 7));

    ByteReader r(bytes, "f.bin");
    EXPECT_EQ(r.Get<std::uint32_t>("a"), 0x01020304u);
    EXPECT_EQ(r.Get<std::uint8_t>("b"), 255);
    EXPECT_EQ(r.Get<std::int32_t>("c"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(r.Get<std::uint64_t>("d"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(Bits(r.Get<float>("e")), Bits(-0.0f));
    EXPECT_EQ(Bits(r.Get<float>("f")), Bits(std::numeric_limits<float>::denorm_min()));
    EXPECT_EQ(Bits(r.Get<float>("g")), Bits(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(r.Get<float>("h"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(r.Text("i"), "");
    EXPECT_EQ(r.Text("j"), std::string("a\0b", 3));
    EXPECT_TRUE(r.Array<float>("k").empty());
    EXPECT_EQ(r.Array<std::uint16_t>("l"), (std::vector<std::uint16_t>{0, 0xffff}));
    EXPECT_EQ(r.Left(), 0u);

    // A count that does not fit is refused, not cut to its low bits (a file that lies).
    EXPECT_THROW(w.Count(std::size_t{1} << 32), std::length_error);
}

// Each case reads a list of two records { id: u32, name: text } from bytes cut or spoilt.
TEST(ByteReaderTests, AShortOrDamagedFileIsRefusedNamingTheField) {
    ByteWriter w;
    w.Count(2);
    for (std::uint32_t id : {7u, 8u}) {
        w.Put(id);
        w.Text("abc");
    }
    const std::string good = w.Bytes();
    auto read = [](const std::string& bytes, const char* file) {
        ByteReader r(bytes, file);
        const size_t n = r.Count("items", 8);
        for (size_t i = 0; i < n; ++i) {
            ByteReader::Field f(r, "items", static_cast<int>(i));
            r.Get<std::uint32_t>("id");
            r.Text("name");
        }
        if (r.Left() != 0) r.Fail("expected nothing after the items");
    };
    std::string hugeCount = good;
    hugeCount[3] = '\x7f'; // 2^30 and more records: refused before anything is allocated
    std::string longName = good;
    longName[8] = 40; // the first name's length
    struct Case {
        const char* what;
        std::string bytes;
        const char* file;
        const char* message;
    } cases[] = {
        {"empty", "", "f.bin", "f.bin: items: the file ends before it"},
        {"cut inside the second record", good.substr(0, 4 + 11 + 2), "f.bin",
         "f.bin: items: a count of 2 elements, more than the file holds"},
        {"cut inside the second name", good.substr(0, good.size() - 1), "f.bin",
         "f.bin: items[1].name: a count of 3 elements, more than the file holds"},
        {"cut inside the second name's length", good.substr(0, 4 + 11 + 4 + 2), "f.bin",
         "f.bin: items[1].name: the file ends before it"},
        {"a count past the end", hugeCount, "f.bin",
         "f.bin: items: a count of 2130706434 elements, more than the file holds"},
        {"a length past the end", longName, "f.bin",
         "f.bin: items[0].name: a count of 40 elements, more than the file holds"},
        {"bytes left over", good + "x", "f.bin", "f.bin: the file: expected nothing after the items"},
        {"no file name", good.substr(0, good.size() - 1), "",
         "items[1].name: a count of 3 elements, more than the file holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            read(c.bytes, c.file);
            ADD_FAILURE() << "read without a failure";
        } catch (const ByteReader::Failure& failure) {
            EXPECT_STREQ(failure.what(), c.message);
        }
    }
    EXPECT_NO_THROW(read(good, "f.bin"));
}

} // namespace
