#include "platform/process_exit.h"

#include <atomic>

namespace {
std::atomic<bool> process_exit_noted{false};
}  // namespace

void NoteProcessExit() noexcept { process_exit_noted.store(true, std::memory_order_relaxed); }

#ifdef _WIN32

#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>

// ntdll: true from the moment the exiting thread starts the unload
// notifications, after the process's other threads have been ended. The
// library's own notification comes later for DLLs loaded after it, and
// earlier for those loaded before it, so it cannot answer alone.
extern "C" __declspec(dllimport) BOOLEAN NTAPI RtlDllShutdownInProgress(void);

bool ProcessExiting() noexcept {
    return process_exit_noted.load(std::memory_order_relaxed) || RtlDllShutdownInProgress();
}

#else

// A Linux process ends its other threads only after the exit handlers, the
// library's destructors among them, have run: a wait there ends.
bool ProcessExiting() noexcept { return process_exit_noted.load(std::memory_order_relaxed); }

#endif
