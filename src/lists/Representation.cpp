#include "lists/Representation.h"

#include "platform/CodePage.h"

#include <array>
#include <cstring>

namespace {

using TByteSet = CodePage::TByteSet;

constexpr bool InBinaryBytes(unsigned b)
{
    return b <= 0x08 || b == 0x0B || b == 0x0C || (b >= 0x0E && b <= 0x1F) || b == 0x7F || b == 0x80 ||
           b == 0xA0 || b >= 0xFD;
}

constexpr std::array<bool, 256> MakeBinaryBytes()
{
    std::array<bool, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = InBinaryBytes(b);
    return t;
}
constexpr std::array<bool, 256> BinaryBytes = MakeBinaryBytes();

inline bool Trail(unsigned char b)
{
    return CodePage::IsTrailByte(b);
}

constexpr char HexDigits[] = "0123456789ABCDEF";

constexpr std::array<int8_t, 256> MakeHexValues()
{
    std::array<int8_t, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int i = 0; i < 10; ++i)
        t['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        t['A' + i] = static_cast<int8_t>(10 + i);
        t['a' + i] = static_cast<int8_t>(10 + i);
    }
    return t;
}
constexpr std::array<int8_t, 256> HexValues = MakeHexValues();

// What a forward pass over a range finds at each position. A lead byte with
// a byte of $20..$FC after it is a character with that byte; a lead byte
// without one is binary, and so is the byte after it, which then lies
// outside $20..$FC (the run-time library takes it for a trail byte). This is
// the same classification as the position-wise rules below, found in one pass.
enum TScanKind : uint8_t { skText, skBinary, skLead, skTrail };

// Bytes that are always a plain single-byte character, whatever stands around
// them: neither a lead byte nor binary. With controlsSpecial the bytes below
// $20 and with tildeSpecial the tilde are left to the slow path as well.
struct TPlainTable {
    std::array<bool, 256> plain{};
    TPlainTable(const TByteSet& lead, bool controlsSpecial, bool tildeSpecial)
    {
        for (unsigned b = 0; b < 256; ++b)
            plain[b] = !lead[b] && !BinaryBytes[b] && !(controlsSpecial && b < 0x20) && !(tildeSpecial && b == '~');
    }
};

inline size_t SkipPlain(const unsigned char* d, size_t i, size_t n, const std::array<bool, 256>& plain)
{
    while (i + 4 <= n && plain[d[i]] && plain[d[i + 1]] && plain[d[i + 2]] && plain[d[i + 3]])
        i += 4;
    while (i < n && plain[d[i]])
        ++i;
    return i;
}

// Grows a string used as a raw output buffer; `used` bytes are kept.
inline char* Reserve(std::string& out, size_t used, size_t more)
{
    if (used + more > out.size())
        out.resize(std::max(out.size() * 2, used + more));
    return out.data() + used;
}

inline const unsigned char* Bytes(std::string_view s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

} // namespace

TByteType DataByteType(std::string_view range, int64_t pos)
{
    const int64_t n = static_cast<int64_t>(range.size());
    const unsigned char* d = Bytes(range);
    if (pos < 0 || pos >= n || d[pos] == 0)
        return mbSingleByte;
    const TByteSet& lead = CodePage::LeadBytes();
    if (pos == 0)
        return n >= 2 && lead[d[0]] && Trail(d[1]) ? mbLeadByte : mbSingleByte;
    int64_t k = 0;
    for (int64_t q = pos - 1; q >= 0 && lead[d[q]] && Trail(d[q + 1]); --q)
        ++k;
    if (k % 2 == 1)
        return mbTrailByte;
    return pos < n - 1 && lead[d[pos]] && Trail(d[pos + 1]) ? mbLeadByte : mbSingleByte;
}

TByteType TextByteType(std::string_view text, int64_t pos)
{
    return DataByteType(text, pos - 1);
}

TByteType StrByteType(std::string_view range, int64_t pos)
{
    const int64_t n = static_cast<int64_t>(range.size());
    const unsigned char* d = Bytes(range);
    if (pos < 0 || pos >= n || d[pos] == 0)
        return mbSingleByte;
    const TByteSet& lead = CodePage::LeadBytes();
    int64_t run = 0;
    for (int64_t q = pos - 1; q >= 0 && lead[d[q]]; --q)
        ++run;
    if (run % 2 == 1)
        return mbTrailByte;
    return lead[d[pos]] ? mbLeadByte : mbSingleByte;
}

int64_t TextCharPos(unsigned char c, std::string_view text, int64_t start)
{
    const int64_t n = static_cast<int64_t>(text.size());
    if (start < 1)
        start = 1;
    for (int64_t p = start; p <= n; ++p)
        if (static_cast<unsigned char>(text[p - 1]) == c && TextByteType(text, p) == mbSingleByte)
            return p;
    return 0;
}

