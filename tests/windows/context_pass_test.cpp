// Brisel46's pass under Mesa: it asks the driver only for what a context
// offers, once for each context it remembers, and each context answers from
// its own lists. The test counts the library's own wglGetProcAddress calls
// through its import address table, and reads each forwarder's slot to see
// what the passes filled.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brisel46.h"
#include "driver.h"
#include "fresh_library.h"
#include "gl_window.h"
#include "import_table.h"

namespace {

const char* const EntryNames[] = {
#define ENTRY_POINT(result, name, ...) #name,
#include "entry_points.inc"
#undef ENTRY_POINT
};

HMODULE Library() { return GetModuleHandleW(L"Brisel46.dll"); }

// ---------------------------------------------------------------------------
// The library's lookups, counted where it imports wglGetProcAddress

PROC(WINAPI* real_get_proc_address)(LPCSTR) = nullptr;
unsigned lookups = 0;

PROC WINAPI CountingGetProcAddress(LPCSTR name) {
    ++lookups;
    return real_get_proc_address(name);
}

// ---------------------------------------------------------------------------
// What the slots hold

// The slot a forwarder jumps through: "jmp [abs32]" on 32-bit, "jmp
// [rip + disp32]" on 64-bit, both FF 25.
void* const* SlotOf(const char* name) {
    const auto code = reinterpret_cast<const unsigned char*>(GetProcAddress(Library(), name));
    if (!code || code[0] != 0xFF || code[1] != 0x25) return nullptr;
#if defined(_WIN64)
    std::int32_t displacement;
    std::memcpy(&displacement, code + 2, sizeof displacement);
    return reinterpret_cast<void* const*>(code + 6 + displacement);
#else
    std::uint32_t absolute;
    std::memcpy(&absolute, code + 2, sizeof absolute);
    return reinterpret_cast<void* const*>(static_cast<std::uintptr_t>(absolute));
#endif
}

class ContextPass : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FRESH_LIBRARY();
        const auto base = reinterpret_cast<const unsigned char*>(Library());
        image_ = {base, base + reinterpret_cast<const IMAGE_NT_HEADERS*>(
                                   base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew)
                                   ->OptionalHeader.SizeOfImage};
        for (const char* name : EntryNames) {
            slots_.push_back(SlotOf(name));
            ASSERT_NE(slots_.back(), nullptr) << name << " is not one jump through a slot";
        }
        import_ = import_table::SlotOf(Library(), "opengl32.dll", "wglGetProcAddress");
        ASSERT_NE(import_, nullptr) << "Brisel46.dll does not import wglGetProcAddress by name";
        real_get_proc_address = reinterpret_cast<PROC(WINAPI*)(LPCSTR)>(*import_);
        ASSERT_TRUE(import_table::Write(import_, reinterpret_cast<void*>(&CountingGetProcAddress)));
    }

    void TearDown() override {
        if (import_ && real_get_proc_address) import_table::Write(import_, reinterpret_cast<void*>(real_get_proc_address));
    }

    // The library's lookups during one query of a refused name: the pass's alone.
    static unsigned LookupsOfAQuery() {
        lookups = 0;
        glExtensionSupported("");
        return lookups;
    }

    // An empty slot holds a stub of the library's own.
    bool Filled(std::size_t entry) const {
        const auto value = static_cast<const unsigned char*>(*static_cast<void* const volatile*>(slots_[entry]));
        return value < image_.first || value >= image_.second;
    }

    unsigned EmptyCount() const {
        unsigned empty = 0;
        for (std::size_t i = 0; i < slots_.size(); ++i) empty += !Filled(i);
        return empty;
    }

    // The text a pass leaves with these slots empty: the last in table order.
    std::string FailureText() const {
        for (std::size_t i = slots_.size(); i-- > 0;) {
            if (!Filled(i)) return std::string("Failed to install extension <") + EntryNames[i] + ">\n";
        }
        return "";
    }

    // Whether every entry the current context offers holds its address, and
    // the others are still empty, given what earlier contexts offered.
    void ExpectSlotsHold(std::vector<void*>& offered_before) const {
        unsigned wrong = 0;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (!offered_before[i]) offered_before[i] = reinterpret_cast<void*>(driver::Lookup(EntryNames[i]));
            const void* held = *slots_[i];
            const bool right = offered_before[i] ? held == offered_before[i] : !Filled(i);
            if (!right && ++wrong <= 10) ADD_FAILURE() << EntryNames[i] << " holds " << held;
        }
        EXPECT_EQ(wrong, 0u);
    }

    std::pair<const unsigned char*, const unsigned char*> image_;
    std::vector<void* const*> slots_;
    void** import_ = nullptr;
};

