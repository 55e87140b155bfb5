// glGetErrorX: the library's own storage, replaced whole by each report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "entry_table.h"
#include "library_test.h"

namespace {

using ErrorTextTest = LibraryTest;

TEST_F(ErrorTextTest, IsOneStorageEmptyAtLoadWhoseTextChangesInPlace) {
    const char* first = ErrorText();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "");

    ResolveEveryEntryBut({"glBlendColor"});
    Query("GL_A");
    const char* second = ErrorText();
    EXPECT_EQ(second, first);
    EXPECT_EQ(first, FailureText("glBlendColor"));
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
    EXPECT_EQ(std::strlen(ErrorText()), FailureText("glBlendColor").size());
}

TEST_F(ErrorTextTest, LongestNameFitsWhole) {
    std::string longest;
    for (const std::string& name : TableNames()) {
        if (name.size() > longest.size()) longest = name;
    }
    ResolveEveryEntryBut({longest});
    Query("GL_A");
    EXPECT_EQ(ErrorText(), FailureText(longest));
}

}  // namespace
