// The library as loaded, and the library queried while no context is current:
// until a query runs under a context, nothing reaches the driver.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "fresh_library.h"
#include "gl_window.h"
#include "linked_exports.h"

namespace {

using Names = std::vector<std::string>;
using Values = std::vector<double>;

const char LastFailure[] = "Failed to install extension <glStringMarkerGREMEDY>\n";

// Forwarders that change state the test can read back through opengl32, and
// whether they did.
struct StateProbe {
    bool blend_color_set;
    bool active_texture_set;
    bool vertex_attribute_read;
};

StateProbe ProbeForwarders() {
    glBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
    glActiveTexture(GL_TEXTURE1);
    double attribute[4] = {-7, -7, -7, -7};
    glGetVertexAttribdv(1, GL_CURRENT_VERTEX_ATTRIB, attribute);
    StateProbe probe;
    probe.blend_color_set = driver::State(GL_BLEND_COLOR, 4) == Values{0.25, 0.5, 0.75, 1.0};
    probe.active_texture_set = driver::State(GL_ACTIVE_TEXTURE, 1) == Values{GL_TEXTURE1};
    probe.vertex_attribute_read = attribute[0] != -7;
    return probe;
}

}  // namespace

TEST(FreshLibrary, ErrorTextIsEmptyAndStaysInPlace) {
    const char* text = glGetErrorX();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(glGetErrorX(), text);
}

TEST(FreshLibrary, EveryForwarderDoesNothing) {
    ASSERT_FRESH_LIBRARY();
    EXPECT_EQ(linked::NonZeroForwarders(), Names{});
    EXPECT_STREQ(glGetErrorX(), "") << "a forwarder wrote the error text";
}

TEST(FreshLibrary, ACurrentContextAloneFillsNothingUntilTheFirstQuery) {
    ASSERT_FRESH_LIBRARY();
    GlWindow window;
    ASSERT_GL_WINDOW(window);

    EXPECT_EQ(linked::NonZeroForwarders(), Names{});
    const StateProbe before = ProbeForwarders();
    EXPECT_FALSE(before.blend_color_set);
    EXPECT_FALSE(before.active_texture_set);
    EXPECT_FALSE(before.vertex_attribute_read) << "an empty forwarder wrote through its pointer argument";
    EXPECT_STREQ(glGetErrorX(), "");

    ASSERT_TRUE(glExtensionSupported("GL_ARB_multitexture"));
    const StateProbe after = ProbeForwarders();
    EXPECT_TRUE(after.blend_color_set);
    EXPECT_TRUE(after.active_texture_set);
    EXPECT_TRUE(after.vertex_attribute_read);
    EXPECT_NE(glCreateProgram(), 0u);
}

TEST(QueryWithoutContext, AnswersFalseAndFillsNoSlot) {
    ASSERT_FRESH_LIBRARY();
    ASSERT_EQ(wglGetCurrentContext(), nullptr);
    for (const entry_points::Forwarder& forwarder : entry_points::Forwarders) {
        ASSERT_EQ(driver::Lookup(forwarder.name), nullptr)
            << "the driver answers for " << forwarder.name << " without a context";
    }

    EXPECT_FALSE(glExtensionSupported("GL_ARB_multitexture"));
    // Every lookup failed, so the last one, the table's last entry, is reported.
    EXPECT_STREQ(glGetErrorX(), LastFailure);

    // A context made current now is not enough: the slots stay empty until
    // the next query.
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    EXPECT_EQ(linked::NonZeroForwarders(), Names{});
    const StateProbe probe = ProbeForwarders();
    EXPECT_FALSE(probe.blend_color_set);
    EXPECT_FALSE(probe.active_texture_set);
    EXPECT_FALSE(probe.vertex_attribute_read);
}

TEST(QueryWithoutContext, FalseAnswersAreNotStored) {
    ASSERT_FRESH_LIBRARY();
    ASSERT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_FALSE(glExtensionSupported("GL_ARB_vertex_buffer_object"));
    EXPECT_FALSE(glExtensionSupported("WGL_ARB_pbuffer"));
    EXPECT_FALSE(HasGL_ARB_multitexture());

    GlWindow window;
    ASSERT_GL_WINDOW(window);
    EXPECT_TRUE(glExtensionSupported("GL_ARB_vertex_buffer_object"));
    EXPECT_TRUE(glExtensionSupported("WGL_ARB_pbuffer"));
    EXPECT_TRUE(HasGL_ARB_multitexture());
}
