// The resolution pass under Mesa: the first query fills every slot the driver
// offers, and each forwarder then reaches the driver's function of its own name.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "gl_window.h"
#include "linked_exports.h"

namespace {

using Values = std::vector<double>;

// Each test gets its own window and context, and SetUp makes the query that fills the slots. A
// fatal failure in SetUp keeps gtest from running the test body, so the tests call forwarders
// without checking for a first pass themselves.
class ResolutionPass : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GL_WINDOW(window_);
        ASSERT_TRUE(glExtensionSupported("GL_ARB_multitexture"));
    }

    // Built before SetUp and destroyed after the test body, so the context outlasts every GL call
    // a test makes.
    GlWindow window_;
};

}  // namespace

TEST_F(ResolutionPass, ReportsTheLastEntryTheDriverLacks) {
    unsigned resolved = 0;
    std::string last_missing;
    for (const entry_points::Forwarder& forwarder : entry_points::Forwarders) {
        if (driver::Lookup(forwarder.name)) {
            ++resolved;
        } else {
            // Overwritten at each miss, so it ends as the last missing name in table order. With
            // misses at rows 3 and 90, row 90's name remains. This matches the library's text only
            // while the pass walks its entries in the same order.
            last_missing = forwarder.name;
        }
    }
    std::printf("the driver offers %u of the %u entries\n", resolved, entry_points::ForwarderCount);
    // The count goes into the test report only; no bound is checked, as it depends on the driver.
    RecordProperty("resolved", static_cast<int>(resolved));

    // Pins the name itself, so a driver that lacks nothing fails here with an empty string.
    EXPECT_EQ(last_missing, "glStringMarkerGREMEDY");
    EXPECT_EQ(glGetErrorX(), "Failed to install extension <" + last_missing + ">\n");
    // A later pass looks the same names up again and ends on the same one.
    EXPECT_TRUE(HasWGL_ARB_pbuffer());
    // Equality with a single message also shows that a pass replaces the text: appending would
    // give the line twice.
    EXPECT_EQ(glGetErrorX(), "Failed to install extension <" + last_missing + ">\n");
}

