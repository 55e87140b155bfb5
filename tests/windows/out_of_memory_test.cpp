// A query that finds no memory to store its answer still answers, and
// stores nothing: also in a 32-bit process that loaded the shared
// libgcc_s_dw2-1.dll before Brisel, as every MinGW program built with the
// shared runtime does. Its start-up code then registers Brisel's unwind
// tables with that DLL, so an exception thrown inside Brisel would find no
// handler and end the process.
//
// The memory runs out for Brisel alone: its import of the C runtime's malloc
// is pointed at a function that fails while the test says so. This program
// does not link the import library, so it decides what is loaded first.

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
using MallocFn = void*(__cdecl*)(std::size_t);

MallocFn real_malloc = nullptr;
std::atomic<bool> out_of_memory{false};
std::atomic<int> calls{0};

void* __cdecl BriselMalloc(std::size_t size) {
    ++calls;
    return out_of_memory.load() ? nullptr : real_malloc(size);
}

void ExpectAnswersWithoutMemory() {
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    {
        LoadedDll brisel("Brisel.dll");
        ASSERT_TRUE(brisel.ok());
        const auto query = brisel.Get<QueryFn>("glExtensionSupported");
        ASSERT_TRUE(query("GL_ARB_multitexture"));
        void** const malloc_slot = import_table::SlotOf(brisel.module(), "msvcrt.dll", "malloc");
        ASSERT_NE(malloc_slot, nullptr) << "Brisel.dll imports no malloc from msvcrt.dll";
        real_malloc = reinterpret_cast<MallocFn>(*malloc_slot);
        ASSERT_TRUE(import_table::Write(malloc_slot, reinterpret_cast<void*>(&BriselMalloc)));

        out_of_memory = true;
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

        import_table::Write(malloc_slot, reinterpret_cast<void*>(real_malloc));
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
