// Contexts come and go; the library's answers and filled slots stay. A
// stored answer shows itself in the gap between two contexts, when there is
// no list to compute one from.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "fresh_library.h"
#include "gl_window.h"

namespace {

const char AskedUnderTheFirst[] = "GL_ARB_multitexture";
// Listed by both: the compatibility context's GL list, the core one's indexed names.
const char AskedInTheGap[] = "GL_ARB_framebuffer_object";
const char LastFailure[] = "Failed to install extension <glStringMarkerGREMEDY>\n";

}  // namespace

TEST(SecondContext, StoredAnswersStandAndFilledSlotsKeepForwarding) {
    ASSERT_FRESH_LIBRARY();
    auto first = std::make_unique<GlWindow>();
    ASSERT_GL_WINDOW(*first);
    ASSERT_TRUE(driver::Lists(driver::GlExtensions(), AskedInTheGap));
    ASSERT_TRUE(glExtensionSupported(AskedUnderTheFirst));
    ASSERT_NE(glCreateProgram(), 0u);
    first.reset();

    ASSERT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(glExtensionSupported(AskedUnderTheFirst)) << "the stored answer is gone";
    EXPECT_FALSE(glExtensionSupported(AskedInTheGap));

    // The second context is a 3.2 core one, made after the first was deleted.
    GlWindow second(GlWindow::Profile::Core);
    ASSERT_GL_WINDOW(second);
    const std::vector<std::string> indexed = driver::IndexedNames();
    ASSERT_NE(std::find(indexed.begin(), indexed.end(), AskedInTheGap), indexed.end());
    // Slots filled under the first context forward under this one, before and
    // after its first query.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    EXPECT_NE(buffer, 0u);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    EXPECT_EQ(glIsBuffer(buffer), GL_TRUE);

    EXPECT_TRUE(glExtensionSupported(AskedInTheGap)) << "a false from the gap was stored";
    EXPECT_TRUE(glExtensionSupported(AskedUnderTheFirst));
    EXPECT_STREQ(glGetErrorX(), LastFailure);

    const GLuint program = glCreateProgram();
    EXPECT_NE(program, 0u);
    EXPECT_EQ(glIsProgram(program), GL_TRUE);
    glDeleteProgram(program);
    glDeleteBuffers(1, &buffer);
    EXPECT_EQ(glIsBuffer(buffer), GL_FALSE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
