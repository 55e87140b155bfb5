// The query against a plain reference: the text GL + " " + WGL (or GL alone
// without a WGL list), searched by the whole-word steps exactly as written,
// over many generated lists and names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "driver_lists.h"
#include "library_test.h"
#include "word_rule.h"

namespace {

bool ReferenceAnswer(const DriverLists& lists, const std::string& name) {
    if (!lists.gl) return false;
    if (name.empty() || name.find(' ') != std::string::npos) return false;
    std::string text = *lists.gl;
    if (lists.wgl.kind == WglList::Listed) text += " " + lists.wgl.text;
    return rule::HoldsWord(text.data(), text.size(), name.data(), name.size());
}

// mt19937's sequence is fixed by the standard; the functions below avoid the
// library-specific distributions, so a seed names the same cases everywhere.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : engine_(seed) {}

    std::size_t Below(std::size_t n) { return engine_() % n; }
    bool OneIn(std::size_t n) { return Below(n) == 0; }

    // Words from a few pieces that overlap a lot, so prefixes, tails and
    // repeats of one another turn up often.
    std::string Word() {
        static const char* const pieces[] = {"GL_A", "GL_", "A", "_B", "AB", "x", "GL_AB", "WGL_A", "\t"};
        std::string word;
        const std::size_t count = 1 + Below(3);
        for (std::size_t i = 0; i < count; ++i) word += pieces[Below(std::size(pieces))];
        return word;
    }

    std::string Separator() {
        if (OneIn(12)) return "  ";
        if (OneIn(30)) return "\t";
        return " ";
    }

    std::string List(std::vector<std::string>& words, std::size_t count) {
        std::string list = OneIn(10) ? " " : "";
        for (std::size_t i = 0; i < count; ++i) {
            words.push_back(Word());
            list += words.back();
            if (i + 1 < count || OneIn(4)) list += Separator();
        }
        return list;
    }

    // Names built from the lists' words: the words themselves, their heads
    // and tails, doubled words, neighbours glued together or with a space.
    std::vector<std::string> Names(const std::vector<std::string>& words, const DriverLists& lists) {
        std::vector<std::string> names;
        for (int i = 0; i < 40; ++i) {
            const std::string word = words.empty() ? Word() : words[Below(words.size())];
            switch (Below(8)) {
            case 0: names.push_back(word); break;
            case 1: names.push_back(word.substr(0, 1 + Below(word.size()))); break;
            case 2: names.push_back(word.substr(Below(word.size()))); break;
            case 3: names.push_back(word + word); break;
            case 4: names.push_back(word + (words.empty() ? Word() : words[Below(words.size())])); break;
            case 5: names.push_back(Word()); break;
            case 6: names.push_back(word + " " + word); break;
            default: names.push_back(word); break;
            }
        }
        if (lists.gl && !lists.gl->empty() && lists.wgl.kind == WglList::Listed && !lists.wgl.text.empty()) {
            names.push_back(lists.gl->substr(lists.gl->rfind(' ') + 1) +
                            lists.wgl.text.substr(0, lists.wgl.text.find(' ')));
        }
        names.push_back("");
        return names;
    }

private:
    std::mt19937 engine_;
};

class QueryDifferentialTest : public LibraryTest {};

TEST_F(QueryDifferentialTest, AgreesWithTheLiteralSearch) {
    constexpr std::uint32_t kSeed = 20240611;
    Generator generate(kSeed);
    std::size_t checked = 0, found = 0;
    for (int round = 0; round < 250; ++round) {
        // Every 25th round has lists of thousands of words.
        const bool long_lists = round % 25 == 24;
        std::vector<std::string> words;
        DriverLists lists;
        if (!generate.OneIn(25)) lists.gl = generate.List(words, long_lists ? 1500 : generate.Below(8));
        switch (generate.Below(4)) {
        case 0: lists.wgl = WglList::None(); break;
        case 1: lists.wgl = WglList::Null(); break;
        default: lists.wgl = WglList::Of(generate.List(words, long_lists ? 400 : generate.Below(5))); break;
        }
        std::vector<std::string> names = generate.Names(words, lists);
        if (long_lists) {
            // Words from the far end of the text.
            for (std::size_t i = words.size() - 20; i < words.size(); ++i) names.push_back(words[i]);
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());

        // A fresh library per round: every name is asked once, into an empty cache.
        scripted::Reset();
        scripted::ResolveEverything();
        lists.Offer();
        Load();
        for (const std::string& name : names) {
            const bool expected = ReferenceAnswer(lists, name);
            ASSERT_EQ(Query(name), expected)
                << "seed " << kSeed << ", round " << round << ": " << lists << ", name " << Abbreviated(name);
            ++checked;
            found += expected;
        }
    }
    // The generator must give both answers often.
    EXPECT_GT(checked, 5000u);
    EXPECT_GT(found, checked / 8);
    EXPECT_LT(found, checked - checked / 8);
    std::printf("%zu names checked, %zu found\n", checked, found);
}

}  // namespace
