// The C library functions that the compilers call by name, for copies,
// fills and comparisons of a size they cannot see and for std::string_view,
// and the bit count that GCC leaves to its support library:
// the DLLs link no C runtime, so these are the library's own. Small and
// plain; a word at a time where the library's hot paths use them (the
// answers' names).
//
// Compiled with -ffreestanding and, with GCC, without loop distribution into
// library calls (windows-dll.cmake): otherwise the compilers would recognise
// the loops below for what they are and compile each into a call of itself.

#include <cstddef>
#include <cstdint>

namespace {

using Word = std::uintptr_t;
// A word read or written at any address.
typedef Word __attribute__((may_alias, aligned(1))) UnalignedWord;

inline Word Load(const unsigned char* at) { return *reinterpret_cast<const UnalignedWord*>(at); }
inline void Store(unsigned char* at, Word value) { *reinterpret_cast<UnalignedWord*>(at) = value; }

}  // namespace

extern "C" {

void* memcpy(void* to, const void* from, std::size_t size) {
    auto* out = static_cast<unsigned char*>(to);
    auto* in = static_cast<const unsigned char*>(from);
    for (; size >= sizeof(Word); size -= sizeof(Word), out += sizeof(Word), in += sizeof(Word)) Store(out, Load(in));
    for (; size > 0; --size) *out++ = *in++;
    return to;
}

void* memmove(void* to, const void* from, std::size_t size) {
    auto* out = static_cast<unsigned char*>(to);
    auto* in = static_cast<const unsigned char*>(from);
    if (out <= in || out >= in + size) {
        // Forward: each word is read before the writes reach it.
        for (; size >= sizeof(Word); size -= sizeof(Word), out += sizeof(Word), in += sizeof(Word)) {
            Store(out, Load(in));
        }
        for (; size > 0; --size) *out++ = *in++;
    } else {
        // The destination overlaps the source's end: from the back.
        out += size;
        in += size;
        for (; size >= sizeof(Word); size -= sizeof(Word)) {
            out -= sizeof(Word);
            in -= sizeof(Word);
            Store(out, Load(in));
        }
        for (; size > 0; --size) *--out = *--in;
    }
    return to;
}

void* memset(void* to, int value, std::size_t size) {
    auto* out = static_cast<unsigned char*>(to);
    const Word fill = ~Word{0} / 0xFF * static_cast<unsigned char>(value);
    for (; size >= sizeof(Word); size -= sizeof(Word), out += sizeof(Word)) Store(out, fill);
    for (; size > 0; --size) *out++ = static_cast<unsigned char>(value);
    return to;
}

int memcmp(const void* left, const void* right, std::size_t size) {
    auto* a = static_cast<const unsigned char*>(left);
    auto* b = static_cast<const unsigned char*>(right);
    // Whole words while they are equal; the first unequal one byte by byte.
    for (; size >= sizeof(Word) && Load(a) == Load(b); size -= sizeof(Word), a += sizeof(Word), b += sizeof(Word)) {
    }
    for (; size > 0; --size, ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
    }
    return 0;
}

void* memchr(const void* where, int value, std::size_t size) {
    auto* at = static_cast<const unsigned char*>(where);
    for (; size > 0; --size, ++at) {
        if (*at == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(at);
    }
    return nullptr;
}

std::size_t strlen(const char* text) {
    const char* end = text;
    while (*end != '\0') ++end;
    return static_cast<std::size_t>(end - text);
}

// GCC's helpers for __builtin_popcount where the processor may lack the
// instruction: the bits counted by halves, quarters and bytes.
int __popcountsi2(std::uint32_t bits) {
    bits = bits - ((bits >> 1) & 0x55555555u);
    bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int>((bits * 0x01010101u) >> 24);
}

int __popcountdi2(std::uint64_t bits) {
    return __popcountsi2(static_cast<std::uint32_t>(bits)) + __popcountsi2(static_cast<std::uint32_t>(bits >> 32));
}

}  // extern "C"
