// glad's variables in Brisel46 and the load calls of the glad headers that
// fill them: what the last load under a current context found, kept by a
// load without one and by every other query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_test.h"

namespace {

using LoadFn = int (*)();

// Laid over the library's exported GLVersion through a plain pointer cast, so the two ints must
// keep this order and type.
struct GladVersion {
    int major;
    int minor;
};

// A context as the driver describes it, and what the variables must then read.
struct Context {
    const char* version_text;
    const char* gl_extensions;
    const char* wgl_extensions;
};

// The constructor takes the load calls and the address of GLVersion from the library the base
// fixture has loaded. They hold for that load only: a test that unloads and loads again would have
// to fetch them anew.
class GladVariablesTest : public LibraryTest {
protected:
    GladVariablesTest()
        : load_gl_(Get<LoadFn>("briselGladLoadGL")), load_wgl_(Get<LoadFn>("briselGladLoadWGL")),
          gl_version_(Get<GladVersion*>("GLVersion")) {}

    // Dereferences the exported variable on each call, so a reading taken after a load shows what
    // that load wrote. The name must be one the library exports, as the address is not checked.
    int Variable(const std::string& name) const { return *Get<int*>(name.c_str()); }

    static void MakeCurrent(const Context& context) {
        // A change of texts alone could pass for the same context, whose answers the library may
        // keep, so each call switches to another context as well.
        scripted::MakeAnotherContextCurrent();
        scripted::SetString(GL_VERSION, std::string(context.version_text));
        scripted::SetGlExtensions(std::string(context.gl_extensions));
        scripted::SetWglExtensions(std::string(context.wgl_extensions));
    }

    // The variables that differ between the contexts of these tests, "name=value" each.
    std::vector<std::string> Readings() const {
        // The expected lists are compared as ordered vectors, so a name added or moved here must
        // be added or moved in each of them, with GLVersion last.
        std::vector<std::string> out;
        for (const char* name : {"GLAD_GL_VERSION_1_0", "GLAD_GL_VERSION_2_1", "GLAD_GL_VERSION_3_3",
                                 "GLAD_GL_VERSION_4_5", "GLAD_GL_VERSION_4_6", "GLAD_GL_ARB_debug_output",
                                 "GLAD_GL_KHR_debug", "GLAD_GL_EXT_texture_sRGB", "GLAD_WGL_VERSION_1_0",
                                 "GLAD_WGL_ARB_pixel_format", "GLAD_WGL_EXT_swap_control"}) {
            out.push_back(std::string(name) + "=" + std::to_string(Variable(name)));
        }
        out.push_back("GLVersion=" + std::to_string(gl_version_->major) + "." + std::to_string(gl_version_->minor));
        return out;
    }

