#pragma once

#include <string_view>

#include "platform/text.h"

// Whether `name` stands in `list` as a whole word, with only the space
// character separating words. After a rejected occurrence the search resumes
// at its end, and an occurrence found exactly there counts as beginning a
// word. Total: the empty name is no word, and would otherwise be found again
// and again at the same place.
inline bool ListHoldsWord(std::string_view list, std::string_view name) {
    if (name.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = list.find(name, start);
        if (at == std::string_view::npos) return false;
        const std::size_t end = at + name.size();
        const bool begins = at == start || list[at - 1] == ' ';
        const bool ends = end == list.size() || list[end] == ' ';
        if (begins && ends) return true;
        start = end;
    }
}

// The same for a list that ends at its first NUL, read no further than the
// match: a driver's extension string, whose length it does not tell.
inline bool ListHoldsWord(const char* list, std::string_view name) {
    if (name.empty()) return false;
    const char first = name[0];
    if (first == '\0') return false;
    const char* start = list;
    // FindByte finds each candidate a word at a time; the compare stops at
    // the list's end.
    for (const char* at = list; (at = text::FindByte(at, first)) != nullptr;) {
        std::size_t same = 1;
        while (same < name.size() && at[same] == name[same] && at[same] != '\0') ++same;
        if (same < name.size()) {
            ++at;
            continue;
        }
        const char* end = at + name.size();
        const bool begins = at == start || at[-1] == ' ';
        const bool ends = *end == ' ' || *end == '\0';
        if (begins && ends) return true;
        start = at = end;
    }
    return false;
}
