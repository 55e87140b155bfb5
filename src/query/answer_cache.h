#pragma once
// The answers the extension query has computed.

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string_view>

// Every answer the extension query has computed, keyed by the name exactly as
// asked, bytes compared as they are: a sorted array of entries, each written
// once and never moved, searched by bisection. Insertion keeps the array
// sorted at every step and publishes the new count last, so a reader that
// finds the writer stopped halfway (a thread ended mid-query by the process's
// exit) still sees a sorted array of whole entries.
class AnswerCache {
public:
    constexpr AnswerCache() = default;

    // The stored answer for `name`, or null when there is none.
    const bool* Find(std::string_view name) const noexcept {
        const std::size_t count = count_.load(std::memory_order_acquire);
        Entry* const* entries = entries_.load(std::memory_order_acquire);
        const std::size_t at = LowerBound(entries, count, name);
        return at < count && IsFor(entries[at], name) ? &entries[at]->supported : nullptr;
    }
    // Stores `supported` for `name` unless an answer is stored already.
    // Without memory it stores nothing; the next query of the name computes
    // the answer again.
    void Store(std::string_view name, bool supported) noexcept;
    std::size_t Count() const noexcept { return count_.load(std::memory_order_acquire); }
    // Frees every entry and the array: empty, as at load.
    void Clear() noexcept;

private:
    // The name's bytes follow the entry itself.
    struct Entry {
        std::size_t length;
        bool supported;

        const char* Name() const { return reinterpret_cast<const char*>(this + 1); }
    };

    // The order of the entries: by length, then byte by byte. Most steps of a
    // search compare two lengths and no bytes.
    static bool Before(const Entry* entry, std::string_view name) noexcept {
        if (entry->length != name.size()) return entry->length < name.size();
        return std::memcmp(entry->Name(), name.data(), name.size()) < 0;
    }

    static bool IsFor(const Entry* entry, std::string_view name) noexcept {
        return entry->length == name.size() && std::memcmp(entry->Name(), name.data(), name.size()) == 0;
    }

    // The first entry that `name` does not come after.
    static std::size_t LowerBound(Entry* const* entries, std::size_t count, std::string_view name) noexcept {
        std::size_t first = 0;
        while (count > 0) {
            const std::size_t half = count / 2;
            if (Before(entries[first + half], name)) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return first;
    }

    // The first answers' places are the cache's own: a context's first
    // answer costs one allocation, not two.
    static constexpr std::size_t InlineCapacity = 8;

    std::atomic<Entry**> entries_{nullptr};
    std::atomic<std::size_t> count_{0};
    std::size_t capacity_ = 0;
    Entry* inline_entries_[InlineCapacity] = {};
};
