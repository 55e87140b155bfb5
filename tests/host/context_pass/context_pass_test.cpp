// The complete library's pass and answers, context by context: a pass looks
// up only what the current context offers (the registry's functions of every
// version up to its own and of every extension it lists, less what a core
// profile dropped), once for each context it remembers, and each remembered
// context keeps answers of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "context_pass_fixture.h"
#include "query/context_fingerprint.h"
#include "query/remembered_contexts.h"
#include "recording_functions.h"

namespace {

using scripted::DriverCall;
using Calls = std::vector<DriverCall>;

const std::vector<std::string> kNone;

// ---------------------------------------------------------------------------
// What a context offers, worked out here from the registry's groups alone

struct RegistryGroup {
    std::string label;
    std::vector<int> entries;  // the count first, as written
};
const std::vector<RegistryGroup>& RegistryGroups() {
    static const std::vector<RegistryGroup> groups = {
#define REGISTRY_GROUP(label, ...) {label, {__VA_ARGS__}},
#include "registry_groups.inc"
#undef REGISTRY_GROUP
    };
    return groups;
}
const std::set<std::string>& RemovedFromCoreProfile() {
    static const std::set<std::string> names = {
#define REMOVED_FROM_CORE_PROFILE(name, entry) #name,
#include "core_profile_removals.inc"
#undef REMOVED_FROM_CORE_PROFILE
    };
    return names;
}

// The table names the registry gives `version` (e.g. 45 for 4.5) and the
// listed extensions, less the core profile's removals where `core`, and
// wglGetExtensionsStringARB, which is always asked for.
std::set<std::string> Offered(int version, const std::vector<std::string>& listed, bool core) {
    std::set<std::string> names{"wglGetExtensionsStringARB"};
    for (const RegistryGroup& group : RegistryGroups()) {
        const bool is_version = group.label.rfind("OpenGL ", 0) == 0;
        const bool offered =
            is_version ? (group.label[7] - '0') * 10 + (group.label[9] - '0') <= version
                       : std::find(listed.begin(), listed.end(), group.label) != listed.end();
        if (!offered) continue;
        for (std::size_t i = 1; i < group.entries.size(); ++i) {
            const std::string& name = TableNames()[static_cast<std::size_t>(group.entries[i])];
            if (!core || !RemovedFromCoreProfile().count(name)) names.insert(name);
        }
    }
    return names;
}

struct OfferCase {
    const char* label;
    ScriptedContext context;
    int version;
    std::vector<std::string> listed;  // the GL and WGL names the context lists
    bool core;
    std::vector<std::string> looked_up;      // among the offered, as a check on the registry's reading
    std::vector<std::string> not_looked_up;  // not offered
};

void PrintTo(const OfferCase& c, std::ostream* out) { *out << c.label; }

ScriptedContext Legacy(const char* version, std::string gl_list, std::string wgl_list) {
    ScriptedContext legacy;
    legacy.version = std::string(version);
    legacy.profile_mask = 0;
    legacy.gl_list = std::move(gl_list);
    legacy.indexed = std::nullopt;
    legacy.wgl_list = std::move(wgl_list);
    return legacy;
}

ScriptedContext Gl31(scripted::IndexedNames names) {
    ScriptedContext context;
    context.version = std::string("3.1 Mesa 22.3.6");
    context.profile_mask = 0;
    context.indexed = std::move(names);
    context.wgl_list = "";
    return context;
}

std::vector<OfferCase> OfferCases() {
    ScriptedContext compatibility;
    compatibility.gl_list = "GL_ARB_compatibility GL_KHR_debug GL_ARB_vertex_buffer_object";
    compatibility.wgl_list = "WGL_ARB_create_context WGL_ARB_pixel_format";
    ScriptedContext forward_compatible = CoreContext(0xc0, {"GL_KHR_debug"}, "");
    forward_compatible.version = "4.5 (Compatibility Profile) Mesa 22.3.6";
    forward_compatible.profile_mask = scripted::CompatibilityProfileBit;
    forward_compatible.flags = scripted::ForwardCompatibleBit;
    return {
        {"legacy_2_1",
         Legacy("2.1 Mesa 22.3.6", "GL_ARB_vertex_buffer_object GL_ARB_imaging GL_EXT_texture3D",
                "WGL_ARB_pixel_format WGL_EXT_swap_control"),
         21,
         {"GL_ARB_vertex_buffer_object", "GL_ARB_imaging", "GL_EXT_texture3D", "WGL_ARB_pixel_format",
          "WGL_EXT_swap_control"},
         false,
         {"glBindBuffer", "glCreateProgram", "glUniformMatrix2x3fv", "glMultiTexCoord1d", "glBindBufferARB",
          "glColorTable", "glTexImage3DEXT", "wglChoosePixelFormatARB", "wglSwapIntervalEXT"},
         {"glGenVertexArrays", "glGetStringi", "glDrawArraysInstanced", "glCreateBuffers", "glGenQueriesARB",
          "glDepthBoundsEXT", "wglCreateContextAttribsARB", "wglGetExtensionsStringEXT"}},
        {"gl_3_1",
         Gl31({"GL_ARB_vertex_buffer_object"}),
         31,
         {"GL_ARB_vertex_buffer_object"},
         true,
         {"glDrawArraysInstanced", "glGetStringi", "glGenVertexArrays", "glBindBufferARB"},
         {"glMultiTexCoord1d", "glWindowPos2d", "glSecondaryColor3f", "glDrawElementsBaseVertex"}},
        {"gl_3_1_with_arb_compatibility",
         Gl31({"GL_ARB_compatibility"}),
         31,
         {"GL_ARB_compatibility"},
         false,
         {"glDrawArraysInstanced", "glMultiTexCoord1d", "glWindowPos2d"},
         {"glDrawElementsBaseVertex", "glBindBufferARB"}},
        {"compatibility_4_5",
         compatibility,
         45,
         {"GL_ARB_compatibility", "GL_KHR_debug", "GL_ARB_vertex_buffer_object", "WGL_ARB_create_context",
          "WGL_ARB_pixel_format"},
         false,
         {"glCreateBuffers", "glMultiTexCoord1d", "glDebugMessageCallback", "glBindBufferARB",
          "wglCreateContextAttribsARB", "glGetStringi"},
         {"glSpecializeShader", "glDebugMessageCallbackARB", "glGetTextureHandleARB", "wglSwapIntervalEXT"}},
        {"core_4_5",
         CoreContext(0xc0, {"GL_KHR_debug", "GL_ARB_vertex_buffer_object"}, "WGL_ARB_create_context WGL_ARB_pixel_format"),
         45,
         {"GL_KHR_debug", "GL_ARB_vertex_buffer_object", "WGL_ARB_create_context", "WGL_ARB_pixel_format"},
         true,
         {"glCreateBuffers", "glGetStringi", "glBindBufferARB", "glDebugMessageCallback", "wglChoosePixelFormatARB"},
         {"glMultiTexCoord1d", "glWindowPos2d", "glSecondaryColor3f", "glFogCoordf", "glSpecializeShader"}},
        {"forward_compatible_4_5",
         forward_compatible,
         45,
         {"GL_KHR_debug"},
         true,
         {"glCreateBuffers", "glDebugMessageCallback"},
         {"glMultiTexCoord1d", "glClientActiveTexture"}},
    };
}

class OfferTest : public ContextPassTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(OfferTest, APassLooksUpWhatTheContextOffers) {
    const OfferCase& c = GetParam();
    ASSERT_TRUE(Unload());
    c.context.MakeCurrent();
    Load();
    const std::vector<std::string> lookups = PassLookups();
    const std::set<std::string> looked_up(lookups.begin(), lookups.end());
    EXPECT_EQ(looked_up.size(), lookups.size()) << "an entry asked for twice";
    EXPECT_EQ(looked_up, Offered(c.version, c.listed, c.core));
    for (const std::string& name : c.looked_up) EXPECT_EQ(looked_up.count(name), 1u) << name;
    for (const std::string& name : c.not_looked_up) EXPECT_EQ(looked_up.count(name), 0u) << name;
    EXPECT_EQ(PassLookups(), kNone) << "the context is remembered";
}

INSTANTIATE_TEST_SUITE_P(Contexts, OfferTest, ::testing::ValuesIn(OfferCases()),
                         [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.label); });