    LoadFn load_gl_;
    LoadFn load_wgl_;
    GladVersion* gl_version_;
};

const Context kCompatibility33 = {"3.3.0 - Build 31.0.101.2111", "GL_ARB_debug_output GL_EXT_texture_sRGB",
                                  "WGL_ARB_pixel_format WGL_EXT_swap_control"};
// Differs from the 3.3 context in both directions: GL_KHR_debug is gained, while
// GL_ARB_debug_output, GL_EXT_texture_sRGB and WGL_EXT_swap_control are lost.
const Context kCompatibility45 = {"4.5 (Compatibility Profile) Mesa 22.3.6", "GL_KHR_debug", "WGL_ARB_pixel_format"};

const std::vector<std::string> kNothingLoaded = {
    "GLAD_GL_VERSION_1_0=0", "GLAD_GL_VERSION_2_1=0", "GLAD_GL_VERSION_3_3=0", "GLAD_GL_VERSION_4_5=0",
    "GLAD_GL_VERSION_4_6=0", "GLAD_GL_ARB_debug_output=0", "GLAD_GL_KHR_debug=0", "GLAD_GL_EXT_texture_sRGB=0",
    "GLAD_WGL_VERSION_1_0=0", "GLAD_WGL_ARB_pixel_format=0", "GLAD_WGL_EXT_swap_control=0", "GLVersion=0.0"};

TEST_F(GladVariablesTest, ReadZeroUntilTheFirstLoadWhateverElseAsked) {
    MakeCurrent(kCompatibility33);
    // Shows that the context does offer the extension and that the library can find it, so the
    // zeros below come from the missing load and not from an empty list.
    EXPECT_TRUE(Query("GL_ARB_debug_output"));
    EXPECT_EQ(Readings(), kNothingLoaded);
}

TEST_F(GladVariablesTest, TheGlLoadFillsTheGlOnesFromTheCurrentContext) {
    MakeCurrent(kCompatibility33);
    // The result packs the version as major * 10000 + minor: 3 * 10000 + 3 = 30003. The version
    // variables up to 3.3 then read 1, and those for 4.5 and 4.6 stay 0.
    EXPECT_EQ(load_gl_(), 30003);
    EXPECT_EQ(Readings(), (std::vector<std::string>{
                              "GLAD_GL_VERSION_1_0=1", "GLAD_GL_VERSION_2_1=1", "GLAD_GL_VERSION_3_3=1",
                              "GLAD_GL_VERSION_4_5=0", "GLAD_GL_VERSION_4_6=0", "GLAD_GL_ARB_debug_output=1",
                              "GLAD_GL_KHR_debug=0", "GLAD_GL_EXT_texture_sRGB=1", "GLAD_WGL_VERSION_1_0=0",
                              "GLAD_WGL_ARB_pixel_format=0", "GLAD_WGL_EXT_swap_control=0", "GLVersion=3.3"}));
}

TEST_F(GladVariablesTest, TheWglLoadFillsTheWglOnesAlone) {
    MakeCurrent(kCompatibility33);
    // The WGL load returns a plain 1, not a packed version.
    EXPECT_EQ(load_wgl_(), 1);
    EXPECT_EQ(Readings(), (std::vector<std::string>{
                              "GLAD_GL_VERSION_1_0=0", "GLAD_GL_VERSION_2_1=0", "GLAD_GL_VERSION_3_3=0",
                              "GLAD_GL_VERSION_4_5=0", "GLAD_GL_VERSION_4_6=0", "GLAD_GL_ARB_debug_output=0",
                              "GLAD_GL_KHR_debug=0", "GLAD_GL_EXT_texture_sRGB=0", "GLAD_WGL_VERSION_1_0=1",
                              "GLAD_WGL_ARB_pixel_format=1", "GLAD_WGL_EXT_swap_control=1", "GLVersion=0.0"}));
}

TEST_F(GladVariablesTest, ALoadWithoutAContextKeepsTheLastOnesAnswers) {
    MakeCurrent(kCompatibility33);
    // Both loads must succeed first, or the comparison at the end would only match zeros with
    // zeros.
    ASSERT_EQ(load_gl_(), 30003);
    ASSERT_EQ(load_wgl_(), 1);
    const std::vector<std::string> loaded = Readings();
    // As a driver answers without a current context.
    scripted::SetCurrentContext(nullptr);
    scripted::SetString(GL_VERSION, std::nullopt);
    EXPECT_EQ(load_gl_(), 0);
    EXPECT_EQ(load_wgl_(), 0);
    EXPECT_FALSE(Query("GL_KHR_debug"));
    EXPECT_EQ(Readings(), loaded);
}

TEST_F(GladVariablesTest, ALoadUnderAnotherContextReplacesEveryAnswer) {
    MakeCurrent(kCompatibility33);
    ASSERT_EQ(load_gl_(), 30003);
    ASSERT_EQ(load_wgl_(), 1);
    MakeCurrent(kCompatibility45);
    EXPECT_EQ(load_gl_(), 40005);
    EXPECT_EQ(load_wgl_(), 1);
    // Variables must fall as well as rise: GLAD_GL_ARB_debug_output goes from 1 back to 0, while
    // GLAD_GL_KHR_debug goes from 0 to 1.
    EXPECT_EQ(Readings(), (std::vector<std::string>{
                              "GLAD_GL_VERSION_1_0=1", "GLAD_GL_VERSION_2_1=1", "GLAD_GL_VERSION_3_3=1",
                              "GLAD_GL_VERSION_4_5=1", "GLAD_GL_VERSION_4_6=0", "GLAD_GL_ARB_debug_output=0",
                              "GLAD_GL_KHR_debug=1", "GLAD_GL_EXT_texture_sRGB=0", "GLAD_WGL_VERSION_1_0=1",
                              "GLAD_WGL_ARB_pixel_format=1", "GLAD_WGL_EXT_swap_control=0", "GLVersion=4.5"}));
}

// A version text that is none leaves the variables as a load without a context does.
TEST_F(GladVariablesTest, AVersionTextThatIsNoneFillsNothing) {
    MakeCurrent(kCompatibility33);
    ASSERT_EQ(load_gl_(), 30003);
    const std::vector<std::string> loaded = Readings();
    // The text has a number, but not at its start, so 22.3 must not be taken for a version. The
    // list names GL_KHR_debug, which the 3.3 context lacks, so a load that filled the variables
    // anyway would change a reading.
    MakeCurrent({"Mesa 22.3.6", "GL_KHR_debug", ""});
    EXPECT_EQ(load_gl_(), 0);
    EXPECT_EQ(Readings(), loaded);
}

}  // namespace
