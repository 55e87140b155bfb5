#include "frame/state.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "brisel.h"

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
