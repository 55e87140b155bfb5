// A 3.2 core-profile context as the first the library sees. Its version and
// profile say that glGetString(GL_EXTENSIONS) is gone, as native drivers
// answer it there with null and GL_INVALID_ENUM, so the query reads the
// indexed names straight away. Wine still gives a GL list in a core profile,
// and a different one: the compatibility context's names, while glGetStringi
// gives Mesa's core ones. The query answers from the indexed names alone,
// and leaves no GL error and no debug message behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "driver.h"
#include "fresh_library.h"
#include "gl_window.h"

namespace {

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The first and last names and some in between: every query of a core
// context runs a pass that costs tens of milliseconds under Wine.
std::vector<std::string> Sample(const std::vector<std::string>& names) {
    std::vector<std::string> some;
    const std::size_t step = names.size() / 16 + 1;
    for (std::size_t i = 0; i < names.size(); i += step) some.push_back(names[i]);
    if (!names.empty() && some.back() != names.back()) some.push_back(names.back());
    return some;
}

// Debug messages the driver sent while it was on, synchronously.
int messages = 0;
std::string first_message;

void APIENTRY CountMessage(GLenum, GLenum, GLuint, GLenum, GLsizei length, const GLchar* text, const void*) {
    if (messages++ == 0) first_message.assign(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

}  // namespace

TEST(CoreProfile, FirstContextAnswersFromTheIndexedNames) {
    ASSERT_FRESH_LIBRARY();
    GlWindow window(GlWindow::Profile::Core);
    ASSERT_GL_WINDOW(window);
    const std::string gl_list = driver::GlExtensions();
    const std::string wgl_list = driver::WglExtensions();
    const std::vector<std::string> gl_names = Sorted(driver::WordsOf(gl_list));
    const std::vector<std::string> indexed = Sorted(driver::IndexedNames());
    ASSERT_FALSE(indexed.empty()) << "a 3.2 context without glGetStringi or GL_NUM_EXTENSIONS";
    for (const std::string& name : indexed) {
        EXPECT_TRUE(!name.empty() && name.find(' ') == std::string::npos && name != "(null)")
            << "not one whole name: \"" << name << "\"";
    }
    // The GL list's names that neither the indexed names nor the WGL list hold.
    std::vector<std::string> only_listed;
    std::set_difference(gl_names.begin(), gl_names.end(), indexed.begin(), indexed.end(),
                        std::back_inserter(only_listed));
    only_listed.erase(std::remove_if(only_listed.begin(), only_listed.end(),
                                     [&](const std::string& name) { return driver::Lists(wgl_list, name); }),
                      only_listed.end());
    ASSERT_FALSE(only_listed.empty());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // One query of each kind with the driver's debug output on (it slows
    // every GL call down): none may leave an error or send a message.
    const auto debug_callback = driver::Function<PFNGLDEBUGMESSAGECALLBACKPROC>("glDebugMessageCallback");
    ASSERT_NE(debug_callback, nullptr) << "no glDebugMessageCallback in a 3.2 core profile";
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    debug_callback(&CountMessage, nullptr);
    glEnable(0);  // an error of the test's own: the callback is heard
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    ASSERT_GT(messages, 0) << "the driver sent no debug message for an error";
    messages = 0;
    EXPECT_TRUE(glExtensionSupported(indexed.back().c_str())) << indexed.back();
    EXPECT_FALSE(glExtensionSupported(only_listed.front().c_str())) << only_listed.front();
    EXPECT_TRUE(glExtensionSupported("WGL_ARB_pbuffer"));
    EXPECT_FALSE(glExtensionSupported("GL_BRISEL_not_an_extension"));
    EXPECT_EQ(HasGL_ARB_shader_objects(),
              std::binary_search(indexed.begin(), indexed.end(), std::string("GL_ARB_shader_objects")));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(messages, 0) << "the first: " << first_message;
    debug_callback(nullptr, nullptr);
    glDisable(GL_DEBUG_OUTPUT);

    for (const std::string& name : Sample(indexed)) EXPECT_TRUE(glExtensionSupported(name.c_str())) << name;
    for (const std::string& name : Sample(only_listed)) {
        EXPECT_FALSE(glExtensionSupported(name.c_str())) << name << " is only in the GL list";
    }
    EXPECT_TRUE(glExtensionSupported(driver::WordsOf(wgl_list).front().c_str()));
    const std::string prefix = indexed.back().substr(0, indexed.back().size() - 1);
    EXPECT_EQ(glExtensionSupported(prefix.c_str()), std::binary_search(indexed.begin(), indexed.end(), prefix))
        << prefix;
    EXPECT_NE(glCreateProgram(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
