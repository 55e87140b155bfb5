// Loading and unloading: a library loaded again starts from nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "entry_table.h"
#include "library_test.h"
#include "recording_functions.h"

namespace {

using LifecycleTest = LibraryTest;

TEST_F(LifecycleTest, LoadingCallsNoDriverFunction) {
    scripted::ResolveEverything();
    scripted::SetGlExtensions("GL_A");
    ASSERT_TRUE(Unload());
    scripted::ClearLog();
    Load();
    EXPECT_TRUE(scripted::Log().empty());
    EXPECT_STREQ(ErrorText(), "");
}

TEST_F(LifecycleTest, LoadedAgainAfterUnloadStartsFromTheInitialState) {
    recording::calls.clear();
    ResolveEveryEntryBut({"glDepthBoundsEXT"});
    scripted::SetGlExtensions("GL_ARB_multitexture");
    scripted::SetWglExtensions("WGL_ARB_pbuffer");
    scripted::Resolve("glActiveTextureARB", recording::AsProc(&recording::ActiveTextureARB));
    EXPECT_TRUE(Query("GL_ARB_multitexture"));
    EXPECT_FALSE(Query("GL_ARB_imaging"));
    Get<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB")(GL_TEXTURE0);
    ASSERT_EQ(recording::calls.size(), 1u);
    ASSERT_EQ(ErrorText(), FailureText("glDepthBoundsEXT"));

    ASSERT_TRUE(Unload());
    // The new context lists the opposite of what the old one did.
    scripted::SetGlExtensions("GL_ARB_imaging");
    Load();

    EXPECT_STREQ(ErrorText(), "");
    Get<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB")(GL_TEXTURE0);
    EXPECT_EQ(recording::calls.size(), 1u) << "a slot survived the reload";

    // Empty slots: the whole table is asked for again. Empty cache: both
    // answers are computed afresh, and the WGL entry point is looked up again.
    scripted::ClearLog();
    EXPECT_FALSE(Query("GL_ARB_multitexture"));
    const std::vector<scripted::DriverCall> first = scripted::Log();
    EXPECT_EQ(PassLookupsIn(first), TableNames());
    const std::vector<scripted::DriverCall> own = WithoutPassLookups(first);
    EXPECT_EQ(std::count(own.begin(), own.end(), LookupCall("wglGetExtensionsStringARB")), 1);
    EXPECT_EQ(std::count(own.begin(), own.end(), GetStringCall("0x1f03")), 1);
    // The WGL entry point it found is kept.
    const std::vector<scripted::DriverCall> second = QueryCallsDuring([&] { EXPECT_TRUE(Query("GL_ARB_imaging")); });
    EXPECT_EQ(std::count(second.begin(), second.end(), GetStringCall("0x1f03")), 1);
    for (const scripted::DriverCall& call : WithoutPassLookups(second)) EXPECT_NE(call.op, "wglGetProcAddress");
    if (kEveryQueryRetriesEmptyEntries) EXPECT_EQ(PassLookupsIn(second), std::vector<std::string>{"glDepthBoundsEXT"});
    EXPECT_EQ(ErrorText(), FailureText("glDepthBoundsEXT"));
}

}  // namespace
