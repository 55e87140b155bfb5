// Brisel46's pass under Mesa: it asks the driver again only under a context
// other than the one the last pass ran under. The test counts the library's
// own wglGetProcAddress calls through its import address table, and reads
// each forwarder's slot to see what the passes filled.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brisel46.h"
#include "driver.h"
#include "fresh_library.h"
#include "gl_window.h"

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

// The library's import address table entry for opengl32's wglGetProcAddress.
void** ImportedGetProcAddress() {
    const auto base = reinterpret_cast<unsigned char*>(Library());
    const auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name; ++dll) {
        if (_stricmp(reinterpret_cast<const char*>(base + dll->Name), "opengl32.dll") != 0) continue;
        auto name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto address = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; name->u1.AddressOfData; ++name, ++address) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
            const auto by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), "wglGetProcAddress") == 0) {
                return reinterpret_cast<void**>(&address->u1.Function);
            }
        }
    }
    return nullptr;
}

bool Replace(void** entry, void* value) {
    DWORD protection = 0;
    if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection)) return false;
    *entry = value;
    VirtualProtect(entry, sizeof *entry, protection, &protection);
    return true;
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
        import_ = ImportedGetProcAddress();
        ASSERT_NE(import_, nullptr) << "Brisel46.dll does not import wglGetProcAddress by name";
        real_get_proc_address = reinterpret_cast<PROC(WINAPI*)(LPCSTR)>(*import_);
        ASSERT_TRUE(Replace(import_, reinterpret_cast<void*>(&CountingGetProcAddress)));
    }

    void TearDown() override {
        if (import_ && real_get_proc_address) Replace(import_, reinterpret_cast<void*>(real_get_proc_address));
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

// Under Wine a legacy context offers fewer entries than a core one until a
// core context has been current in the process; from then on both offer the
// same. So the legacy context's pass comes first, and the core one's then
// shows in the slots.
TEST_F(ContextPass, TwoContextsMadeCurrentInTurnFillTheirSlots) {
    GlWindow legacy;
    ASSERT_GL_WINDOW(legacy);
    std::vector<void*> offered(TableSize);
    EXPECT_EQ(LookupsOfAQuery(), TableSize);
    ExpectSlotsHold(offered);
    EXPECT_EQ(glGetErrorX(), FailureText());
    EXPECT_EQ(LookupsOfAQuery(), 0u);

    GlWindow core(GlWindow::Profile::Core);
    ASSERT_GL_WINDOW(core);
    unsigned core_only = 0;
    for (unsigned i = 0; i < TableSize; ++i) core_only += !offered[i] && driver::Lookup(EntryNames[i]);
    std::printf("the core context offers %u entries the legacy one did not\n", core_only);
    ASSERT_GT(core_only, 0u);
    const unsigned empty_after_legacy = EmptyCount();
    EXPECT_EQ(LookupsOfAQuery(), empty_after_legacy);
    ExpectSlotsHold(offered);
    EXPECT_EQ(EmptyCount(), empty_after_legacy - core_only);
    EXPECT_EQ(glGetErrorX(), FailureText());
    EXPECT_EQ(LookupsOfAQuery(), 0u);

    // Back to the first: only what neither offered is asked again.
    ASSERT_TRUE(legacy.MakeCurrent());
    EXPECT_EQ(LookupsOfAQuery(), empty_after_legacy - core_only);
    EXPECT_EQ(LookupsOfAQuery(), 0u);
    ExpectSlotsHold(offered);
    EXPECT_EQ(glGetErrorX(), FailureText());
}

TEST_F(ContextPass, NoContextMeansNoLookupsAndTheNextContextGetsAPass) {
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    EXPECT_EQ(LookupsOfAQuery(), TableSize);
    const std::string text = glGetErrorX();

    ASSERT_TRUE(glExtensionSupported("GL_ARB_multitexture"));
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(LookupsOfAQuery(), 0u);
    lookups = 0;
    EXPECT_TRUE(glExtensionSupported("GL_ARB_multitexture")) << "the stored answer is gone";
    EXPECT_EQ(lookups, 0u);
    EXPECT_EQ(glGetErrorX(), text);

    ASSERT_TRUE(window.MakeCurrent());
    EXPECT_EQ(LookupsOfAQuery(), EmptyCount());
    EXPECT_EQ(LookupsOfAQuery(), 0u);
    EXPECT_EQ(glGetErrorX(), text);
}

// Deleted and made again on the same window: the same device context, and
// with a legacy context again the same version and renderer, so only the
// handle can tell them apart. Then a core one there, told apart by its version.
TEST_F(ContextPass, ADeletedAndRecreatedContextOnTheSameWindowIsLookedUpAgain) {
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    EXPECT_EQ(LookupsOfAQuery(), TableSize);
    EXPECT_EQ(LookupsOfAQuery(), 0u);
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));

    const HGLRC first = window.context();
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    ASSERT_TRUE(wglDeleteContext(first));
    const HGLRC second = wglCreateContext(window.dc());
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(wglMakeCurrent(window.dc(), second));
    ASSERT_EQ(reinterpret_cast<const char*>(glGetString(GL_VERSION)), version);
    const bool repeated = second == first;
    std::printf("first context %p, the one made after deleting it %p: the handle %s\n", static_cast<void*>(first),
                static_cast<void*>(second), repeated ? "repeated" : "did not repeat");
    RecordProperty("handle_repeated", repeated ? "yes" : "no");
    // A handle that repeats with the same device context and texts is the
    // same context as far as anything can tell, and answers alike.
    EXPECT_EQ(LookupsOfAQuery(), repeated ? 0u : EmptyCount());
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
    EXPECT_EQ(LookupsOfAQuery(), empty_before);
    EXPECT_LT(EmptyCount(), empty_before) << "the core context's own entries were not filled";
    EXPECT_EQ(LookupsOfAQuery(), 0u);
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    ASSERT_TRUE(wglDeleteContext(core));
}
