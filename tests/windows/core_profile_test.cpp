// A 3.2 core-profile context as the first the library sees. Native drivers
// give no GL list there and the query reads the indexed names instead (the
// host tests cover that path). Wine still gives a GL list in a core profile,
// and a different one: the compatibility context's names, while glGetStringi
// gives Mesa's core ones. Whenever there is a list, the query answers from it
// exactly as under a compatibility context.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "driver.h"
#include "fresh_library.h"
#include "gl_window.h"

namespace {

std::vector<std::string> IndexedNames() {
    const auto name_at = driver::Function<PFNGLGETSTRINGIPROC>("glGetStringi");
    std::vector<std::string> names;
    if (!name_at) return names;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto name = reinterpret_cast<const char*>(name_at(GL_EXTENSIONS, static_cast<GLuint>(i)));
        names.push_back(name ? name : "(null)");
    }
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(CoreProfile, FirstContextAnswersFromTheGlListWhenThereIsOne) {
    ASSERT_FRESH_LIBRARY();
    GlWindow window(GlWindow::Profile::Core);
    ASSERT_GL_WINDOW(window);
    const std::string gl_list = driver::GlExtensions();
    const std::string wgl_list = driver::WglExtensions();
    ASSERT_FALSE(gl_list.empty()) << "this driver gives no GL list in a core profile";
    const std::vector<std::string> gl_names = Sorted(driver::WordsOf(gl_list));
    const std::vector<std::string> indexed = Sorted(IndexedNames());
    ASSERT_FALSE(indexed.empty()) << "a 3.2 context without glGetStringi or GL_NUM_EXTENSIONS";
    for (const std::string& name : indexed) {
        EXPECT_TRUE(!name.empty() && name.find(' ') == std::string::npos && name != "(null)")
            << "not one whole name: \"" << name << "\"";
    }

    std::vector<std::string> only_listed, only_indexed;
    std::set_difference(gl_names.begin(), gl_names.end(), indexed.begin(), indexed.end(),
                        std::back_inserter(only_listed));
    std::set_difference(indexed.begin(), indexed.end(), gl_names.begin(), gl_names.end(),
                        std::back_inserter(only_indexed));
    for (const std::string& name : only_listed) {
        EXPECT_TRUE(glExtensionSupported(name.c_str())) << name << " is in the GL list";
    }
    for (const std::string& name : only_indexed) {
        EXPECT_FALSE(glExtensionSupported(name.c_str())) << name << " is only among the indexed names";
    }
    for (const std::string& name : {gl_names.front(), gl_names.back(), driver::WordsOf(wgl_list).front(),
                                    std::string("WGL_ARB_pbuffer")}) {
        EXPECT_TRUE(glExtensionSupported(name.c_str())) << name;
    }
    const std::string prefix = gl_names.back().substr(0, gl_names.back().size() - 1);
    EXPECT_EQ(glExtensionSupported(prefix.c_str()), driver::Lists(gl_list, prefix)) << prefix;
    EXPECT_FALSE(glExtensionSupported("GL_BRISEL_not_an_extension"));
    EXPECT_EQ(HasGL_ARB_shader_objects(), driver::Lists(gl_list, "GL_ARB_shader_objects"));
    EXPECT_NE(glCreateProgram(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
