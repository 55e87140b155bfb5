// An OpenGL ES 3.2 context (WGL_EXT_create_context_es2_profile): Wine answers
// glGetString(GL_EXTENSIONS) there with its desktop list, one for the whole
// process, while the context's own glGetStringi lists its ES names. The
// query, the flags and the load call answer from those indexed names and the
// WGL list alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "driver.h"
#include "gl_window.h"
#ifdef BRISEL_COMPLETE_TABLE
#  include "brisel46.h"
#else
#  include "brisel.h"
#endif

namespace {

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

bool Holds(const std::vector<std::string>& sorted, const std::string& name) {
    return std::binary_search(sorted.begin(), sorted.end(), name);
}

// Brisel looks up every missing function again at each query, tens of
// milliseconds in a context made with attributes: it is asked a sample.
std::vector<std::string> Checked(const std::vector<std::string>& names) {
#ifdef BRISEL_COMPLETE_TABLE
    return names;
#else
    std::vector<std::string> some;
    const std::size_t step = names.size() / 24 + 1;
    for (std::size_t i = 0; i < names.size(); i += step) some.push_back(names[i]);
    if (!names.empty() && some.back() != names.back()) some.push_back(names.back());
    return some;
#endif
}

struct Flag {
    const char* name;
    bool (*has)();
};
const Flag kFlags[] = {
#define PRESENCE_FLAG(extension) {#extension, &Has##extension},
#include "brisel_presence_flags.inc"
#undef PRESENCE_FLAG
};

}  // namespace

TEST(EsContext, AnswersFromItsOwnIndexedNames) {
    GlWindow window(3, 2, GlWindow::Profile::Es);
    ASSERT_GL_WINDOW(window);
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    ASSERT_EQ(std::string(version).rfind("OpenGL ES 3.2", 0), 0u) << version;
    const std::vector<std::string> indexed = Sorted(driver::IndexedNames());
    ASSERT_FALSE(indexed.empty()) << "an ES 3.2 context without glGetStringi names";
    const std::vector<std::string> wgl = Sorted(driver::WordsOf(driver::WglExtensions()));
    ASSERT_FALSE(wgl.empty());
    // The GL list's names that neither the indexed names nor the WGL list hold.
    std::vector<std::string> gl_only;
    for (const std::string& name : Sorted(driver::WordsOf(driver::GlExtensions()))) {
        if (!Holds(indexed, name) && !Holds(wgl, name)) gl_only.push_back(name);
    }
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(briselLoadGL(), BRISEL_GL_VERSION(3, 2));
    const double load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (const std::string& name : Checked(indexed)) EXPECT_TRUE(glExtensionSupported(name.c_str())) << name;
    for (const std::string& name : Checked(wgl)) EXPECT_TRUE(glExtensionSupported(name.c_str())) << name;
    for (const std::string& name : Checked(gl_only)) {
        EXPECT_FALSE(glExtensionSupported(name.c_str())) << name << " is only in the desktop GL list";
    }
    for (const Flag& flag : kFlags) {
        EXPECT_EQ(flag.has(), Holds(indexed, flag.name) || Holds(wgl, flag.name)) << flag.name;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::printf("ES 3.2: %zu indexed names, %zu WGL names, %zu names only in the GL list; the load call %.2f ms; error text \"%s\"\n",
                indexed.size(), wgl.size(), gl_only.size(), load_ms, glGetErrorX());
}
