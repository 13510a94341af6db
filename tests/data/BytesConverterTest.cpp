/*
 * Fixes the byte format that BytesConverter reads and writes. Reading goes through an object that
 * keeps a position and moves it forward with each Pop call, so the pops must come in the order the
 * data was written. Writing goes through static encoders that return a separate buffer for each
 * value. Multi-byte numbers are big-endian, and strings and arrays start with a signed two-byte
 * count. A read that needs more bytes than remain throws BytesError, and a value too long for its
 * count throws BytesLengthError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "data/BytesConverter.h"

namespace {
// Takes ints so that values such as 0xFF and character literals can be mixed in one list without
// narrowing errors; each is cut to one byte.
Bytes B(std::initializer_list<int> v) {
    Bytes out;
    for (int x : v) out.push_back(uint8_t(x));
    return out;
}
}  // namespace

TEST(BytesConverter, ScalarsAreBigEndian) {
    Bytes data = B({0xFF, 0xFF, 0xFF, 0xFE,                           // int -2
                    0x80, 0x00,                                       // short -32768
                    0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,   // long
                    0x3F, 0xC0, 0x00, 0x00,                           // float 1.5
                    0xC0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,   // double -2.5
                    0xAB,                                             // byte
                    0x00, 0x03, 'a', 'b', 'c'});
    BytesConverter r(data);
    EXPECT_EQ(r.PopInt(), -2);
    EXPECT_EQ(r.PopShort(), -32768);
    EXPECT_EQ(r.PopLong(), 0x010203040506LL);
    EXPECT_EQ(r.PopFloat(), 1.5f);
    EXPECT_EQ(r.PopDouble(), -2.5);
    EXPECT_EQ(r.PopByte(), 0xAB);
    EXPECT_EQ(r.PopString(), "abc");
    // With the values correct and nothing left over, each pop must have used exactly its own
    // width.
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(BytesConverter, BooleanLooksOnlyAtTheSecondByte) {
    // The pairs are 00 01, 01 00, FF 02 and 00 00. The second gives false although its first byte
    // is set, and the third gives true although its second byte is 2, so a non-zero second byte is
    // enough.
    Bytes data = B({0x00, 0x01, 0x01, 0x00, 0xFF, 0x02, 0x00, 0x00});
    BytesConverter r(data);
    EXPECT_TRUE(r.PopBoolean());
    EXPECT_FALSE(r.PopBoolean());
    EXPECT_TRUE(r.PopBoolean());
    EXPECT_FALSE(r.PopBoolean());
}

TEST(BytesConverter, ZeroAndNegativeCountsReadOnlyTheCount) {
    // string count 0, string count -1, int array count 0, string array count -5, then an int.
    Bytes data = B({0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFB, 0x00, 0x00, 0x00, 0x07});
    BytesConverter r(data);
    EXPECT_EQ(r.PopString(), "");
    EXPECT_EQ(r.PopString(), "");
    EXPECT_FALSE(r.PopIntArr().has_value());      // absent, not empty
    EXPECT_FALSE(r.PopStringArr().has_value());
    // The four counts take eight bytes and the int is the last four. Reading 7 proves that each
    // count moved the position by two and no more, even when negative.
    EXPECT_EQ(r.PopInt(), 7);
}

TEST(BytesConverter, ArraysRoundTripThroughTheEncoders) {
    Bytes data;
    // Appends each encoded array to one buffer. The data carries no type marks, so the pops below
    // have to repeat this order exactly.
    auto add = [&](const Bytes& b) { data.insert(data.end(), b.begin(), b.end()); };
    add(BytesConverter::GetBytes(std::vector<int32_t>{1, -1, 70000}));
    add(BytesConverter::GetBytes(std::vector<float>{0.25f, -3.0f}));
    add(BytesConverter::GetBytes(std::vector<double>{1e300}));
    add(BytesConverter::GetBytes(std::vector<std::string>{"甲", "", "bc"}));
    add(BytesConverter::GetBytes(std::vector<uint8_t>{9, 8}));
    add(BytesConverter::GetBytes(std::vector<bool>{true, false, true}));
    add(BytesConverter::GetBytes(std::vector<int32_t>{}));
    BytesConverter r(data);
    EXPECT_EQ(*r.PopIntArr(), (std::vector<int32_t>{1, -1, 70000}));
    EXPECT_EQ(*r.PopFloatArr(), (std::vector<float>{0.25f, -3.0f}));
    EXPECT_EQ(*r.PopDoubleArr(), (std::vector<double>{1e300}));
    EXPECT_EQ(*r.PopStringArr(), (std::vector<std::string>{"甲", "", "bc"}));
    EXPECT_EQ(*r.PopByteArr(), (std::vector<uint8_t>{9, 8}));
    EXPECT_EQ(*r.PopBooleanArr(), (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(r.PopIntArr().has_value());   // written empty, read back absent
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(BytesConverter, EncodersWriteTheDocumentedBytes) {
    EXPECT_EQ(BytesConverter::GetBytes(int32_t(0x01020304)), B({1, 2, 3, 4}));
    EXPECT_EQ(BytesConverter::GetBytes(int16_t(-2)), B({0xFF, 0xFE}));
    // The encoder for a single 64-bit value is called GeyBytes, while a vector of them goes
    // through GetBytes.
    EXPECT_EQ(BytesConverter::GeyBytes(int64_t(-1)), B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(BytesConverter::GetBytes(true), B({0x00, 0x01}));
    EXPECT_EQ(BytesConverter::GetBytes(1.0f), B({0x3F, 0x80, 0x00, 0x00}));
    // In C++ a string literal converts to bool more readily than to std::string, so this also
    // guards against the text being written as the two bytes of true.
    EXPECT_EQ(BytesConverter::GetBytes("ab"), B({0x00, 0x02, 'a', 'b'}));
    EXPECT_EQ(BytesConverter::GetBytes(std::vector<int16_t>{1}), B({0x00, 0x01, 0x00, 0x01}));
    EXPECT_EQ(BytesConverter::GetBytes(std::vector<int64_t>{1}), B({0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(BytesConverter, OverlongStringsAndArraysAreRefusedNotTruncated) {
    // A count of 32768 would be written as -32768 and read back as an empty string.
    EXPECT_NO_THROW(BytesConverter::GetBytes(std::string(32767, 'x')));
    // 32767 is the largest count a signed short can hold, so this is the first length that has to
    // throw. The limit for arrays is on the number of elements, not on bytes.
    EXPECT_THROW(BytesConverter::GetBytes(std::string(32768, 'x')), BytesLengthError);
    EXPECT_THROW(BytesConverter::GetBytes(std::vector<int32_t>(40000)), BytesLengthError);
}

TEST(BytesConverter, ReadsPastTheEndFailWithTheGameText) {
    struct Case {
        const char* what;
        // The reader works on a view of these bytes, so they must stay alive while read runs; the
        // cases array outlives the loop.
        Bytes data;
        std::function<void(BytesConverter&)> read;
    };
    const Case cases[] = {
        {"int from nothing", {}, [](BytesConverter& r) { r.PopInt(); }},
        {"int from 3 bytes", B({0, 0, 1}), [](BytesConverter& r) { r.PopInt(); }},
        {"long from 7 bytes", B({0, 0, 0, 0, 0, 0, 1}), [](BytesConverter& r) { r.PopLong(); }},
        {"boolean from 1 byte", B({1}), [](BytesConverter& r) { r.PopBoolean(); }},
        {"byte from nothing", {}, [](BytesConverter& r) { r.PopByte(); }},
        {"string longer than the data", B({0, 5, 'a', 'b', 'c'}), [](BytesConverter& r) { r.PopString(); }},
        {"string count cut in half", B({0}), [](BytesConverter& r) { r.PopString(); }},
        {"array count without elements", B({0, 3, 0, 0, 0, 1, 0, 0, 0, 2}), [](BytesConverter& r) { r.PopIntArr(); }},
        {"array of strings cut", B({0, 2, 0, 1, 'a', 0, 4, 'b'}), [](BytesConverter& r) { r.PopStringArr(); }},
        {"start past the end", B({0, 0, 0, 1}), [](BytesConverter& r) {
             // This case needs a reader that starts at offset 10 of empty data, so it builds its
             // own and leaves the one passed in unused.
             BytesConverter late(std::span<const uint8_t>(), 10);
             late.PopShort();
             (void)r;
         }},
    };
    for (const auto& c : cases) {
        BytesConverter r(c.data);
        // Caught by hand because the text is checked as well as the type. A read that does not
        // throw reaches ADD_FAILURE, and an exception of another type escapes and fails the test.
        try {
            c.read(r);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const BytesError& e) {
            EXPECT_STREQ(e.what(), "字节数组不足") << c.what;
        }
    }
}
