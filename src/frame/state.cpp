#include "frame/state.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "brisel.h"
#include "frame/query_lock.h"
#include "frame/remembered_contexts.h"

void* AllocateBlock(std::size_t size) noexcept {
#ifdef _WIN32
    // Straight from the C runtime: the C++ runtime's allocation functions,
    // the nothrow ones included, throw and catch inside this library.
    return std::malloc(size);
#else
    // The host tests replace these to count and fail the library's blocks.
    return ::operator new(size, std::nothrow);
#endif
}

void FreeBlock(void* block) noexcept {
#ifdef _WIN32
    std::free(block);
#else
    ::operator delete(block);
#endif
}

// ---------------------------------------------------------------------------
// SupportCache

AnswerCache SupportCache;

void AnswerCache::Store(std::string_view name, bool supported) noexcept {
    std::size_t count = count_.load(std::memory_order_relaxed);
    Entry** entries = entries_.load(std::memory_order_relaxed);
    const std::size_t at = LowerBound(entries, count, name);
    if (at < count && IsFor(entries[at], name)) return;

    auto* const entry = static_cast<Entry*>(AllocateBlock(sizeof(Entry) + name.size()));
    if (!entry) return;
    entry->length = name.size();
    entry->supported = supported;
    std::memcpy(entry + 1, name.data(), name.size());

    if (count == capacity_ && capacity_ == 0) {
        entries = inline_entries_;
        entries_.store(entries, std::memory_order_release);
        capacity_ = InlineCapacity;
    } else if (count == capacity_) {
        const std::size_t capacity = capacity_ == InlineCapacity ? 64 : 2 * capacity_;
        auto* const larger = static_cast<Entry**>(AllocateBlock(capacity * sizeof(Entry*)));
        if (!larger) {
            FreeBlock(entry);
            return;
        }
        std::memcpy(larger, entries, count * sizeof(Entry*));
        entries_.store(larger, std::memory_order_release);
        if (entries != inline_entries_) FreeBlock(entries);
        entries = larger;
        capacity_ = capacity;
    }
    // One element at a time from the end, so that the visible part stays
    // sorted: at worst it holds one entry twice until the new one lands.
    for (std::size_t i = count; i > at; --i) entries[i] = entries[i - 1];
    entries[at] = entry;
    count_.store(count + 1, std::memory_order_release);
}

void AnswerCache::Clear() noexcept {
    const std::size_t count = count_.load(std::memory_order_relaxed);
    Entry** const entries = entries_.load(std::memory_order_relaxed);
    count_.store(0, std::memory_order_relaxed);
    entries_.store(nullptr, std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) FreeBlock(entries[i]);
    if (entries != inline_entries_) FreeBlock(entries);
    capacity_ = 0;
}

// ---------------------------------------------------------------------------
// The error text

namespace {

// One text, followed by its characters; the texts made current before it
// hang off it, for ReleaseState.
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
    if (std::strcmp(text, ErrorText()) == 0 || QueryLock::ProcessExiting()) return;

    const std::size_t size = std::strlen(text) + 1;
    auto* const block = static_cast<TextBlock*>(AllocateBlock(sizeof(TextBlock) + size));
    if (!block) return;
    std::memcpy(block->Text(), text, size);
    block->earlier = CurrentText.load(std::memory_order_relaxed);
    // A reader that still holds an earlier text keeps reading it, unchanged.
    CurrentText.store(block, std::memory_order_release);
}

extern "C" BRISEL_API const char* BRISEL_CALL glGetErrorX(void) { return ErrorText(); }

// ---------------------------------------------------------------------------

ExtensionsStringFn ExtensionsStringProc;
ExtensionsStringExtFn ExtensionsStringExtProc;

void ReleaseState() noexcept {
    SupportCache.Clear();
#ifdef BRISEL_COMPLETE_TABLE
    Contexts.Clear();
#endif
    TextBlock* text = CurrentText.exchange(nullptr, std::memory_order_relaxed);
    while (text) {
        TextBlock* const earlier = text->earlier;
        FreeBlock(text);
        text = earlier;
    }
    ExtensionsStringProc = nullptr;
    ExtensionsStringExtProc = nullptr;
}

#ifndef _WIN32
// No unload notification here, and no process exit to tell apart from an
// unload: the state goes with the library, as its static destructors run.
namespace {
struct ReleasedAtUnload {
    ~ReleasedAtUnload() { ReleaseState(); }
} released_at_unload;
}  // namespace
#endif
