#pragma once
// The words of a driver's extension list, one at a time, found a block of
// bytes at a time.

#include <cstdint>
#include <string_view>
#if defined(__SSE2__) || defined(__i386__)
#  include <emmintrin.h>
#endif

#include "platform/processor.h"

// Finding the words of an extension list, a block of bytes at a time. A
// block's separators are one bit a byte: `ends` for a NUL, `stops` for a NUL
// or a space. Each read is aligned, so none crosses into another page, and
// the few bytes the last one reads past the terminator are harmless (the
// sanitizers are told so).
#define BRISEL_READS_PAST_THE_TERMINATOR __attribute__((no_sanitize_address, no_sanitize_thread))

namespace word_scan {

// The separators of the word of type W at `at`, by bit tricks that tell each
// byte apart: the high bit of each zero byte, exactly, then those bits
// gathered by one multiplication, whose partial products never meet.
template <class W>
struct InWords {
    static constexpr unsigned Block = sizeof(W);

    BRISEL_READS_PAST_THE_TERMINATOR static void Separators(const char* at, std::uint32_t& ends,
                                                                 std::uint32_t& stops) {
        typedef W __attribute__((may_alias)) Word;
        constexpr W Low7 = ~W{0} / 0xFF * 0x7F, Spaces = ~W{0} / 0xFF * ' ';
        const auto zeros = [](W bytes) { return static_cast<W>(~(((bytes & Low7) + Low7) | bytes | Low7)); };
        const auto gathered = [](W highs) {
            if constexpr (sizeof(W) == 4) {
                return static_cast<std::uint32_t>((highs >> 7) * 0x00204081u >> 21) & 0xF;
            } else {
                return static_cast<std::uint32_t>((highs >> 7) * 0x0102040810204080u >> 56);
            }
        };
        const W bytes = *reinterpret_cast<const Word*>(at);
        const W nuls = zeros(bytes);
        ends = gathered(nuls);
        stops = gathered(static_cast<W>(nuls | zeros(static_cast<W>(bytes ^ Spaces))));
    }
};

#if defined(__SSE2__) || defined(__i386__)
// Sixteen bytes at a time. A 32-bit build without SSE2 asks the processor
// whether it has it before it takes this way.
struct InSse2Blocks {
    static constexpr unsigned Block = 16;

#  if !defined(__SSE2__)
    __attribute__((target("sse2"), noinline))
#  endif
    BRISEL_READS_PAST_THE_TERMINATOR static void Separators(const char* at, std::uint32_t& ends,
                                                                 std::uint32_t& stops) {
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
        ends = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        stops = ends | static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
    }
};
#endif

template <class Blocks, class Visit>
BRISEL_READS_PAST_THE_TERMINATOR void ForEachWord(const char* list, Visit& visit) {
    const char* word = list;
    const auto first = reinterpret_cast<std::uintptr_t>(list) & ~(std::uintptr_t{Blocks::Block} - 1);
    for (std::uintptr_t at = first;; at += Blocks::Block) {
        std::uint32_t ends, stops;
        Blocks::Separators(reinterpret_cast<const char*>(at), ends, stops);
        if (at == first) stops &= ~std::uint32_t{0} << (reinterpret_cast<std::uintptr_t>(list) - first);
        for (; stops; stops &= stops - 1) {
            const unsigned byte = static_cast<unsigned>(__builtin_ctz(stops));
            const char* stop = reinterpret_cast<const char*>(at) + byte;
            if (stop > word) visit(std::string_view(word, static_cast<std::size_t>(stop - word)));
            if (ends >> byte & 1) return;
            word = stop + 1;
        }
    }
}

}  // namespace word_scan

// Calls `visit` with each word of `list`, in order.
template <class Visit>
void ForEachWordOf(const char* list, Visit&& visit) {
#if defined(BRISEL_PORTABLE_WORD_SCAN)
    word_scan::ForEachWord<word_scan::InWords<BRISEL_PORTABLE_WORD_SCAN>>(list, visit);
#elif defined(__SSE2__)
    word_scan::ForEachWord<word_scan::InSse2Blocks>(list, visit);
#elif defined(__i386__)
    if (ProcessorHasSse2()) {
        word_scan::ForEachWord<word_scan::InSse2Blocks>(list, visit);
    } else {
        word_scan::ForEachWord<word_scan::InWords<std::uint32_t>>(list, visit);
    }
#else
    word_scan::ForEachWord<word_scan::InWords<std::uintptr_t>>(list, visit);
#endif
}
