#pragma once
// BRISEL_DEBUG, read once as the library loads: words separated by commas.
//   1, slots  the empty-slot lines (any other value that names no word too)
//   gl        the checking mode: every GL error a call raises is named
//   break     with gl: break into an attached debugger at each error
//   geterror  with gl: read errors with glGetError before and after each call,
//             even where the driver's debug output could tell of them
// "0" or an empty value is nothing.

#include <cstddef>

#include "platform/debug_output.h"

struct DebugSwitches {
    bool empty_slots = false;
    bool checking = false;
    bool break_on_error = false;
    bool errors_around_calls = false;
};

inline DebugSwitches ReadDebugSwitches() {
    DebugSwitches switches;
    char value[64];
    const std::size_t length = ReadEnvironmentVariable("BRISEL_DEBUG", value, sizeof value);
    if (length == 0 || length >= sizeof value) {
        switches.empty_slots = length != 0;  // too long to read: the old meaning
        return switches;
    }
    if (length == 1 && value[0] == '0') return switches;
    bool any_word = false;
    for (std::size_t start = 0; start <= length;) {
        std::size_t end = start;
        while (end < length && value[end] != ',') ++end;
        const auto is = [&](const char* word) {
            std::size_t i = 0;
            for (; word[i]; ++i) {
                if (start + i >= end || (value[start + i] | 0x20) != word[i]) return false;
            }
            return start + i == end;
        };
        if (is("1") || is("slots")) {
            switches.empty_slots = any_word = true;
        } else if (is("gl")) {
            switches.checking = any_word = true;
        } else if (is("break")) {
            switches.checking = switches.break_on_error = any_word = true;
        } else if (is("geterror")) {
            switches.checking = switches.errors_around_calls = any_word = true;
        }
        start = end + 1;
    }
    if (!any_word) switches.empty_slots = true;
    return switches;
}