bool IsBinaryByte(std::string_view range, int64_t pos)
{
    const int64_t n = static_cast<int64_t>(range.size());
    if (pos < 0 || pos >= n)
        return false;
    if (DataByteType(range, pos) != mbSingleByte)
        return false;
    const unsigned char b = Bytes(range)[pos];
    if (BinaryBytes[b])
        return true;
    switch (StrByteType(range, pos)) {
    case mbLeadByte:
        return !(pos + 1 < n && Trail(Bytes(range)[pos + 1]));
    case mbTrailByte:
        return !Trail(b);
    default:
        return false;
    }
}

namespace {

// Calls visit(kind, position) for every position in order; a character of
// two bytes is one call with skLead (its trail is position + 1). Stops early
// when visit returns false. Runs of plain bytes are handed over whole through
// visitRun(from, to).
template <class Visit, class VisitRun>
void Scan(std::string_view range, const std::array<bool, 256>& plain, Visit visit, VisitRun visitRun)
{
    const unsigned char* d = Bytes(range);
    const size_t n = range.size();
    const TByteSet& lead = CodePage::LeadBytes();
    size_t i = 0;
    while (i < n) {
        const size_t j = SkipPlain(d, i, n, plain);
        if (j > i) {
            if (!visitRun(i, j))
                return;
            i = j;
            if (i >= n)
                break;
        }
        const unsigned char b = d[i];
        if (lead[b]) {
            if (i + 1 < n && Trail(d[i + 1])) {
                if (!visit(skLead, i))
                    return;
            } else {
                if (!visit(skBinary, i))
                    return;
                if (i + 1 < n && !visit(skBinary, i + 1))
                    return;
            }
            i += 2;
        } else {
            if (!visit(BinaryBytes[b] ? skBinary : skText, i))
                return;
            ++i;
        }
    }
}

bool AnyNotation(std::string_view range, bool controls)
{
    if (range.empty())
        return false;
    const TPlainTable table(CodePage::LeadBytes(), controls, false);
    const unsigned char* d = Bytes(range);
    bool found = false;
    Scan(
        range, table.plain,
        [&](TScanKind kind, size_t i) {
            found = kind == skBinary || (controls && kind == skText && d[i] < 0x20);
            return !found;
        },
        [](size_t, size_t) { return true; });
    return found;
}

} // namespace

bool IsBinaryData(std::string_view range)
{
    return AnyNotation(range, false);
}

bool IsNotationData(std::string_view range, bool controlFlag)
{
    return AnyNotation(range, controlFlag);
}

void DataToNotation(std::string_view range, bool dataOption, std::string& out)
{
    out.clear();
    if (range.empty())
        return;
    const TPlainTable table(CodePage::LeadBytes(), dataOption, true);
    const unsigned char* d = Bytes(range);
    out.resize(range.size() + range.size() / 8 + 16);
    size_t used = 0;
    bool inside = false;
    auto close = [&] {
        if (inside) {
            *Reserve(out, used, 1) = '~';
            ++used;
            inside = false;
        }
    };
    Scan(
        range, table.plain,
        [&](TScanKind kind, size_t i) {
            const unsigned char b = d[i];
            if (kind == skBinary || (dataOption && kind == skText && b < 0x20)) {
                char* p = Reserve(out, used, 3);
                if (!inside) {
                    *p++ = '~';
                    ++used;
                    inside = true;
                }
                p[0] = HexDigits[b >> 4];
                p[1] = HexDigits[b & 15];
                used += 2;
            } else if (kind == skLead) {
                close();
                char* p = Reserve(out, used, 2);
                p[0] = static_cast<char>(b);
                p[1] = static_cast<char>(d[i + 1]);
                used += 2;
            } else {
                close();
                char* p = Reserve(out, used, 2);
                p[0] = static_cast<char>(b);
                ++used;
                if (b == '~') {
                    p[1] = '~';
                    ++used;
                }
            }
            return true;
        },
        [&](size_t from, size_t to) {
            close();
            std::memcpy(Reserve(out, used, to - from), d + from, to - from);
            used += to - from;
            return true;
        });
    close();
    out.resize(used);
}

void DataToText(std::string_view range, bool dataOption, std::string& out)
{
    if (IsNotationData(range, dataOption))
        DataToNotation(range, dataOption, out);
    else
        out.assign(range.data(), range.size());
}

std::string DataToText(std::string_view range, bool dataOption)
{
    std::string out;
    DataToText(range, dataOption, out);
    return out;
}

