// The 1086 exported forwarders, one per entry of the table, each with the
// published prototype. brisel.h pulls in glext.h's declarations, so the
// compiler checks every definition it can see a prototype for.
//
// Every forwarder is a function of its own: on 32-bit Windows the callee pops
// its arguments, so each needs its own stdcall frame size. Its body is one
// load of its slot, a test, and a tail call with the caller's arguments.
//
// The load is relaxed: the slot carries nothing but the address, so it only
// has to be indivisible. An acquire load is a compiler barrier after which
// GCC no longer trusts the caller's stack arguments to be in place: it
// reloads and stores back every one of them, with a stack frame of its own
// in the longer prototypes. tests/dll checks the machine code.
#include "brisel.h"
#include "entrypoints/table.h"

namespace {

template <class Result>
inline Result ZeroResult() {
    return Result();
}

}  // namespace

#define ENTRY_POINT(result, name, params, args)                                                 \
    extern "C" BRISEL_API result APIENTRY name params {                                        \
        const auto forward = reinterpret_cast<result(APIENTRY*) params>(                        \
            EntryPointSlots[EntryIndex_##name].load(std::memory_order_relaxed));                \
        if (!forward) return ZeroResult<result>();                                              \
        return forward args;                                                                    \
    }
#include "generated/entry_points.inc"
#undef ENTRY_POINT
