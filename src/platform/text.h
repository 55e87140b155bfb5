#pragma once
// The few text operations the library needs, its own: the DLLs link no C
// runtime. Nothing here allocates or reads past the text's end but for the
// aligned words of FindByte.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace text {

// The first `byte` (not NUL) in `text`, or null when the text ends first.
// A word at a time: each read is aligned, so none crosses into another page,
// and the few bytes the last one reads past the terminator are harmless (the
// sanitizers are told so).
__attribute__((no_sanitize_address, no_sanitize_thread)) inline const char* FindByte(const char* text,
                                                                                     char byte) noexcept {
    using Word = std::uintptr_t;
    typedef Word __attribute__((may_alias)) AliasedWord;
    for (; reinterpret_cast<std::uintptr_t>(text) % sizeof(Word) != 0; ++text) {
        if (*text == byte) return text;
        if (*text == '\0') return nullptr;
    }
    constexpr Word Ones = ~Word{0} / 0xFF, Highs = Ones * 0x80;
    const Word pattern = Ones * static_cast<unsigned char>(byte);
    // Whether a word has a zero byte, exactly (which one, the bytes tell).
    const auto has_zero = [](Word word) { return ((word - Ones) & ~word & Highs) != 0; };
    for (;; text += sizeof(Word)) {
        const Word word = *reinterpret_cast<const AliasedWord*>(text);
        if (has_zero(word) || has_zero(word ^ pattern)) break;
    }
    for (;; ++text) {
        if (*text == byte) return text;
        if (*text == '\0') return nullptr;
    }
}

// Whether `text` begins with `prefix`; reads no further than the prefix or
// the text's end.
inline bool StartsWith(const char* text, std::string_view prefix) noexcept {
    for (const char c : prefix) {
        if (*text != c) return false;
        ++text;
    }
    return true;
}

// The order of two texts by their bytes, unsigned, as the C library's strcmp
// gives it: negative, zero or positive.
inline int Compare(const char* left, const char* right) noexcept {
    for (;; ++left, ++right) {
        const auto a = static_cast<unsigned char>(*left), b = static_cast<unsigned char>(*right);
        if (a != b) return a < b ? -1 : 1;
        if (a == '\0') return 0;
    }
}

}  // namespace text

// A text put together in place from parts, cut at Capacity - 1 characters and
// always terminated.
template <std::size_t Capacity>
class TextBuilder {
    static_assert(Capacity > 0, "room for the terminator");

public:
    TextBuilder() noexcept { text_[0] = '\0'; }
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    // Appends the text up to its terminator (null: nothing), reading no more
    // of it than fits.
    TextBuilder& Append(const char* part) noexcept {
        if (part) {
            while (*part != '\0' && length_ < Capacity - 1) text_[length_++] = *part++;
            text_[length_] = '\0';
        }
        return *this;
    }
    TextBuilder& Append(std::string_view part) noexcept {
        for (std::size_t i = 0; i < part.size() && length_ < Capacity - 1; ++i) text_[length_++] = part[i];
        text_[length_] = '\0';
        return *this;
    }

    const char* Text() const noexcept { return text_; }
    std::size_t Length() const noexcept { return length_; }

private:
    char text_[Capacity];
    std::size_t length_ = 0;
};
