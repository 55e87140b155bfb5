#pragma once
// The stubs an empty slot holds, defined in forwarders.cpp. Each returns 0 in
// eax/rax and does nothing else. On 32-bit Windows the callee pops its
// arguments (stdcall), so each argument size the table holds has a stub of
// its own; on 64-bit one serves every entry.

#if defined(__i386__)
#  define EMPTY_SLOT_STUB(bytes32, entries) extern "C" void EmptySlotStub##bytes32();
#  include "generated/empty_slot_stubs.inc"
#  undef EMPTY_SLOT_STUB
// The stub of an entry whose arguments take `bytes32` bytes on 32-bit.
#  define EMPTY_SLOT(bytes32) (&EmptySlotStub##bytes32)
#else
extern "C" void EmptySlotStub();
#  define EMPTY_SLOT(bytes32) (&EmptySlotStub)
#endif
