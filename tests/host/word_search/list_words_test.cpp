// The words of an extension list, as the complete library's pass reads them
// block by block: the same words, in order, as splitting the list at its
// spaces gives, wherever the list starts against the blocks' alignment.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "query/context_lists.h"

namespace {

std::vector<std::string> SplitAtSpaces(const std::string& list) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : list) {
        if (c == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

TEST(ListWords, AreTheWordsBetweenSpacesWhereverTheListStarts) {
    std::string long_list;
    for (int i = 0; i < 300; ++i) long_list += "GL_EXT_word_" + std::to_string(i * 7919 % 1000) + (i % 5 ? " " : "  ");
    const std::string lists[] = {
        "", " ", "   ", "G", "GL_A", "GL_A GL_B", " GL_A", "GL_A ", "  GL_A  GL_B  ",
        "GL_A\tGL_B GL_C", "GL_A\nGL_B", "\xff\x80 GL_\xc3\xa9", "GL_ARB_sixteen__", "GL_ARB_sixteen__ GL_B",
        std::string(15, 'x') + " " + std::string(16, 'y') + " " + std::string(17, 'z'), long_list,
    };
    for (const std::string& list : lists) {
        for (std::size_t offset = 0; offset < 32; ++offset) {
            SCOPED_TRACE("offset " + std::to_string(offset) + ", list \"" + list.substr(0, 40) + "\"");
            // The list and its terminator at the end of a block of exactly
            // that size, past bytes of other words that must not be read as its.
            std::unique_ptr<char[]> block(new char[offset + list.size() + 1]);
            std::memset(block.get(), 'q', offset);
            std::memcpy(block.get() + offset, list.c_str(), list.size() + 1);
            std::vector<std::string> words;
            ForEachWordOf(block.get() + offset, [&](std::string_view word) { words.emplace_back(word); });
            EXPECT_EQ(words, SplitAtSpaces(list));
        }
    }
}

}  // namespace
