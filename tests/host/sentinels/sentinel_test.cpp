// Some Windows drivers answer 1, 2, 3 or -1 for a name they do not offer.
// Those values must count as "not found": calling one crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "entry_table.h"
#include "library_test.h"

namespace {

struct LookupValue {
    std::intptr_t value;
    bool means_missing;
};

void PrintTo(const LookupValue& answer, std::ostream* out) {
    *out << answer.value << (answer.means_missing ? " (missing)" : " (an address)");
}

std::string ValueName(const ::testing::TestParamInfo<LookupValue>& info) {
    const std::intptr_t v = info.param.value;
    return v < 0 ? "minus" + std::to_string(-v) : std::to_string(v);
}

class SlotLookupAnswer : public LibraryTest, public ::testing::WithParamInterface<LookupValue> {};

TEST_P(SlotLookupAnswer, OnlyNullAndTheKnownGarbageValuesLeaveTheSlotEmpty) {
    ResolveEveryEntryBut();
    scripted::SetLookupAnswer("glCreateProgram", GetParam().value);
    scripted::SetLookupAnswer("glActiveTextureARB", GetParam().value);
    Query("GL_A");

    // Under another context the pass asks again for what it left empty.
    scripted::MakeAnotherContextCurrent();
    const std::vector<std::string> next = PassLookupsDuring([&] { Query("GL_A"); });
    if (GetParam().means_missing) {
        EXPECT_EQ(ErrorText(), FailureText("glActiveTextureARB"));
        EXPECT_EQ(next, (std::vector<std::string>{"glCreateProgram", "glActiveTextureARB"}));
        // Inert, not a call through the garbage value.
        EXPECT_EQ(Get<PFNGLCREATEPROGRAMPROC>("glCreateProgram")(), 0u);
        Get<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB")(GL_TEXTURE0);
    } else {
        // Any other value is an address: stored, never asked for again.
        EXPECT_STREQ(ErrorText(), "");
        EXPECT_TRUE(next.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Values, SlotLookupAnswer,
                         ::testing::Values(LookupValue{0, true}, LookupValue{1, true}, LookupValue{2, true},
                                           LookupValue{3, true}, LookupValue{-1, true}, LookupValue{4, false},
                                           LookupValue{-2, false}),
                         ValueName);

class ExtensionsStringLookupAnswer : public LibraryTest, public ::testing::WithParamInterface<std::intptr_t> {};

TEST_P(ExtensionsStringLookupAnswer, GarbageCountsAsNotFoundAndIsAskedForAgain) {
    ResolveEveryEntryBut();
    scripted::SetGlExtensions("GL_ARB_multitexture");
    scripted::SetWglExtensions("WGL_ARB_pbuffer WGL_ARB_multisample");
    scripted::SetLookupAnswer("wglGetExtensionsStringARB", GetParam());
    scripted::SetWglExtensionsExt(std::nullopt);
    Query("");  // fills the slots
    // The complete table's entry of that name stays empty as well, and so
    // does its EXT form, which the driver lacks.
    const std::vector<std::string> still_empty =
        EntriesAmong({"wglGetExtensionsStringARB", "wglGetExtensionsStringEXT"});

    // Neither the device context nor the garbage "entry point" is touched.
    const std::vector<scripted::DriverCall> lists_then_lookup{VersionCall(), GetStringCall("0x1f03"),
                                                              LookupCall("wglGetExtensionsStringARB"),
                                                              LookupCall("wglGetExtensionsStringEXT")};
    EXPECT_EQ(SameContextCalls(QueryCallsDuring([&] { EXPECT_FALSE(Query("WGL_ARB_pbuffer")); })),
              SameContextExpected(still_empty, lists_then_lookup));
    EXPECT_EQ(SameContextCalls(QueryCallsDuring([&] { EXPECT_TRUE(Query("GL_ARB_multitexture")); })),
              SameContextExpected(still_empty, lists_then_lookup));
    if (!still_empty.empty()) {
        EXPECT_EQ(Get<ExtensionsStringFn>("wglGetExtensionsStringARB")(nullptr), nullptr) << "the forwarder is inert";
    }

    // The driver now answers with the real entry point.
    scripted::MakeAnotherContextCurrent();
    scripted::ResolveNothing();
    EXPECT_TRUE(Query("WGL_ARB_multisample"));
    EXPECT_TRUE(Query("WGL_ARB_pbuffer"));  // its false without the WGL list was not kept
    if (!still_empty.empty()) {
        EXPECT_STREQ(Get<ExtensionsStringFn>("wglGetExtensionsStringARB")(nullptr),
                     "WGL_ARB_pbuffer WGL_ARB_multisample");
    }
}

INSTANTIATE_TEST_SUITE_P(Values, ExtensionsStringLookupAnswer, ::testing::Values(1, 2, 3, -1),
                         [](const ::testing::TestParamInfo<std::intptr_t>& info) {
                             return info.param < 0 ? "minus" + std::to_string(-info.param)
                                                   : std::to_string(info.param);
                         });

}  // namespace
