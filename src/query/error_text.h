#pragma once
// The text of the last failure the passes met, which glGetErrorX hands out.

#include <cstddef>

// The longest error text is 1023 characters; a longer one is cut.
constexpr std::size_t ErrorTextSize = 1024;

// The current error text, never null: "" until the first failure is
// recorded. Each text is written once, whole, into storage of its own before
// it becomes current, and stays readable until the library is released, so a
// reader on any thread gets the text before or after a change, never a mix.
const char* ErrorText() noexcept;

// Makes the formatted text, cut at 1023 characters, the current one; does
// nothing when it is the current one already, while the process exits, or
// when there is no memory for it: the previous text stays current. The
// format's one conversion is %s (a null one writes nothing); %% writes a %.
void SetErrorText(const char* format, ...) noexcept
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Frees every text but none that a reader may still hold: only when no call
// can reach the library any more.
void ReleaseErrorTexts() noexcept;
