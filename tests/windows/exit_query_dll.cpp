// A DLL that asks Brisel a few questions from its own unload notification
// when the process exits, and writes the answers and the error text to the
// standard output. It does not import Brisel: the program hands it the
// exports, so that it can be loaded before Brisel or after it.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

using QueryFn = bool(__cdecl*)(const char*);
using TextFn = const char*(__cdecl*)();

QueryFn query = nullptr;
TextFn error_text = nullptr;

void Write(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

}  // namespace

extern "C" __declspec(dllexport) void AskAtExit(QueryFn query_export, TextFn error_text_export) {
    query = query_export;
    error_text = error_text_export;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved && query) {
        // Asked before the exit, never asked, in the WGL list, in no list.
        for (const char* name : {"GL_ARB_multitexture", "GL_ARB_vertex_buffer_object", "WGL_ARB_pbuffer",
                                 "GL_BRISEL_not_an_extension"}) {
            char line[128];
            std::snprintf(line, sizeof line, "at exit: %s %d\n", name, query(name) ? 1 : 0);
            Write(line);
        }
        Write("error text at exit: ");
        Write(error_text());
    }
    return TRUE;
}
