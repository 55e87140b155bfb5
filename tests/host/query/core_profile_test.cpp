// Contexts that give no GL list but list their extensions one by one
// (glGetStringi), as core profiles do: what the query answers, which driver
// calls it makes, and what it keeps. The scripted context tells no version,
// so the query tries the GL list first (context_kinds_test.cpp has contexts
// that tell theirs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_test.h"

namespace {

using scripted::DriverCall;
using Calls = std::vector<DriverCall>;

const DriverCall kVersion = VersionCall();
const DriverCall kGlList = GetStringCall("0x1f03");
const DriverCall kIndexedLookup = LookupCall("glGetStringi");
const DriverCall kCount = {"glGetIntegerv", "0x821d"};
const DriverCall kWglLookup = LookupCall("wglGetExtensionsStringARB");
const DriverCall kCurrentDC = {"wglGetCurrentDC", "0xc0de"};
const DriverCall kWglList = {"wglGetExtensionsStringARB", "0xc0de"};

DriverCall NameAt(int index) { return {"glGetStringi", "0x1f03 " + std::to_string(index)}; }

// The calls of one miss in a core-profile context whose search reads the
// first `names_read` indexed names.
Calls CoreMiss(int names_read, bool wgl_looked_up) {
    Calls calls{kVersion, kGlList, kIndexedLookup, kCount};
    if (wgl_looked_up) calls.push_back(kWglLookup);
    calls.push_back(kCurrentDC);
    calls.push_back(kWglList);
    for (int i = 0; i < names_read; ++i) calls.push_back(NameAt(i));
    return calls;
}

const scripted::IndexedNames kCoreNames = {
    "GL_ARB_multitexture", "GL_ARB_shadow_ambient", std::nullopt, "GL_ARB_imaging", "GL_A GL_B", "GL_ARB_imaging",
};
// The same names, each index answered.
const scripted::IndexedNames kWholeCoreNames = {
    "GL_ARB_multitexture", "GL_ARB_shadow_ambient", "GL_ARB_imaging", "GL_A GL_B", "GL_ARB_imaging",
};

class CoreProfileTest : public LibraryTest {
protected:
    CoreProfileTest() {
        scripted::ResolveEverything();
        scripted::SetCurrentDC(reinterpret_cast<HDC>(0xc0de));
        scripted::SetGlExtensions(std::nullopt);
        scripted::SetIndexedExtensions(kCoreNames);
        scripted::SetWglExtensions("WGL_ARB_pbuffer WGL_ARB_pixel_format");
        Query("");  // fills the table; reads no list
    }

    // Whether the answer to `name` was stored: asked again under lists that
    // say the opposite, it reads nothing and stays.
    bool Stored(const char* name, bool answer) {
        scripted::SetIndexedExtensions(answer ? scripted::IndexedNames{"GL_other"} : scripted::IndexedNames{name});
        scripted::SetWglExtensions(answer ? "WGL_other" : name);
        bool again = !answer;
        const Calls calls = QueryCallsDuring([&] { again = Query(name); });
        return calls.empty() && again == answer;
    }
};

TEST_F(CoreProfileTest, AnswersFromTheIndexedNamesAndTheWglList) {
    struct Case {
        const char* name;
        bool expected;
    };
    for (const Case c : {Case{"GL_ARB_imaging", true}, Case{"GL_ARB_multitexture", true},
                         Case{"WGL_ARB_pbuffer", true}, Case{"WGL_ARB_pixel_format", true},
                         Case{"GL_ARB_shadow", false},            // a prefix of an indexed name
                         Case{"GL_ARB_shadow_ambient_", false},   // longer than an indexed name
                         Case{"GL_A", false},                     // a word of an indexed name holding a space
                         Case{"GL_ARB_vertex_program", false},    // absent
                         Case{"gl_arb_imaging", false}}) {
        // An index the driver gives no name for leaves "not listed" unknown:
        // that answer is not kept.
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (whole ? ", every index named" : ", an index unnamed"));
            scripted::Reset();
            Load();
            scripted::ResolveEverything();
            scripted::SetCurrentDC(reinterpret_cast<HDC>(0xc0de));
            scripted::SetIndexedExtensions(whole ? kWholeCoreNames : kCoreNames);
            scripted::SetWglExtensions("WGL_ARB_pbuffer WGL_ARB_pixel_format");
            EXPECT_EQ(Query(c.name), c.expected);
            EXPECT_EQ(Stored(c.name, c.expected), c.expected || whole);
            ASSERT_TRUE(Unload());
        }
    }
}

TEST_F(CoreProfileTest, JoinedOrSpacedNamesAreRefusedBeforeAnyList) {
    for (const char* name : {"GL_ARB_multitexture GL_ARB_imaging", "GL_A GL_B", "", " GL_ARB_imaging"}) {
        bool answer = true;
        EXPECT_TRUE(QueryCallsDuring([&] { answer = Query(name); }).empty()) << name;
        EXPECT_FALSE(answer) << name;
    }
}

