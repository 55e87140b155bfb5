// The extension query and the presence flags against Mesa's own lists, and the
// driver strings against opengl32's.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "driver.h"
#include "fresh_library.h"
#include "gl_window.h"
#include "linked_exports.h"

namespace {

// Checks the library's answers about extensions and driver strings against what the driver itself
// reports. SetUp opens a GL window and reads the driver's GL and WGL lists, which the tests use as
// the expected truth. The tests then ask the library through its presence flags,
// glExtensionSupported and the string getters, and compare. The last test also needs a library
// that nothing has queried yet.
class ExtensionQuery : public ::testing::Test {
protected:
    // The window comes first because the lists are read under its context. A fatal failure here
    // skips the test body, so the tests may call back() and front() on the split lists.
    void SetUp() override {
        ASSERT_GL_WINDOW(window_);
        gl_list_ = driver::GlExtensions();
        wgl_list_ = driver::WglExtensions();
        ASSERT_FALSE(gl_list_.empty()) << "the driver lists no GL extension";
        ASSERT_FALSE(wgl_list_.empty()) << "the driver has no wglGetExtensionsStringARB list";
    }

    GlWindow window_;
    std::string gl_list_;
    std::string wgl_list_;
};

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF.
std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TEST_F(ExtensionQuery, PresenceFlagsAnswerWhatTheDriverLists) {
    unsigned listed = 0;
    // Index i pairs a table row with its linked function, so both arrays must keep the same order.
    for (std::size_t i = 0; i < std::size(entry_points::PresenceFlags); ++i) {
        const std::string extension = entry_points::PresenceFlags[i].extension;
        const bool expected = driver::Lists(gl_list_, extension) || driver::Lists(wgl_list_, extension);
        listed += expected;
        EXPECT_EQ(linked::PresenceFlags[i](), expected) << entry_points::PresenceFlags[i].export_name;
    }
    // Mesa lists these; a driver that lists none of the flags would prove nothing.
    EXPECT_TRUE(HasGL_ARB_multitexture());
    EXPECT_TRUE(HasGL_ARB_vertex_buffer_object());
    EXPECT_TRUE(HasGL_ARB_shader_objects());
    EXPECT_TRUE(HasWGL_ARB_pbuffer());
    EXPECT_GT(listed, 20u);
}

// The GL list does not end with a space, so the first WGL name would run into
// the last GL name if the two lists were simply glued together.
TEST_F(ExtensionQuery, BothEndsOfTheSeamBetweenTheListsAreFound) {
    const std::vector<std::string> gl_names = driver::WordsOf(gl_list_);
    const std::vector<std::string> wgl_names = driver::WordsOf(wgl_list_);
    const std::string& last_gl = gl_names.back();
    const std::string& first_wgl = wgl_names.front();
    EXPECT_EQ(first_wgl, "WGL_ARB_create_context");
    EXPECT_GT(gl_list_.rfind(last_gl), 7800u) << "the last GL name lies inside the first 7800 characters";

    EXPECT_TRUE(glExtensionSupported(last_gl.c_str())) << last_gl;
    EXPECT_TRUE(glExtensionSupported(first_wgl.c_str())) << first_wgl;
    // The glued name is what a join without a separator would wrongly contain.
    EXPECT_FALSE(glExtensionSupported((last_gl + first_wgl).c_str())) << last_gl + first_wgl;
}

TEST_F(ExtensionQuery, NamesAreCaseSensitive) {
    const std::string last_gl = driver::WordsOf(gl_list_).back();
    for (const std::string& name : {std::string("GL_ARB_multitexture"), std::string("WGL_ARB_pbuffer"), last_gl}) {
        // The exact spelling must be found first; otherwise the lower-case miss would say nothing
        // about case.
        ASSERT_TRUE(glExtensionSupported(name.c_str())) << name;
        EXPECT_FALSE(glExtensionSupported(LowerCase(name).c_str())) << LowerCase(name);
    }
    EXPECT_FALSE(glExtensionSupported("gl_ARB_multitexture"));
    EXPECT_FALSE(glExtensionSupported("GL_arb_multitexture"));
}

TEST_F(ExtensionQuery, DriverStringsAreTheDriversOwn) {
    ASSERT_FRESH_LIBRARY();
    struct Case {
        const char* (*brisel)();
        GLenum token;
    };
    for (const Case& c : {Case{glVersion, GL_VERSION}, Case{glVendor, GL_VENDOR}, Case{glRenderer, GL_RENDERER}}) {
        const auto* expected = reinterpret_cast<const char*>(glGetString(c.token));
        ASSERT_NE(expected, nullptr) << "token " << c.token;
        // The getter must return the driver's own pointer, not an equal copy. The casts make a
        // failure print addresses instead of text.
        EXPECT_EQ(static_cast<const void*>(c.brisel()), static_cast<const void*>(expected));
        EXPECT_STREQ(c.brisel(), expected);
    }
    EXPECT_STREQ(glGetErrorX(), "") << "a driver string ran the resolution pass";
}
