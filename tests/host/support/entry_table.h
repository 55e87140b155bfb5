#pragma once
// The entry-point table as the tests see it: the names in table order, taken
// from the same generated list the library is built from.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

inline const std::vector<std::string>& TableNames() {
    // Copied from an array of literals: a braced list of thousands of
    // std::string costs the compiler gigabytes.
    static const char* const literals[] = {
#define ENTRY_POINT(result, name, ...) #name,
#include "entry_points.inc"
#undef ENTRY_POINT
    };
    static const std::vector<std::string> names(std::begin(literals), std::end(literals));
    return names;
}

inline const std::unordered_map<std::string, std::size_t>& TablePositions() {
    static const std::unordered_map<std::string, std::size_t> positions = [] {
        std::unordered_map<std::string, std::size_t> by_name;
        for (std::size_t i = 0; i < TableNames().size(); ++i) by_name.emplace(TableNames()[i], i);
        return by_name;
    }();
    return positions;
}

inline bool InTable(const std::string& name) { return TablePositions().count(name) != 0; }

// Zero-based position of `name` in the table.
inline std::size_t TableIndex(const std::string& name) {
    const auto found = TablePositions().find(name);
    if (found == TablePositions().end()) throw std::invalid_argument("not in the table: " + name);
    return found->second;
}

// Those of `names` that are entries of the table, in table order: what a
// driver that lacks `names` leaves empty, whichever table the library has.
inline std::vector<std::string> EntriesAmong(std::vector<std::string> names) {
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& name) { return !InTable(name); }),
                names.end());
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return TableIndex(a) < TableIndex(b); });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The names from position `first` (inclusive) to `last` (exclusive).
inline std::vector<std::string> TableSlice(std::size_t first, std::size_t last) {
    const auto& names = TableNames();
    return std::vector<std::string>(names.begin() + first, names.begin() + last);
}

// The one message the library writes, for a lookup of `name` that failed.
inline std::string FailureText(const std::string& name) { return "Failed to install extension <" + name + ">\n"; }
