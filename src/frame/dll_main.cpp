// Windows calls this for process and thread attach and detach.
#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>

#  include "checking/checking.h"
#  include "forwarders/diagnostic_stubs.h"
#  include "frame/query_lock.h"
#  include "frame/stack_guard.h"
#  include "frame/state.h"

#  if defined(__GLIBCXX__)
// The C++ runtime linked into the DLL sets aside a pool for throwing when
// memory runs out (about 71 KB on 64-bit, 19 KB on 32-bit) as the DLL loads,
// and never gives it back: every load and unload would leave one behind.
// Its own release function, made for leak checkers, frees it.
namespace __gnu_cxx {
void __freeres() noexcept;
}
#  endif

// Seeds the stack guard before any function that checks it runs, so it must
// not check it itself.
extern "C" BRISEL_NO_STACK_PROTECTOR BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        SeedStackGuard();
        EnableEmptySlotDiagnosticsIfAsked();
        EnableCheckingIfAsked();
        break;
    case DLL_PROCESS_DETACH:
        if (reserved) {
            // The process exits. DLLs loaded before this one are notified
            // after it and may still query, from their own notification or
            // a destructor run from it: everything stays as it is.
            QueryLock::NoteProcessExit();
        } else {
            // FreeLibrary: no call can reach the library any more.
            ReleaseChecking();
            ReleaseState();
#  if defined(__GLIBCXX__)
            __gnu_cxx::__freeres();
#  endif
        }
        break;
    case DLL_THREAD_DETACH:
        ForgetThreadCheck();
        break;
    default:
        break;
    }
    return TRUE;
}
#endif
