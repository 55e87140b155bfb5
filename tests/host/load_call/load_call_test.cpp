// briselLoadGL, the header's own load call, over the library loaded afresh:
// it runs the query's pass, then reads GL_VERSION once and packs it.
#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "library_test.h"

namespace {

QueryFn loaded_query = nullptr;
TextFn loaded_version = nullptr;

}  // namespace

// The two exports the header's code calls, here those of the library the
// fixture loaded (the test program does not link it).
extern "C" bool glExtensionSupported(const char* name) { return loaded_query(name); }
extern "C" const char* glVersion(void) { return loaded_version(); }

namespace {

class LoadCallTest : public LibraryTest {
protected:
    LoadCallTest() {
        loaded_query = Get<QueryFn>("glExtensionSupported");
        loaded_version = Get<TextFn>("glVersion");
    }
};

struct VersionText {
    std::optional<std::string> text;
    int packed;
};

void PrintTo(const VersionText& v, std::ostream* out) { *out << (v.text ? "\"" + *v.text + "\"" : "null"); }

const VersionText VersionTexts[] = {
    {"4.5 (Core Profile) Mesa 22.3.6", 40005},
    {"4.5 (Compatibility Profile) Mesa 22.3.6", 40005},
    {"2.1 Mesa 22.3.6", 20001},
    {"4.6.0 NVIDIA 535.54.03", 40006},
    {"3.3.0 - Build 31.0.101.2111", 30003},
    {"1.1.0", 10001},
    {"10.12", 100012},
    {"OpenGL ES 3.2 Mesa 22.3.6", 30002},
    {"OpenGL ES 2.0", 20000},
    {"OpenGL ES-CM 1.1 Mesa 22.3.6", 10001},
    // Not a version: what a pointer loader calls a failed load.
    {std::nullopt, 0},
    {"", 0},
    {"Mesa 22.3.6", 0},
    {" 4.5", 0},
    {"4", 0},
    {"4.", 0},
    {".5", 0},
    {"4,5", 0},
    {"OpenGL ES", 0},
    {"OpenGL ES-CM", 0},
    // Five digits do not fit the packing; nor do more than an int holds.
    {"4.10000", 0},
    {"12345.1", 0},
    {"99999999999999999999.1", 0},
};

class LoadCallVersionTest : public LoadCallTest, public ::testing::WithParamInterface<VersionText> {};

TEST_P(LoadCallVersionTest, PacksTheVersionOfGlVersionsText) {
    scripted::SetString(GL_VERSION, GetParam().text);
    const int version = briselLoadGL();
    EXPECT_EQ(version, GetParam().packed);
    if (GetParam().packed != 0) {
        EXPECT_EQ(BRISEL_GL_VERSION(BRISEL_GL_VERSION_MAJOR(version), BRISEL_GL_VERSION_MINOR(version)), version);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, LoadCallVersionTest, ::testing::ValuesIn(VersionTexts));

TEST_F(LoadCallTest, RunsThePassThenReadsTheVersionOnceAndNoList) {
    ResolveEveryEntryBut({"glCreateProgram"});
    scripted::SetGlExtensions("GL_ARB_multitexture");
    scripted::SetString(GL_VERSION, "4.5 (Compatibility Profile) Mesa 22.3.6");
    scripted::SetString(GL_RENDERER, "llvmpipe");

    int version = 0;
    const std::vector<scripted::DriverCall> calls = CallsDuring([&] { version = briselLoadGL(); });
    EXPECT_EQ(version, BRISEL_GL_VERSION(4, 5));
    // The lookups of any first query (every entry, or the complete library's
    // what the context offers); then GL_VERSION alone: the empty name is
    // refused before any list is read.
    const std::vector<std::string> lookups = PassLookupsIn(calls);
    if (kLooksUpOnlyWhatTheContextOffers) {
        EXPECT_EQ(std::count(lookups.begin(), lookups.end(), "glCreateProgram"), 1);
        EXPECT_EQ(std::count(lookups.begin(), lookups.end(), "glStringMarkerGREMEDY"), 0);
    } else {
        EXPECT_EQ(lookups, TableNames());
    }
    EXPECT_EQ(WithoutPassLookups(calls), std::vector<scripted::DriverCall>{VersionCall()});
    EXPECT_EQ(ErrorText(), FailureText("glCreateProgram"));

    // Again under the same context: Brisel asks for the missing entry again,
    // Brisel46 only which context is current.
    const std::vector<scripted::DriverCall> again = CallsDuring([&] { version = briselLoadGL(); });
    EXPECT_EQ(version, BRISEL_GL_VERSION(4, 5));
    EXPECT_EQ(SameContextCalls(again), SameContextExpected({"glCreateProgram"}, {VersionCall()}));
}

TEST_F(LoadCallTest, WithoutAContextReturnsZeroAndLooksUpNothing) {
    ResolveEveryEntryBut();
    scripted::SetCurrentContext(nullptr);
    scripted::SetString(GL_VERSION, std::nullopt);

    int version = -1;
    const std::vector<std::string> lookups = LookupsDuring([&] { version = briselLoadGL(); });
    EXPECT_EQ(version, 0);
#ifdef BRISEL_COMPLETE_TABLE
    EXPECT_TRUE(lookups.empty());
    EXPECT_STREQ(ErrorText(), "");
#else
    (void)lookups;  // Brisel's pass asks the driver whatever is current.
#endif
}

}  // namespace
