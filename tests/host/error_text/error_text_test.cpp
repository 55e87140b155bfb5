// glGetErrorX: the library's own storage, each text written once, whole, and
// kept until the library is unloaded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "entry_table.h"
#include "library_test.h"

namespace {

using ErrorTextTest = LibraryTest;

TEST_F(ErrorTextTest, EmptyAtLoadThenEachTextInStorageOfItsOwn) {
    const char* at_load = ErrorText();
    ASSERT_NE(at_load, nullptr);
    EXPECT_STREQ(at_load, "");

    ResolveEveryEntryBut({"glBlendColor", "glDepthBoundsEXT"});
    Query("GL_A");
    const char* first = ErrorText();
    // Two entries are missing, and the text names the one that failed last.
    EXPECT_EQ(first, FailureText("glDepthBoundsEXT"));
    EXPECT_STREQ(at_load, "");
    Query("GL_A");
    // Both sides are const char*, so this compares addresses: the repeated failure must leave the
    // very same storage current.
    EXPECT_EQ(ErrorText(), first) << "the same failure wrote its text again";

    // Another context offers glDepthBoundsEXT: another last failure.
    ResolveEveryEntryBut({"glBlendColor"});
    scripted::MakeAnotherContextCurrent();
    Query("GL_A");
    EXPECT_EQ(ErrorText(), FailureText("glBlendColor"));
    // Here the characters are compared, not the address: the second failure must have gone to
    // other storage for the held text to survive.
    EXPECT_EQ(first, FailureText("glDepthBoundsEXT")) << "a text handed out changed";
}

TEST_F(ErrorTextTest, ShorterLaterNameLeavesNothingOfTheLongerOne) {
    const std::string longer = "glGetFramebufferAttachmentParameterivEXT";
    ResolveEveryEntryBut({"glBlendColor", longer});
    Query("GL_A");
    ASSERT_EQ(ErrorText(), FailureText(longer));

    scripted::MakeAnotherContextCurrent();
    ResolveEveryEntryBut({"glBlendColor"});
    Query("GL_A");
    EXPECT_EQ(ErrorText(), FailureText("glBlendColor"));
    // The names have 40 and 12 characters, so a text written over the old one without its own
    // terminator would come out 28 characters too long.
    EXPECT_EQ(std::strlen(ErrorText()), FailureText("glBlendColor").size());
}

TEST_F(ErrorTextTest, LongestNameFitsWhole) {
    std::string longest;
    // Taking the name from the table keeps the test valid when a longer entry is added; among
    // equally long names the first one is used.
    for (const std::string& name : TableNames()) {
        if (name.size() > longest.size()) longest = name;
    }
    ResolveEveryEntryBut({longest});
    Query("GL_A");
    EXPECT_EQ(ErrorText(), FailureText(longest));
}

}  // namespace
