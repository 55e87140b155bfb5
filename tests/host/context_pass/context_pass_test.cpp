// The complete library's pass asks the driver for the empty entries only
// when the current context is not the one the last pass ran under: another
// handle, device context, version or renderer text. Without a context it asks
// nothing, and the context after it gets a pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "context_pass_fixture.h"
#include "frame/context_fingerprint.h"
#include "recording_functions.h"

namespace {

using scripted::DriverCall;
using Calls = std::vector<DriverCall>;

const std::vector<std::string> kNone;

Calls FingerprintCalls(const char* context_hex, const char* dc_hex) {
    return {{"wglGetCurrentContext", context_hex}, {"wglGetCurrentDC", dc_hex}, GetStringCall("0x1f02"),
            GetStringCall("0x1f01")};
}

TEST_F(ContextPassTest, ASecondQueryUnderTheSameContextOnlyAsksWhichContextIsCurrent) {
    EXPECT_EQ(PassLookups(), TableNames());
    EXPECT_EQ(ErrorText(), FailureText(Lacking().back()));
    Query("GL_ARB_multitexture");  // its answer is stored

    for (const char* name : {"", "GL_ARB_multitexture", ""}) {
        EXPECT_EQ(CallsDuring([&] { Query(name); }), FingerprintCalls("0xc0", "0xdc1")) << name;
    }
    EXPECT_EQ(ErrorText(), FailureText(Lacking().back()));
}

// The driver's texts are replaced by others of the same length, so their
// addresses stay the same and only the text tells the contexts apart.
void ReplaceText(GLenum token, const char* text) {
    const GLubyte* before = glGetString(token);
    scripted::SetString(token, text);
    ASSERT_EQ(glGetString(token), before) << "the scripted driver moved the text";
}

TEST_F(ContextPassTest, AnotherContextDeviceContextVersionOrRendererMakesOnePass) {
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"another context", [] { scripted::SetCurrentContext(FakeContext(0xc2)); }},
        {"another device context", [] { scripted::SetCurrentDC(FakeDC(0xdc2)); }},
        {"another version", [] { ReplaceText(kVersionToken, "4.6 (Compatibility Profile) Mesa 23.1.9"); }},
        {"another renderer", [] { ReplaceText(kRendererToken, "llvmpipe (LLVM 16.0.6, 256 bits)"); }},
        // The same handle again, made after the first was deleted.
        {"a core context of the same handle",
         [] { scripted::SetString(kVersionToken, "4.5 (Core Profile) Mesa 22.3.6"); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ASSERT_TRUE(Unload());
        scripted::Reset();
        ScriptFirstContext();
        Load();
        Query("");

        change.make();
        EXPECT_EQ(PassLookups(), Lacking());
        EXPECT_EQ(PassLookups(), kNone);
    }
}

TEST_F(ContextPassTest, OnlyTheLastPassIsRemembered) {
    Query("");
    scripted::SetCurrentContext(FakeContext(0xc2));
    EXPECT_EQ(PassLookups(), Lacking());
    scripted::SetCurrentContext(scripted::FirstContext());
    EXPECT_EQ(PassLookups(), Lacking());
    EXPECT_EQ(PassLookups(), kNone);
}

TEST_F(ContextPassTest, WithoutAContextNothingIsLookedUpAndTheNextContextGetsAPass) {
    Query("");
    scripted::SetCurrentContext(nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(CallsDuring([&] { EXPECT_FALSE(Query("")); }), (Calls{{"wglGetCurrentContext", "0x0"}}));
    }
    EXPECT_EQ(ErrorText(), FailureText(Lacking().back()));

    // The very context of the last pass: it may be another one by now.
    scripted::SetCurrentContext(scripted::FirstContext());
    EXPECT_EQ(PassLookups(), Lacking());
    EXPECT_EQ(PassLookups(), kNone);
}

TEST_F(ContextPassTest, AFreshLibraryWithoutAContextAsksNothingAndReportsNothing) {
    ASSERT_TRUE(Unload());
    scripted::SetCurrentContext(nullptr);
    Load();
    EXPECT_EQ(PassLookups(), kNone);
    EXPECT_STREQ(ErrorText(), "");
    scripted::SetCurrentContext(FakeContext(0xc2));
    EXPECT_EQ(PassLookups(), TableNames());
    EXPECT_EQ(ErrorText(), FailureText(Lacking().back()));
}

TEST_F(ContextPassTest, TheTextIsWhatTheLastRealPassLeft) {
    Query("");
    // A richer context: of the empty entries it lacks only the first.
    scripted::SetCurrentContext(FakeContext(0xc2));
    scripted::ResolveEverything({Lacking().front()});
    EXPECT_EQ(PassLookups(), Lacking());
    const std::string richer_text = FailureText(Lacking().front());
    EXPECT_EQ(ErrorText(), richer_text);

    // Skipped passes leave it; so does a query without a context.
    scripted::ResolveNothing();
    EXPECT_EQ(PassLookups(), kNone);
    scripted::SetCurrentContext(nullptr);
    EXPECT_EQ(PassLookups(), kNone);
    EXPECT_EQ(ErrorText(), richer_text);

    // A context that offers everything: the pass fails nowhere and leaves
    // the text as it was. The full table then costs no driver call at all.
    scripted::SetCurrentContext(FakeContext(0xc3));
    scripted::ResolveEverything();
    EXPECT_EQ(PassLookups(), std::vector<std::string>{Lacking().front()});
    EXPECT_EQ(ErrorText(), richer_text);
    EXPECT_EQ(CallsDuring([&] { Query(""); }), Calls{});
}

// A text the fingerprint cannot keep whole, or none, tells nothing: every
// query under such a context makes a pass, so that two contexts whose texts
// differ only past the room never pass for one.
TEST_F(ContextPassTest, TextsTooLongToKeepOrMissingMakeAPassAtEveryQuery) {
    const std::size_t room = KeptText::Room;
    struct Case {
        const char* what;
        GLenum token;
        std::optional<std::string> text;
        bool remembered;
    };
    const Case cases[] = {
        {"version that just fits", kVersionToken, std::string(room - 1, 'v'), true},
        {"version one too long", kVersionToken, std::string(room, 'v'), false},
        {"renderer that just fits", kRendererToken, std::string(room - 1, 'r'), true},
        {"renderer one too long", kRendererToken, std::string(room, 'r'), false},
        {"version far too long", kVersionToken, std::string(16 * room, 'v'), false},
        {"no version", kVersionToken, std::nullopt, false},
        {"no renderer", kRendererToken, std::nullopt, false},
        {"empty version", kVersionToken, std::string(), true},
    };
    Query("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scripted::SetCurrentContext(FakeContext(0xc2));  // another context than the last pass's
        scripted::SetString(c.token, c.text);
        EXPECT_EQ(PassLookups(), Lacking());
        EXPECT_EQ(PassLookups(), c.remembered ? kNone : Lacking());
        EXPECT_EQ(PassLookups(), c.remembered ? kNone : Lacking());
        // Back to the first context, for the next case to start from another.
        scripted::SetCurrentContext(scripted::FirstContext());
        scripted::SetString(kVersionToken, kVersion);
        scripted::SetString(kRendererToken, kRenderer);
        Query("");
    }

    // Long texts alike up to the room and different after it.
    std::string long_version(2 * room, 'v');
    scripted::SetString(kVersionToken, long_version);
    EXPECT_EQ(PassLookups(), Lacking());
    long_version.back() = 'w';
    scripted::SetString(kVersionToken, long_version);
    EXPECT_EQ(PassLookups(), Lacking());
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
    // The first context offers glBlendColor (and the fixture's glGetStringi
    // and wglGetExtensionsStringARB) but no glCreateProgram.
    scripted::ResolveNothing();
    scripted::Resolve("glBlendColor", recording::AsProc(&recording::BlendColor));
    Load();
    recording::calls.clear();
    EXPECT_EQ(PassLookups(), TableNames());

    // The second offers glCreateProgram, and a glBlendColor of its own.
    scripted::SetCurrentContext(FakeContext(0xc2));
    scripted::Resolve("glCreateProgram", recording::AsProc(&recording::CreateProgram));
    scripted::Resolve("glBlendColor", recording::AsProc(&recording::ActiveTexture));
    EXPECT_EQ(PassLookups(), TableNamesBut({"glBlendColor", "glGetStringi", "wglGetExtensionsStringARB"}));

    // Back to the first: only what neither offered is asked again.
    scripted::SetCurrentContext(scripted::FirstContext());
    EXPECT_EQ(PassLookups(), TableNamesBut({"glBlendColor", "glGetStringi", "wglGetExtensionsStringARB", "glCreateProgram"}));

    Get<PFNGLBLENDCOLORPROC>("glBlendColor")(1, 0, 0, 1);
    EXPECT_EQ(Get<PFNGLCREATEPROGRAMPROC>("glCreateProgram")(), 77u);
    EXPECT_EQ(recording::calls,
              (std::vector<std::string>{"glBlendColor(1.000000,0.000000,0.000000,1.000000)", "glCreateProgram()"}));
}

TEST_F(ContextPassTest, AnswersStandAcrossContexts) {
    EXPECT_TRUE(Query("GL_ARB_multitexture"));
    EXPECT_FALSE(Query("GL_ARB_imaging"));
    scripted::SetCurrentContext(FakeContext(0xc2));
    scripted::SetGlExtensions("GL_ARB_imaging");
    EXPECT_TRUE(Query("GL_ARB_multitexture"));
    EXPECT_FALSE(Query("GL_ARB_imaging"));
}

// Under ThreadSanitizer (host-tsan): the remembered context is read and
// written under the query lock only.
TEST_F(ContextPassTest, QueriesFromManyThreadsWhileContextsChange) {
    Query("");
    std::atomic<bool> done{false};
    std::thread switcher([&] {
        for (std::uintptr_t i = 0; i < 2000; ++i) scripted::SetCurrentContext(FakeContext(0xc0 + (i % 3)));
        done = true;
    });
    std::vector<std::thread> queriers;
    for (int t = 0; t < 4; ++t) {
        queriers.emplace_back([&] {
            while (!done) Query("GL_ARB_multitexture");
        });
    }
    switcher.join();
    for (std::thread& querier : queriers) querier.join();

    scripted::SetCurrentContext(FakeContext(0xc9));
    EXPECT_EQ(PassLookups(), Lacking());
    EXPECT_EQ(PassLookups(), kNone);
    EXPECT_EQ(ErrorText(), FailureText(Lacking().back()));
}

}  // namespace