namespace {

// Position (0-based) of the next "~" at or after `from` that is a character
// of its own, not the second byte of a double-byte character. `from` must
// be the start of a character.
size_t NextTilde(const unsigned char* d, size_t from, size_t n, const TByteSet& lead)
{
    size_t boundary = from;
    while (boundary < n) {
        const void* hit = std::memchr(d + boundary, '~', n - boundary);
        if (!hit)
            return n;
        const size_t t = static_cast<size_t>(static_cast<const unsigned char*>(hit) - d);
        // The "~" is a trail byte exactly when an odd number of lead bytes
        // stands right before it, counted back to the last known boundary.
        size_t run = 0;
        while (t - run > boundary && lead[d[t - run - 1]])
            ++run;
        if (run % 2 == 0)
            return t;
        boundary = t + 1;
    }
    return n;
}

} // namespace

void TextToData(std::string_view text, bool binaryOperation, std::string& out)
{
    out.clear();
    if (text.empty())
        return;
    if (!binaryOperation) {
        out.assign(text.data(), text.size());
        return;
    }
    const unsigned char* d = Bytes(text);
    const size_t n = text.size();
    const TByteSet& lead = CodePage::LeadBytes();
    out.resize(n);
    char* w = out.data();
    size_t a = 0;
    while (a < n) {
        const size_t b = NextTilde(d, a, n, lead);
        if (b >= n) {
            std::memcpy(w, d + a, n - a);
            w += n - a;
            break;
        }
        const size_t c = NextTilde(d, b + 1, n, lead);
        if (c >= n || (c - b - 1) % 2 == 1) {
            out.assign(text.data(), text.size());
            return;
        }
        std::memcpy(w, d + a, b - a);
        w += b - a;
        if (c == b + 1) {
            *w++ = '~';
        } else {
            for (size_t k = b + 1; k < c; k += 2) {
                const int hi = HexValues[d[k]], lo = HexValues[d[k + 1]];
                if (hi < 0 || lo < 0) {
                    out.assign(text.data(), text.size());
                    return;
                }
                *w++ = static_cast<char>(hi << 4 | lo);
            }
        }
        a = c + 1;
    }
    out.resize(static_cast<size_t>(w - out.data()));
}

std::string TextToData(std::string_view text, bool binaryOperation)
{
    std::string out;
    TextToData(text, binaryOperation, out);
    return out;
}

void DataToCrystal(std::string_view range, std::string& out)
{
    out.clear();
    if (range.empty())
        return;
    const TPlainTable table(CodePage::LeadBytes(), false, false);
    const unsigned char* d = Bytes(range);
    const size_t n = range.size();
    out.resize(n);
    char* w = out.data();
    bool inRun = false;
    // A run of binary bytes between text becomes one blank; runs at the start
    // (nothing written yet) or at the end of the range vanish.
    auto text = [&] {
        if (inRun && w != out.data())
            *w++ = ' ';
        inRun = false;
    };
    Scan(
        range, table.plain,
        [&](TScanKind kind, size_t i) {
            if (kind == skBinary) {
                inRun = true;
            } else if (kind == skLead) {
                text();
                *w++ = static_cast<char>(d[i]);
                *w++ = static_cast<char>(d[i + 1]);
            } else {
                text();
                *w++ = static_cast<char>(d[i]);
            }
            return true;
        },
        [&](size_t from, size_t to) {
            text();
            std::memcpy(w, d + from, to - from);
            w += to - from;
            return true;
        });
    out.resize(static_cast<size_t>(w - out.data()));
}

std::string DataToCrystal(std::string_view range)
{
    std::string out;
    DataToCrystal(range, out);
    return out;
}

void DataToBinary(std::string_view range, std::string& out)
{
    out.assign(range.data(), range.size());
    if (range.empty())
        return;
    const TPlainTable table(CodePage::LeadBytes(), false, false);
    Scan(
        range, table.plain,
        [&](TScanKind kind, size_t i) {
            if (kind == skBinary)
                out[i] = '.';
            return true;
        },
        [](size_t, size_t) { return true; });
}

std::string DataToBinary(std::string_view range)
{
    std::string out;
    DataToBinary(range, out);
    return out;
}

