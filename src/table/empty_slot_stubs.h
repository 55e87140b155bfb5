#pragma once
// The stubs an empty slot holds, defined in forwarders.cpp. Each returns the
// zero of its entry's result type and does nothing else: a word in eax/rax
// (integers of up to 32 bits, pointers, and functions without a result), a
// 64-bit integer (edx:eax on 32-bit) or a float (st(0) on 32-bit, xmm0 on
// 64-bit), popping what the architecture's convention asks (stubs.h).

#include "table/stubs.h"

#define EMPTY_SLOT_STUB_DECLARATION(zero, bytes32) extern "C" void ARCH_EMPTY_SLOT_STUB(zero, bytes32)();
#define EMPTY_SLOT_ZERO(zero) ARCH_STUBS_OF_KIND(zero, EMPTY_SLOT_STUB_DECLARATION)
#define EMPTY_SLOT_STUB(zero, bytes32, entries) ARCH_STUBS_OF_SIZE(zero, bytes32, EMPTY_SLOT_STUB_DECLARATION)
#include "empty_slot_stubs.inc"
#undef EMPTY_SLOT_STUB
#undef EMPTY_SLOT_ZERO
#undef EMPTY_SLOT_STUB_DECLARATION

// The stub of an entry whose result's zero goes to `zero` and whose
// arguments take `bytes32` bytes on 32-bit.
#define EMPTY_SLOT(zero, bytes32) (&ARCH_EMPTY_SLOT_STUB(zero, bytes32))
