// Every kind of answer a broken driver gives, one at a time and mixed: none
// crashes the query or its pass; where the answer cannot be known the name
// answers false and that answer is not kept, so that a later query under a
// sound context answers it true.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "entry_table.h"
#include "library_test.h"

namespace {

#ifdef BRISEL_COMPLETE_TABLE
constexpr bool kComplete = true;
#else
constexpr bool kComplete = false;
#endif

// Whether the answer is kept: Brisel keeps every answer it could compute;
// Brisel46 keeps none for a context it cannot tell from others (a text too
// long to remember).
enum class Kept { Both, Neither, BriselOnly };

struct HostileAnswer {
    const char* label;
    void (*script)();
    const char* name;
    bool answer;
    Kept kept;
};

void PrintTo(const HostileAnswer& row, std::ostream* out) { *out << row.label; }

const HDC kDC = reinterpret_cast<HDC>(std::uintptr_t{0xdc1});

// Contexts as Mesa gives them, each listing GL_ARB_multitexture and
// WGL_ARB_pbuffer, none GL_ARB_imaging.
void Context(const char* version, GLint profile_mask) {
    scripted::SetString(GL_VERSION, std::string(version));
    scripted::SetString(GL_RENDERER, std::string("llvmpipe (LLVM 15.0.6, 256 bits)"));
    scripted::SetProfileMask(profile_mask);
    scripted::SetGlExtensions("GL_ARB_multitexture GL_EXT_bgra");
    scripted::SetIndexedExtensions(scripted::IndexedNames{"GL_ARB_multitexture", "GL_EXT_bgra"});
    scripted::SetWglExtensions("WGL_ARB_pbuffer WGL_ARB_pixel_format");
    scripted::SetCurrentDC(kDC);
}
void Legacy() { Context("2.1 Mesa 22.3.6", 0); }
void Compatibility() { Context("4.5 (Compatibility Profile) Mesa 22.3.6", scripted::CompatibilityProfileBit); }
void Core() { Context("4.5 (Core Profile) Mesa 22.3.6", scripted::CoreProfileBit); }

std::string Long(const std::string& piece, std::size_t size) {
    std::string text;
    while (text.size() < size) text += piece;
    return text;
}

// Every lookup, the table's and the list readers', answers `value`.
void EveryLookupAnswers(std::intptr_t value) {
    for (const std::string& name : TableNames()) scripted::SetLookupAnswer(name, value);
    for (const char* name : {"glGetStringi", "wglGetExtensionsStringARB", "wglGetExtensionsStringEXT"}) {
        scripted::SetLookupAnswer(name, value);
    }
}

const HostileAnswer kRows[] = {
    {"version_null", [] { Compatibility(); scripted::SetString(GL_VERSION, std::nullopt); }, "GL_ARB_multitexture",
     true, Kept::Both},
    {"version_empty", [] { Compatibility(); scripted::SetString(GL_VERSION, ""); }, "GL_ARB_multitexture", true,
     Kept::Both},
    {"version_long", [] { Compatibility(); scripted::SetString(GL_VERSION, "4.5 " + Long("Mesa ", 100000)); },
     "GL_ARB_multitexture", true, Kept::BriselOnly},
    {"version_not_a_version", [] { Compatibility(); scripted::SetString(GL_VERSION, "Mesa 22.3.6"); },
     "GL_ARB_multitexture", true, Kept::Both},
    {"version_numbers_too_long", [] { Compatibility(); scripted::SetString(GL_VERSION, "99999999.4"); },
     "GL_ARB_multitexture", true, Kept::Both},
    {"version_cut_short", [] { Compatibility(); scripted::SetString(GL_VERSION, "4."); }, "GL_ARB_multitexture",
     true, Kept::Both},
    {"renderer_null", [] { Compatibility(); scripted::SetString(GL_RENDERER, std::nullopt); }, "GL_ARB_multitexture",
     true, Kept::Both},
    {"renderer_long", [] { Compatibility(); scripted::SetString(GL_RENDERER, Long("llvmpipe ", 100000)); },
     "GL_ARB_multitexture", true, Kept::BriselOnly},
    {"gl_list_null", [] { Legacy(); scripted::SetGlExtensions(std::nullopt); }, "GL_ARB_multitexture", false,
     Kept::Neither},
    {"gl_list_empty", [] { Legacy(); scripted::SetGlExtensions(""); }, "GL_ARB_multitexture", false, Kept::Both},
    {"gl_list_only_spaces", [] { Legacy(); scripted::SetGlExtensions("    "); }, "GL_ARB_multitexture", false,
     Kept::Both},
    {"gl_list_long", [] { Legacy(); scripted::SetGlExtensions(Long("GL_EXT_bgra ", 1 << 20) + "GL_ARB_multitexture"); },
     "GL_ARB_multitexture", true, Kept::Both},
    {"extension_count_zero", [] { Core(); scripted::SetExtensionCount(0); }, "GL_ARB_multitexture", false,
     Kept::Neither},
    {"extension_count_negative", [] { Core(); scripted::SetExtensionCount(-1); }, "GL_ARB_multitexture", false,
     Kept::Neither},
    {"extension_count_huge", [] { Core(); scripted::SetExtensionCount(INT_MAX); }, "GL_ARB_multitexture", false,
     Kept::Neither},
    {"extension_count_past_the_names", [] { Core(); scripted::SetExtensionCount(40); }, "GL_ARB_imaging", false,
     Kept::Neither},
    {"indexed_name_null",
     [] { Core(); scripted::SetIndexedExtensions(scripted::IndexedNames{"GL_ARB_multitexture", std::nullopt}); },
     "GL_ARB_imaging", false, Kept::Neither},
    {"indexed_name_empty", [] { Core(); scripted::SetIndexedExtensions(scripted::IndexedNames{"", "GL_EXT_bgra"}); },
     "GL_ARB_imaging", false, Kept::Neither},
    {"indexed_name_long",
     [] { Core(); scripted::SetIndexedExtensions(scripted::IndexedNames{Long("GL_EXT_bgra", 100000), "GL_EXT_bgra"}); },
     "GL_ARB_imaging", false, Kept::Both},
    {"get_stringi_lookup_1", [] { Core(); scripted::SetLookupAnswer("glGetStringi", 1); }, "GL_ARB_multitexture",
     false, Kept::Neither},
    {"wgl_arb_lookup_2",
     [] {
         Legacy();
         scripted::SetLookupAnswer("wglGetExtensionsStringARB", 2);
         scripted::SetWglExtensionsExt(std::nullopt);
     },
     "WGL_ARB_pbuffer", false, Kept::Neither},
    {"wgl_ext_lookup_3",
     [] {
         Legacy(); scripted::SetWglExtensions(std::nullopt);
         scripted::SetLookupAnswer("wglGetExtensionsStringEXT", 3);
     },
     "WGL_ARB_pbuffer", false, Kept::Neither},
    {"every_lookup_minus_1_core", [] { Core(); EveryLookupAnswers(-1); }, "GL_ARB_multitexture", false,
     Kept::Neither},
    {"every_lookup_1_legacy_gl_name", [] { Legacy(); EveryLookupAnswers(1); }, "GL_ARB_multitexture", true,
     Kept::Both},
    {"every_lookup_3_legacy_wgl_name", [] { Legacy(); EveryLookupAnswers(3); }, "WGL_ARB_pbuffer", false,
     Kept::Neither},
    {"wgl_list_null", [] { Legacy(); scripted::ReturnNullWglExtensions(); }, "WGL_ARB_pbuffer", false, Kept::Neither},
    {"wgl_list_empty", [] { Legacy(); scripted::SetWglExtensions(""); }, "WGL_ARB_pbuffer", false, Kept::Both},
    {"wgl_list_long", [] { Legacy(); scripted::SetWglExtensions(Long("WGL_ARB_pixel_format ", 1 << 20) + "WGL_ARB_pbuffer"); },
     "WGL_ARB_pbuffer", true, Kept::Both},
    {"current_dc_null", [] { Legacy(); scripted::SetCurrentDC(nullptr); }, "WGL_ARB_pbuffer", true, Kept::Both},
    {"all_at_once",
     [] {
         Core(); scripted::SetString(GL_VERSION, std::nullopt);
         scripted::SetGlExtensions(std::nullopt);
         scripted::SetLookupAnswer("glGetStringi", -1);
         scripted::ReturnNullWglExtensions();
         scripted::SetCurrentDC(nullptr);
     },
     "GL_ARB_multitexture", false, Kept::Neither},
};

// Whether the query among `calls` computed its answer, which begins with a
// read of GL_VERSION, rather than finding it kept.
bool Computed(const std::vector<scripted::DriverCall>& calls) {
    return std::find(calls.begin(), calls.end(), VersionCall()) != calls.end();
}

class HostileAnswerTest : public LibraryTest, public ::testing::WithParamInterface<HostileAnswer> {
protected:
    HostileAnswerTest() {
        ResolveEveryEntryBut();
        GetParam().script();
    }

