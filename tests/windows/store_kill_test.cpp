// Threads killed with TerminateThread again and again while they query names
// never asked before, so that many kills land inside the store of an answer;
// after each kill the next query answers right, and at the end (with
// Brisel46, once every remembered context has been pushed out) FreeLibrary
// frees every block: none twice, none unknown, none left but what a kill
// between the allocator's return and the block's record can leave.
//
// A kill must land only where Brisel can survive it: in its own code, not
// inside the driver or the heap while they hold their own locks. So the
// library's imports from opengl32 are pointed at functions of this program
// that answer a scripted 4.5 context at once and take no lock, and, where
// the library imports the C runtime's malloc and free, so are those: a bump
// allocator that records each block's state, and so counts a second free.
// A library with a heap of its own asks Windows for pages instead; under Wine
// VirtualAlloc takes a lock of its own that a kill inside it leaves held
// (Windows does that work in its kernel, out of a kill's reach), so its pages
// come from this program's arena, handed out with no lock.
//
// Built for each library, from the same source.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "import_table.h"
#include "loaded_dll.h"

#include <GL/gl.h>

namespace {

#ifdef BRISEL_COMPLETE_TABLE
const char* const kLibrary = "Brisel46.dll";
constexpr bool kRemembersContexts = true;
#else
const char* const kLibrary = "Brisel.dll";
constexpr bool kRemembersContexts = false;
#endif

using QueryFn = bool(__cdecl*)(const char*);
constexpr DWORD kHangMs = 60000;

// ---------------------------------------------------------------------------
// The scripted context: one current context for every thread.

std::atomic<std::uintptr_t> current_context{0xc0};
const char kVersion[] = "4.5 (Compatibility Profile) Mesa 22.3.6";
const char kRenderer[] = "scripted renderer";
const char kGlList[] = "GL_ARB_multitexture GL_ARB_imaging";
const char kWglList[] = "WGL_ARB_pbuffer";

const GLubyte* WINAPI ScriptedGetString(GLenum token) {
    const char* text = token == GL_VERSION ? kVersion : token == GL_RENDERER ? kRenderer
                     : token == GL_EXTENSIONS ? kGlList : token == GL_VENDOR ? "scripted" : nullptr;
    return reinterpret_cast<const GLubyte*>(text);
}

void WINAPI ScriptedGetIntegerv(GLenum token, GLint* value) {
    *value = token == 0x9126 ? 0x2 : 0;  // a compatibility profile, no flags, no indexed names
}

HGLRC WINAPI ScriptedCurrentContext() { return reinterpret_cast<HGLRC>(current_context.load()); }
HDC WINAPI ScriptedCurrentDC() { return reinterpret_cast<HDC>(std::uintptr_t{0xdc}); }
const char* WINAPI ScriptedWglList(HDC) { return kWglList; }
const GLubyte* WINAPI ScriptedIndexedName(GLenum, GLuint) { return nullptr; }

// Every function the table names is found, at an address no one calls.
PROC WINAPI ScriptedLookup(LPCSTR name) {
    if (std::strcmp(name, "wglGetExtensionsStringARB") == 0) {
        return reinterpret_cast<PROC>(reinterpret_cast<void*>(&ScriptedWglList));
    }
    if (std::strcmp(name, "glGetStringi") == 0) return reinterpret_cast<PROC>(reinterpret_cast<void*>(&ScriptedIndexedName));
    return reinterpret_cast<PROC>(std::uintptr_t{0x10000});
}

// ---------------------------------------------------------------------------
// The library's blocks: bump-allocated, never reused, each with its state.

constexpr std::size_t kArena = 256u << 20;
constexpr std::uint32_t kLive = 0x4c495645, kFreed = 0x46524545;
struct alignas(16) BlockHeader {
    std::atomic<std::uint32_t> state;
};
unsigned char* arena = nullptr;
std::atomic<std::size_t> arena_used{0};
std::atomic<long> allocated{0}, freed{0}, freed_twice{0}, freed_unknown{0};
// Blocks the library's C runtime allocated before the hook go back to it.
void(__cdecl* runtime_free)(void*) = nullptr;

void* __cdecl ArenaMalloc(std::size_t size) {
    const std::size_t whole = (sizeof(BlockHeader) + size + 15) & ~std::size_t{15};
    const std::size_t at = arena_used.fetch_add(whole);
    if (at + whole > kArena) return nullptr;
    auto* const header = reinterpret_cast<BlockHeader*>(arena + at);
    header->state.store(kLive);
    ++allocated;
    return header + 1;
}

void __cdecl ArenaFree(void* block) {
    if (!block) return;
    auto* const bytes = static_cast<unsigned char*>(block);
    if (bytes < arena + sizeof(BlockHeader) || bytes >= arena + kArena) {
        runtime_free(block);
        return;
    }
    std::uint32_t live = kLive;
    if (reinterpret_cast<BlockHeader*>(block)[-1].state.compare_exchange_strong(live, kFreed)) {
        ++freed;
    } else if (live == kFreed) {
        ++freed_twice;
    } else {
        ++freed_unknown;
    }
}

void* __cdecl ArenaCalloc(std::size_t count, std::size_t size) {
    void* const block = ArenaMalloc(count * size);
    if (block) std::memset(block, 0, count * size);
    return block;
}

bool Hook(HMODULE module, const char* dll, const char* name, void* function) {
    void** const slot = import_table::SlotOf(module, dll, name);
    return slot && import_table::Write(slot, function);
}

// The library's own heap's pages: reserved from an arena committed whole, so
// that a commit is the address itself.
constexpr std::size_t kPageArena = std::size_t{256} << 20;
unsigned char* page_arena = nullptr;
std::atomic<std::size_t> pages_taken{0};

LPVOID WINAPI ArenaVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD) {
    if (!(type & MEM_RESERVE)) return address;
    const std::size_t rounded = (size + 0xFFFF) & ~std::size_t{0xFFFF};
    const std::size_t at = pages_taken.fetch_add(rounded);
    return at + rounded <= kPageArena ? page_arena + at : nullptr;
}

