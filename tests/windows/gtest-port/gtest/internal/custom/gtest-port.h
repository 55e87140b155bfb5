#pragma once
// GoogleTest's own threading aids for the cross builds. The default mingw-w64
// compilers use the win32 thread model, whose C++ library has no std::mutex
// or std::condition_variable; GoogleTest's Notification is the only piece that
// needs them, so it is provided here on a Win32 event instead. Everything else
// of GoogleTest already uses Win32 primitives on Windows.

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
    Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(event_); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { SetEvent(event_); }
    void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_;
};

}  // namespace internal
}  // namespace testing