constexpr unsigned TableSize = sizeof EntryNames / sizeof EntryNames[0];

}  // namespace

// What the current context lists, GL (the string, or in a core profile its
// indexed names) and WGL: the names its answers must come from.
std::vector<std::string> ListedNames(bool core) {
    std::vector<std::string> names = core ? driver::IndexedNames() : driver::WordsOf(driver::GlExtensions());
    for (const std::string& name : driver::WordsOf(driver::WglExtensions())) names.push_back(name);
    return names;
}

// Every name either context lists, and a few no driver lists.
std::vector<std::string> NamesToAsk(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> names(a);
    names.insert(names.end(), b.begin(), b.end());
    names.push_back("GL_BRISEL_no_such_extension");
    names.push_back("WGL_BRISEL_no_such_extension");
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The names of `names` whose answer is not whether `listed` holds them.
std::vector<std::string> WrongAnswers(const std::vector<std::string>& names, const std::vector<std::string>& listed) {
    std::vector<std::string> wrong;
    for (const std::string& name : names) {
        const bool holds = std::find(listed.begin(), listed.end(), name) != listed.end();
        if (glExtensionSupported(name.c_str()) != holds) wrong.push_back(name);
    }
    return wrong;
}

// A legacy context and a 3.2 core one in turn: one pass each, over what each
// offers, and each answers from its own lists. Under Mesa the driver gives
// every function a context offers, so the text stays empty.
TEST_F(ContextPass, LegacyAndCoreContextsInTurnPassOnceEachAndAnswerFromTheirOwnLists) {
    GlWindow legacy;
    ASSERT_GL_WINDOW(legacy);
    const std::vector<std::string> legacy_listed = ListedNames(false);
    const unsigned legacy_lookups = LookupsOfAQuery();
    std::printf("the legacy context's pass asked for %u of the %u entries\n", legacy_lookups, TableSize);
    EXPECT_GT(legacy_lookups, 1000u);
    EXPECT_LT(legacy_lookups, TableSize);
    EXPECT_EQ(TableSize - EmptyCount(), legacy_lookups) << "every function the context offers was there";
    EXPECT_STREQ(glGetErrorX(), "");

    GlWindow core(GlWindow::Profile::Core);
    ASSERT_GL_WINDOW(core);
    const std::vector<std::string> core_listed = ListedNames(true);
    const unsigned empty_before_core = EmptyCount();
    const unsigned core_lookups = LookupsOfAQuery();
    std::printf("the core context's pass asked for %u more\n", core_lookups);
    EXPECT_EQ(EmptyCount(), empty_before_core - core_lookups);
    EXPECT_STREQ(glGetErrorX(), "");

    const std::vector<std::string> names = NamesToAsk(legacy_listed, core_listed);
    unsigned only_legacy = 0;
    for (const std::string& name : legacy_listed) {
        only_legacy += std::find(core_listed.begin(), core_listed.end(), name) == core_listed.end();
    }
    std::printf("%zu names asked; the legacy context lists %u the core one does not\n", names.size(), only_legacy);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(legacy.MakeCurrent());
        EXPECT_EQ(LookupsOfAQuery(), 0u) << "the legacy context is remembered";
        EXPECT_EQ(WrongAnswers(names, legacy_listed), std::vector<std::string>{});
        ASSERT_TRUE(core.MakeCurrent());
        EXPECT_EQ(LookupsOfAQuery(), 0u) << "the core context is remembered";
        EXPECT_EQ(WrongAnswers(names, core_listed), std::vector<std::string>{});
    }
    EXPECT_STREQ(glGetErrorX(), "");
}

