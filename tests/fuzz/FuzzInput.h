// What every fuzz target shares: parameters taken off the front of the input
// and a broken property reported so that libFuzzer keeps the input.
#pragma once

#include "platform/CodePage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

class TFuzzInput {
public:
    TFuzzInput(const uint8_t* data, size_t size) : FData(reinterpret_cast<const char*>(data), size) {}

    // An exhausted input gives zero bytes, so that every input, however
    // short, still runs the target.
    uint8_t Byte()
    {
        if (FData.empty())
            return 0;
        const auto b = static_cast<uint8_t>(FData.front());
        FData.remove_prefix(1);
        return b;
    }
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v |= static_cast<uint32_t>(Byte()) << (8 * k);
        return v;
    }
    std::string_view Take(size_t n)
    {
        const std::string_view part = FData.substr(0, n);
        FData.remove_prefix(part.size());
        return part;
    }
    // The view keeps pointing into libFuzzer's own buffer, which ends exactly
    // where the input does: AddressSanitizer sees any read past it.
    std::string_view Rest() const { return FData; }

private:
    std::string_view FData;
};

// Up to 48 bytes in hexadecimal, enough to recognise a value in a report.
inline std::string FuzzHex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < 48; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    if (bytes.size() > 48)
        out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

// A property that does not hold is a finding like a crash: libFuzzer's
// deadly-signal handler writes the input out.
inline void FuzzRequire(bool ok, const char* property, const std::string& detail = std::string())
{
    if (ok)
        return;
    std::fprintf(stderr, "\n==== PROPERTY VIOLATED: %s\n%s\n", property, detail.c_str());
    std::abort();
}

// The lead bytes decide how every byte is classified; the targets try both
// the program's code page and one without double-byte characters.
inline void FuzzUseLeadBytes(bool cp932)
{
    CodePage::SetLeadBytes(cp932 ? CodePage::Cp932LeadBytes() : CodePage::NoLeadBytes());
}
