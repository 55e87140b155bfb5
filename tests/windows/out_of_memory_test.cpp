// A query that finds no memory to store its answer still answers, and
// stores nothing: also in a 32-bit process that loaded the shared
// libgcc_s_dw2-1.dll before Brisel, as every MinGW program built with the
// shared runtime does (a DLL with a runtime's start-up code would register
// its unwind tables with that DLL, and its own throws would find no handler).
//
// The memory runs out for Brisel alone: its import of VirtualAlloc, with which
// its heap reserves and commits its pages, is pointed at a function that
// fails while the test says so. This program does not link the import
// library, so it decides what is loaded first.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gl_window.h"
#include "import_table.h"
#include "loaded_dll.h"

namespace {

using QueryFn = bool(__cdecl*)(const char*);
using VirtualAllocFn = LPVOID(WINAPI*)(LPVOID, SIZE_T, DWORD, DWORD);

VirtualAllocFn real_virtual_alloc = nullptr;
std::atomic<bool> out_of_memory{false};
std::atomic<int> calls{0};

LPVOID WINAPI BriselVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protection) {
    ++calls;
    if (out_of_memory.load()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return real_virtual_alloc(address, size, type, protection);
}

constexpr char Tested[] = "GL_ARB_vertex_buffer_object";

void ExpectAnswersWithoutMemory() {
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    {
        LoadedDll brisel("Brisel.dll");
        ASSERT_TRUE(brisel.ok());
        const auto query = brisel.Get<QueryFn>("glExtensionSupported");
        ASSERT_TRUE(query("GL_ARB_multitexture"));
        void** const alloc_slot = import_table::SlotOf(brisel.module(), "kernel32.dll", "VirtualAlloc");
        ASSERT_NE(alloc_slot, nullptr) << "Brisel.dll imports no VirtualAlloc from kernel32.dll";
        real_virtual_alloc = reinterpret_cast<VirtualAllocFn>(*alloc_slot);
        ASSERT_TRUE(import_table::Write(alloc_slot, reinterpret_cast<void*>(&BriselVirtualAlloc)));

        out_of_memory = true;
        calls = 0;
        // The heap carves blocks from memory it has already (its first span,
        // pages committed before): new names of the tested one's length (so
        // of its block size) take up what is left, until a block needs pages
        // that Windows no longer gives.
        for (int filler = 0; calls.load() == 0; ++filler) {
            ASSERT_LT(filler, 100000) << "the answers' blocks never needed new pages";
            std::string name = "GL_BRISEL_filler_" + std::to_string(filler);
            name.resize(sizeof Tested - 1, 'x');
            ASSERT_FALSE(query(name.c_str()));
        }
        calls = 0;
        EXPECT_TRUE(query("GL_ARB_vertex_buffer_object"));
        EXPECT_GT(calls.load(), 0) << "the query did not try to store its answer";
        const int tried = calls.load();
        EXPECT_TRUE(query("GL_ARB_vertex_buffer_object"));
        EXPECT_GT(calls.load(), tried) << "an answer without memory was stored";
        EXPECT_FALSE(query("GL_BRISEL_not_an_extension"));
        EXPECT_TRUE(query("GL_ARB_multitexture")) << "an answer stored before was lost";

        out_of_memory = false;
        EXPECT_TRUE(query("GL_ARB_vertex_buffer_object"));
        const int stored = calls.load();
        EXPECT_TRUE(query("GL_ARB_vertex_buffer_object"));
        EXPECT_EQ(calls.load(), stored) << "with memory again, the answer was not stored";

        import_table::Write(alloc_slot, reinterpret_cast<void*>(real_virtual_alloc));
    }
    EXPECT_EQ(GetModuleHandleA("Brisel.dll"), nullptr);
}

}  // namespace

TEST(OutOfMemory, QueryAnswersAndStoresNothing) { ExpectAnswersWithoutMemory(); }

TEST(OutOfMemory, QueryAnswersAndStoresNothingWithTheSharedLibgccLoadedFirst) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "64-bit unwinding does not go through tables registered with libgcc";
    const LoadedDll libgcc("libgcc_s_dw2-1.dll");
    ASSERT_TRUE(libgcc.ok()) << "libgcc_s_dw2-1.dll is not beside the test, GetLastError " << GetLastError();
    ExpectAnswersWithoutMemory();
}