// A thread with no context current (a worker asking for a feature) reads the
// answers of the context asked last and leaves the remembered contexts as
// they were.
TEST_F(ContextPass, AQueryWithoutAContextReadsTheLastContextsAnswers) {
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    EXPECT_GT(LookupsOfAQuery(), 0u);
    ASSERT_TRUE(glExtensionSupported("GL_ARB_multitexture"));

    struct Worker {
        bool answer = true;
        unsigned lookups = 1;
        static DWORD WINAPI Run(void* self) {
            auto* worker = static_cast<Worker*>(self);
            ::lookups = 0;
            worker->answer = HasGL_ARB_multitexture();
            worker->lookups = ::lookups;
            return 0;
        }
    } worker;
    const HANDLE thread = CreateThread(nullptr, 0, &Worker::Run, &worker, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_TRUE(worker.answer);
    EXPECT_EQ(worker.lookups, 0u);
    EXPECT_EQ(LookupsOfAQuery(), 0u);

    // Without a context on this thread either, and back.
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(LookupsOfAQuery(), 0u);
    EXPECT_TRUE(glExtensionSupported("GL_ARB_multitexture"));
    EXPECT_FALSE(glExtensionSupported("GL_BRISEL_never_asked"));
    ASSERT_TRUE(window.MakeCurrent());
    EXPECT_EQ(LookupsOfAQuery(), 0u);
    lookups = 0;
    EXPECT_TRUE(glExtensionSupported("GL_ARB_multitexture"));
    EXPECT_EQ(lookups, 0u);
}

// Deleted and made again on the same window: the same device context and,
// with a legacy context again, the same version and renderer; a handle that
// repeats is the same context as far as anything can tell. Either way the
// new context offers nothing the first did not, all of it filled. A core one
// there is told apart by its version.
TEST_F(ContextPass, ADeletedAndRecreatedContextOnTheSameWindowIsLookedUpAgain) {
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    EXPECT_GT(LookupsOfAQuery(), 0u);
    EXPECT_EQ(LookupsOfAQuery(), 0u);
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));

    const HGLRC first = window.context();
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    ASSERT_TRUE(wglDeleteContext(first));
    const HGLRC second = wglCreateContext(window.dc());
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(wglMakeCurrent(window.dc(), second));
    ASSERT_EQ(reinterpret_cast<const char*>(glGetString(GL_VERSION)), version);
    std::printf("first context %p, the one made after deleting it %p\n", static_cast<void*>(first),
                static_cast<void*>(second));
    EXPECT_EQ(LookupsOfAQuery(), 0u);

    // No pointer needed: the first pass filled wglCreateContextAttribsARB.
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    ASSERT_TRUE(wglDeleteContext(second));
    const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 2,
                              WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
    const HGLRC core = wglCreateContextAttribsARB(window.dc(), nullptr, attributes);
    ASSERT_NE(core, nullptr);
    ASSERT_TRUE(wglMakeCurrent(window.dc(), core));
    const unsigned empty_before = EmptyCount();
    EXPECT_GT(LookupsOfAQuery(), 0u);
    EXPECT_LT(EmptyCount(), empty_before) << "the core context's own entries were not filled";
    EXPECT_EQ(LookupsOfAQuery(), 0u);
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    ASSERT_TRUE(wglDeleteContext(core));
}

// glLookUpEveryFunction asks for every entry still empty, once a context:
// afterwards each slot holds what the driver gives for its name.
TEST_F(ContextPass, LookUpEveryFunctionFillsWhatTheDriverGivesOnceAContext) {
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    const unsigned offered = LookupsOfAQuery();
    const unsigned empty = EmptyCount();
    lookups = 0;
    const unsigned filled = glLookUpEveryFunction();
    std::printf("beyond the %u functions the context offers, the driver gives %u\n", offered, filled);
    EXPECT_EQ(lookups, empty);
    EXPECT_EQ(EmptyCount(), empty - filled);
    std::vector<void*> given(TableSize);
    ExpectSlotsHold(given);
    EXPECT_STREQ(glGetErrorX(), "") << "what the context does not offer is no failure";
    lookups = 0;
    EXPECT_EQ(glLookUpEveryFunction(), 0u);
    EXPECT_EQ(lookups, 0u);
}
