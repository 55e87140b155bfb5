#pragma once
// What the library tells a developer, and how the developer asks for it.

#include <cstddef>

// One line to the debugger and to standard error, where a developer's tools
// show it.
void WriteDiagnosticLine(const char* line, std::size_t length) noexcept;

// The environment variable `name` into `value`, at most `size` - 1
// characters and a terminator; its length, or 0 when it is not set. A value
// too long for `value` returns its whole length and leaves `value` empty.
std::size_t ReadEnvironmentVariable(const char* name, char* value, std::size_t size) noexcept;
