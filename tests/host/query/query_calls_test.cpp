// The driver calls the extension query makes, in order, and what it keeps
// between calls.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver_lists.h"
#include "library_test.h"

namespace {

using scripted::DriverCall;
using Calls = std::vector<DriverCall>;

const DriverCall kVersion = VersionCall();
const DriverCall kGlList = GetStringCall("0x1f03");
const DriverCall kWglLookup = LookupCall("wglGetExtensionsStringARB");
const DriverCall kWglExtLookup = LookupCall("wglGetExtensionsStringEXT");

DriverCall CurrentDC(const char* dc_hex) { return {"wglGetCurrentDC", dc_hex}; }
DriverCall WglList(const char* dc_hex) { return {"wglGetExtensionsStringARB", dc_hex}; }
DriverCall WglListExt() { return {"wglGetExtensionsStringEXT", ""}; }

HDC FakeDC(std::uintptr_t value) { return reinterpret_cast<HDC>(value); }

class QueryCallsTest : public LibraryTest {
protected:
    QueryCallsTest() {
        ResolveEveryEntryBut();
        scripted::SetCurrentDC(FakeDC(0x5eed0));
        scripted::SetGlExtensions("GL_ARB_multitexture GL_ARB_imaging");
        scripted::SetWglExtensions("WGL_ARB_pbuffer WGL_ARB_multisample");
        Query("");  // fills the table, reads nothing else
    }
};

TEST_F(QueryCallsTest, MissReadsTheListsInOrderAndLooksUpTheWglEntryOnce) {
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("WGL_ARB_pbuffer")); }),
              (Calls{kVersion, kGlList, kWglLookup, CurrentDC("0x5eed0"), WglList("0x5eed0")}));

    // Another context, another device context: the entry point found first
    // serves it, and the device context current now is passed on.
    scripted::SetCurrentDC(FakeDC(0xdc2));
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("GL_ARB_imaging")); }),
              (Calls{kVersion, kGlList, CurrentDC("0xdc2"), WglList("0xdc2")}));
}

TEST_F(QueryCallsTest, HitsAndRefusedNamesCallNothingBeyondThePass) {
    Query("GL_ARB_imaging");
    Query("GL_ARB_texture_float");
    for (const char* name : {"GL_ARB_imaging", "GL_ARB_texture_float", "", "GL_ARB_imaging GL_ARB_multitexture",
                             static_cast<const char*>(nullptr)}) {
        EXPECT_TRUE(QueryCallsDuring([&] { Query(name); }).empty()) << (name ? name : "null");
    }
}

TEST_F(QueryCallsTest, ThePassRunsFirstOnEveryCall) {
    // A fresh library under a driver that lacks two entries.
    ASSERT_TRUE(Unload());
    scripted::ResolveEverything({"glBlendColorEXT", "glDepthBoundsEXT"});
    Load();
    Query("");

    auto with_pass = [&](Calls own) { return SameContextExpected({"glBlendColorEXT", "glDepthBoundsEXT"}, own); };
    auto calls_of = [&](const char* name) { return SameContextCalls(QueryCallsDuring([&] { Query(name); })); };
    EXPECT_EQ(calls_of("GL_ARB_imaging"), with_pass({kVersion, kGlList, kWglLookup, CurrentDC("0x5eed0"), WglList("0x5eed0")}));
    EXPECT_EQ(calls_of("GL_ARB_imaging"), with_pass({}));
    EXPECT_EQ(calls_of(""), with_pass({}));
    EXPECT_EQ(calls_of("GL_A GL_B"), with_pass({}));
    EXPECT_EQ(calls_of(nullptr), with_pass({}));
    EXPECT_EQ(calls_of("GL_ARB_multisample"), with_pass({kVersion, kGlList, CurrentDC("0x5eed0"), WglList("0x5eed0")}));
}

TEST_F(QueryCallsTest, WglEntryIsLookedUpByEveryQueryUntilFound) {
    scripted::SetWglExtensions(std::nullopt);
    scripted::SetWglExtensionsExt(std::nullopt);
    const Calls neither_entry{kVersion, kGlList, kWglLookup, kWglExtLookup};
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_FALSE(Query("WGL_ARB_pbuffer")); }), neither_entry);
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("GL_ARB_imaging")); }), neither_entry);
    // Without a WGL list a WGL name is not known to be missing: its false is
    // not kept, and the next query reads the lists again.
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_FALSE(Query("WGL_ARB_pbuffer")); }), neither_entry);

    scripted::SetWglExtensions("WGL_ARB_pbuffer WGL_ARB_multisample");
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("WGL_ARB_multisample")); }),
              (Calls{kVersion, kGlList, kWglLookup, CurrentDC("0x5eed0"), WglList("0x5eed0")}));
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_FALSE(Query("WGL_ARB_buffer_region")); }),
              (Calls{kVersion, kGlList, CurrentDC("0x5eed0"), WglList("0x5eed0")}));
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("WGL_ARB_pbuffer")); }),
              (Calls{kVersion, kGlList, CurrentDC("0x5eed0"), WglList("0x5eed0")}));
    EXPECT_TRUE(QueryCallsDuring([&] { EXPECT_TRUE(Query("WGL_ARB_pbuffer")); }).empty());
}

