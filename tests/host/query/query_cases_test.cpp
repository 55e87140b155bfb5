// One table of (lists, name, answer) for the extension query: the whole-word
// rules, the seam between the GL and the WGL list, and what the query does
// with lists or names it cannot search.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "driver_lists.h"
#include "entry_table.h"
#include "library_test.h"

namespace {

// What becomes of the answer.
enum class Kept {
    Stored,     // in the cache: asked again, it is returned without reading the lists
    Refused,    // the name is refused before the lists are read, every time
    NotStored,  // the lists were read, but the next query reads them again
};

struct QueryCase {
    const char* label;
    DriverLists lists;
    std::optional<std::string> name;  // nullopt: a null pointer
    bool expected;
    Kept kept;
};

void PrintTo(const QueryCase& c, std::ostream* out) {
    *out << c.lists << ", name " << (c.name ? Abbreviated(*c.name) : "null");
}

// Names of the form GL_EXT_filler_0000, each followed by a space, until the
// text reaches `length` characters.
std::string FillerList(std::size_t length) {
    std::string list;
    for (int i = 0; list.size() < length; ++i) {
        char word[32];
        std::snprintf(word, sizeof word, "GL_EXT_filler_%04d ", i);
        list += word;
    }
    return list;
}

// About 8,200 characters: filler holding near misses of GL_ARB_far_away, the
// name itself past character 7800, then more filler; no trailing space.
std::string LongListWithFarName() {
    std::string list;
    for (int i = 0; list.size() < 7800; ++i) {
        list += i % 7 == 0 ? "GL_ARB_far_away_not " : i % 11 == 0 ? "xGL_ARB_far_away " : "GL_EXT_filler_word ";
    }
    list += "GL_ARB_far_away ";
    list += FillerList(400);
    list += "GL_ARB_last_of_long";
    return list;
}

const std::string kLongName = "GL_EXT_" + std::string(6000, 'q');

std::vector<QueryCase> Cases() {
    const WglList none = WglList::None();
    const DriverLists platform{"GL_ARB_multitexture GL_ARB_imaging GL_ARB_shadow_ambient GL_EXT_swap_control",
                               WglList::Of("WGL_ARB_create_context WGL_ARB_pbuffer WGL_ARB_pixel_format")};
    return {
        // Whole words of the GL list.
        {"first_word", {"GL_ARB_imaging GL_ARB_multitexture", none}, "GL_ARB_imaging", true, Kept::Stored},
        {"middle_word", {"GL_A GL_B GL_C", none}, "GL_B", true, Kept::Stored},
        {"last_word_of_gl_alone", {"GL_A GL_B", none}, "GL_B", true, Kept::Stored},
        {"whole_list_is_the_name", {"GL_ARB_imaging", none}, "GL_ARB_imaging", true, Kept::Stored},
        {"between_double_spaces", {"GL_A  GL_B  GL_C", none}, "GL_B", true, Kept::Stored},
        {"absent", {"GL_A GL_B", none}, "GL_C", false, Kept::Stored},
        {"empty_gl_list", {"", none}, "GL_A", false, Kept::Stored},
        {"prefix_of_a_word", {"GL_ARB_shadow_ambient", none}, "GL_ARB_shadow", false, Kept::Stored},
        {"prefix_then_word", {"GL_ARB_shadow_ambient GL_ARB_shadow", none}, "GL_ARB_shadow", true, Kept::Stored},
        {"word_then_longer", {"GL_ARB_shadow GL_ARB_shadow_ambient", none}, "GL_ARB_shadow_ambient", true,
         Kept::Stored},
        {"tail_of_a_word", {"XGL_ARB_imaging GL_B", none}, "GL_ARB_imaging", false, Kept::Stored},
        {"inside_a_word", {"GL_ARB_imaging", none}, "ARB", false, Kept::Stored},
        {"longer_than_the_list", {"GL_A", none}, "GL_A_longer", false, Kept::Stored},
        {"bytes_above_ascii", {"GL_\xc3\xa9t\xc3\xa9 GL_B", none}, "GL_\xc3\xa9t\xc3\xa9", true, Kept::Stored},
        // Only the space separates.
        {"tab_joins_words", {"GL_A\tGL_B GL_C", none}, "GL_A", false, Kept::Stored},
        {"name_with_tab", {"GL_A\tGL_B GL_C", none}, "GL_A\tGL_B", true, Kept::Stored},
        {"newline_joins_words", {"GL_A\nGL_B", none}, "GL_B", false, Kept::Stored},
        // Case matters.
        {"lower_case_of_listed", {"GL_ARB_imaging", none}, "gl_arb_imaging", false, Kept::Stored},
        {"upper_case_of_listed", {"GL_ARB_imaging", none}, "GL_ARB_IMAGING", false, Kept::Stored},
        // The search resumes behind a rejected occurrence, and one found right
        // there counts as beginning a word.
        {"second_copy_at_end", {"GL_AGL_A", none}, "GL_A", true, Kept::Stored},
        {"second_copy_before_space", {"GL_AGL_A GL_B", none}, "GL_A", true, Kept::Stored},
        {"second_copy_behind_rejected_tail", {"xGL_AGL_A", none}, "GL_A", true, Kept::Stored},
        {"third_copy_at_end", {"GL_AGL_AGL_A", none}, "GL_A", true, Kept::Stored},
        {"second_copy_not_ending_a_word", {"GL_AGL_Ax", none}, "GL_A", false, Kept::Stored},
        {"copy_after_a_gap", {"GL_AxGL_A", none}, "GL_A", false, Kept::Stored},
        {"overlapping_copies", {"GL_GL_GL_", none}, "GL_GL_", false, Kept::Stored},
        {"overlap_by_one", {"ZZZ", none}, "ZZ", false, Kept::Stored},
        // The seam: as if one space stood between the lists.
        {"wgl_word", platform, "WGL_ARB_pbuffer", true, Kept::Stored},
        {"last_word_of_combined", platform, "WGL_ARB_pixel_format", true, Kept::Stored},
        {"first_wgl_word_behind_gl_without_space", platform, "WGL_ARB_create_context", true, Kept::Stored},
        {"last_gl_word_before_wgl", platform, "GL_EXT_swap_control", true, Kept::Stored},
        {"fused_seam_word", platform, "GL_EXT_swap_controlWGL_ARB_create_context", false, Kept::Stored},
        {"name_across_seam", {"GL_A GL_", WglList::Of("ARB_x WGL_B")}, "GL_ARB_x", false, Kept::Stored},
        {"gl_word_before_longer_wgl_copy", {"GL_A", WglList::Of("GL_Ax")}, "GL_A", true, Kept::Stored},
        {"gl_tail_then_wgl_word", {"xGL_A", WglList::Of("GL_A")}, "GL_A", true, Kept::Stored},
        {"gl_list_ending_in_space", {"GL_A GL_B ", WglList::Of("WGL_C")}, "GL_B", true, Kept::Stored},
        {"wgl_list_starting_with_space", {"GL_A", WglList::Of(" WGL_C")}, "WGL_C", true, Kept::Stored},
        {"empty_gl_list_then_wgl", {"", WglList::Of("WGL_C")}, "WGL_C", true, Kept::Stored},
        {"empty_wgl_list", {"GL_A", WglList::Of("")}, "GL_A", true, Kept::Stored},
        // WGL list missing one way or another: the GL list alone, and a WGL
        // name it lacks is not known to be missing.
        {"wgl_not_found_wgl_name", {"GL_A", none}, "WGL_ARB_pbuffer", false, Kept::NotStored},
        {"wgl_not_found_name_in_gl", {"GL_A WGL_ARB_pbuffer", none}, "WGL_ARB_pbuffer", true, Kept::Stored},
        {"wgl_not_found_gl_name_absent", {"GL_A", none}, "GL_B", false, Kept::Stored},
        {"wgl_null_gl_name", {"GL_A", WglList::Null()}, "GL_A", true, Kept::Stored},
        {"wgl_null_wgl_name", {"GL_A", WglList::Null()}, "WGL_ARB_pbuffer", false, Kept::NotStored},
        // No GL list: no context is current. Nothing is pinned.
        {"gl_null", {std::nullopt, WglList::Of("WGL_ARB_pbuffer")}, "WGL_ARB_pbuffer", false, Kept::NotStored},
        // Refused names.
        {"empty_name", platform, "", false, Kept::Refused},
        {"space_alone", platform, " ", false, Kept::Refused},
        {"two_listed_words", platform, "GL_ARB_multitexture GL_ARB_imaging", false, Kept::Refused},
        {"leading_space", platform, " GL_ARB_imaging", false, Kept::Refused},
        {"trailing_space", platform, "GL_ARB_imaging ", false, Kept::Refused},
        {"across_the_seam_with_space", platform, "GL_EXT_swap_control WGL_ARB_create_context", false, Kept::Refused},
        {"null_name", platform, std::nullopt, false, Kept::Refused},
        // Lists far longer than the first design's 4,999 characters.
        {"long_list_name_past_7800", {LongListWithFarName(), none}, "GL_ARB_far_away", true, Kept::Stored},
        {"long_list_last_word", {LongListWithFarName(), none}, "GL_ARB_last_of_long", true, Kept::Stored},
        {"long_list_near_miss_only", {LongListWithFarName(), none}, "GL_ARB_far_awa", false, Kept::Stored},
        {"long_list_then_wgl_word", {LongListWithFarName(), WglList::Of("WGL_A WGL_ARB_pbuffer")}, "WGL_ARB_pbuffer",
         true, Kept::Stored},
        {"long_list_word_before_seam", {LongListWithFarName(), WglList::Of("WGL_A")}, "GL_ARB_last_of_long", true,
         Kept::Stored},
        {"long_list_fused_seam_word", {LongListWithFarName(), WglList::Of("WGL_A")}, "GL_ARB_last_of_longWGL_A",
         false, Kept::Stored},
        {"long_wgl_list", {"GL_A", WglList::Of(FillerList(9000) + "WGL_ARB_pbuffer")}, "WGL_ARB_pbuffer", true,
         Kept::Stored},
        {"long_name_listed", {"GL_A " + kLongName + " GL_B", WglList::Of(FillerList(3000))}, kLongName, true,
         Kept::Stored},
        {"long_name_prefix_listed", {"GL_A " + kLongName.substr(0, 5999), none}, kLongName, false, Kept::Stored},
    };
}

class QueryCaseTest : public LibraryTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryCaseTest, AnswersAndKeepsAsDecided) {
    const QueryCase& c = GetParam();
    const char* name = c.name ? c.name->c_str() : nullptr;
    scripted::ResolveEverything({"glDepthBoundsEXT"});
    c.lists.Offer();

