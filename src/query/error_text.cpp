#include "query/error_text.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/memory.h"
#include "platform/process_exit.h"

namespace {

// One text, followed by its characters; the texts made current before it
// hang off it, for ReleaseErrorTexts.
struct TextBlock {
    TextBlock* earlier;

    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

std::atomic<TextBlock*> CurrentText{nullptr};

}  // namespace

const char* ErrorText() noexcept {
    TextBlock* const current = CurrentText.load(std::memory_order_acquire);
    return current ? current->Text() : "";
}

void SetErrorText(const char* format, ...) noexcept {
    char text[ErrorTextSize];
    std::va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Some C runtimes leave a cut text unterminated or report a failure.
    if (written < 0) text[0] = '\0';
    text[ErrorTextSize - 1] = '\0';
    if (std::strcmp(text, ErrorText()) == 0 || ProcessExiting()) return;

    const std::size_t size = std::strlen(text) + 1;
    auto* const block = static_cast<TextBlock*>(AllocateBlock(sizeof(TextBlock) + size));
    if (!block) return;
    std::memcpy(block->Text(), text, size);
    block->earlier = CurrentText.load(std::memory_order_relaxed);
    // A reader that still holds an earlier text keeps reading it, unchanged.
    CurrentText.store(block, std::memory_order_release);
}

void ReleaseErrorTexts() noexcept {
    TextBlock* text = CurrentText.exchange(nullptr, std::memory_order_relaxed);
    while (text) {
        TextBlock* const earlier = text->earlier;
        FreeBlock(text);
        text = earlier;
    }
}