// Contexts whose version is neither a desktop one's nor of OpenGL ES 2.0 and
// later: the registry's versions say nothing of them, and every entry is
// asked for, as before the lists counted.
TEST_F(ContextPassTest, AContextOfAnUnknownVersionIsAskedForEverything) {
    for (const std::optional<std::string> version :
         {std::optional<std::string>("OpenGL ES-CM 1.1 Mesa 22.3.6"), std::optional<std::string>("OpenGL ES"),
          std::optional<std::string>("version 4"), std::optional<std::string>()}) {
        SCOPED_TRACE(version.value_or("no version"));
        ASSERT_TRUE(Unload());
        scripted::Reset();
        ResolveEveryEntryBut();
        ScriptedContext context;
        context.version = version;
        context.MakeCurrent();
        Load();
        EXPECT_EQ(PassLookups(), TableNames());
    }
}

// An OpenGL ES context offers what its ES versions require, and what the
// extensions it lists do; never what only desktop versions have.
TEST_F(ContextPassTest, AnEsContextIsAskedForItsEsVersionsAndItsExtensions) {
    struct Case {
        const char* version;
        std::vector<std::string> looked_up, not_looked_up;
    };
    const std::vector<std::string> desktop_only = {"glClampColor", "glMultiDrawArrays", "glPrimitiveRestartIndex",
                                                   "glTexImage2DMultisample"};
    for (const Case& c : {
             Case{"OpenGL ES 2.0 Mesa 22.3.6",
                  {"glCreateProgram", "glBlendColor", "glGenFramebuffers", "glMultiTexCoord2fARB"},
                  {"glDrawArraysInstanced", "glDispatchCompute", "glDebugMessageCallback"}},
             Case{"OpenGL ES 3.0 Mesa 22.3.6",
                  {"glDrawArraysInstanced", "glGetStringi", "glGenVertexArrays", "glMultiTexCoord2fARB"},
                  {"glDispatchCompute", "glDebugMessageCallback"}},
             Case{"OpenGL ES 3.2 Mesa 22.3.6",
                  {"glDispatchCompute", "glDebugMessageCallback", "glCreateProgram", "glMultiTexCoord2fARB"},
                  {}},
         }) {
        SCOPED_TRACE(c.version);
        ASSERT_TRUE(Unload());
        scripted::Reset();
        ResolveEveryEntryBut();
        ScriptedContext context;
        context.version = std::string(c.version);
        context.profile_mask = 0;
        context.indexed = scripted::IndexedNames{"GL_ARB_multitexture"};
        context.MakeCurrent();
        Load();
        const std::vector<std::string> lookups = PassLookups();
        const std::set<std::string> looked_up(lookups.begin(), lookups.end());
        EXPECT_LT(looked_up.size(), TableNames().size() / 4);
        for (const std::string& name : c.looked_up) EXPECT_EQ(looked_up.count(name), 1u) << name;
        for (const std::string& name : c.not_looked_up) EXPECT_EQ(looked_up.count(name), 0u) << name;
        for (const std::string& name : desktop_only) EXPECT_EQ(looked_up.count(name), 0u) << name;
        EXPECT_TRUE(Query("GL_ARB_multitexture"));
    }
}

