// SetErrorText replaces the whole text and never writes past its 1024
// characters; under AddressSanitizer an overrun fails here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/state.h"

namespace {

TEST(SetErrorText, ReplacesTheWholeText) {
    SetErrorText("Failed to install extension <%s>\n", "glGetFramebufferAttachmentParameterivEXT");
    SetErrorText("Failed to install extension <%s>\n", "glBlendColor");
    EXPECT_STREQ(ErrorText, "Failed to install extension <glBlendColor>\n");
}

TEST(SetErrorText, CutsALongerTextAt1023Characters) {
    for (const std::size_t length : {1022u, 1023u, 1024u, 1025u, 5000u}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'x');
        SetErrorText("%s", text.c_str());
        EXPECT_EQ(std::string(ErrorText), text.substr(0, 1023));
        EXPECT_EQ(ErrorText[ErrorTextSize - 1], '\0');
    }
    SetErrorText("%s", "short");
    EXPECT_STREQ(ErrorText, "short");
}

}  // namespace
