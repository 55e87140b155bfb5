// The whole-word search on its own, over inputs the query never hands it
// (empty names, names holding a space) as well as those it does. Every list
// is copied into a buffer of exactly its own length, with no terminator (or,
// for the form that reads up to the terminator, with it), so under
// AddressSanitizer a read one byte past the end fails the test.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "query/word_search.h"

namespace {

class ExactBuffer {
public:
    explicit ExactBuffer(const std::string& text)
        : size_(text.size()), bytes_(new char[text.size() ? text.size() : 1]) {
        std::memcpy(bytes_.get(), text.data(), text.size());
    }
    std::string_view view() const { return {bytes_.get(), size_}; }

private:
    std::size_t size_;
    std::unique_ptr<char[]> bytes_;
};

// Both forms: over a view of the list's own length, and over the list up
// to its terminator, as a driver's string is read, in a buffer of exactly
// its length and the terminator.
bool Holds(const std::string& list, const std::string& name) {
    const ExactBuffer list_bytes(list), name_bytes(name);
    const bool by_view = ListHoldsWord(list_bytes.view(), name_bytes.view());
    const ExactBuffer terminated(list + '\0');
    EXPECT_EQ(ListHoldsWord(terminated.view().data(), name_bytes.view()), by_view) << "the two forms differ";
    return by_view;
}

struct SearchCase {
    const char* list;
    const char* name;
    bool expected;
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << "list \"" << c.list << "\", name \"" << c.name << "\""; }

class WordSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(WordSearchTest, Answers) {
    const SearchCase& c = GetParam();
    EXPECT_EQ(Holds(c.list, c.name), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordSearchTest,
    ::testing::Values(
        // The empty name is found nowhere; on a list not starting with a
        // space it used to be found at the same place for ever.
        SearchCase{"GL_A GL_B", "", false}, SearchCase{" GL_A", "", false}, SearchCase{"", "", false},
        SearchCase{" ", "", false}, SearchCase{"GL_A ", "", false},
        // Words at either end of the text, and alone.
        SearchCase{"GL_A GL_B", "GL_A", true}, SearchCase{"GL_A GL_B", "GL_B", true}, SearchCase{"GL_A", "GL_A", true},
        SearchCase{"", "GL_A", false}, SearchCase{"GL_", "GL_A", false},
        // Heads and tails of longer words are not words.
        SearchCase{"GL_AB GL_C", "GL_A", false}, SearchCase{"xGL_A GL_C", "GL_A", false},
        SearchCase{"GL_AB GL_A", "GL_A", true},
        // The search resumes at the end of a rejected occurrence, which then
        // counts as the beginning of a word.
        SearchCase{"GL_AGL_A", "GL_A", true}, SearchCase{"GL_AGL_A GL_C", "GL_A", true},
        SearchCase{"GL_AGL_AB", "GL_A", false}, SearchCase{"AAA", "A", true},
        // Only the space separates words.
        SearchCase{"GL_A\tGL_B", "GL_A", false}, SearchCase{"GL_A\tGL_B", "GL_A\tGL_B", true},
        SearchCase{"GL_A\nGL_B", "GL_B", false}, SearchCase{"\xff\x80 GL_A", "\xff\x80", true},
        // A name holding a space is searched by the same steps, and ends.
        SearchCase{"GL_A GL_B", "GL_A GL_B", true}, SearchCase{"GL_A GL_B", "A G", false},
        SearchCase{"  ", " ", true}, SearchCase{"GL_A", " ", false},
        // A name longer than the list.
        SearchCase{"GL_A", "GL_A GL_A", false}));

}  // namespace