TEST_F(ContextPassTest, AFunctionOfAVersionAndAnExtensionIsLookedUpWhenEitherIsOffered) {
    // glBlendColor is OpenGL 1.4's and GL_ARB_imaging's.
    struct Case {
        const char* version;
        const char* gl_list;
        bool looked_up;
    };
    for (const Case c : {Case{"1.3 Vendor", "GL_ARB_multitexture", false}, Case{"1.3 Vendor", "GL_ARB_imaging", true},
                         Case{"1.4 Vendor", "GL_ARB_multitexture", true}, Case{"1.4 Vendor", "GL_ARB_imaging", true}}) {
        SCOPED_TRACE(std::string(c.version) + ", " + c.gl_list);
        ASSERT_TRUE(Unload());
        Legacy(c.version, c.gl_list, "").MakeCurrent();
        Load();
        const std::vector<std::string> lookups = PassLookups();
        EXPECT_EQ(std::count(lookups.begin(), lookups.end(), "glBlendColor"), c.looked_up ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------
// The error text

TEST_F(ContextPassTest, TheTextNamesTheLastFunctionTheContextOffersAndTheDriverLacks) {
    // The fixture's context offers two of the missing entries.
    const std::vector<std::string> offered_and_missing = InTableOrder({"glMultiTexCoord2fARB", "glNamedBufferSubData"});
    const std::vector<std::string> first = PassLookups();
    EXPECT_EQ(std::count(first.begin(), first.end(), "glDepthBoundsEXT"), 0);
    EXPECT_EQ(ErrorText(), FailureText(offered_and_missing.back()));

    // A context that lists GL_EXT_depth_bounds_test, whose one function the
    // driver lacks: that function is named. The driver has the others now.
    scripted::Resolve("glMultiTexCoord2fARB", reinterpret_cast<DriverProc>(0x4242));
    scripted::Resolve("glNamedBufferSubData", reinterpret_cast<DriverProc>(0x4343));
    ScriptedContext listing;
    listing.handle = 0xc2;
    listing.gl_list = "GL_ARB_multitexture GL_EXT_depth_bounds_test";
    listing.MakeCurrent();
    EXPECT_EQ(PassLookups(), InTableOrder({"glMultiTexCoord2fARB", "glDepthBoundsEXT", "glNamedBufferSubData"}));
    EXPECT_EQ(ErrorText(), FailureText("glDepthBoundsEXT"));
}

TEST_F(ContextPassTest, OnASoundDriverTheTextStaysEmpty) {
    ASSERT_TRUE(Unload());
    // The driver lacks only what the context does not offer.
    ResolveEveryEntryBut({"glDepthBoundsEXT", "glGetTextureHandleARB", "wglSwapIntervalEXT"});
    ScriptedContext().MakeCurrent();
    Load();
    EXPECT_FALSE(PassLookups().empty());
    EXPECT_STREQ(ErrorText(), "");
}

// ---------------------------------------------------------------------------
// Remembered contexts, each with its own answers

TEST_F(ContextPassTest, ContextsInTurnPassOnceEachAndAnswerFromTheirOwnLists) {
    ScriptedContext a = Legacy("2.1 Mesa 22.3.6", "GL_ARB_multitexture GL_only_in_a", "WGL_ARB_pbuffer");
    a.handle = 0xa;
    const ScriptedContext b = CoreContext(0xb, {"GL_only_in_b", "GL_KHR_debug"}, "WGL_ARB_create_context");
    std::map<std::uintptr_t, int> passes;
    for (int round = 0; round < 3; ++round) {
        for (const ScriptedContext* context : std::vector<const ScriptedContext*>{&a, &b}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", context " + std::to_string(context->handle));
            context->MakeCurrent();
            const Calls calls = CallsDuring([&] {
                const bool in_a = context == &a;
                EXPECT_EQ(Query("GL_only_in_a"), in_a);
                EXPECT_EQ(Query("GL_only_in_b"), !in_a);
                EXPECT_EQ(Query("WGL_ARB_pbuffer"), in_a);
                EXPECT_EQ(Query("WGL_ARB_create_context"), !in_a);
                EXPECT_EQ(Query("GL_ARB_multitexture"), in_a);
            });
            passes[context->handle] += !PassLookupsIn(calls).empty();
            const Calls own = WithoutPassLookups(calls);
            // Each name's lists are read under each context once.
            const bool first_round = round == 0;
            EXPECT_EQ(std::count(own.begin(), own.end(), VersionCall()), first_round ? 5 : 0);
        }
    }
    EXPECT_EQ(passes[0xa], 1);
    EXPECT_EQ(passes[0xb], 1);
}

TEST_F(ContextPassTest, MoreContextsInTurnThanTheSetHoldsStayRight) {
    const unsigned contexts = 3 * RememberedContexts::Capacity;
    auto context_number = [](unsigned i) {
        ScriptedContext context;
        context.handle = 0x1000 + i;
        context.gl_list = "GL_ARB_multitexture GL_context_" + std::to_string(i);
        return context;
    };
    for (int round = 0; round < 2; ++round) {
        for (unsigned i = 0; i < contexts; ++i) {
            SCOPED_TRACE("context " + std::to_string(i));
            context_number(i).MakeCurrent();
            EXPECT_TRUE(Query("GL_context_" + std::to_string(i)));
            EXPECT_FALSE(Query("GL_context_" + std::to_string((i + 1) % contexts)));
            EXPECT_TRUE(Query("GL_ARB_multitexture"));
        }
    }
    // The most recent ones are still remembered: no pass, answers kept.
    context_number(contexts - 1).MakeCurrent();
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("GL_context_" + std::to_string(contexts - 1))); }), Calls{});
    // The first one was forgotten: a pass (over the entries still missing that
    // it offers) and its lists read again.
    context_number(0).MakeCurrent();
    const Calls calls = CallsDuring([&] { EXPECT_TRUE(Query("GL_context_0")); });
    EXPECT_EQ(PassLookupsIn(calls), InTableOrder({"glMultiTexCoord2fARB", "glNamedBufferSubData"}));
    const Calls own = WithoutPassLookups(calls);
    EXPECT_EQ(std::count(own.begin(), own.end(), VersionCall()), 1);
}

