#include "frame/state.h"

#include <cstdarg>
#include <cstdio>

#include "brisel.h"
#include "entrypoints/table.h"

std::map<std::string, bool, std::less<>> SupportCache;
char ErrorText[ErrorTextSize];
ExtensionsStringFn ExtensionsStringProc;
std::atomic<DriverProc> EntryPointSlots[EntryPointCount];

void SetErrorText(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(ErrorText, ErrorTextSize, format, args);
    va_end(args);
    // Some C runtimes leave a cut text unterminated or report a failure.
    if (written < 0) ErrorText[0] = '\0';
    ErrorText[ErrorTextSize - 1] = '\0';
}

extern "C" BRISEL_API const char* BRISEL_CALL glGetErrorX(void) { return ErrorText; }