    // A context as Mesa gives it, listing every name the rows ask for.
    static void MakeSoundContextCurrent() {
        scripted::ResolveNothing();
        scripted::SetExtensionCount(std::nullopt);
        ResolveEveryEntryBut();
        scripted::MakeAnotherContextCurrent();
        Compatibility();
        scripted::SetString(GL_RENDERER, std::string("llvmpipe, sound"));
        scripted::SetGlExtensions("GL_ARB_multitexture GL_ARB_imaging");
        scripted::SetIndexedExtensions(scripted::IndexedNames{"GL_ARB_multitexture", "GL_ARB_imaging"});
        scripted::SetWglExtensions("WGL_ARB_pbuffer");
    }
};

TEST_P(HostileAnswerTest, AnswersWhatItCanKeepsOnlyWhatIsKnownAndLaterAnswersTrue) {
    const HostileAnswer& row = GetParam();
    const bool kept = row.kept == Kept::Both || (row.kept == Kept::BriselOnly && !kComplete);

    EXPECT_EQ(Query(row.name), row.answer);
    const std::vector<scripted::DriverCall> again = QueryCallsDuring([&] { EXPECT_EQ(Query(row.name), row.answer); });
    EXPECT_EQ(Computed(again), !kept) << "the answer " << (kept ? "was not" : "was") << " kept";
    // The flags and a pass over everything the driver gives hold up as well.
    EXPECT_FALSE(Get<bool (*)()>("HasGL_ARB_imaging")());
#ifdef BRISEL_COMPLETE_TABLE
    Get<unsigned (*)()>("glLookUpEveryFunction")();
#endif

    MakeSoundContextCurrent();
    // Brisel keeps its answers for the life of the process, whatever the
    // context; Brisel46's are the context's own.
    EXPECT_EQ(Query(row.name), kComplete || !kept || row.answer);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileAnswerTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<HostileAnswer>& info) { return std::string(info.param.label); });

}  // namespace
