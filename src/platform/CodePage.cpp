#include "platform/CodePage.h"
#include "platform/IconvChars.h"

#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace CodePage {

namespace {

TByteSet& CurrentLeadBytes()
{
    static TByteSet set = Cp932LeadBytes();
    return set;
}

// CP932 as glibc's iconv knows it, read once: every single byte and every
// lead+trail pair it decodes to exactly one character, and for every such
// character the code iconv itself writes when encoding it (the first of the
// duplicate codes of the NEC and IBM rows, as the platform's converter does).
struct TTables {
    char32_t single[256];
    std::vector<char32_t> pair; // index lead << 8 | trail, 0 when undecodable
    std::unordered_map<char32_t, uint16_t> encode; // value: byte, or lead << 8 | trail

    TTables() : pair(65536, 0)
    {
        const TIconvChars cp932("CP932");
        auto decode = [&](const char* in, size_t len) { return cp932.Decode(in, len); };
        auto encodeOne = [&](char32_t c, char out[2]) { return static_cast<int>(cp932.Encode(c, out, 2)); };
        const TByteSet lead = Cp932LeadBytes();
        for (int b = 0; b < 256; ++b) {
            const char in = static_cast<char>(b);
            single[b] = lead[b] ? 0 : decode(&in, 1);
            if (b == 0)
                single[b] = 0; // NUL decodes to U+0000, kept apart from "undecodable" below
        }
        for (int l = 0; l < 256; ++l) {
            if (!lead[l])
                continue;
            for (int t = 0x20; t <= 0xFC; ++t) {
                const char in[2] = {static_cast<char>(l), static_cast<char>(t)};
                pair[static_cast<size_t>(l << 8 | t)] = decode(in, 2);
            }
        }
        auto learn = [&](char32_t c, uint16_t code) {
            if (c == 0 || encode.count(c))
                return;
            char out[2];
            const int n = encodeOne(c, out);
            // Only a code that decodes back to the same character is taken, so
            // that what the screen shows is what the file holds.
            if (n == 1)
                encode[c] = static_cast<unsigned char>(out[0]);
            else if (n == 2)
                encode[c] = static_cast<uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                                  static_cast<unsigned char>(out[1]));
            else
                encode[c] = code;
            const uint16_t got = encode[c];
            const char32_t back = got < 256 ? single[got] : pair[got];
            if (back != c)
                encode[c] = code;
        };
        for (int b = 1; b < 256; ++b)
            learn(single[b], static_cast<uint16_t>(b));
        for (size_t k = 0; k < pair.size(); ++k)
            learn(pair[k], static_cast<uint16_t>(k));
    }
};

const TTables& Tables()
{
    static const TTables tables;
    return tables;
}

// Characters that no CP932 code decodes to but that iconv's encoder still
// gives a code for: what the desktop hands over for CP932's own characters
// (U+301C WAVE DASH for 81 60, U+2212 MINUS SIGN for 81 7C, U+00A2 CENT SIGN
// for 81 91, ...). Asked once each, on demand, as they are rare. A code is
// taken only when it is a whole character of the table; a character iconv
// accepts without writing anything (the tag characters) cannot be held.
class TExtraEncodings {
public:
    // Returns the code (byte, or lead << 8 | trail), or -1.
    int Find(char32_t c)
    {
        const std::lock_guard lock(FMutex);
        const auto it = FKnown.find(c);
        if (it != FKnown.end())
            return it->second;
        const int code = Ask(c);
        // Text full of characters from all over Unicode must not grow this
        // without end; past the bound, iconv is asked every time.
        if (FKnown.size() < 65536)
            FKnown.emplace(c, code);
        return code;
    }

private:
    int Ask(char32_t c)
    {
        if (FConverter == reinterpret_cast<iconv_t>(-1))
            FConverter = iconv_open("CP932", "UTF-32LE");
        if (FConverter == reinterpret_cast<iconv_t>(-1))
            return -1;
        iconv(FConverter, nullptr, nullptr, nullptr, nullptr);
        uint32_t cp = c;
        char* src = reinterpret_cast<char*>(&cp);
        size_t srcLeft = sizeof cp;
        unsigned char out[4];
        char* dst = reinterpret_cast<char*>(out);
        size_t dstLeft = sizeof out;
        if (iconv(FConverter, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0)
            return -1;
        const size_t n = sizeof out - dstLeft;
        const TTables& t = Tables();
        const TByteSet lead = Cp932LeadBytes();
        if (n == 1 && !lead[out[0]] && t.single[out[0]] != 0)
            return out[0];
        if (n == 2 && lead[out[0]] && IsTrailByte(out[1]) && t.pair[static_cast<size_t>(out[0] << 8 | out[1])] != 0)
            return out[0] << 8 | out[1];
        return -1;
    }

    std::mutex FMutex;
    iconv_t FConverter = reinterpret_cast<iconv_t>(-1);
    std::unordered_map<char32_t, int> FKnown;
};

TExtraEncodings& ExtraEncodings()
{
    static TExtraEncodings extra;
    return extra;
}

} // namespace

