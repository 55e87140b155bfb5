// A DLL that asks Brisel one question from its load notification, with the
// loader lock held, and keeps the answer and how long it took for the program
// that loaded it.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "brisel.h"

namespace {

bool answer = false;
LONGLONG ticks = -1;

}  // namespace

// Whether the query made at load found GL_ARB_multitexture, and its duration
// in QueryPerformanceCounter ticks (-1 before the load notification ran).
extern "C" __declspec(dllexport) bool DllMainQueryResult(LONGLONG* duration) {
    *duration = ticks;
    return answer;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        LARGE_INTEGER before, after;
        QueryPerformanceCounter(&before);
        answer = glExtensionSupported("GL_ARB_multitexture");
        QueryPerformanceCounter(&after);
        ticks = after.QuadPart - before.QuadPart;
    }
    return TRUE;
}
