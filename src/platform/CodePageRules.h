// The character rules of UTF-8 and EUC-JP byte by byte, inline for the
// views of a range, which run them over every byte.
#pragma once

#include <cstddef>

namespace CodePage {

// Bytes below $80 that are binary in every code page: the C0 controls but
// TAB, LF and CR, and DEL.
constexpr bool IsControlBinary(unsigned char b)
{
    return b <= 0x08 || b == 0x0B || b == 0x0C || (b >= 0x0E && b <= 0x1F) || b == 0x7F;
}

// Bytes of Shift-JIS that are binary when they stand alone.
constexpr bool IsShiftJisBinary(unsigned char b)
{
    return IsControlBinary(b) || b == 0x80 || b == 0xA0 || b >= 0xFD;
}

inline bool Continuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// The length (2..4) of the valid UTF-8 sequence at d[i] (a byte from $80 on),
// or 0. See the header for what is no character.
[[gnu::always_inline]] inline int Utf8Length(const unsigned char* d, size_t i, size_t n)
{
    const unsigned char b = d[i];
    const size_t left = n - i;
    if (b < 0xC2 || b > 0xF4)
        return 0;
    if (b < 0xE0) {
        if (left < 2 || !Continuation(d[i + 1]))
            return 0;
        // The C1 controls.
        return b == 0xC2 && d[i + 1] < 0xA0 ? 0 : 2;
    }
    if (left < 2)
        return 0;
    const unsigned char c = d[i + 1];
    if (b < 0xF0) {
        const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        if (c < lo || c > hi || left < 3 || !Continuation(d[i + 2]))
            return 0;
        return 3;
    }
    const unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    if (c < lo || c > hi || left < 4 || !Continuation(d[i + 2]) || !Continuation(d[i + 3]))
        return 0;
    // U+F0080..U+F00FF stand for single undecodable bytes.
    if (b == 0xF3 && c == 0xB0 && (d[i + 2] == 0x82 || d[i + 2] == 0x83))
        return 0;
    return 4;
}

inline bool EucByte(unsigned char b)
{
    return b >= 0xA1 && b <= 0xFE;
}

// The length (2 or 3) of the EUC-JP code at d[i] (a byte from $80 on), or 0.
[[gnu::always_inline]] inline int EucLength(const unsigned char* d, size_t i, size_t n)
{
    const unsigned char b = d[i];
    if (i + 1 >= n)
        return 0;
    if (EucByte(b))
        return EucByte(d[i + 1]) ? 2 : 0;
    if (b == 0x8E)
        return d[i + 1] >= 0xA1 && d[i + 1] <= 0xDF ? 2 : 0;
    if (b == 0x8F)
        return i + 2 < n && EucByte(d[i + 1]) && EucByte(d[i + 2]) ? 3 : 0;
    return 0;
}

} // namespace CodePage
