#pragma once
// The library's exports as tables the tests can walk: every forwarder of the
// entry-point table and every presence flag, expanded from the generated lists.

#include <string>
#include <type_traits>
#include <vector>

#include "brisel.h"

namespace entry_points {

template <class Function>
struct ZeroCall;

template <class Result, class... Parameters>
struct ZeroCall<Result(APIENTRY*)(Parameters...)> {
    // Calls the function at `address` with its own prototype, every argument
    // zero or null, and tells whether it returned zero (true when it returns
    // nothing). On 32-bit a callee that pops another argument size than the
    // published one leaves this caller's stack unbalanced.
    static bool ReturnsZero(FARPROC address) {
        const auto function =
            reinterpret_cast<Result(APIENTRY*)(Parameters...)>(reinterpret_cast<void*>(address));
        if constexpr (std::is_void_v<Result>) {
            function(Parameters()...);
            return true;
        } else {
            return function(Parameters()...) == Result();
        }
    }
};

struct Forwarder {
    const char* name;
    bool has_result;
    bool (*returns_zero)(FARPROC address);
};

inline constexpr Forwarder Forwarders[] = {
#define ENTRY_POINT(result, name, params, args, ...) \
    {#name, !std::is_void_v<result>, &ZeroCall<decltype(&name)>::ReturnsZero},
#include "entry_points.inc"
#undef ENTRY_POINT
};

inline constexpr unsigned ForwarderCount = sizeof Forwarders / sizeof Forwarders[0];

// The extension each presence flag asks for, and the flag's export name.
struct PresenceFlag {
    const char* extension;
    const char* export_name;
};

inline constexpr PresenceFlag PresenceFlags[] = {
#define PRESENCE_FLAG(extension) {#extension, "Has" #extension},
#include "brisel_presence_flags.inc"
#undef PRESENCE_FLAG
};

}  // namespace entry_points
