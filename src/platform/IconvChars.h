// One character at a time through glibc's iconv, between a code page and
// UTF-32: how the code page tables are read once at start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iconv.h>

class TIconvChars {
public:
    explicit TIconvChars(const char* codePage)
        : FDecode(iconv_open("UTF-32LE", codePage))
        , FEncode(iconv_open(codePage, "UTF-32LE"))
    {
    }
    ~TIconvChars()
    {
        if (FDecode != Closed)
            iconv_close(FDecode);
        if (FEncode != Closed)
            iconv_close(FEncode);
    }
    TIconvChars(const TIconvChars&) = delete;
    TIconvChars& operator=(const TIconvChars&) = delete;

    bool Open() const { return FDecode != Closed && FEncode != Closed; }

    // The one character the bytes decode to, 0 when they are not exactly one.
    char32_t Decode(const char* in, size_t length) const
    {
        iconv(FDecode, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        size_t srcLeft = length;
        uint32_t chars[4] = {};
        char* dst = reinterpret_cast<char*>(chars);
        size_t dstLeft = sizeof chars;
        if (iconv(FDecode, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0)
            return 0;
        if (sizeof chars - dstLeft != 4)
            return 0;
        return static_cast<char32_t>(chars[0]);
    }

    // The bytes iconv writes for c into out (room for size), their count; 0
    // when the code page cannot hold c or they do not fit.
    size_t Encode(char32_t c, char* out, size_t size) const
    {
        iconv(FEncode, nullptr, nullptr, nullptr, nullptr);
        uint32_t value = c;
        char* src = reinterpret_cast<char*>(&value);
        size_t srcLeft = 4;
        char* dst = out;
        size_t dstLeft = size;
        if (iconv(FEncode, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1))
            return 0;
        return size - dstLeft;
    }

private:
    static inline const iconv_t Closed = reinterpret_cast<iconv_t>(-1);
    iconv_t FDecode;
    iconv_t FEncode;
};
