// Numbers read and written the same way by every build: a fixed table of expected answers (the
// browser build runs it too), and, where the standard library has them, the same answers as
// std::from_chars / std::to_chars.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>

#include "engine/NumberText.h"

using engine::FloatFromChars;

namespace {

// One text and what reading it must give. For an out-of-range number `used` still counts the whole
// number, but `value` is not compared.
struct ReadCase {
    const char* text;
    std::errc ec;
    int used;          // characters accepted
    float value;       // when ec is ok (NaN: any NaN)
};

const ReadCase kReadCases[] = {
    {"0", std::errc(), 1, 0.0f},
    {"1.5", std::errc(), 3, 1.5f},
    {"-2.25", std::errc(), 5, -2.25f},
    {".5", std::errc(), 2, 0.5f},
    {"5.", std::errc(), 2, 5.0f},
    {"1e3", std::errc(), 3, 1000.0f},
    {"1E-2", std::errc(), 4, 0.01f},
    {"1e+2x", std::errc(), 4, 100.0f},
    {"1e", std::errc(), 1, 1.0f},          // an exponent without digits is not part of the number
    {"1e+", std::errc(), 1, 1.0f},
    {"3.2.1", std::errc(), 3, 3.2f},
    {"12abc", std::errc(), 2, 12.0f},
    {"0x10", std::errc(), 1, 0.0f},        // no hexadecimal in the general format
    {"inf", std::errc(), 3, INFINITY},
    {"-Infinity", std::errc(), 9, -INFINITY},
    {"infin", std::errc(), 3, INFINITY},
    {"nan", std::errc(), 3, NAN},
    {"NaN(abc_1)", std::errc(), 10, NAN},
    {"nan(", std::errc(), 3, NAN},
    {"0.000000000000000000000000000000000000000000001", std::errc(), 47, 1.4e-45f},   // smallest subnormal
    {"+1", std::errc::invalid_argument, 0, 0},
    {" 1", std::errc::invalid_argument, 0, 0},
    {"", std::errc::invalid_argument, 0, 0},
    {"-", std::errc::invalid_argument, 0, 0},
    {".", std::errc::invalid_argument, 0, 0},
    {"e5", std::errc::invalid_argument, 0, 0},
    {"1,5", std::errc(), 1, 1.0f},
    {"1e39", std::errc::result_out_of_range, 4, 0},
    {"-1e39", std::errc::result_out_of_range, 5, 0},
    {"1e-50", std::errc::result_out_of_range, 5, 0},
};

TEST(NumberTextTest, ReadsFloatsByTheTable) {
    for (const auto& c : kReadCases) {
        SCOPED_TRACE(c.text);
        std::string_view s(c.text);
        // A marker that no table entry yields, so an untouched value can be told from a written
        // one.
        float v = 42;
        auto r = FloatFromChars(s.data(), s.data() + s.size(), v);
        EXPECT_EQ(r.ec, c.ec);
        // With nothing accepted the end pointer stays at the start, and the value and the library
        // comparison are skipped.
        if (c.ec == std::errc::invalid_argument) {
            EXPECT_EQ(r.ptr, s.data());
            continue;
        }
        EXPECT_EQ(r.ptr - s.data(), c.used);
        if (c.ec != std::errc()) {
            EXPECT_EQ(v, 42) << "a number out of range leaves the value alone";
        } else if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(v));
        } else {
            EXPECT_EQ(v, c.value);
        }
#if defined(__cpp_lib_to_chars) && !defined(__EMSCRIPTEN__)
        float want = 42;
        auto w = std::from_chars(s.data(), s.data() + s.size(), want, std::chars_format::general);
        EXPECT_EQ(r.ec, w.ec);
        EXPECT_EQ(r.ptr, w.ptr);
        // Compared as bits, which tells -0 from 0 as a float comparison would not. NaNs are left
        // out because their bits may differ between readers.
        if (w.ec == std::errc() && !std::isnan(want)) {
            EXPECT_EQ(engine::BitCast<uint32_t>(v), engine::BitCast<uint32_t>(want));
        }
#endif
    }
}

// Plain and exponent forms compete and the shorter wins, plain on a tie: 1000000 takes seven
// characters against five for 1e+06, while 0.001 and 1e-03 both take five. 90282311680 is the
// float's exact value, since floats there are 8192 apart. The smallest subnormal needs only one
// digit to read back, hence 1e-45.
TEST(NumberTextTest, WritesTheShortestExactText) {
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0"},     {-0.0f, "-0"},          {0.5f, "0.5"},       {3.2f, "3.2"},
        {-1.0f, "-1"},   {100.0f, "100"},         {1e6f, "1e+06"},     {123456.0f, "123456"},
        {1e-4f, "1e-04"}, {0.001f, "0.001"},      {9.028231e10f, "90282311680"}, {1e20f, "1e+20"},      {1.0f / 3, "0.33333334"}, {16777216.0f, "16777216"},
        {3.4028235e38f, "3.4028235e+38"},         {1.4e-45f, "1e-45"}, {INFINITY, "inf"}, {-INFINITY, "-inf"},
    };
    for (auto [value, text] : cases) EXPECT_EQ(engine::FloatText(value), text);
    EXPECT_EQ(engine::FixedText(1.0005, 3), "1.000");   // the binary value lies below 1.0005
    EXPECT_EQ(engine::FixedText(0.4615, 3), "0.462");   // and this one above 0.4615
    EXPECT_EQ(engine::FixedText(-2.0, 3), "-2.000");
    EXPECT_EQ(engine::FixedText(1234.56789, 3), "1234.568");
}

TEST(NumberTextTest, WrittenFloatsReadBackExactly) {
    // The fixed seed gives the same sequence on each run and platform, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Random bits reach large and tiny exponents, both signs and subnormals, which random
        // values from a range would hardly do. The cast narrows the generator's result, whose type
        // may be wider than 32 bits.
        float v = engine::BitCast<float>(uint32_t(rng()));
        // An exponent field of all ones means infinity or NaN, about one pattern in 256; the
        // tables above cover those.
        if (!std::isfinite(v)) continue;
        std::string text = engine::FloatText(v);
        float back = 0;
        auto r = FloatFromChars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(r.ec, std::errc()) << text;
        ASSERT_EQ(engine::BitCast<uint32_t>(back), engine::BitCast<uint32_t>(v)) << text;
#if defined(__cpp_lib_to_chars) && !defined(__EMSCRIPTEN__)
        // to_chars writes no terminator, so the string is cut at the returned pointer.
        char buf[64];
        auto w = std::to_chars(buf, buf + sizeof buf, v);
        ASSERT_EQ(text, std::string(buf, w.ptr));
#endif
    }
}

}  // namespace
