/*
 * Writes diagnostics and reads environment settings through either Win32 or POSIX calls, keeping
 * no state between calls and dropping output errors silently.
 */
#include "platform/debug_output.h"

#ifdef _WIN32

#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>

void WriteDiagnosticLine(const char* line, std::size_t length) noexcept {
    // Takes no length, so `line` must be terminated as well as measured.
    OutputDebugStringA(line);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    // Null means the process has no standard error, as in a windowed application.
    if (error && error != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(error, line, static_cast<DWORD>(length), &written, nullptr);
    }
}

std::size_t ReadEnvironmentVariable(const char* name, char* value, std::size_t size) noexcept {
    const DWORD length = GetEnvironmentVariableA(name, value, static_cast<DWORD>(size));
    // With `size` 64, a 63-character value fits and returns 63; a 64-character one returns 65,
    // reported as 64.
    if (length >= size) {
        if (size) value[0] = '\0';
        return length ? length - 1 : 0;  // the size asked for, terminator included
    }
    return length;
}

#else

#  include <cstdlib>
#  include <cstring>

#  include <unistd.h>

void WriteDiagnosticLine(const char* line, std::size_t length) noexcept {
    while (length > 0) {
        // May take only part of the line, so the loop resumes after the bytes written.
        const ssize_t written = write(STDERR_FILENO, line, length);
        if (written <= 0) return;
        line += written;
        length -= static_cast<std::size_t>(written);
    }
}

std::size_t ReadEnvironmentVariable(const char* name, char* value, std::size_t size) noexcept {
    const char* found = std::getenv(name);
    // Leaves `value` untouched, so callers must check the length first.
    if (!found) return 0;
    const std::size_t length = std::strlen(found);
    if (length >= size) {
        if (size) value[0] = '\0';
    } else {
        std::memcpy(value, found, length + 1);
    }
    return length;
}

#endif