    unsigned char answer = 2;
    const std::vector<scripted::DriverCall> first = CallsDuring([&] { answer = QueryByte(name); });
    EXPECT_EQ(answer, c.expected ? 1 : 0);
    // The pass ran first, over the whole table, whatever the name.
    EXPECT_EQ(PassLookupsIn(first), TableNames());
    const std::vector<scripted::DriverCall> own = WithoutPassLookups(first);
    if (kEveryQueryRetriesEmptyEntries) {
        ASSERT_GE(first.size(), TableNames().size());
        EXPECT_EQ(std::vector<scripted::DriverCall>(first.begin(), first.begin() + TableNames().size()),
                  CallsWhose(first, [](Role role) { return role == Role::PassLookup; }));
    }
    EXPECT_EQ(std::count(own.begin(), own.end(), GetStringCall("0x1f03")), c.kept == Kept::Refused ? 0 : 1);

    // Lists that would give the other answer.
    const bool valid = c.name && !c.name->empty() && c.name->find(' ') == std::string::npos;
    DriverLists{c.expected || !valid ? std::string() : *c.name, WglList::None()}.Offer();
    const std::vector<scripted::DriverCall> second = CallsDuring([&] { answer = QueryByte(name); });
    if (kEveryQueryRetriesEmptyEntries) {
        ASSERT_FALSE(second.empty());
        EXPECT_EQ(second.front(), LookupCall("glDepthBoundsEXT")) << "the pass runs on every call";
        EXPECT_EQ(PassLookupsIn(second), std::vector<std::string>{"glDepthBoundsEXT"});
    }
    switch (c.kept) {
    case Kept::Stored:
        EXPECT_EQ(answer, c.expected ? 1 : 0);
        EXPECT_TRUE(WithoutPassLookups(second).empty()) << "a stored answer reads no list";
        break;
    case Kept::Refused:
        EXPECT_EQ(answer, 0);
        EXPECT_TRUE(WithoutPassLookups(second).empty()) << "a refused name reads no list";
        break;
    case Kept::NotStored:
        EXPECT_EQ(answer, c.expected ? 0 : 1);
        EXPECT_EQ(GlListReads(), 1u);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, QueryCaseTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.label); });

}  // namespace