BOOL WINAPI ArenaVirtualFree(LPVOID, SIZE_T, DWORD) { return TRUE; }

// ---------------------------------------------------------------------------

struct Victim {
    QueryFn query;
    int round;
    std::atomic<long> queries{0};
};

// Names never asked before, long enough that storing one is a good part of
// a query's time.
DWORD WINAPI QueryNewNames(void* argument) {
    Victim& victim = *static_cast<Victim*>(argument);
    char name[160];
    for (long i = 0;; ++i) {
        std::snprintf(name, sizeof name,
                      "GL_BRISEL_a_name_no_driver_lists_so_that_it_is_answered_false_and_stored_%d_%ld",
                      victim.round, i);
        victim.query(name);
        ++victim.queries;
    }
}

TEST(StoreKill, ThreadsKilledInsideStoresLeaveTheAnswersWholeAndEveryBlockFreedOnce) {
    arena = static_cast<unsigned char*>(VirtualAlloc(nullptr, kArena, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(arena, nullptr);
    LoadedDll library(kLibrary);
    ASSERT_TRUE(library.ok()) << "LoadLibrary failed, GetLastError " << GetLastError();
    const HMODULE module = library.module();
    ASSERT_TRUE(Hook(module, "opengl32.dll", "glGetString", reinterpret_cast<void*>(&ScriptedGetString)));
    ASSERT_TRUE(Hook(module, "opengl32.dll", "glGetIntegerv", reinterpret_cast<void*>(&ScriptedGetIntegerv)));
    ASSERT_TRUE(Hook(module, "opengl32.dll", "wglGetCurrentDC", reinterpret_cast<void*>(&ScriptedCurrentDC)));
    ASSERT_TRUE(Hook(module, "opengl32.dll", "wglGetProcAddress", reinterpret_cast<void*>(&ScriptedLookup)));
    if (kRemembersContexts) {
        ASSERT_TRUE(Hook(module, "opengl32.dll", "wglGetCurrentContext",
                         reinterpret_cast<void*>(&ScriptedCurrentContext)));
    }
    // A library with an allocator of its own takes no heap lock to hook.
    const bool counts_blocks = Hook(module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&ArenaMalloc));
    if (!counts_blocks) {
        page_arena = static_cast<unsigned char*>(VirtualAlloc(nullptr, kPageArena, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        ASSERT_NE(page_arena, nullptr);
        ASSERT_TRUE(Hook(module, "kernel32.dll", "VirtualAlloc", reinterpret_cast<void*>(&ArenaVirtualAlloc)));
        ASSERT_TRUE(Hook(module, "kernel32.dll", "VirtualFree", reinterpret_cast<void*>(&ArenaVirtualFree)));
    }
    if (counts_blocks) {
        void** const free_slot = import_table::SlotOf(module, "msvcrt.dll", "free");
        ASSERT_NE(free_slot, nullptr);
        runtime_free = reinterpret_cast<void(__cdecl*)(void*)>(*free_slot);
        ASSERT_TRUE(import_table::Write(free_slot, reinterpret_cast<void*>(&ArenaFree)));
        Hook(module, "msvcrt.dll", "calloc", reinterpret_cast<void*>(&ArenaCalloc));
    }

    const auto query = library.Get<QueryFn>("glExtensionSupported");
    ASSERT_NE(query, nullptr);
    ASSERT_TRUE(query("GL_ARB_multitexture"));

    constexpr int kKills = 40;
    long queries = 0;
    for (int round = 0; round < kKills; ++round) {
        Victim victim{query, round};
        const HANDLE thread = CreateThread(nullptr, 0, &QueryNewNames, &victim, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        // Some queries in, then at a moment that moves from round to round.
        while (victim.queries.load() < 20 + 7 * round) YieldProcessor();
        for (volatile int spin = 0; spin < 97 * round; spin = spin + 1) {
        }
        ASSERT_TRUE(TerminateThread(thread, 1));
        ASSERT_EQ(WaitForSingleObject(thread, kHangMs), WAIT_OBJECT_0);
        CloseHandle(thread);
        queries += victim.queries.load();
        // The lock passes the killed thread's turn on; the answers are right.
        EXPECT_TRUE(query("GL_ARB_imaging")) << "round " << round;
        EXPECT_TRUE(query("WGL_ARB_pbuffer")) << "round " << round;
        EXPECT_FALSE(query("GL_BRISEL_a_name_no_driver_lists_so_that_it_is_answered_false_and_stored_0_0"))
            << "round " << round;
        if (HasFailure()) break;
    }
    std::printf("%d threads killed after %ld queries of new names in all\n", kKills, queries);

    // Every context the library remembers gives way, and its answers go.
    if (kRemembersContexts) {
        for (std::uintptr_t i = 1; i <= 17; ++i) {
            current_context = 0xc0 + 0x100 * i;
            EXPECT_TRUE(query("GL_ARB_multitexture"));
        }
    }
    library.Unload();
    EXPECT_EQ(GetModuleHandleA(kLibrary), nullptr) << "the library did not leave the process";
    if (counts_blocks) {
        std::printf("blocks: %ld allocated, %ld freed, %ld freed twice, %ld unknown freed\n", allocated.load(),
                    freed.load(), freed_twice.load(), freed_unknown.load());
        EXPECT_EQ(freed_twice.load(), 0);
        EXPECT_EQ(freed_unknown.load(), 0);
        // A kill between the allocator's return and the block's record leaks it.
        EXPECT_LE(allocated.load() - freed.load(), kKills);
    }
}

}  // namespace
