// The library's own text functions (platform/text.h), which stand in for the
// C library's in the DLLs: each against the C library's own answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text.h"

namespace {

// Every start alignment and length up to a few words, the byte sought at
// every place or nowhere, bytes with the high bit set among them: the word
// tricks must tell each byte apart exactly where the words split the text.
TEST(FindByte, FindsWhatStrchrFinds) {
    alignas(16) char buffer[96];
    for (const char sought : {'a', ' ', '\x80', '\xff', '\x01'}) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
            for (std::size_t length = 0; length < 40; ++length) {
                for (std::size_t place = 0; place <= length + 1; ++place) {
                    char* const text = buffer + offset;
                    std::memset(buffer, sought == '\x01' ? 0x02 : 0x01, sizeof buffer);
                    // Neighbours that differ from the byte by one bit, and
                    // a byte that matches only past the terminator.
                    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(sought ^ (1 << (i % 7)));
                    if (place < length) text[place] = sought;
                    text[length] = '\0';
                    text[length + 1] = sought;
                    ASSERT_EQ(text::FindByte(text, sought), std::strchr(text, sought))
                        << "offset " << offset << ", length " << length << ", place " << place;
                }
            }
        }
    }
}

TEST(TextCompare, OrdersAsStrcmpDoes) {
    const char* const texts[] = {"", "a", "b", "ab", "abc", "abd", "glCreateProgram", "glCreateProgramObjectARB",
                                 "\x80", "\x7f", "A"};
    const auto sign = [](int order) { return (order > 0) - (order < 0); };
    for (const char* left : texts) {
        for (const char* right : texts) {
            EXPECT_EQ(text::Compare(left, right), sign(std::strcmp(left, right))) << left << " / " << right;
        }
    }
}

TEST(TextStartsWith, ReadsNoFurtherThanThePrefixOrTheEnd) {
    EXPECT_TRUE(text::StartsWith("OpenGL ES 3.2 Mesa", "OpenGL ES"));
    EXPECT_TRUE(text::StartsWith("OpenGL ES", "OpenGL ES"));
    EXPECT_FALSE(text::StartsWith("OpenGL E", "OpenGL ES"));
    EXPECT_FALSE(text::StartsWith("4.6 OpenGL ES", "OpenGL ES"));
    EXPECT_TRUE(text::StartsWith("", ""));
}

// Cut at the capacity less the terminator, whatever the parts' lengths, and
// never reading a part further than what fits.
TEST(TextBuilder, CutsAtItsCapacity) {
    TextBuilder<8> text;
    EXPECT_STREQ(text.Text(), "");
    text.Append("abc").Append(std::string_view("de")).Append(nullptr);
    EXPECT_STREQ(text.Text(), "abcde");
    const char unterminated[3] = {'f', 'g', 'h'};  // only two of them fit
    text.Append(unterminated);
    EXPECT_STREQ(text.Text(), "abcdefg");
    EXPECT_EQ(text.Length(), 7u);
    text.Append("more").Append(std::string_view("and more"));
    EXPECT_STREQ(text.Text(), "abcdefg");
}

}  // namespace
