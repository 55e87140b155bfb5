#pragma once
// The whole-word rule, written out step by step from its definition with
// plain loops, as the reference of the differential test and the fuzzers:
// it shares no code with the library's search. The rule has no answer for an empty name (its search
// would never move on); the library's answer there is false.

#include <cstddef>
#include <cstring>

namespace rule {

// Step 2: the first position at or after `from` where `name` occurs in
// `text`, byte by byte, or `size` when there is none.
inline std::size_t FirstOccurrence(const char* text, std::size_t size, const char* name, std::size_t length,
                                   std::size_t from) {
    for (std::size_t at = from; at + length <= size; ++at) {
        std::size_t matched = 0;
        while (matched < length && text[at + matched] == name[matched]) ++matched;
        if (matched == length) return at;
    }
    return size;
}

inline bool HoldsWord(const char* text, std::size_t size, const char* name, std::size_t length) {
    if (length == 0) return false;
    std::size_t start = 0;                                                   // step 1
    for (;;) {
        const std::size_t at = FirstOccurrence(text, size, name, length, start);  // step 2
        if (at == size) return false;
        const std::size_t end = at + length;                                 // step 3
        const bool begins = at == start || text[at - 1] == ' ';              // step 4
        const bool ends = end == size || text[end] == ' ';
        if (begins && ends) return true;                                     // step 5
        start = end;                                                         // step 6
    }
}

}  // namespace rule