TEST_F(ResolutionPass, FillsWhatTheDriverOffers) {
    const GLuint program = glCreateProgram();
    EXPECT_NE(program, 0u);
    // An empty forwarder returns zero, so this true is what gives the GL_FALSE after the deletion
    // its meaning.
    EXPECT_EQ(glIsProgram(program), GL_TRUE);
    glDeleteProgram(program);
    EXPECT_EQ(glIsProgram(program), GL_FALSE);

    // The core and the ARB form are separate entries, each filled on its own.
    glActiveTexture(GL_TEXTURE3);
    EXPECT_EQ(driver::State(GL_ACTIVE_TEXTURE, 1), Values{GL_TEXTURE3});
    glActiveTextureARB(GL_TEXTURE2);
    // A different unit from the one above: had the ARB call done nothing, GL_TEXTURE3 would still
    // be read.
    EXPECT_EQ(driver::State(GL_ACTIVE_TEXTURE, 1), Values{GL_TEXTURE2});

    // The driver has no glStringMarkerGREMEDY: its forwarder stays empty.
    EXPECT_EQ(driver::Lookup("glStringMarkerGREMEDY"), nullptr);
    glStringMarkerGREMEDY(5, "mark");
    // GL holds an error until it is read, so this covers the earlier calls of the test as well as
    // the empty forwarder.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// One setter per row, spread over the table, read back through opengl32: a
// slot holding another entry's address would set the wrong state or none.
TEST_F(ResolutionPass, EachForwarderReachesTheFunctionOfItsOwnName) {
    struct Case {
        const char* forwarder;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*set)();
        GLenum state;
        // Its length is also the number of values read: {3, 4} compares only x and y of the raster
        // position.
        Values expected;
    };
    // Rows run in order in one context and nothing is reset between them. A row that reads a state
    // used earlier must therefore expect another value, or a setter that did nothing would pass:
    // GL_SAMPLE_COVERAGE_VALUE is 0.5 first, then 0.25. The fractions are exact in binary, so
    // float results compare equal as doubles.
    const Case cases[] = {
        {"glBlendColor", [] { glBlendColor(0.25f, 0.5f, 0.75f, 1.0f); }, GL_BLEND_COLOR, {0.25, 0.5, 0.75, 1.0}},
        {"glBlendEquation", [] { glBlendEquation(GL_FUNC_SUBTRACT); }, GL_BLEND_EQUATION, {GL_FUNC_SUBTRACT}},
        {"glActiveTexture", [] { glActiveTexture(GL_TEXTURE1); }, GL_ACTIVE_TEXTURE, {GL_TEXTURE1}},
        {"glClientActiveTexture", [] { glClientActiveTexture(GL_TEXTURE3); }, GL_CLIENT_ACTIVE_TEXTURE,
         {GL_TEXTURE3}},
        {"glSampleCoverage", [] { glSampleCoverage(0.5f, GL_TRUE); }, GL_SAMPLE_COVERAGE_VALUE, {0.5}},
        {"glBlendFuncSeparate", [] { glBlendFuncSeparate(GL_SRC_COLOR, GL_ONE, GL_DST_ALPHA, GL_ZERO); },
         GL_BLEND_SRC_ALPHA, {GL_DST_ALPHA}},
        {"glFogCoordf", [] { glFogCoordf(0.75f); }, GL_CURRENT_FOG_COORD, {0.75}},
        {"glPointParameterf", [] { glPointParameterf(GL_POINT_SIZE_MIN, 2.0f); }, GL_POINT_SIZE_MIN, {2.0}},
        {"glSecondaryColor3f", [] { glSecondaryColor3f(0.25f, 0.5f, 0.75f); }, GL_CURRENT_SECONDARY_COLOR,
         {0.25, 0.5, 0.75}},
        {"glWindowPos2i", [] { glWindowPos2i(3, 4); }, GL_CURRENT_RASTER_POSITION, {3, 4}},
        {"glBindBuffer", [] { glBindBuffer(GL_ARRAY_BUFFER, 5); }, GL_ARRAY_BUFFER_BINDING, {5}},
        {"glStencilMaskSeparate", [] { glStencilMaskSeparate(GL_BACK, 0x0F); }, GL_STENCIL_BACK_WRITEMASK, {15}},
        {"glBlendEquationSeparate", [] { glBlendEquationSeparate(GL_FUNC_ADD, GL_MIN); }, GL_BLEND_EQUATION_ALPHA,
         {GL_MIN}},
        {"glActiveTextureARB", [] { glActiveTextureARB(GL_TEXTURE2); }, GL_ACTIVE_TEXTURE, {GL_TEXTURE2}},
        {"glMultiTexCoord4fARB",
         [] {
             // The texture coordinates are read for the active unit, and the row before left unit
             // 2 active. Without this call the read would miss what was set on unit 0.
             glActiveTextureARB(GL_TEXTURE0);
             glMultiTexCoord4fARB(GL_TEXTURE0, 1, 2, 3, 4);
         },
         GL_CURRENT_TEXTURE_COORDS, {1, 2, 3, 4}},
        {"glSampleCoverageARB", [] { glSampleCoverageARB(0.25f, GL_FALSE); }, GL_SAMPLE_COVERAGE_VALUE, {0.25}},
        {"glWindowPos2iARB", [] { glWindowPos2iARB(5, 6); }, GL_CURRENT_RASTER_POSITION, {5, 6}},
        {"glBindBufferARB", [] { glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 6); },
         GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB, {6}},
        {"glClampColorARB", [] { glClampColorARB(GL_CLAMP_VERTEX_COLOR_ARB, GL_FALSE); }, GL_CLAMP_VERTEX_COLOR_ARB,
         {GL_FALSE}},
        {"glBlendColorEXT", [] { glBlendColorEXT(0.125f, 0.25f, 0.375f, 0.5f); }, GL_BLEND_COLOR,
         {0.125, 0.25, 0.375, 0.5}},
        {"glPointParameterfEXT", [] { glPointParameterfEXT(GL_POINT_SIZE_MAX_EXT, 5.0f); }, GL_POINT_SIZE_MAX_EXT,
         {5.0}},
        {"glLockArraysEXT", [] { glLockArraysEXT(2, 5); }, GL_ARRAY_ELEMENT_LOCK_FIRST_EXT, {2}},
        {"glSecondaryColor3ubEXT", [] { glSecondaryColor3ubEXT(255, 0, 255); }, GL_CURRENT_SECONDARY_COLOR_EXT,
         {1, 0, 1}},
        {"glFogCoordfEXT", [] { glFogCoordfEXT(0.5f); }, GL_CURRENT_FOG_COORDINATE_EXT, {0.5}},
        {"glBlendFuncSeparateEXT", [] { glBlendFuncSeparateEXT(GL_ONE, GL_ZERO, GL_SRC_ALPHA, GL_ONE); },
         GL_BLEND_SRC_ALPHA_EXT, {GL_SRC_ALPHA}},
        {"glActiveStencilFaceEXT", [] { glActiveStencilFaceEXT(GL_BACK); }, GL_ACTIVE_STENCIL_FACE_EXT, {GL_BACK}},
        {"glPrimitiveRestartIndexNV", [] { glPrimitiveRestartIndexNV(7); }, GL_PRIMITIVE_RESTART_INDEX_NV, {7}},
        {"glBlendEquationSeparateEXT", [] { glBlendEquationSeparateEXT(GL_FUNC_ADD, GL_MAX); },
         GL_BLEND_EQUATION_ALPHA_EXT, {GL_MAX}},
        {"glBindRenderbufferEXT", [] { glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 3); }, GL_RENDERBUFFER_BINDING_EXT,
         {3}},
    };
    for (const Case& c : cases) {
        // Checked before the setter runs, so a missing entry is reported as such and not as a
        // wrong state. It ends the test, leaving later rows untried.
        ASSERT_NE(driver::Lookup(c.forwarder), nullptr) << "the driver does not offer " << c.forwarder;
        c.set();
        EXPECT_EQ(driver::State(c.state, c.expected.size()), c.expected) << c.forwarder;
    }
    // Read once after all rows, so an error shows that some setter failed but not which one.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
