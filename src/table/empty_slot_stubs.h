#pragma once
// The stubs an empty slot holds, defined in forwarders.cpp. Each returns the
// zero of its entry's result type and does nothing else: a word in eax/rax
// (integers of up to 32 bits, pointers, and functions without a result), a
// 64-bit integer (edx:eax on 32-bit) or a float (st(0) on 32-bit, xmm0 on
// 64-bit). On 32-bit Windows the callee pops its arguments (stdcall), so each
// argument size the table holds has stubs of its own; on 64-bit one stub of
// each kind serves every entry.

#if defined(__i386__)
#  define EMPTY_SLOT_ZERO(zero)
#  define EMPTY_SLOT_STUB(zero, bytes32, entries) extern "C" void EmptySlotStub##zero##_##bytes32();
#  include "empty_slot_stubs.inc"
#  undef EMPTY_SLOT_STUB
#  undef EMPTY_SLOT_ZERO
// The stub of an entry whose result's zero goes to `zero` and whose
// arguments take `bytes32` bytes on 32-bit.
#  define EMPTY_SLOT(zero, bytes32) (&EmptySlotStub##zero##_##bytes32)
#else
// rax holds a 64-bit integer whole: the word stub returns its zero too.
#  define EmptySlotStubInt64 EmptySlotStubWord
extern "C" void EmptySlotStubWord();
extern "C" void EmptySlotStubFloat();
#  define EMPTY_SLOT(zero, bytes32) (&EmptySlotStub##zero)
#endif
