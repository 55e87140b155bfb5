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

// Points `module`'s import of `function` from `dll` at `replacement`, and
// gives the address it held before; null when there is no such import.
void* ReplaceImport(HMODULE module, const char* dll, const char* function, void* replacement) {
    auto* const base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            void* const before = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<decltype(slots->u1.Function)>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return before;
        }
    }
    return nullptr;
}

void ExpectAnswersWithoutMemory() {
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    {
        LoadedDll brisel("Brisel.dll");
        ASSERT_TRUE(brisel.ok());
        const auto query = brisel.Get<QueryFn>("glExtensionSupported");
        ASSERT_TRUE(query("GL_ARB_multitexture"));
        real_malloc = reinterpret_cast<MallocFn>(
            ReplaceImport(brisel.module(), "msvcrt.dll", "malloc", reinterpret_cast<void*>(&BriselMalloc)));
        ASSERT_NE(real_malloc, nullptr) << "Brisel.dll imports no malloc from msvcrt.dll";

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

        ReplaceImport(brisel.module(), "msvcrt.dll", "malloc", reinterpret_cast<void*>(real_malloc));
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