// A thread without a context (a worker asking for a feature) reads what the
// context asked last has stored, as a loader's variables would tell it; it
// computes nothing, looks nothing up and forgets nothing.
TEST_F(ContextPassTest, AQueryWithoutAContextReadsTheLastContextsAnswersAndForgetsNothing) {
    EXPECT_FALSE(Query("GL_only_in_other"));
    ScriptedContext other;
    other.handle = 0xc2;
    other.gl_list = "GL_ARB_multitexture GL_only_in_other";
    other.MakeCurrent();
    EXPECT_TRUE(Query("GL_ARB_multitexture"));
    EXPECT_TRUE(Query("GL_only_in_other"));
    std::thread worker([&] {
        scripted::SetCurrentContextOnThisThread(nullptr);
        EXPECT_TRUE(Query("GL_ARB_multitexture"));
        EXPECT_TRUE(Query("GL_only_in_other"));
        EXPECT_TRUE(Get<bool (*)()>("HasGL_ARB_multitexture")());
        EXPECT_FALSE(Query("GL_never_asked"));
        EXPECT_FALSE(Query(""));
        // Only which context is current is asked, and nothing is stored.
        EXPECT_EQ(CallsDuring([&] { Query("GL_ARB_imaging"); }), (Calls{{"wglGetCurrentContext", "0x0"}}));
        scripted::SetCurrentContextOnThisThread(std::nullopt);
    });
    worker.join();
    // The render thread's contexts are still remembered, with their answers.
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_TRUE(Query("GL_only_in_other")); }), Calls{});
    EXPECT_EQ(PassLookups(), kNone);
    ScriptedContext().MakeCurrent();
    EXPECT_EQ(QueryCallsDuring([&] { EXPECT_FALSE(Query("GL_only_in_other")); }), Calls{});
    EXPECT_EQ(PassLookups(), kNone);
    EXPECT_TRUE(Query("GL_ARB_multitexture"));
}

