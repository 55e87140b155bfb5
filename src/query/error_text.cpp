/*
 * Builds each failure text in a local buffer, copies it into a block of its own and publishes that
 * block through one atomic pointer, so readers take no lock. Replaced blocks stay chained behind
 * the newest until the release walks the chain. Calls that set a text must not overlap: two that
 * load the same current block would drop one from the chain.
 */
#include "query/error_text.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "platform/memory.h"
#include "platform/process_exit.h"
#include "platform/text.h"

namespace {

// One text, followed by its characters; the texts made current before it
// hang off it, for ReleaseErrorTexts.
struct TextBlock {
    TextBlock* earlier;
    std::size_t length;

    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

std::atomic<TextBlock*> CurrentText{nullptr};

}  // namespace

const char* ErrorText() noexcept {
    TextBlock* const current = CurrentText.load(std::memory_order_acquire);
    return current ? current->Text() : "";
}

void SetErrorText(const char* format, ...) noexcept {
    TextBuilder<ErrorTextSize> text;
    std::va_list args;
    va_start(args, format);
    for (const char* at = format; *at != '\0';) {
        if (at[0] == '%' && at[1] == 's') {
            text.Append(va_arg(args, const char*));
            at += 2;
        } else if (at[0] == '%' && at[1] == '%') {
            text.Append("%");
            at += 2;
        } else {
            const char* const run = at;
            // Takes at least one character, so a % before anything but s or % is copied as it
            // stands: "5%d" goes in as "5", then "%d".
            do ++at;
            while (*at != '\0' && *at != '%');
            text.Append(std::string_view(run, static_cast<std::size_t>(at - run)));
        }
    }
    va_end(args);

    TextBlock* const current = CurrentText.load(std::memory_order_relaxed);
    // A failure repeated on every pass would otherwise add a block each time.
    if (current && current->length == text.Length() && text::Compare(current->Text(), text.Text()) == 0) return;
    if (!current && text.Length() == 0) return;
    if (ProcessExiting()) return;

    const std::size_t size = text.Length() + 1;
    auto* const block = static_cast<TextBlock*>(AllocateBlock(sizeof(TextBlock) + size));
    if (!block) return;
    std::memcpy(block->Text(), text.Text(), size);
    block->length = text.Length();
    // Linked before the release store, which pairs with the acquire load in ErrorText.
    block->earlier = current;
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
