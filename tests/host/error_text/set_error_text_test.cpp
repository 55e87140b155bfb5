// SetErrorText replaces the current text whole and never writes past its
// 1024 characters; under AddressSanitizer an overrun fails here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "query/error_text.h"

namespace {

TEST(SetErrorText, ReplacesTheWholeText) {
    SetErrorText("Failed to install extension <%s>\n", "glGetFramebufferAttachmentParameterivEXT");
    SetErrorText("Failed to install extension <%s>\n", "glBlendColor");
    EXPECT_STREQ(ErrorText(), "Failed to install extension <glBlendColor>\n");
}

TEST(SetErrorText, CutsALongerTextAt1023Characters) {
    for (const std::size_t length : {1022u, 1023u, 1024u, 1025u, 5000u}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'x');
        SetErrorText("%s", text.c_str());
        EXPECT_EQ(std::string(ErrorText()), text.substr(0, ErrorTextSize - 1));
    }
    SetErrorText("%s", "short");
    EXPECT_STREQ(ErrorText(), "short");
}

// A reader may hold a text while another thread records the next failure:
// what it holds is never written again, and the same text is not written
// twice.
TEST(SetErrorText, ATextOnceCurrentNeverChanges) {
    SetErrorText("Failed to install extension <%s>\n", "glGetFramebufferAttachmentParameterivEXT");
    const char* held = ErrorText();
    const std::string copy = held;
    SetErrorText("Failed to install extension <%s>\n", "glGetFramebufferAttachmentParameterivEXT");
    EXPECT_EQ(ErrorText(), held);
    SetErrorText("Failed to install extension <%s>\n", "glBlendColor");
    EXPECT_NE(ErrorText(), held);
    EXPECT_STREQ(ErrorText(), "Failed to install extension <glBlendColor>\n");
    EXPECT_EQ(held, copy);
}

}  // namespace