TEST_F(ContextPassTest, ASecondQueryUnderTheSameContextOnlyAsksWhichContextIsCurrent) {
    Query("GL_ARB_multitexture");
    const Calls fingerprint{{"wglGetCurrentContext", "0xc0"}, {"wglGetCurrentDC", "0xdc1"}, VersionCall(),
                            GetStringCall("0x1f01")};
    for (const char* name : {"", "GL_ARB_multitexture", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(CallsDuring([&] { Query(name); }), fingerprint) << (name ? name : "null");
    }
}

// The driver's texts are replaced by others of the same length, so their
// addresses stay the same and only the text tells the contexts apart.
void ReplaceText(GLenum token, const char* text) {
    const GLubyte* before = glGetString(token);
    scripted::SetString(token, text);
    ASSERT_EQ(glGetString(token), before) << "the scripted driver moved the text";
}

TEST_F(ContextPassTest, AnotherContextDeviceContextVersionOrRendererIsAnotherContext) {
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"another context", [] { scripted::SetCurrentContext(FakeContext(0xc2)); }},
        {"another device context", [] { scripted::SetCurrentDC(FakeDC(0xdc2)); }},
        {"another version", [] { ReplaceText(GL_VERSION, "4.5 (Compatibility Profile) Mesa 23.1.9"); }},
        {"another renderer", [] { ReplaceText(GL_RENDERER, "llvmpipe (LLVM 16.0.6, 256 bits)"); }},
        // The same handle again, made after the first was deleted.
        {"a context of the same handle", [] { scripted::SetString(GL_VERSION, "4.5 (Compatibility Profile)"); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ASSERT_TRUE(Unload());
        scripted::Reset();
        ResolveEveryEntryBut(Lacking());
        ScriptedContext().MakeCurrent();
        Load();
        EXPECT_TRUE(Query("GL_ARB_multitexture"));

        // A list of an extension without functions: of what the driver
        // lacks, the context offers OpenGL 4.5's alone.
        change.make();
        scripted::SetGlExtensions("GL_ARB_shadow");
        EXPECT_EQ(PassLookups(), std::vector<std::string>{"glNamedBufferSubData"});
        EXPECT_EQ(PassLookups(), kNone);
        // Its own answers, from its own lists.
        EXPECT_FALSE(Query("GL_ARB_multitexture"));
        EXPECT_TRUE(Query("GL_ARB_shadow"));
    }
}

// A text the fingerprint cannot keep whole tells nothing: every query under
// such a context makes a pass and keeps no answer, so that two contexts whose
// texts differ only past the room never pass for one. No text at all is a
// text like any other.
TEST_F(ContextPassTest, TextsTooLongToKeepMakeAPassAtEveryQuery) {
    const std::size_t room = KeptText::Room;
    struct Case {
        const char* what;
        GLenum token;
        std::optional<std::string> text;
        bool remembered;
    };
    const Case cases[] = {
        {"version that just fits", GL_VERSION, "4.5 " + std::string(room - 5, 'v'), true},
        {"version one too long", GL_VERSION, "4.5 " + std::string(room - 4, 'v'), false},
        {"renderer that just fits", GL_RENDERER, std::string(room - 1, 'r'), true},
        {"renderer one too long", GL_RENDERER, std::string(room, 'r'), false},
        {"renderer far too long", GL_RENDERER, std::string(16 * room, 'r'), false},
        {"no renderer", GL_RENDERER, std::nullopt, true},
        {"empty renderer", GL_RENDERER, std::string(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Unload());
        scripted::Reset();
        ResolveEveryEntryBut(Lacking());
        ScriptedContext().MakeCurrent();
        scripted::SetString(c.token, c.text);
        Load();
        const std::vector<std::string> first = PassLookups();
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(PassLookups(), c.remembered ? kNone : InTableOrder({"glMultiTexCoord2fARB", "glNamedBufferSubData"}));
        EXPECT_TRUE(Query("GL_ARB_multitexture"));
        const Calls again = WithoutPassLookups(CallsDuring([&] { EXPECT_TRUE(Query("GL_ARB_multitexture")); }));
        EXPECT_EQ(std::count(again.begin(), again.end(), VersionCall()), c.remembered ? 0 : 1) << "answer kept";
    }

    // Long texts alike up to the room and different after it.
    std::string long_version = "4.5 " + std::string(2 * room, 'v');
    scripted::SetString(GL_VERSION, long_version);
    EXPECT_FALSE(PassLookups().empty());
    long_version.back() = 'w';
    scripted::SetString(GL_VERSION, long_version);
    EXPECT_FALSE(PassLookups().empty());
}

// The table's names but `filled`, in table order.
std::vector<std::string> TableNamesBut(const std::vector<std::string>& filled) {
    std::vector<std::string> names;
    for (const std::string& name : TableNames()) {
        if (std::find(filled.begin(), filled.end(), name) == filled.end()) names.push_back(name);
    }
    return names;
}

TEST_F(ContextPassTest, TwoContextsInTurnFillTheirSlotsAndNoneIsReplaced) {
    ASSERT_TRUE(Unload());
    // Contexts of no known version: every entry is offered. The first offers
    // glBlendColor (and the lists' readers) but no glCreateProgram.
    scripted::ResolveNothing();
    scripted::Resolve("glBlendColor", recording::AsProc(&recording::BlendColor));
    ScriptedContext unknown;
    unknown.version = std::nullopt;
    unknown.MakeCurrent();
    Load();
    recording::calls.clear();
    EXPECT_EQ(PassLookups(), TableNames());

    // The second offers glCreateProgram, and a glBlendColor of its own.
    scripted::SetCurrentContext(FakeContext(0xc2));
    scripted::Resolve("glCreateProgram", recording::AsProc(&recording::CreateProgram));
    scripted::Resolve("glBlendColor", recording::AsProc(&recording::ActiveTexture));
    EXPECT_EQ(PassLookups(), TableNamesBut({"glBlendColor", "glGetStringi", "wglGetExtensionsStringARB",
                                            "wglGetExtensionsStringEXT"}));

    // Back to the first: remembered, nothing asked again.
    scripted::SetCurrentContext(FakeContext(0xc0));
    EXPECT_EQ(PassLookups(), kNone);

    Get<PFNGLBLENDCOLORPROC>("glBlendColor")(1, 0, 0, 1);
    EXPECT_EQ(Get<PFNGLCREATEPROGRAMPROC>("glCreateProgram")(), 77u);
    EXPECT_EQ(recording::calls,
              (std::vector<std::string>{"glBlendColor(1.000000,0.000000,0.000000,1.000000)", "glCreateProgram()"}));
}

// ---------------------------------------------------------------------------
// The WGL list through the EXT form

TEST_F(ContextPassTest, TheExtFormsListTellsWhatWglExtensionsTheContextOffers) {
    ASSERT_TRUE(Unload());
    ResolveEveryEntryBut({"wglGetExtensionsStringARB"});
    scripted::SetWglExtensionsExt("WGL_EXT_extensions_string WGL_EXT_swap_control");
    ScriptedContext context;
    context.wgl_list = std::nullopt;
    context.MakeCurrent();
    Load();
    const std::vector<std::string> lookups = PassLookups();
    for (const char* name : {"wglGetExtensionsStringARB", "wglGetExtensionsStringEXT", "wglSwapIntervalEXT"}) {
        EXPECT_EQ(std::count(lookups.begin(), lookups.end(), name), 1) << name;
    }
    EXPECT_TRUE(Query("WGL_EXT_swap_control"));
    // The ARB form is offered always, and named where the driver lacks it.
    EXPECT_EQ(ErrorText(), FailureText("wglGetExtensionsStringARB"));
}

TEST_F(ContextPassTest, WithoutAWglListAWglNameIsNotKeptAndALaterContextAnswersIt) {
    ScriptedContext without;
    without.handle = 0xc2;
    without.wgl_list = std::nullopt;
    without.MakeCurrent();
    scripted::SetWglExtensionsExt(std::nullopt);
    EXPECT_FALSE(Query("WGL_ARB_pbuffer"));
    // Asked again under the same context, it is computed again from the lists.
    const Calls again = QueryCallsDuring([&] { EXPECT_FALSE(Query("WGL_ARB_pbuffer")); });
    EXPECT_EQ(std::count(again.begin(), again.end(), VersionCall()), 1);

    // A context that has the list answers true.
    ScriptedContext with;
    with.handle = 0xc3;
    with.MakeCurrent();
    EXPECT_TRUE(Query("WGL_ARB_pbuffer"));
}

// ---------------------------------------------------------------------------
// glLookUpEveryFunction

TEST_F(ContextPassTest, LookUpEveryFunctionAsksForTheRestOnceUnderEachContext) {
    using EveryFunctionFn = unsigned (*)();
    const auto every_function = Get<EveryFunctionFn>("glLookUpEveryFunction");
    const auto blend_color_ext = Get<PFNGLBLENDCOLOREXTPROC>("glBlendColorEXT");
    // The driver gives glBlendColorEXT, though the context does not list
    // GL_EXT_blend_color.
    scripted::Resolve("glBlendColorEXT", recording::AsProc(&recording::BlendColor));
    recording::calls.clear();
    Query("");
    const std::string text = ErrorText();
    blend_color_ext(1, 1, 1, 1);
    EXPECT_TRUE(recording::calls.empty()) << "not offered, so not looked up";

    std::vector<std::string> asked;
    unsigned filled = 0;
    asked = LookupsDuring([&] { filled = every_function(); });
    EXPECT_GT(filled, 1000u);  // the scripted driver gives nearly everything
    for (const char* name : {"glBlendColorEXT", "glDepthBoundsEXT", "glMultiTexCoord2fARB"}) {
        EXPECT_EQ(std::count(asked.begin(), asked.end(), name), 1) << name;
    }
    EXPECT_EQ(ErrorText(), text) << "what the context does not offer is no failure";
    blend_color_ext(1, 1, 1, 1);
    EXPECT_EQ(recording::calls.size(), 1u);

    // Once under a context.
    EXPECT_EQ(LookupsDuring([&] { EXPECT_EQ(every_function(), 0u); }), kNone);
    // Again under another: its pass, then what is still missing.
    scripted::SetCurrentContext(FakeContext(0xc9));
    asked = LookupsDuring([&] { EXPECT_EQ(every_function(), 0u); });
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "glBlendColorEXT"), 0);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "glDepthBoundsEXT"), 1);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "glNamedBufferSubData"), 2);
    EXPECT_EQ(ErrorText(), FailureText("glNamedBufferSubData"));
    // Without a context: nothing.
    scripted::SetCurrentContext(nullptr);
    EXPECT_EQ(LookupsDuring([&] { EXPECT_EQ(every_function(), 0u); }), kNone);
}

// Under ThreadSanitizer (host-tsan): the remembered contexts are read and
// written under the query lock only.
TEST_F(ContextPassTest, QueriesFromManyThreadsWhileContextsChange) {
    Query("");
    std::atomic<bool> done{false};
    std::thread switcher([&] {
        for (std::uintptr_t i = 0; i < 2000; ++i) scripted::SetCurrentContext(FakeContext(0xc0 + (i % 20)));
        done = true;
    });
    std::vector<std::thread> queriers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        queriers.emplace_back([&] {
            while (!done) {
                if (!Query("GL_ARB_multitexture") || Query("GL_ARB_imaging")) ++wrong;
            }
        });
    }
    switcher.join();
    for (std::thread& querier : queriers) querier.join();
    EXPECT_EQ(wrong.load(), 0);

    scripted::SetCurrentContext(FakeContext(0xc99));
    EXPECT_EQ(PassLookups(), InTableOrder({"glMultiTexCoord2fARB", "glNamedBufferSubData"}));
    EXPECT_EQ(PassLookups(), kNone);
    EXPECT_EQ(ErrorText(), FailureText("glNamedBufferSubData"));
}

}  // namespace
