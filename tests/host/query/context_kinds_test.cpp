// Contexts of every kind, telling their version, profile and flags as real
// drivers do: the query reads the GL list where the context has one and the
// indexed names where glGetString(GL_EXTENSIONS) would fail, and leaves no
// GL error and no debug message behind in any of them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "library_test.h"

namespace {

enum class Source { List, Indexed, Nothing };

struct ContextKind {
    const char* label;
    const char* version;
    GLint profile_mask;
    GLint flags;
    bool gl_list;            // whether the driver gives one where the context has it
    bool arb_compatibility;  // among the indexed names
    Source expected;
};

std::ostream& operator<<(std::ostream& out, const ContextKind& kind) { return out << kind.label; }

using scripted::CompatibilityProfileBit;
using scripted::CoreProfileBit;
using scripted::ForwardCompatibleBit;

const ContextKind kKinds[] = {
    {"legacy_1_4", "1.4 Vendor 1.0", 0, 0, true, false, Source::List},
    {"legacy_2_1", "2.1 Mesa 22.3.6", 0, 0, true, false, Source::List},
    {"legacy_without_a_list", "2.1 Mesa 22.3.6", 0, 0, false, false, Source::Nothing},
    {"gl_3_0", "3.0 Mesa 22.3.6", 0, 0, true, false, Source::List},
    {"gl_3_0_without_a_list", "3.0 Mesa 22.3.6", 0, 0, false, false, Source::Indexed},
    {"gl_3_0_forward_compatible", "3.0 Mesa 22.3.6", 0, ForwardCompatibleBit, true, false, Source::Indexed},
    {"gl_3_1", "3.1 Mesa 22.3.6", 0, 0, true, false, Source::Indexed},
    {"gl_3_1_with_arb_compatibility", "3.1 Mesa 22.3.6", 0, 0, true, true, Source::Indexed},
    {"compatibility_3_2", "3.2 (Compatibility Profile)", CompatibilityProfileBit, 0, true, true, Source::List},
    {"compatibility_4_5", "4.5 (Compatibility Profile) Mesa 22.3.6", CompatibilityProfileBit, 0, true, true,
     Source::List},
    {"compatibility_forward_compatible", "4.5 (Compatibility Profile)", CompatibilityProfileBit,
     ForwardCompatibleBit, true, true, Source::Indexed},
    {"core_3_2", "3.2 (Core Profile) Mesa 22.3.6", CoreProfileBit, 0, true, false, Source::Indexed},
    {"core_4_6_forward_compatible", "4.6.0 NVIDIA 535.54", CoreProfileBit, ForwardCompatibleBit, true, false,
     Source::Indexed},
    {"core_10_0", "10.0", CoreProfileBit, 0, true, false, Source::Indexed},
    {"no_profile_mask_4_5", "4.5.14008 Compatibility Profile Context", 0, 0, true, true, Source::List},
    // ES 3.0 and later list their names one by one too; a driver that also
    // serves desktop contexts may give its desktop GL list there.
    {"opengl_es_3_2", "OpenGL ES 3.2 Mesa 22.3.6", 0, 0, true, false, Source::Indexed},
    {"opengl_es_3_0", "OpenGL ES 3.0", 0, 0, true, false, Source::Indexed},
    {"opengl_es_2_0", "OpenGL ES 2.0 Mesa 22.3.6", 0, 0, true, false, Source::List},
    {"opengl_es_cm_1_1", "OpenGL ES-CM 1.1 Mesa 22.3.6", 0, 0, true, false, Source::List},
    {"opengl_es_without_a_version", "OpenGL ES", 0, 0, true, false, Source::List},
};

int messages = 0;
void CountMessage(GLenum) { ++messages; }

class ContextKindTest : public LibraryTest, public ::testing::WithParamInterface<ContextKind> {
protected:
    ContextKindTest() {
        const ContextKind& kind = GetParam();
        scripted::ResolveEverything();
        scripted::SetString(GL_VERSION, std::string(kind.version));
        scripted::SetProfileMask(kind.profile_mask);
        scripted::SetContextFlags(kind.flags);
        // Each source holds a name of its own, and both a common one.
        scripted::SetGlExtensions(kind.gl_list ? std::optional<std::string>("GL_common GL_only_in_the_list")
                                               : std::nullopt);
        scripted::IndexedNames indexed{"GL_common", "GL_only_indexed"};
        if (kind.arb_compatibility) indexed.push_back("GL_ARB_compatibility");
        scripted::SetIndexedExtensions(indexed);
        scripted::SetWglExtensions("WGL_ARB_pbuffer");
        messages = 0;
        scripted::SetDebugCallback(&CountMessage);
        Query("");
    }
};

TEST_P(ContextKindTest, ReadsWhatTheContextHasAndLeavesNoError) {
    const ContextKind& kind = GetParam();
    const bool any = kind.expected != Source::Nothing;
    const std::vector<scripted::DriverCall> calls = QueryCallsDuring([&] {
        EXPECT_EQ(Query("GL_common"), any);
        EXPECT_EQ(Query("GL_only_in_the_list"), kind.expected == Source::List);
        EXPECT_EQ(Query("GL_only_indexed"), kind.expected == Source::Indexed);
        EXPECT_EQ(Query("WGL_ARB_pbuffer"), any);
        EXPECT_FALSE(Query("GL_absent"));
        EXPECT_EQ(Get<bool (*)()>("HasGL_ARB_multitexture")(), false);
    });
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(messages, 0);

    std::size_t list_reads = 0, indexed_reads = 0;
    for (const scripted::DriverCall& call : calls) {
        list_reads += call == GetStringCall("0x1f03");
        indexed_reads += call.op == "glGetStringi";
    }
    if (kind.expected == Source::Indexed) {
        // Where the context has a list and gives none, it is asked for first.
        EXPECT_EQ(list_reads == 0, kind.gl_list);
        EXPECT_GT(indexed_reads, 0u);
    }
    if (kind.expected == Source::List) EXPECT_EQ(indexed_reads, 0u);
    // Answers are stored where there was something to answer from.
    EXPECT_EQ(QueryCallsDuring([&] { Query("GL_common"); }).empty(), any);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ContextKindTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<ContextKind>& info) { return std::string(info.param.label); });

