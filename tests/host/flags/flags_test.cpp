// The presence flags: each one a call of the query with its own name.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "entry_table.h"
#include "library_test.h"
#include "recording_functions.h"

namespace {

struct PresenceFlag {
    const char* export_name;
    const char* extension;
};

void PrintTo(const PresenceFlag& flag, std::ostream* out) { *out << flag.export_name; }

// Each line of the included list becomes a pair: GL_ARB_shadow gives HasGL_ARB_shadow and
// GL_ARB_shadow. Building it on first use makes it ready when the test instantiation asks for it
// during static initialisation.
const std::vector<PresenceFlag>& AllFlags() {
    static const std::vector<PresenceFlag> flags = {
#define PRESENCE_FLAG(extension) {"Has" #extension, #extension},
#include "brisel_presence_flags.inc"
#undef PRESENCE_FLAG
    };
    return flags;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test.
bool IsWgl(const std::string& extension) { return extension.rfind("WGL_", 0) == 0; }

// Every flag's name except `left_out`, GL names in the GL list and WGL names
// in the WGL list.
void OfferAllFlagsExcept(const std::string& left_out) {
    std::string gl, wgl;
    for (const PresenceFlag& flag : AllFlags()) {
        if (flag.extension == left_out) continue;
        (IsWgl(flag.extension) ? wgl : gl) += std::string(flag.extension) + " ";
    }
    scripted::SetGlExtensions(gl);
    scripted::SetWglExtensions(wgl);
}

void OfferOnly(const std::string& extension) {
    // The list that does not hold the name gets a filler, so neither list is empty.
    scripted::SetGlExtensions(IsWgl(extension) ? "GL_A" : extension);
    scripted::SetWglExtensions(IsWgl(extension) ? extension : "WGL_A");
}

class EachFlag : public LibraryTest, public ::testing::WithParamInterface<PresenceFlag> {
protected:
    EachFlag() { scripted::ResolveEverything({"glDepthBoundsEXT"}); }

    unsigned char Flag() const { return Get<FlagByteFn>(GetParam().export_name)(); }
    // Unloading drops the answers stored so far, so the next step starts with none.
    void Reload() {
        ASSERT_TRUE(Unload());
        Load();
    }
};

TEST_P(EachFlag, AsksForItsOwnNameAndSharesItsEntryWithTheQuery) {
    const std::string extension = GetParam().extension;
    // The macro adds the prefix itself; a listed name that already had it would yield an export
    // starting with HasHas.
    ASSERT_EQ(extension.rfind("Has", 0), std::string::npos);

    // Listed alone: the flag answers 1 and the direct query finds it stored.
    OfferOnly(extension);
    std::vector<std::string> lookups = LookupsDuring([&] { EXPECT_EQ(Flag(), 1); });
    EXPECT_EQ(std::count(lookups.begin(), lookups.end(), "glDepthBoundsEXT"), 1) << "the flag runs the pass";
    // The lists now say the opposite of the stored answer, so a 1 can come only from what the flag
    // stored.
    OfferAllFlagsExcept(extension);
    // Clears the calls made so far, so that the count below covers this one query.
    scripted::ClearLog();
    EXPECT_EQ(QueryByte(extension.c_str()), 1);
    EXPECT_EQ(CountOfOwn("glGetString"), 0u);

    // Every other flag's name listed but not its own: 0, stored as well.
    Reload();
    OfferAllFlagsExcept(extension);
    // With all the other names on offer, a flag wired to a neighbour's name, or one matching only
    // part of a name, would answer 1.
    EXPECT_EQ(Flag(), 0);
    OfferOnly(extension);
    scripted::ClearLog();
    EXPECT_EQ(QueryByte(extension.c_str()), 0);
    EXPECT_EQ(CountOfOwn("glGetString"), 0u);

    // The other way round: the flag finds what the query stored.
    Reload();
    OfferOnly(extension);
    EXPECT_TRUE(Query(extension));
    OfferAllFlagsExcept(extension);
    scripted::ClearLog();
    // The name is no longer listed, so this 1 is the answer the query stored.
    EXPECT_EQ(Flag(), 1);
    EXPECT_EQ(CountOfOwn("glGetString"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Flags, EachFlag, ::testing::ValuesIn(AllFlags()),
                         [](const ::testing::TestParamInfo<PresenceFlag>& info) {
                             return std::string(info.param.export_name);
                         });

using FlagTest = LibraryTest;

TEST_F(FlagTest, ThereAreFortyFourInTheirOrder) {
    ASSERT_EQ(AllFlags().size(), 44u);
    EXPECT_STREQ(AllFlags().front().export_name, "HasGL_ARB_imaging");
    // Positions 35 and 36 pin the border between the two groups: 36 flags up to it and 8 after it.
    EXPECT_STREQ(AllFlags()[35].export_name, "HasGL_ARB_pixel_buffer_object");
    EXPECT_STREQ(AllFlags()[36].export_name, "HasWGL_ARB_buffer_region");
    EXPECT_STREQ(AllFlags().back().export_name, "HasWGL_ARB_pixel_format_float");
}

TEST_F(FlagTest, ShadowNeedsItsOwnNameListed) {
    // The shorter name is the beginning of a listed one, so a plain substring search would wrongly
    // answer 1.
    scripted::SetGlExtensions("GL_ARB_shadow_ambient GL_ARB_depth_texture");
    EXPECT_EQ(Get<FlagByteFn>("HasGL_ARB_shadow")(), 0);
    EXPECT_EQ(Get<FlagByteFn>("HasGL_ARB_shadow_ambient")(), 1);

    ASSERT_TRUE(Unload());
    // The longer name comes first, so the search has to go on past that partial match to reach the
    // real one.
    scripted::SetGlExtensions("GL_ARB_shadow_ambient GL_ARB_shadow");
    Load();
    EXPECT_EQ(Get<FlagByteFn>("HasGL_ARB_shadow")(), 1);
}

TEST_F(FlagTest, ExtensionsStringFlagAnswersFromTheListsAlone) {
    // Entry point found, but its list does not name itself.
    scripted::SetGlExtensions("GL_ARB_imaging");
    scripted::SetWglExtensions("WGL_ARB_pbuffer");
    // Having the entry point is not enough; the name itself must be listed.
    EXPECT_EQ(Get<FlagByteFn>("HasWGL_ARB_extensions_string")(), 0);

    // Entry point missing, but the GL list names it.
    ASSERT_TRUE(Unload());
    scripted::SetGlExtensions("GL_ARB_imaging WGL_ARB_extensions_string");
    scripted::SetWglExtensions(std::nullopt);
    Load();
    // The GL list alone is enough for a WGL name.
    EXPECT_EQ(Get<FlagByteFn>("HasWGL_ARB_extensions_string")(), 1);
}

TEST_F(FlagTest, FlagFillsTheSlotsLikeAQuery) {
    // The record is shared by the whole program, so calls from earlier tests have to go first.
    recording::calls.clear();
    scripted::Resolve("glActiveTextureARB", recording::AsProc(&recording::ActiveTextureARB));
    // The answer does not matter here; the call is made for the pass that fills the slots.
    Get<FlagByteFn>("HasGL_ARB_multitexture")();
    Get<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB")(GL_TEXTURE1);
    EXPECT_EQ(recording::calls, std::vector<std::string>{"glActiveTextureARB(" + std::to_string(GL_TEXTURE1) + ")"});
    // The pass goes on past entries it cannot find, and the text ends up naming the last one in
    // the table.
    EXPECT_EQ(ErrorText(), FailureText(TableNames().back()));
}

}  // namespace
