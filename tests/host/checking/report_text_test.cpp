// The checking mode's number formats against the C runtime's own, over the
// values a GL call's arguments take, edge cases included.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "checking/report_text.h"

namespace {

TEST(ReportText, IntegersAndHexAsTheRuntimePrintsThem) {
    // The values straddle a change in digit count (9 and 10, 99 and 100) and the 32-bit edge. The
    // last two exceed the signed maximum, so Signed must print them as negative: the largest
    // becomes -1.
    const std::uint64_t values[] = {0, 1, 9, 10, 99, 100, 4294967295u, 4294967296u, 1234567890123456789u,
                                    10000000000000000000u, std::numeric_limits<std::uint64_t>::max()};
    for (const std::uint64_t value : values) {
        char expected[64];
        ReportText text;
        std::snprintf(expected, sizeof expected, "%" PRIu64 " %" PRId64 " 0x%" PRIX64, value,
                      static_cast<std::int64_t>(value), value);
        text.Unsigned(value).Char(' ').Signed(static_cast<std::int64_t>(value)).Char(' ').Hex(value);
        // Wrapped in std::string so that the characters are compared, not two addresses.
        EXPECT_EQ(std::string(text.Data()), expected);
    }
}

TEST(ReportText, DivisionByTenHoldsOverTheWholeRange) {
    std::uint64_t value = 1;
    for (int i = 0; i < 100000; ++i) {
        // Unsigned overflow wraps, which is defined, and the fixed start makes a failure
        // repeatable.
        value = value * 6364136223846793005u + 1442695040888963407u;
        // The shifts bring in values below 2^51 and 2^24, the modulus values below 1000; the raw
        // sequence would rarely reach such small ones.
        for (const std::uint64_t n : {value, value >> 13, value >> 40, value % 1000}) {
            unsigned remainder = 0;
            ASSERT_EQ(DivideByTen(n, remainder), n / 10) << n;
            ASSERT_EQ(remainder, n % 10) << n;
        }
    }
}

// The value read back from the text is within rounding of `digits` digits.
TEST(ReportText, RealsReadBackToTheirValue) {
    const double values[] = {0.5, -3.25, 1.0 / 3, 0.1f, 1e20, 1e-7, 2.5e-5, 123456789.0, 65535, 1.7e308,
                             5e-324, 0.001, 100, -0.0, 1e15, 9.9999999e-6};
    for (const double value : values) {
        for (const int digits : {7, 15}) {
            ReportText text;
            text.Real(value, digits);
            const double read = std::strtod(text.Data(), nullptr);
            // With 7 digits the relative allowance is 1e-6. For 5e-324 that product underflows to
            // zero, so the added 1e-320 keeps a little slack among the subnormals.
            EXPECT_LE(std::fabs(read - value), std::fabs(value) * std::pow(10.0, 1 - digits) + 1e-320)
                << text.Data() << " for " << value;
        }
    }
}

TEST(ReportText, ShortestFormsAndTheValuesWithoutDigits) {
    // At seven digits 1234567 still fits plainly, while 12345678 needs an eighth, so it is rounded
    // and takes an exponent. 0.1f widens to about 0.10000000149, which rounds back to 0.1.
    const struct {
        double value;
        const char* text;
    } cases[] = {{0.5, "0.5"},   {1.5, "1.5"},       {-3.25, "-3.25"},  {1, "1"},         {0, "0"},
                 {-0.0, "-0"},   {100, "100"},       {1e20, "1e+20"},   {1e-7, "1e-07"},  {0.001, "0.001"},
                 {0.1f, "0.1"},  {1234567, "1234567"}, {12345678, "1.234568e+07"},
                 {std::numeric_limits<double>::infinity(), "inf"}, {-std::numeric_limits<double>::infinity(), "-inf"},
                 {std::numeric_limits<double>::quiet_NaN(), "nan"}};
    for (const auto& c : cases) {
        ReportText text;
        EXPECT_EQ(std::string(text.Real(c.value, 7).Data()), c.text) << c.value;
    }
}

TEST(ReportText, ALongLineIsCutAndStaysEnded) {
    ReportText text;
    // This offers 6000 characters; the test needs Capacity to be at most 6001 for the buffer to
    // fill.
    for (int i = 0; i < 2000; ++i) text.Text("abc");
    EXPECT_EQ(text.Length(), ReportText::Capacity - 1);
    EXPECT_EQ(text.Data()[text.Length()], '\0');
    text.Truncate(5);
    // Reading up to the terminator shows that Truncate also ended the text at its new length.
    EXPECT_EQ(std::string(text.Data()), "abcab");
}

}  // namespace