TEST_F(CoreProfileTest, MissCallsTheDriverInOrderAndStopsAtTheFoundName) {
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("GL_ARB_shadow_ambient")); }), CoreMiss(2, true));
    // The WGL entry point is kept; glGetStringi is asked for again, under
    // whatever context is current now. A null index is skipped.
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("GL_ARB_imaging")); }), CoreMiss(4, false));
    // Found only in the WGL list: every indexed name is read first.
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("WGL_ARB_pbuffer")); }), CoreMiss(6, false));
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_FALSE(Query("GL_ARB_vertex_program")); }), CoreMiss(6, false));
}

TEST_F(CoreProfileTest, WithoutTheWglEntryTheIndexedNamesAloneAnswer) {
    scripted::SetWglExtensions(std::nullopt);
    const Calls without_wgl{kVersion, kGlList, kIndexedLookup, kCount, kWglLookup,
                            LookupCall("wglGetExtensionsStringEXT"), NameAt(0)};
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("GL_ARB_multitexture")); }), without_wgl);
    // A WGL name not among the GL names is not known to be missing.
    EXPECT_FALSE(Query("WGL_ARB_pbuffer"));
    scripted::SetWglExtensions("WGL_ARB_pbuffer");
    EXPECT_TRUE(Query("WGL_ARB_pbuffer"));
}

// No indexed list either: as with no context at all, false and nothing kept.
TEST_F(CoreProfileTest, NoIndexedListAnswersFalseAndKeepsNothing) {
    struct Case {
        const char* label;
        std::optional<scripted::IndexedNames> names;
        std::optional<GLint> count;  // nullopt: the context has no GL_NUM_EXTENSIONS
        Calls calls;
    };
    const std::vector<Case> cases = {
        {"no glGetStringi", std::nullopt, 3, {kVersion, kGlList, kIndexedLookup}},
        {"zero names", kCoreNames, 0, {kVersion, kGlList, kIndexedLookup, kCount}},
        {"negative count", kCoreNames, -1, {kVersion, kGlList, kIndexedLookup, kCount}},
        {"no GL_NUM_EXTENSIONS", scripted::IndexedNames{}, std::nullopt, {kVersion, kGlList, kIndexedLookup, kCount}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        scripted::SetIndexedExtensions(c.names);
        scripted::SetExtensionCount(c.count);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(QueryCallsDuring([&] { EXPECT_FALSE(Query("WGL_ARB_pbuffer")); }), c.calls);
        }
    }
    // Once an indexed list appears, the name is searched for the first time.
    scripted::SetIndexedExtensions(kCoreNames);
    scripted::SetExtensionCount(std::nullopt);
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("WGL_ARB_pbuffer")); }), CoreMiss(6, true));
}

TEST_F(CoreProfileTest, StandInAnswersForGlGetStringiAreNeverCalled) {
    for (const std::intptr_t stand_in : {1, 2, 3, -1}) {
        scripted::SetLookupAnswer("glGetStringi", stand_in);
        EXPECT_EQ(QueryCallsDuring([&] { EXPECT_FALSE(Query("GL_ARB_imaging")); }), (Calls{kVersion, kGlList, kIndexedLookup}))
            << stand_in;
    }
}

TEST_F(CoreProfileTest, CountBeyondTheNamesReadsOnlyUpToTheCount) {
    // A driver whose count is larger than its list answers null past the end.
    scripted::SetExtensionCount(8);
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_FALSE(Query("GL_ARB_absent")); }), CoreMiss(8, true));
    // And one whose count is smaller hides the rest.
    scripted::SetExtensionCount(3);
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_FALSE(Query("GL_ARB_imaging")); }), CoreMiss(3, false));
}

// A context with a GL list makes exactly the calls it always did, even when
// the driver also offers the indexed names.
TEST_F(CoreProfileTest, GlListMeansNoIndexedCalls) {
    scripted::SetGlExtensions("GL_ARB_vertex_program GL_EXT_only_in_the_list");
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_FALSE(Query("GL_ARB_imaging")); }),
              (Calls{kVersion, kGlList, kWglLookup, kCurrentDC, kWglList}));
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("GL_EXT_only_in_the_list")); }),
              (Calls{kVersion, kGlList, kCurrentDC, kWglList}));
}

TEST_F(CoreProfileTest, FlagsAnswerFromTheIndexedNames) {
    EXPECT_TRUE(Get<bool (*)()>("HasGL_ARB_multitexture")());
    EXPECT_TRUE(Get<bool (*)()>("HasWGL_ARB_pbuffer")());
    EXPECT_FALSE(Get<bool (*)()>("HasGL_ARB_shadow")());
    // The flag and the query share the stored answer.
    EXPECT_TRUE(QueryCallsDuring([&] { EXPECT_TRUE(Query("GL_ARB_multitexture")); }).empty());
}

}  // namespace
