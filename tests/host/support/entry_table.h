#pragma once
// The entry-point table as the tests see it: the names in table order, taken
// from the same generated list the library is built from.

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

inline const std::vector<std::string>& TableNames() {
    static const std::vector<std::string> names = {
#define ENTRY_POINT(result, name, ...) #name,
#include "entry_points.inc"
#undef ENTRY_POINT
    };
    return names;
}

// Zero-based position of `name` in the table.
inline std::size_t TableIndex(const std::string& name) {
    const auto& names = TableNames();
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) throw std::invalid_argument("not in the table: " + name);
    return static_cast<std::size_t>(found - names.begin());
}

// The names from position `first` (inclusive) to `last` (exclusive).
inline std::vector<std::string> TableSlice(std::size_t first, std::size_t last) {
    const auto& names = TableNames();
    return std::vector<std::string>(names.begin() + first, names.begin() + last);
}

// The one message the library writes, for a lookup of `name` that failed.
inline std::string FailureText(const std::string& name) { return "Failed to install extension <" + name + ">\n"; }