void DataToDump(std::string_view range, uint32_t address, std::string& out)
{
    out.clear();
    if (range.empty())
        return;
    const unsigned char* d = Bytes(range);
    const size_t n = range.size();
    const uint32_t r = address % 16;
    const size_t lines = (r + n + 15) / 16;
    out.resize(lines * DumpLineLength);
    const TByteSet& lead = CodePage::LeadBytes();

    // Column layout of one line, 0-based: address 0-7, hex column j (0-15)
    // at 10 + 3j, the separator between columns 8 and 9 at 33, characters
    // at 59 + j, the second byte of a character begun in column 16 at 75.
    char blank[DumpLineLength];
    std::memset(blank, ' ', sizeof blank);
    blank[76] = '\r';
    blank[77] = '\n';

    // State carried from byte to byte: the next byte is the trail of a
    // character, or binary after a lead byte that found no trail.
    enum { none, trailNext, binaryNext } pending = none;
    size_t i = 0;
    uint32_t lineAddress = address - r;
    for (size_t line = 0; line < lines; ++line, lineAddress += 16) {
        char* l = out.data() + line * DumpLineLength;
        std::memcpy(l, blank, sizeof blank);
        for (int k = 7; k >= 0; --k)
            l[7 - k] = HexDigits[(lineAddress >> (4 * k)) & 15];
        const size_t first = line == 0 ? r : 0;
        for (size_t col = first; col < 16 && i < n; ++col, ++i) {
            const unsigned char b = d[i];
            l[10 + 3 * col] = HexDigits[b >> 4];
            l[11 + 3 * col] = HexDigits[b & 15];
            char c;
            if (pending == trailNext) {
                pending = none;
                c = col == 0 ? ' ' : static_cast<char>(b);
            } else if (pending == binaryNext) {
                pending = none;
                c = '.';
            } else if (lead[b]) {
                if (i + 1 < n && Trail(d[i + 1])) {
                    pending = trailNext;
                    c = static_cast<char>(b);
                    if (col == 15)
                        l[75] = static_cast<char>(d[i + 1]);
                } else {
                    pending = i + 1 < n ? binaryNext : none;
                    c = '.';
                }
            } else {
                c = b < 0x20 || BinaryBytes[b] ? '.' : static_cast<char>(b);
            }
            l[59 + col] = c;
            if (col == 8)
                l[33] = '-';
        }
    }
}

std::string DataToDump(std::string_view range, uint32_t address)
{
    std::string out;
    DataToDump(range, address, out);
    return out;
}

void DumpToData(std::string_view text, std::string& out)
{
    out.clear();
    const unsigned char* t = Bytes(text);
    const size_t L = text.size();
    if (L == 0)
        return;
    // A full line of 78 characters gives 16 bytes, so a quarter of the text
    // is always enough.
    out.resize(L / 4 + 1024);
    size_t used = 0;

    auto twoBlanks = [&](size_t from) -> size_t {
        for (size_t i = from; i + 1 < L; ++i) {
            const void* hit = std::memchr(t + i, ' ', L - 1 - i);
            if (!hit)
                return L;
            i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - t);
            if (t[i + 1] == ' ')
                return i;
        }
        return L;
    };

    size_t p = 0;
    while (p < L) {
        const size_t a = twoBlanks(p);
        if (a >= L)
            break;
        size_t b = a + 2;
        while (b + 1 < L && (t[b] == ' ' || t[b] == '-'))
            ++b;
        if (b + 1 >= L)
            break;
        const size_t c = twoBlanks(b);
        if (c >= L)
            break;
        bool broken = false;
        for (size_t k = b; k + 2 <= c; k += 3) {
            const int hi = HexValues[t[k]], lo = HexValues[t[k + 1]];
            if (hi < 0 || lo < 0) {
                broken = true;
                break;
            }
            *Reserve(out, used, 1) = static_cast<char>(hi << 4 | lo);
            ++used;
        }
        if (broken)
            break;
        size_t e = c + 2;
        for (;;) {
            const void* hit = e + 1 < L ? std::memchr(t + e, '\r', L - 1 - e) : nullptr;
            if (!hit) {
                e = L;
                break;
            }
            e = static_cast<size_t>(static_cast<const unsigned char*>(hit) - t);
            if (t[e + 1] == '\n')
                break;
            ++e;
        }
        if (e >= L)
            break;
        p = e + 2;
    }
    out.resize(used);
}

std::string DumpToData(std::string_view text)
{
    std::string out;
    DumpToData(text, out);
    return out;
}

namespace {

template <class Convert>
std::string JoinEach(const TRangeList& ranges, Convert convert)
{
    std::string result, part;
    for (std::string_view r : ranges) {
        convert(r, part);
        result += part;
    }
    return result;
}

} // namespace

std::string DataArrayToText(const TRangeList& ranges, bool dataOption)
{
    return JoinEach(ranges, [&](std::string_view r, std::string& out) { DataToText(r, dataOption, out); });
}

std::string DataArrayToCrystal(const TRangeList& ranges)
{
    return JoinEach(ranges, [](std::string_view r, std::string& out) { DataToCrystal(r, out); });
}

std::string DataArrayToBinary(const TRangeList& ranges)
{
    return JoinEach(ranges, [](std::string_view r, std::string& out) { DataToBinary(r, out); });
}

std::string DataArrayToDump(const TRangeList& ranges, uint32_t address)
{
    std::string joined;
    for (std::string_view r : ranges)
        joined += r;
    return DataToDump(joined, address);
}
