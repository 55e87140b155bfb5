// ListHoldsWord against the rule of tests/host/support/word_rule.h, on any list and
// any name, NUL bytes included. Input: one byte giving the name's length,
// the name, then the list. Both views end exactly where libFuzzer's copy of
// the input ends, so a read past either end is AddressSanitizer's to catch.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "query/word_search.h"
#include "word_rule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    const std::size_t rest = size - 1;
    const std::size_t name_length = data[0] < rest ? data[0] : rest;
    const std::string_view name(bytes, name_length);
    const std::string_view list(bytes + name_length, rest - name_length);

    const bool expected = rule::HoldsWord(list.data(), list.size(), name.data(), name.size());
    if (ListHoldsWord(list, name) != expected) {
        std::fprintf(stderr, "ListHoldsWord answered %d, the rule %d\n", !expected, expected);
        std::abort();
    }
    // The form that reads up to the terminator, as driver strings are read:
    // lists and names without a NUL, the list in a block of its own size
    // and the terminator.
    if (list.find('\0') == std::string_view::npos && name.find('\0') == std::string_view::npos) {
        const std::unique_ptr<char[]> terminated(new char[list.size() + 1]);
        std::memcpy(terminated.get(), list.data(), list.size());
        terminated[list.size()] = '\0';
        if (ListHoldsWord(terminated.get(), name) != expected) {
            std::fprintf(stderr, "ListHoldsWord over the terminated list answered %d, the rule %d\n", !expected,
                         expected);
            std::abort();
        }
    }
    return 0;
}