// An ES 3 context whose indexed names cannot be read is answered from its GL
// list, the one other source it has.
TEST(OpenGlEs3, WithoutIndexedNamesReadsTheGlList) {
    for (const std::optional<scripted::IndexedNames>& indexed :
         {std::optional<scripted::IndexedNames>(), std::optional<scripted::IndexedNames>(scripted::IndexedNames{})}) {
        scripted::Reset();
        BriselLibrary library;
        scripted::ResolveEverything();
        scripted::SetString(GL_VERSION, std::string("OpenGL ES 3.2 Mesa 22.3.6"));
        scripted::SetGlExtensions("GL_OES_texture_3D");
        scripted::SetIndexedExtensions(indexed);
        scripted::SetWglExtensions("WGL_ARB_pbuffer");
        const auto query = library.Get<QueryFn>("glExtensionSupported");
        EXPECT_TRUE(query("GL_OES_texture_3D"));
        EXPECT_TRUE(query("WGL_ARB_pbuffer"));
        EXPECT_FALSE(query("GL_OES_absent"));
    }
    scripted::Reset();
}

// The model itself: each kind of context fails exactly where it should, so
// the test above would see a query that asks for what the context lacks.
TEST(ScriptedContext, RaisesTheErrorsOfARealDriver) {
    scripted::Reset();
    int raised = 0;
    static int* counter = nullptr;
    counter = &raised;
    scripted::SetDebugCallback([](GLenum) { ++*counter; });
    scripted::SetGlExtensions("GL_common");
    scripted::SetIndexedExtensions(scripted::IndexedNames{"GL_common"});
    GLint value = -1;

    scripted::SetString(GL_VERSION, std::string("3.2 (Core Profile)"));
    scripted::SetProfileMask(CoreProfileBit);
    EXPECT_EQ(glGetString(GL_EXTENSIONS), nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    scripted::SetString(GL_VERSION, std::string("2.1"));
    scripted::SetProfileMask(0);
    EXPECT_NE(glGetString(GL_EXTENSIONS), nullptr);
    glGetIntegerv(0x821D, &value);  // GL_NUM_EXTENSIONS
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(value, -1);

    scripted::SetString(GL_VERSION, std::string("3.1"));
    glGetIntegerv(0x9126, &value);  // GL_CONTEXT_PROFILE_MASK
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(raised, 3);
    scripted::Reset();
}

}  // namespace
