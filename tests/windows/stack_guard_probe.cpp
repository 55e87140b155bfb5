// The stack protector's guard and failure handler of Brisel.dll
// (src/platform/stack_guard.cpp), in a program of their own:
//
//   brisel_stack_guard_probe guard            prints the guard after seeding
//   brisel_stack_guard_probe overrun BYTES    copies BYTES into a 16-byte buffer
//
// An overrun past the buffer ends the process with STATUS_STACK_BUFFER_OVERRUN.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>

#include "platform/stack_guard.h"

extern "C" std::uintptr_t __stack_chk_guard;

namespace {

__attribute__((noinline)) int CopyIntoSixteenBytes(const char* text, std::size_t length) {
    char buffer[16];
    std::memcpy(buffer, text, length);
    // The buffer as the compiler must keep it: it may not fold the copy away.
    asm volatile("" : : "r"(buffer) : "memory");
    return buffer[0];
}

}  // namespace

// Seeds the guard, so it must not check it itself.
BRISEL_NO_STACK_PROTECTOR int main(int argc, char** argv) {
    SeedStackGuard();
    if (argc == 2 && std::strcmp(argv[1], "guard") == 0) {
        std::printf("guard %llx\n", static_cast<unsigned long long>(__stack_chk_guard));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "overrun") == 0) {
        static char text[256] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
        const std::size_t length = std::strtoul(argv[2], nullptr, 10);
        if (length > sizeof text) return 2;
        std::printf("%d\n", CopyIntoSixteenBytes(text, length));
        return 0;
    }
    std::fprintf(stderr, "usage: brisel_stack_guard_probe guard | overrun BYTES\n");
    return 2;
}
