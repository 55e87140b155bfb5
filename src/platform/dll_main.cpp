// The library's load and unload notifications.
#include "platform/library_lifetime.h"
#include "platform/process_exit.h"

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>

#  include "platform/memory.h"
#  include "platform/stack_guard.h"

// The image's entry point itself (the link names it): no C runtime's start-up
// code runs before it or after it. None is needed: every variable of the
// library is constant-initialised, nothing registers a destructor, and the
// library imports no data that would need fixing up at load.
// Seeds the stack guard before any function that checks it runs, so it must
// not check it itself.
extern "C" BRISEL_NO_STACK_PROTECTOR BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        SeedStackGuard();
        OnLibraryLoad();
        break;
    case DLL_PROCESS_DETACH:
        if (reserved) {
            // The process exits. DLLs loaded before this one are notified
            // after it and may still query, from their own notification or
            // a destructor run from it: everything stays as it is.
            NoteProcessExit();
        } else {
            OnLibraryUnload();
            ReleaseAllBlocks();
        }
        break;
    case DLL_THREAD_DETACH:
        OnThreadExit();
        break;
    default:
        break;
    }
    return TRUE;
}

#else

// No load notification here, and no process exit to tell apart from an
// unload: the state goes with the library, as its static destructors run.
namespace {
struct Lifetime {
    Lifetime() { OnLibraryLoad(); }
    ~Lifetime() { OnLibraryUnload(); }
} lifetime;
}  // namespace

#endif
