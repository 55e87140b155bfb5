#pragma once
// The library's process-wide state. Everything here but SupportCache is
// zero-filled static data, so loading runs no code for it.

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "driver/driver.h"

// Every answer the extension query has computed, keyed by the name exactly
// as asked; std::less<> lets a lookup take a string_view without allocating.
extern std::map<std::string, bool, std::less<>> SupportCache;

constexpr std::size_t ErrorTextSize = 1024;
extern char ErrorText[ErrorTextSize];

// The driver's wglGetExtensionsStringARB, null until a lookup finds it.
extern ExtensionsStringFn ExtensionsStringProc;

// Replaces ErrorText whole with the formatted text, cut at 1023 characters;
// writes nothing when ErrorText already holds that text.
void SetErrorText(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
