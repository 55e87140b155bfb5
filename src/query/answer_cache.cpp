#include "query/answer_cache.h"

#include "platform/memory.h"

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