// Drivers that offer only wglGetExtensionsStringEXT: its list serves, and the
// ARB entry is still asked for first at every miss until it is found.
TEST_F(QueryCallsTest, TheExtFormServesWhereTheArbOneIsMissing) {
    scripted::SetWglExtensions(std::nullopt);
    scripted::SetWglExtensionsExt("WGL_EXT_extensions_string WGL_ARB_pbuffer");
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("WGL_ARB_pbuffer")); }),
              (Calls{kVersion, kGlList, kWglLookup, kWglExtLookup, WglListExt()}));
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_FALSE(Query("WGL_ARB_multisample")); }),
              (Calls{kVersion, kGlList, kWglLookup, WglListExt()}));
    EXPECT_TRUE(QueryCallsDuring([&] { EXPECT_FALSE(Query("WGL_ARB_multisample")); }).empty());

    // Found later, the ARB form takes over.
    scripted::SetWglExtensions("WGL_ARB_pixel_format");
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("WGL_ARB_pixel_format")); }),
              (Calls{kVersion, kGlList, kWglLookup, CurrentDC("0x5eed0"), WglList("0x5eed0")}));
}

TEST_F(QueryCallsTest, WithoutGlListTheWglStepsAreSkippedAndNothingIsPinned) {
    // No GL list and no indexed one (no glGetStringi): no context is current.
    scripted::SetGlExtensions(std::nullopt);
    scripted::SetIndexedExtensions(std::nullopt);
    const Calls no_list{kVersion, kGlList, LookupCall("glGetStringi")};
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_FALSE(Query("WGL_ARB_pbuffer")); }), no_list);
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_FALSE(Query("WGL_ARB_pbuffer")); }), no_list);

    scripted::SetGlExtensions("GL_ARB_imaging");
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("WGL_ARB_pbuffer")); }),
              (Calls{kVersion, kGlList, kWglLookup, CurrentDC("0x5eed0"), WglList("0x5eed0")}));
}

TEST_F(QueryCallsTest, StoredAnswersOutliveTheListsTheyCameFrom) {
    EXPECT_TRUE(Query("GL_ARB_imaging"));
    EXPECT_TRUE(Query("WGL_ARB_multisample"));
    EXPECT_FALSE(Query("GL_ARB_shadow"));
    EXPECT_FALSE(Query("gl_arb_imaging"));

    // Lists that say the opposite: for Brisel under another device context
    // too, whose answers are the same answers; the complete library keeps
    // each context's answers apart, and this is still the context they were
    // computed under.
    scripted::SetGlExtensions("GL_ARB_shadow gl_arb_imaging");
    scripted::SetWglExtensions("WGL_ARB_pbuffer");
    if (!kLooksUpOnlyWhatTheContextOffers) scripted::SetCurrentDC(FakeDC(0xdc2));
    const Calls calls = QueryCallsDuring([&] {
        EXPECT_TRUE(Query("GL_ARB_imaging"));
        EXPECT_TRUE(Query("WGL_ARB_multisample"));
        EXPECT_FALSE(Query("GL_ARB_shadow"));
        EXPECT_FALSE(Query("gl_arb_imaging"));
    });
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(Query("WGL_ARB_pbuffer"));  // a new name sees the new lists
}

// Many answers, stored in an order unlike their byte order, past several
// growths of the cache: each one stands, and none is asked for again.
TEST_F(QueryCallsTest, ManyStoredAnswersAllStand) {
    std::vector<std::string> names;
    for (int i = 0; i < 700; ++i) {
        // Prefixes of one another, bytes above 0x7F, and a spread of lengths.
        std::string name = "GL_" + std::to_string((i * 7919) % 1000);
        if (i % 3 == 0) name += "_ext";
        if (i % 5 == 0) name += "\xe9";
        if (i % 7 == 0) name = name.substr(0, 4);
        names.push_back(name);
    }
    std::string listed;
    std::set<std::string> words;
    for (std::size_t i = 0; i < names.size(); i += 2) {
        listed += names[i] + " ";
        words.insert(names[i]);
    }
    scripted::SetGlExtensions(listed);
    std::vector<bool> answers;
    for (const std::string& name : names) {
        answers.push_back(Query(name));
        EXPECT_EQ(answers.back(), words.count(name) == 1) << name;
    }

    scripted::SetGlExtensions(std::string());
    scripted::SetWglExtensions(std::nullopt);
    const Calls calls = QueryCallsDuring([&] {
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(Query(names[i]), answers[i]) << names[i];
    });
    EXPECT_TRUE(calls.empty());
}

TEST_F(QueryCallsTest, KeysAreTheWholeNameByteForByte) {
    // A name is its bytes up to the NUL, nothing before or after.
    const char buffer[] = "GL_ARB_imaging\0_suffix";
    EXPECT_TRUE(Query(buffer));
    EXPECT_FALSE(Query("GL_ARB_imagin"));
    EXPECT_FALSE(Query("GL_ARB_imaging_"));
    scripted::SetGlExtensions("GL_ARB_imagin GL_ARB_imaging_");
    EXPECT_TRUE(Query("GL_ARB_imaging"));
    EXPECT_FALSE(Query("GL_ARB_imagin"));
    EXPECT_FALSE(Query("GL_ARB_imaging_"));
}

TEST_F(QueryCallsTest, ResultIsTheByteOneOrZero) {
    EXPECT_EQ(QueryByte("GL_ARB_imaging"), 1);    // miss
    EXPECT_EQ(QueryByte("GL_ARB_imaging"), 1);    // hit
    EXPECT_EQ(QueryByte("GL_ARB_shadow"), 0);     // miss
    EXPECT_EQ(QueryByte("GL_ARB_shadow"), 0);     // hit
    EXPECT_EQ(QueryByte(""), 0);                  // refused
    EXPECT_EQ(QueryByte(nullptr), 0);
}

}  // namespace
