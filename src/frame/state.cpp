#include "frame/state.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "brisel.h"

#if defined(_WIN32) && defined(__GLIBCXX__)
// The C++ runtime linked into the DLL sets aside a pool for throwing when
// memory runs out (about 71 KB on 64-bit, 19 KB on 32-bit) as the DLL loads,
// and never gives it back: every load and unload would leave one behind.
// Its own release function, made for leak checkers, frees it. Defined before
// SupportCache, so it runs after the cache's destructor, the last code of
// the library that could allocate.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

struct RuntimePoolRelease {
    ~RuntimePoolRelease() { __gnu_cxx::__freeres(); }
} runtime_pool_release;

}  // namespace
#endif

std::map<std::string, bool, std::less<>> SupportCache;
char ErrorText[ErrorTextSize];
ExtensionsStringFn ExtensionsStringProc;

void SetErrorText(const char* format, ...) {
    char text[ErrorTextSize];
    std::va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Some C runtimes leave a cut text unterminated or report a failure.
    if (written < 0) text[0] = '\0';
    text[ErrorTextSize - 1] = '\0';
    // glGetErrorX hands this storage to any thread: left alone when the text
    // is the same, a reader sees a write only when the text really changes.
    if (std::strcmp(text, ErrorText) != 0) std::memcpy(ErrorText, text, std::strlen(text) + 1);
}

extern "C" BRISEL_API const char* BRISEL_CALL glGetErrorX(void) { return ErrorText; }
