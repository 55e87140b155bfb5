#pragma once
// The stack protector's guard value and failure handler, for the library's
// code compiled with -fstack-protector-strong. The C runtime of mingw-w64
// before version 11 provides neither, and GCC's libssp would add a DLL, or
// linked statically advapi32 and a constructor that loads a cryptographic
// provider under the loader lock.

#if defined(__clang__) || (defined(__GNUC__) && __GNUC__ >= 11)
#  define BRISEL_NO_STACK_PROTECTOR __attribute__((no_stack_protector))
#else
#  define BRISEL_NO_STACK_PROTECTOR
#endif

// Gives the guard a value of this process's own, from the time, the counters,
// the process and thread ids and the stack's address, as Windows' own stack
// cookies are seeded. To be called before any checked function runs, by a
// function that does not check.
BRISEL_NO_STACK_PROTECTOR void SeedStackGuard();
