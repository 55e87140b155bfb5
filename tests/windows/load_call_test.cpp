// briselLoadGL, the header's load call, as the first use of a freshly loaded
// library under each kind of context: it looks up the context's functions
// (a GL 2.0 function that did nothing before it works after it) and returns
// the version the driver states, as GL_MAJOR_VERSION and GL_MINOR_VERSION
// give it (an OpenGL ES context's ES version); 0 without a context.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#ifdef BRISEL_COMPLETE_TABLE
#  include "brisel46.h"
#else
#  include "brisel.h"
#endif
#include <GL/wglext.h>

#include "fresh_library.h"
#include "gl_window.h"

namespace {

// wglCreateContextAttribsARB's lists, and what GL_CONTEXT_PROFILE_MASK then holds.
const std::vector<int> CompatibilityAttributes = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 2,
                                                  WGL_CONTEXT_PROFILE_MASK_ARB,
                                                  WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, 0};
const std::vector<int> CoreAttributes = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 3,
                                         WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
// Wine grants OpenGL ES contexts although its list lacks WGL_EXT_create_context_es2_profile:
// Mesa gives "OpenGL ES 3.2 Mesa 22.3.6".
const std::vector<int> EsAttributes = {WGL_CONTEXT_MAJOR_VERSION_ARB, 2, WGL_CONTEXT_MINOR_VERSION_ARB, 0,
                                       WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_ES2_PROFILE_BIT_EXT, 0};

// A context made with wglCreateContextAttribsARB on the window's device
// context, current while it lives; the window's own context is current again
// after it.
class AttributeContext {
public:
    AttributeContext(const GlWindow& window, const std::vector<int>& attributes) : window_(window) {
        // The driver's pointer, not the library's export: nothing may be
        // looked up through the library before the load call.
        const auto create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
            reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
        if (create) context_ = create(window.dc(), nullptr, attributes.data());
        if (context_ && !wglMakeCurrent(window.dc(), context_)) {
            wglDeleteContext(context_);
            context_ = nullptr;
        }
    }
    ~AttributeContext() {
        if (!context_) return;
        window_.MakeCurrent();
        wglDeleteContext(context_);
    }
    AttributeContext(const AttributeContext&) = delete;
    AttributeContext& operator=(const AttributeContext&) = delete;

    bool ok() const { return context_ != nullptr; }

private:
    const GlWindow& window_;
    HGLRC context_ = nullptr;
};

// The load call as the library's first use, under the current context: the
// window's own, or one made with `attributes` whose profile mask holds `profile`.
void ExpectTheLoadCallUnder(const GlWindow& window, const std::vector<int>& attributes = {}, GLint profile = 0) {
    std::optional<AttributeContext> made;
    if (!attributes.empty()) {
        made.emplace(window, attributes);
        ASSERT_TRUE(made->ok()) << "wglCreateContextAttribsARB refused the context";
    }
    GLint major = 0, minor = 0, mask = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    ASSERT_GE(major, 3) << glGetString(GL_VERSION);
    if (profile != 0) {
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        ASSERT_EQ(mask & profile, profile) << glGetString(GL_VERSION);
    }

    EXPECT_EQ(glCreateProgram(), 0u) << "a function worked before any lookup";
    const int version = briselLoadGL();
    EXPECT_EQ(version, BRISEL_GL_VERSION(major, minor)) << glGetString(GL_VERSION);
    EXPECT_EQ(BRISEL_GL_VERSION_MAJOR(version), major);
    EXPECT_EQ(BRISEL_GL_VERSION_MINOR(version), minor);
    const GLuint program = glCreateProgram();
    EXPECT_NE(program, 0u);
    glDeleteProgram(program);
    EXPECT_EQ(briselLoadGL(), version);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each case must be its process's first use of the library.
TEST(LoadCall, UnderALegacyContext) {
    ASSERT_FRESH_LIBRARY();
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    ExpectTheLoadCallUnder(window);
}

TEST(LoadCall, UnderACompatibilityProfileContext) {
    ASSERT_FRESH_LIBRARY();
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    ExpectTheLoadCallUnder(window, CompatibilityAttributes, GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
}

TEST(LoadCall, UnderACoreProfileContext) {
    ASSERT_FRESH_LIBRARY();
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    ExpectTheLoadCallUnder(window, CoreAttributes, GL_CONTEXT_CORE_PROFILE_BIT);
}

TEST(LoadCall, UnderAnOpenGlEsContext) {
    ASSERT_FRESH_LIBRARY();
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    ExpectTheLoadCallUnder(window, EsAttributes);
}

TEST(LoadCall, WithoutAContextReturnsZeroBeforeAndAfterOne) {
    ASSERT_FRESH_LIBRARY();
    EXPECT_EQ(briselLoadGL(), 0);
    {
        GlWindow window;
        ASSERT_GL_WINDOW(window);
        EXPECT_GE(briselLoadGL(), BRISEL_GL_VERSION(1, 1));
        wglMakeCurrent(nullptr, nullptr);
        EXPECT_EQ(briselLoadGL(), 0);
    }
    EXPECT_EQ(briselLoadGL(), 0);
}

}  // namespace
