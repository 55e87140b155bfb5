#pragma once
// A line of text built in a fixed buffer, with the number formats a report
// needs, written without the C runtime: the checking mode runs inside any GL
// call of the program and must neither allocate nor depend on a runtime.

#include <cstddef>
#include <cstdint>

class ReportText {
public:
    static constexpr std::size_t Capacity = 1024;

    ReportText() { text_[0] = '\0'; }

    ReportText& Text(const char* text);
    ReportText& Text(const char* text, std::size_t length);
    ReportText& Char(char c);
    ReportText& Unsigned(std::uint64_t value);
    ReportText& Signed(std::int64_t value);
    // 0x, then at least one hexadecimal digit, upper case as GL's headers write them.
    ReportText& Hex(std::uint64_t value);
    // The shortest of fixed or exponent form with `digits` significant digits,
    // trailing zeros dropped: 0.5, 1e+20, -3.25, nan, inf.
    ReportText& Real(double value, int digits);

    const char* Data() const { return text_; }  // always ended by a zero
    std::size_t Length() const { return length_; }
    // Cuts the text back to `length` characters.
    void Truncate(std::size_t length);

private:
    char text_[Capacity];
    std::size_t length_ = 0;
};

// 64-bit division by ten with 32-bit operations only: on 32-bit x86 the
// compiler would call a runtime routine for n / 10 on a 64-bit n.
inline std::uint64_t DivideByTen(std::uint64_t n, unsigned& remainder) {
    std::uint64_t q = (n >> 1) + (n >> 2);
    q += q >> 4;
    q += q >> 8;
    q += q >> 16;
    q += q >> 32;
    q >>= 3;
    std::uint64_t r = n - ((q << 3) + (q << 1));
    if (r > 9) {
        ++q;
        r -= 10;
    }
    remainder = static_cast<unsigned>(r);
    return q;
}
