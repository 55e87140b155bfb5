// A process that exits while Brisel is in use:
//
//   brisel_exit_probe.exe early|late THREADS
//
// loads brisel_exit_query.dll before Brisel.dll (early) or after it (late),
// so that its unload notification, which queries Brisel, comes after
// Brisel's own or before it; makes a context current on the main thread and
// asks one question, starts THREADS threads that query under contexts of
// their own without pause, and returns from main once all of them are
// querying. The exit ends those threads, most likely with one of them inside
// a query, and then sends the unload notifications. Exit codes other than 0:
// the probe could not set itself up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gl_window.h"

namespace {

using QueryFn = bool(__cdecl*)(const char*);
using TextFn = const char*(__cdecl*)();
using AskAtExitFn = void (*)(QueryFn, TextFn);

QueryFn query = nullptr;
volatile LONG querying = 0;

DWORD WINAPI QueryWithoutPause(void*) {
    GlWindow window;  // never destroyed: the exit ends the thread
    if (!window.ok()) return 1;
    for (long round = 0;; ++round) {
        query(round % 2 ? "GL_ARB_multitexture" : "GL_ARB_imaging");
        if (round == 2) InterlockedIncrement(&querying);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "early") != 0 && std::strcmp(argv[1], "late") != 0)) {
        std::fprintf(stderr, "usage: brisel_exit_probe early|late THREADS\n");
        return 2;
    }
    const bool early = std::strcmp(argv[1], "early") == 0;
    const int threads = std::atoi(argv[2]);

    HMODULE asker = early ? LoadLibraryA("brisel_exit_query.dll") : nullptr;
    const HMODULE brisel = LoadLibraryA("Brisel.dll");
    if (!early) asker = LoadLibraryA("brisel_exit_query.dll");
    if (!asker || !brisel) {
        std::fprintf(stderr, "LoadLibrary failed, GetLastError %lu\n", GetLastError());
        return 3;
    }
    query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(brisel, "glExtensionSupported")));
    const auto error_text = reinterpret_cast<TextFn>(reinterpret_cast<void*>(GetProcAddress(brisel, "glGetErrorX")));
    const auto ask_at_exit =
        reinterpret_cast<AskAtExitFn>(reinterpret_cast<void*>(GetProcAddress(asker, "AskAtExit")));
    if (!query || !error_text || !ask_at_exit) return 4;

    // Current on this thread until the process ends, for the questions at exit.
    const GlWindow* window = new GlWindow;
    if (!window->ok()) {
        std::fprintf(stderr, "%s\n", window->error().c_str());
        return 5;
    }
    if (!query("GL_ARB_multitexture")) return 6;
    std::printf("error text before exit: %s", error_text());
    std::fflush(stdout);
    ask_at_exit(query, error_text);

    for (int i = 0; i < threads; ++i) {
        if (!CreateThread(nullptr, 0, &QueryWithoutPause, nullptr, 0, nullptr)) return 7;
    }
    for (int waited = 0; querying < threads; waited += 10) {
        if (waited > 60000) return 8;
        Sleep(10);
    }
    std::printf("%d threads querying\n", threads);
    std::fflush(stdout);
    return 0;
}