const TByteSet& LeadBytes()
{
    return CurrentLeadBytes();
}

TByteSet SetLeadBytes(const TByteSet& leadBytes)
{
    const TByteSet old = CurrentLeadBytes();
    CurrentLeadBytes() = leadBytes;
    return old;
}

TByteSet Cp932LeadBytes()
{
    TByteSet set{};
    for (int b = 0x81; b <= 0x9F; ++b)
        set[b] = true;
    for (int b = 0xE0; b <= 0xFC; ++b)
        set[b] = true;
    return set;
}

TByteSet NoLeadBytes()
{
    return TByteSet{};
}

char32_t DecodeSingle(unsigned char b)
{
    if (b == 0)
        return 0;
    const char32_t c = Tables().single[b];
    return c != 0 ? c : PrivateSingleBase + b;
}

char32_t DecodePair(unsigned char lead, unsigned char trail)
{
    const char32_t c = Tables().pair[static_cast<size_t>(lead << 8 | trail)];
    return c != 0 ? c : PrivatePairBase + static_cast<char32_t>(lead << 8 | trail);
}

int EncodeChar(char32_t c, char out[2])
{
    if (c == 0) {
        out[0] = 0;
        return 1;
    }
    // A private code point stands for its bytes only when decoding those bytes
    // gives it; any other one (pasted from elsewhere) would put bytes into the
    // file that show as something else, such as U+10000A for NUL and LF.
    if (c >= PrivateSingleBase && c < PrivateSingleBase + 256) {
        const auto b = static_cast<unsigned char>(c - PrivateSingleBase);
        if (b == 0 || DecodeSingle(b) != c)
            return 0;
        out[0] = static_cast<char>(b);
        return 1;
    }
    if (c >= PrivatePairBase && c < PrivatePairBase + 0x10000) {
        const uint32_t code = c - PrivatePairBase;
        const auto lead = static_cast<unsigned char>(code >> 8), trail = static_cast<unsigned char>(code & 0xFF);
        if (!IsLeadByte(lead) || !IsTrailByte(trail) || DecodePair(lead, trail) != c)
            return 0;
        out[0] = static_cast<char>(lead);
        out[1] = static_cast<char>(trail);
        return 2;
    }
    const auto& encode = Tables().encode;
    const auto it = encode.find(c);
    int code = 0;
    if (it != encode.end())
        code = it->second;
    else if ((code = ExtraEncodings().Find(c)) < 0)
        return 0;
    if (code < 256) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code & 0xFF);
    return 2;
}

std::u32string ToUnicode(std::string_view bytes)
{
    const TByteSet& lead = LeadBytes();
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    std::u32string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (lead[d[i]] && i + 1 < n && IsTrailByte(d[i + 1])) {
            out.push_back(DecodePair(d[i], d[i + 1]));
            ++i;
        } else {
            out.push_back(DecodeSingle(d[i]));
        }
    }
    return out;
}

std::string FromUnicode(std::u32string_view text, int* unmappable)
{
    return FromUnicode(TCodePageId::ShiftJis, text, unmappable);
}

} // namespace CodePage
