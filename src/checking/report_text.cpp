/*
 * Appends strings and numbers to one fixed buffer and drops what no longer fits, without telling
 * the caller. The number formats write only through Text and Char, which keep one place free for
 * the closing zero, so they need no room checks of their own. Each appender returns the object, so
 * calls can be chained.
 */
#include "checking/report_text.h"

ReportText& ReportText::Text(const char* text) {
    if (!text) return *this;
    while (*text && length_ + 1 < Capacity) text_[length_++] = *text++;
    text_[length_] = '\0';
    return *this;
}

ReportText& ReportText::Text(const char* text, std::size_t length) {
    for (std::size_t i = 0; text && i < length && text[i] && length_ + 1 < Capacity; ++i) text_[length_++] = text[i];
    text_[length_] = '\0';
    return *this;
}

ReportText& ReportText::Char(char c) {
    if (length_ + 1 < Capacity) {
        text_[length_++] = c;
        text_[length_] = '\0';
    }
    return *this;
}

// A length beyond the current one is ignored, so the text can only shrink.
void ReportText::Truncate(std::size_t length) {
    if (length < length_) {
        length_ = length;
        text_[length_] = '\0';
    }
}

ReportText& ReportText::Unsigned(std::uint64_t value) {
    // The largest 64-bit value has 20 digits; they come out lowest first and are written in
    // reverse.
    char digits[24];
    int count = 0;
    do {
        unsigned digit;
        value = DivideByTen(value, digit);
        digits[count++] = static_cast<char>('0' + digit);
    } while (value);
    while (count) Char(digits[--count]);
    return *this;
}

ReportText& ReportText::Signed(std::int64_t value) {
    if (value < 0) {
        Char('-');
        // Negated as unsigned, because the lowest int64 has no positive counterpart: -5 becomes
        // ~(-5) + 1 = 4 + 1 = 5.
        return Unsigned(~static_cast<std::uint64_t>(value) + 1);
    }
    return Unsigned(static_cast<std::uint64_t>(value));
}

ReportText& ReportText::Hex(std::uint64_t value) {
    Text("0x");
    // Leading zero digits are skipped, but never the last, so 0 gives 0x0.
    int shift = 60;
    while (shift > 0 && !(value >> shift & 0xF)) shift -= 4;
    for (; shift >= 0; shift -= 4) Char("0123456789ABCDEF"[value >> shift & 0xF]);
    return *this;
}

ReportText& ReportText::Real(double value, int digits) {
    if (value != value) return Text("nan");
    // The sign bit, unlike value < 0, also catches negative zero, written as -0.
    if (__builtin_signbit(value)) {
        Char('-');
        value = -value;
    }
    if (value > 1.7976931348623157e308) return Text("inf");
    if (value == 0) return Char('0');
    // value = m * 10^exponent with 1 <= m < 10, found by steps of powers of ten.
    int exponent = 0;
    static const double powers[] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128, 1e256};
    // Each power is used at most once, largest first: 1e20 is divided by 1e16, then 1e4, giving
    // exponent 20.
    for (int i = 8; i >= 0; --i) {
        const int step = 1 << i;
        if (value >= powers[i]) {
            value /= powers[i];
            exponent += step;
        }
    }
    if (value < 1) {
        for (int i = 8; i >= 0; --i) {
            if (value * powers[i] < 10) {
                value *= powers[i];
                exponent -= 1 << i;
            }
        }
    }
    while (value < 1) {
        value *= 10;
        --exponent;
    }
    // Round to `digits` significant digits.
    double half = 0.5;
    // Half a unit of the last digit kept: 0.005 for three digits. 9.996 then becomes 10.001, which
    // is scaled back to 1.0001 with the exponent raised.
    for (int i = 1; i < digits; ++i) half /= 10;
    value += half;
    if (value >= 10) {
        value /= 10;
        ++exponent;
    }
    char mantissa[24];
    int count = 0;
    for (; count < digits && count < 20; ++count) {
        int digit = static_cast<int>(value);
        if (digit > 9) digit = 9;
        mantissa[count] = static_cast<char>('0' + digit);
        value = (value - digit) * 10;
    }
    while (count > 1 && mantissa[count - 1] == '0') --count;
    if (exponent >= -5 && exponent < digits) {
        if (exponent < 0) {
            Text("0.");
            for (int i = -1; i > exponent; --i) Char('0');
            Text(mantissa, static_cast<std::size_t>(count));
        } else {
            // Restores zeros dropped from the mantissa: 1200 has mantissa 12 and exponent 3, so
            // two zeros follow.
            for (int i = 0; i <= exponent; ++i) Char(i < count ? mantissa[i] : '0');
            if (count > exponent + 1) {
                Char('.');
                Text(mantissa + exponent + 1, static_cast<std::size_t>(count - exponent - 1));
            }
        }
        return *this;
    }
    Char(mantissa[0]);
    if (count > 1) {
        Char('.');
        Text(mantissa + 1, static_cast<std::size_t>(count - 1));
    }
    Char('e').Char(exponent < 0 ? '-' : '+');
    if (exponent < 0) exponent = -exponent;
    // The exponent has at least two digits, as in 1e+07.
    if (exponent < 10) Char('0');
    return Unsigned(static_cast<std::uint64_t>(exponent));
}
