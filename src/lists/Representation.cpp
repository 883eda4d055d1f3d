#include "lists/Representation.h"

#include "platform/CodePage.h"
#include "platform/CodePageRules.h"

#include <algorithm>
#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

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

using THexPair = std::array<char, 2>;

constexpr std::array<THexPair, 256> MakeHexPairs()
{
    std::array<THexPair, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = {HexDigits[b >> 4], HexDigits[b & 15]};
    return t;
}
constexpr std::array<THexPair, 256> HexPairs = MakeHexPairs();

// The byte of two hexadecimal digits (first << 8 | second), or NotHex with
// the bits of a byte clear, so that or-ing the values of a line tells whether
// any pair was bad.
constexpr uint16_t NotHex = 0x100;

constexpr std::array<uint16_t, 65536> MakeHexPairValues()
{
    std::array<uint16_t, 65536> t{};
    for (unsigned i = 0; i < 65536; ++i) {
        const int hi = HexValues[i >> 8], lo = HexValues[i & 255];
        t[i] = hi < 0 || lo < 0 ? NotHex : static_cast<uint16_t>(hi << 4 | lo);
    }
    return t;
}
constexpr std::array<uint16_t, 65536> HexPairValues = MakeHexPairValues();

inline const unsigned char* Bytes(std::string_view s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

inline unsigned LowestBit(unsigned mask)
{
    return static_cast<unsigned>(__builtin_ctz(mask));
}

// A string used as raw output storage. Its size is the room; the room grows
// only when it runs out, within the capacity in small steps, so that a string
// kept from call to call is not filled with zeros again for every call.
struct TOutput {
    std::string& s;
    char* w;
    char* end;

    TOutput(std::string& out, size_t least)
        : s(out)
    {
        if (s.capacity() < least)
            s.resize(least);
        w = s.data();
        end = w + s.size();
    }
    size_t Used() const { return static_cast<size_t>(w - s.data()); }
    char* Room(size_t k)
    {
        if (static_cast<size_t>(end - w) < k)
            Grow(k);
        return w;
    }
    void Grow(size_t k)
    {
        const size_t used = Used();
        size_t want = used + k;
        if (want <= s.capacity())
            want = std::min(s.capacity(), std::max(want, s.size() + 4096));
        else
            want = std::max(want, 2 * s.size());
        s.resize(want);
        w = s.data() + used;
        end = s.data() + s.size();
    }
    void Put(char c) { *Room(1) = c, ++w; }
    void Put(const void* p, size_t k) { std::memcpy(Room(k), p, k), w += k; }
    void Finish() { s.resize(Used()); }
};

} // namespace

namespace {

// The byte type at pos in UTF-8 or EUC-JP: from a byte where a character
// surely starts, the characters are read forward to pos. In UTF-8 that is
// the lead byte among the three bytes before (no trail byte starts one); in
// EUC-JP any byte outside $A1..$FE, as the trail bytes are all in there.
TByteType MultiByteType(const unsigned char* d, size_t n, size_t pos, TCodePageId cp)
{
    size_t q = pos;
    if (cp == TCodePageId::Utf8) {
        while (q > 0 && pos - q < 3 && CodePage::Continuation(d[q]))
            --q;
    } else {
        while (q > 0 && CodePage::EucByte(d[q - 1]))
            --q;
        if (q > 0 && (d[q - 1] == 0x8E || d[q - 1] == 0x8F))
            --q;
    }
    while (q <= pos) {
        const size_t k = d[q] < 0x80 ? 0
                         : cp == TCodePageId::Utf8 ? static_cast<size_t>(CodePage::Utf8Length(d, q, n))
                                                   : static_cast<size_t>(CodePage::EucLength(d, q, n));
        if (k == 0) {
            ++q;
            continue;
        }
        if (q + k > pos)
            return q == pos ? mbLeadByte : mbTrailByte;
        q += k;
    }
    return mbSingleByte;
}

} // namespace

TByteType DataByteType(std::string_view range, int64_t pos, TCodePageId cp)
{
    const int64_t n = static_cast<int64_t>(range.size());
    const unsigned char* d = Bytes(range);
    if (pos < 0 || pos >= n || d[pos] == 0)
        return mbSingleByte;
    if (cp != TCodePageId::ShiftJis)
        return MultiByteType(d, range.size(), static_cast<size_t>(pos), cp);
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

TByteType TextByteType(std::string_view text, int64_t pos, TCodePageId cp)
{
    return DataByteType(text, pos - 1, cp);
}

TByteType StrByteType(std::string_view range, int64_t pos, TCodePageId cp)
{
    // The other code pages have one rule only.
    if (cp != TCodePageId::ShiftJis)
        return DataByteType(range, pos, cp);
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

size_t CharacterEnd(std::string_view data, size_t end, TCodePageId cp)
{
    if (end == 0 || end >= data.size())
        return std::min(end, data.size());
    if (cp == TCodePageId::ShiftJis)
        return StrByteType(data.substr(0, end), static_cast<int64_t>(end) - 1) == mbLeadByte ? end + 1 : end;
    const size_t cut = static_cast<size_t>(CodePage::CutLength(cp, data.substr(0, end)));
    if (cut == 0)
        return end;
    const int length = CodePage::CharLength(cp, data, end - cut);
    return length > 0 ? end - cut + static_cast<size_t>(length) : end;
}

int64_t TextCharPos(unsigned char c, std::string_view text, int64_t start, TCodePageId cp)
{
    const int64_t n = static_cast<int64_t>(text.size());
    if (start < 1)
        start = 1;
    for (int64_t p = start; p <= n; ++p)
        if (static_cast<unsigned char>(text[p - 1]) == c && TextByteType(text, p, cp) == mbSingleByte)
            return p;
    return 0;
}

bool IsBinaryByte(std::string_view range, int64_t pos, TCodePageId cp)
{
    const int64_t n = static_cast<int64_t>(range.size());
    if (pos < 0 || pos >= n)
        return false;
    if (DataByteType(range, pos, cp) != mbSingleByte)
        return false;
    const unsigned char b = Bytes(range)[pos];
    if (cp != TCodePageId::ShiftJis)
        return b >= 0x80 || CodePage::IsControlBinary(b);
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

// How the text copying treats each byte, for the lead bytes in effect.
//
// A forward pass finds the same classification as the position-wise rules
// above: at the start of a character, a lead byte with a byte of $20..$FC
// after it is a double-byte character; a lead byte without one is binary, and
// so is the byte after it, which then lies outside $20..$FC (the run-time
// library takes it for a trail byte); any other byte stands alone.
struct TTextTable {
    const TByteSet& lead;
    // Bytes that are a character of their own whatever stands around them and
    // that the view copies: neither lead nor binary, nor a control byte
    // (controlsSpecial) or the tilde (tildeSpecial) that the view writes its way.
    std::array<bool, 256> plain{};
    bool tildeSpecial, controlsSpecial;
    // Whether the 16-byte test of CopyText may take printable ASCII (and tab,
    // line feed, carriage return) for plain: not with a lead byte among them.
    bool quick = true;
    // The lead bytes are CP932's or none, which the block classifier tests
    // as ranges.
    bool blocks = false;
    bool cp932 = false;

    TTextTable(const TByteSet& leadBytes, bool controls, bool tilde)
        : lead(leadBytes)
        , tildeSpecial(tilde)
        , controlsSpecial(controls)
    {
        for (unsigned b = 0; b < 256; ++b) {
            plain[b] = !lead[b] && !BinaryBytes[b] && !(controls && b < 0x20) && !(tilde && b == '~');
            const bool quickPlain = (b >= 0x20 && b < 0x7F && !(tilde && b == '~')) ||
                                    (!controls && (b == '\t' || b == '\n' || b == '\r'));
            if (quickPlain && !plain[b])
                quick = false;
        }
        cp932 = lead == CodePage::Cp932LeadBytes();
        blocks = cp932 || lead == CodePage::NoLeadBytes();
    }
};

#ifdef __SSE2__
// Bit k set when byte k of the 16 at p is not printable ASCII (the tilde
// excluded when it is special), nor tab, line feed or carriage return when
// controls are not special.
template <bool Tilde, bool Controls>
inline unsigned NotQuickPlain(const unsigned char* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compares: the bytes from $80 on are negative and fail the first.
    __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    if constexpr (Tilde)
        ok = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('~')), ok);
    if constexpr (!Controls) {
        const __m128i breaks =
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
        ok = _mm_or_si128(ok, _mm_or_si128(breaks, _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
    }
    return ~static_cast<unsigned>(_mm_movemask_epi8(ok)) & 0xFFFF;
}
#endif

// Copies (with Write) or passes over the bytes from i on that every view
// copies unchanged: plain bytes and double-byte characters. i must be the
// start of a character; Tilde and Controls are the table's flags. Returns the
// position of the first byte that needs the view's own handling, or n.
template <bool Write, bool Tilde, bool Controls>
size_t CopyText(const unsigned char* d, size_t i, size_t n, const TTextTable& t, TOutput* out)
{
    // The write position is kept here, not in *out: every byte stored through
    // a char pointer might otherwise change it, as far as the compiler knows.
    char* w = Write ? out->w : nullptr;
    char* end = Write ? out->end : nullptr;
    auto room = [&](size_t k) {
        if (static_cast<size_t>(end - w) < k) {
            out->w = w;
            out->Grow(k);
            w = out->w;
            end = out->end;
        }
    };
    const bool quick = t.quick;
    const TByteSet& lead = t.lead;
    const std::array<bool, 256>& plain = t.plain;
    for (;;) {
#ifdef __SSE2__
        if (quick) {
            while (i + 16 <= n) {
                // The 16 bytes go out before they are tested: those before the
                // first one that is not plain stay, the rest is written over.
                if constexpr (Write) {
                    room(16);
                    std::memcpy(w, d + i, 16);
                }
                const unsigned mask = NotQuickPlain<Tilde, Controls>(d + i);
                const unsigned k = mask == 0 ? 16 : LowestBit(mask);
                i += k;
                if constexpr (Write)
                    w += k;
                if (mask != 0)
                    break;
            }
        }
#endif
        if (i >= n)
            break;
        const unsigned char b = d[i];
        if (plain[b]) {
            if constexpr (Write) {
                room(1);
                *w++ = static_cast<char>(b);
            }
            ++i;
            continue;
        }
        if (!lead[b] || i + 1 >= n || !Trail(d[i + 1]))
            break;
        // Double-byte text comes in runs: stay here while it lasts.
        do {
            if constexpr (Write) {
                room(2);
                w[0] = static_cast<char>(d[i]);
                w[1] = static_cast<char>(d[i + 1]);
                w += 2;
            }
            i += 2;
        } while (i + 1 < n && lead[d[i]] && Trail(d[i + 1]));
    }
    if constexpr (Write)
        out->w = w;
    return std::min(i, n);
}

// The length of the binary unit at the start of a character i: 1 for a
// binary byte (with controls, any byte below $20), 2 for a lead byte without
// a trail and the byte after it (1 at the end), 0 when the byte begins text.
inline size_t BinaryUnit(const unsigned char* d, size_t i, size_t n, const TByteSet& lead, bool controls)
{
    const unsigned char b = d[i];
    if (lead[b])
        return i + 1 >= n ? 1 : Trail(d[i + 1]) ? 0 : 2;
    return BinaryBytes[b] || (controls && b < 0x20) ? 1 : 0;
}

#ifdef __SSE2__
// The classification of 64 bytes at once, as bit masks (bit k for byte k).
// The block starts at the start of a character; `extra` says that its last
// byte is a lead byte that takes byte 64 with it, which then belongs to the
// block and is binary exactly when byte 63 is.
struct TBlock {
    uint64_t binary = 0;  // binary bytes (with Controls, also bytes below $20)
    uint64_t tilde = 0;   // tildes of their own
    bool extra = false;
};

inline __m128i InRange(__m128i v, unsigned char lo, unsigned char hi)
{
    const __m128i x = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
    const __m128i span = _mm_set1_epi8(static_cast<char>(hi - lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(x, span), x);
}

inline uint64_t Bits(__m128i m, unsigned k)
{
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (16 * k);
}

// Classifies d[0..64), looking at d[64] too.
template <bool Controls>
TBlock ClassifyBlock(const unsigned char* d, bool cp932)
{
    uint64_t lead = 0, trail = 0, alone = 0, control = 0, tilde = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * k));
        const __m128i below20 = InRange(v, 0x00, 0x1F);
        const __m128i breaks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                            _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
        __m128i bin = _mm_andnot_si128(breaks, below20);
        bin = _mm_or_si128(bin, _mm_or_si128(InRange(v, 0x7F, 0x80), _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xA0)))));
        bin = _mm_or_si128(bin, InRange(v, 0xFD, 0xFF));
        if (cp932)
            lead |= Bits(_mm_or_si128(InRange(v, 0x81, 0x9F), InRange(v, 0xE0, 0xFC)), k);
        trail |= Bits(InRange(v, 0x20, 0xFC), k);
        alone |= Bits(bin, k);
        if constexpr (Controls)
            control |= Bits(below20, k);
        tilde |= Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('~')), k);
    }
    // The second bytes of characters. Within a run of lead bytes the bytes
    // pair from the run's start: every other byte, and the byte after the run
    // when the run is odd, is a second byte. Adding the run's start bit to a
    // run clears the run (the carry runs through it), which sorts the runs
    // into those that start at an even and at an odd position.
    constexpr uint64_t Even = 0x5555555555555555ull, Odd = ~Even;
    const uint64_t starts = lead & ~(lead << 1);
    const uint64_t evenRuns = lead & ~(lead + (starts & Even));
    const uint64_t oddRuns = lead & ~evenRuns;
    const uint64_t second = ((evenRuns << 1) & Odd) | ((oddRuns << 1) & Even);
    const uint64_t leadStart = lead & ~second;
    const uint64_t nextTrail = (trail >> 1) | (static_cast<uint64_t>(Trail(d[64])) << 63);
    TBlock b;
    b.binary = (leadStart & ~nextTrail) | (second & ~trail) | (alone & ~lead & ~second);
    if constexpr (Controls)
        b.binary |= control & ~second;
    b.tilde = tilde & ~second;
    b.extra = (leadStart >> 63) != 0;
    return b;
}

// The first position at or after pos (below 64) whose bit is set, or 64.
inline unsigned NextBit(uint64_t mask, unsigned pos)
{
    const uint64_t rest = mask & (~0ull << pos);
    return rest == 0 ? 64 : static_cast<unsigned>(__builtin_ctzll(rest));
}

// Copies k bytes (at most 64) in steps of 16, writing and reading up to 15
// bytes past them: the caller makes room for k + 16 and keeps the source readable.
inline void CopyShort(char* w, const unsigned char* from, size_t k)
{
    for (size_t j = 0; j < k; j += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + j), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + j)));
}

// Runs view over the 64-byte blocks of d[i..n) while a block and the byte
// after it are there: view.Text(from, to) for bytes to copy, view.Binary(from,
// to) for a run of binary bytes, view.Tilde(at). Returns where the blocks end,
// at the start of a character.
template <bool Controls, class View>
size_t ForEachBlock(const unsigned char* d, size_t i, size_t n, bool cp932, View& view)
{
    // Up to 16 bytes past a block stay readable for CopyShort.
    for (; i + 64 + 16 <= n; i += 64) {
        const TBlock b = ClassifyBlock<Controls>(d + i, cp932);
        const uint64_t events = b.binary | b.tilde;
        unsigned pos = 0;
        while (pos < 64) {
            unsigned end;
            if ((b.binary >> pos) & 1) {
                end = NextBit(~b.binary, pos);
                view.Binary(i + pos, i + end);
            } else if ((b.tilde >> pos) & 1) {
                end = pos + 1;
                view.Tilde(i + pos);
            } else {
                end = NextBit(events, pos);
                view.BlockText(i + pos, i + end);
            }
            pos = end;
        }
        if (b.extra) {
            // The second byte of the unit at 63 goes on as byte 63 went.
            if ((b.binary >> 63) & 1)
                view.Binary(i + 64, i + 65);
            else
                view.Text(i + 64, i + 65);
            ++i;
        }
    }
    return i;
}
#endif

// The length of the character at d[i] (a byte from $80 on) in UTF-8 or
// EUC-JP, or 0.
template <TCodePageId CP>
inline size_t MultiLength(const unsigned char* d, size_t i, size_t n)
{
    if constexpr (CP == TCodePageId::Utf8)
        return static_cast<size_t>(CodePage::Utf8Length(d, i, n));
    else
        return static_cast<size_t>(CodePage::EucLength(d, i, n));
}

// In UTF-8 and EUC-JP every trail byte is from $80 on, so a byte below $80
// is a character of its own wherever it stands, and the binary unit is one
// byte. The end of the run of text from i that the views copy unchanged:
// bytes below $80 but binary bytes (with Controls, all below $20) and, with
// Tilde, the tilde; and the code page's characters.
template <TCodePageId CP, bool Tilde, bool Controls>
inline size_t TextRunEnd(const unsigned char* d, size_t i, size_t n)
{
    for (;;) {
#ifdef __SSE2__
        while (i + 16 <= n) {
            const unsigned mask = NotQuickPlain<Tilde, Controls>(d + i);
            if (mask != 0) {
                i += LowestBit(mask);
                break;
            }
            i += 16;
        }
#endif
        if (i >= n)
            return n;
        unsigned char b = d[i];
        if (b < 0x80) {
            if (BinaryBytes[b] || (Controls && b < 0x20) || (Tilde && b == '~'))
                return i;
            ++i;
            continue;
        }
        // Text of the code page comes in runs: stay here while it lasts.
        do {
            const size_t k = MultiLength<CP>(d, i, n);
            if (k == 0)
                return i;
            i += k;
        } while (i < n && (b = d[i]) >= 0x80);
    }
}

template <TCodePageId CP, bool Controls>
inline bool IsBinaryAt(const unsigned char* d, size_t i, size_t n)
{
    const unsigned char b = d[i];
    if (b < 0x80)
        return BinaryBytes[b] || (Controls && b < 0x20);
    return MultiLength<CP>(d, i, n) == 0;
}

// One step of a view over d[i..n) in UTF-8 or EUC-JP, from the start of a
// character: a run of text, a tilde or a run of binary bytes. Returns where
// the step ends.
template <TCodePageId CP, bool Tilde, bool Controls, class View>
inline size_t UnitStep(const unsigned char* d, size_t i, size_t n, View& view)
{
    const size_t j = TextRunEnd<CP, Tilde, Controls>(d, i, n);
    if (j > i) {
        view.Text(i, j);
        return j;
    }
    if (Tilde && d[i] == '~') {
        view.Tilde(i);
        return i + 1;
    }
    size_t k = i + 1;
    while (k < n && IsBinaryAt<CP, Controls>(d, k, n))
        ++k;
    view.Binary(i, k);
    return k;
}

#ifdef __SSE2__
// The classification of 64 bytes of UTF-8 or EUC-JP at once, for text in the
// common forms; false sends the block to the byte-wise rule. In UTF-8 that is
// every block with a byte that needs more than its class to be judged (C0 C1
// C2 E0 ED F0 F3 F4 and F5..FF: the overlong forms, the C1 controls, the
// surrogates, the ends of the range and the private code points of single
// bytes), or whose continuation bytes are not exactly those that its lead
// bytes announce. In EUC-JP every block with a byte from $80 on outside
// $A1..$FE, or with a run of those bytes of odd length. `extra` is the count
// of the bytes after the block that belong to its last character.
struct TMultiBlock {
    uint64_t binary = 0;
    uint64_t tilde = 0;
    unsigned extra = 0;
};

template <TCodePageId CP, bool Controls>
inline bool ClassifyMultiBlock(const unsigned char* d, TMultiBlock& b)
{
    uint64_t high = 0, binary = 0, tilde = 0, cont = 0, lead2 = 0, lead3 = 0, lead4 = 0, code = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * k));
        const __m128i below20 = InRange(v, 0x00, 0x1F);
        __m128i bin = below20;
        if constexpr (!Controls) {
            const __m128i breaks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                                             _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                                _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
            bin = _mm_andnot_si128(breaks, below20);
        }
        bin = _mm_or_si128(bin, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
        binary |= Bits(bin, k);
        tilde |= Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('~')), k);
        high |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << (16 * k);
    }
    b.binary = binary;
    b.tilde = tilde;
    b.extra = 0;
    // ASCII text, as much of a man page or a program is, needs no more.
    if (high == 0)
        return true;
    for (unsigned k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * k));
        if constexpr (CP == TCodePageId::Utf8) {
            cont |= Bits(InRange(v, 0x80, 0xBF), k);
            lead2 |= Bits(InRange(v, 0xC3, 0xDF), k);
            lead3 |= Bits(_mm_or_si128(InRange(v, 0xE1, 0xEC), InRange(v, 0xEE, 0xEF)), k);
            lead4 |= Bits(InRange(v, 0xF1, 0xF2), k);
        } else {
            code |= Bits(InRange(v, 0xA1, 0xFE), k);
        }
    }
    unsigned extra = 0;
    if constexpr (CP == TCodePageId::Utf8) {
        if (high & ~(cont | lead2 | lead3 | lead4))
            return false;
        const uint64_t expected = lead2 << 1 | lead3 << 1 | lead3 << 2 | lead4 << 1 | lead4 << 2 | lead4 << 3;
        if (cont != expected)
            return false;
        // The continuation bytes that the last lead bytes announce past the block.
        if (lead4 >> 61)
            extra = lead4 >> 63 ? 3 : lead4 >> 62 ? 2 : 1;
        else if (lead3 >> 62)
            extra = lead3 >> 63 ? 2 : 1;
        else if (lead2 >> 63)
            extra = 1;
        for (unsigned k = 0; k < extra; ++k)
            if (!CodePage::Continuation(d[64 + k]))
                return false;
    } else {
        if (high & ~code)
            return false;
        // As in ClassifyBlock: runs that start at an even and at an odd
        // position; a run is of even length when it ends at a position of the
        // other parity.
        constexpr uint64_t Even = 0x5555555555555555ull, Odd = ~Even;
        const uint64_t starts = code & ~(code << 1);
        const uint64_t evenRuns = code & ~(code + (starts & Even));
        const uint64_t oddRuns = code & ~evenRuns;
        const uint64_t ends = code & ~(code >> 1);
        uint64_t odd = (ends & evenRuns & Even) | (ends & oddRuns & Odd);
        if (odd >> 63) {
            // The last code's second byte is the byte after the block.
            if (!CodePage::EucByte(d[64]))
                return false;
            extra = 1;
            odd &= ~(1ull << 63);
        }
        if (odd)
            return false;
    }
    b.extra = extra;
    return true;
}
#endif

// Runs view over d[0..n) in UTF-8 or EUC-JP: view.Text(from, to) for text to
// copy, view.Binary(from, to) for a run of binary bytes, view.Tilde(at).
// With Whole, a block without events goes to view.WholeText(from, to) at once,
// the bytes of its last character past it included.
template <TCodePageId CP, bool Tilde, bool Controls, class View, bool Whole = false>
void ForEachUnit(const unsigned char* d, size_t n, View& view)
{
    size_t i = 0;
#ifdef __SSE2__
    // Up to 16 bytes past a block stay readable for CopyShort.
    while (i + 64 + 16 <= n) {
        TMultiBlock b;
        if (!ClassifyMultiBlock<CP, Controls>(d + i, b)) {
            for (const size_t stop = i + 64; i < stop && i < n;)
                i = UnitStep<CP, Tilde, Controls>(d, i, n, view);
            continue;
        }
        const uint64_t events = b.binary | (Tilde ? b.tilde : 0);
        if constexpr (Whole) {
            if (events == 0) {
                view.WholeText(i, i + 64 + b.extra);
                i += 64 + b.extra;
                continue;
            }
        }
        unsigned pos = 0;
        while (pos < 64) {
            unsigned end;
            if ((b.binary >> pos) & 1) {
                end = NextBit(~b.binary, pos);
                view.Binary(i + pos, i + end);
            } else if (Tilde && ((b.tilde >> pos) & 1)) {
                end = pos + 1;
                view.Tilde(i + pos);
            } else {
                end = NextBit(events, pos);
                view.BlockText(i + pos, i + end);
            }
            pos = end;
        }
        if (b.extra)
            view.Text(i + 64, i + 64 + b.extra);
        i += 64 + b.extra;
    }
#endif
    while (i < n)
        i = UnitStep<CP, Tilde, Controls>(d, i, n, view);
}

// The same over either of the two code pages.
template <bool Tilde, bool Controls, class View>
void ForEachMultiUnit(TCodePageId cp, const unsigned char* d, size_t n, View& view)
{
    if (cp == TCodePageId::Utf8)
        ForEachUnit<TCodePageId::Utf8, Tilde, Controls>(d, n, view);
    else
        ForEachUnit<TCodePageId::EucJp, Tilde, Controls>(d, n, view);
}

// Stops the blocks at the first binary byte.
struct TFindBinary {
    bool found = false;
    void Text(size_t, size_t) {}
    void BlockText(size_t, size_t) {}
    void Binary(size_t, size_t) { found = true; }
    void Tilde(size_t) {}
};

// Whether d[0..n) in UTF-8 or EUC-JP holds a byte that needs the notation.
template <TCodePageId CP, bool Controls>
bool AnyMultiNotation(const unsigned char* d, size_t n)
{
    size_t i = 0;
#ifdef __SSE2__
    while (i + 64 + 16 <= n) {
        TMultiBlock b;
        if (ClassifyMultiBlock<CP, Controls>(d + i, b)) {
            if (b.binary)
                return true;
            i += 64 + b.extra;
            continue;
        }
        for (const size_t stop = i + 64; i < stop;) {
            if (IsBinaryAt<CP, Controls>(d, i, n))
                return true;
            i += d[i] < 0x80 ? 1 : MultiLength<CP>(d, i, n);
        }
    }
#endif
    return TextRunEnd<CP, false, Controls>(d, i, n) < n;
}

template <bool Controls>
bool AnyNotationOf(std::string_view range, TCodePageId cp)
{
    if (cp == TCodePageId::Utf8)
        return AnyMultiNotation<TCodePageId::Utf8, Controls>(Bytes(range), range.size());
    if (cp == TCodePageId::EucJp)
        return AnyMultiNotation<TCodePageId::EucJp, Controls>(Bytes(range), range.size());
    const TTextTable table(CodePage::LeadBytes(), Controls, false);
    const unsigned char* d = Bytes(range);
    const size_t n = range.size();
    size_t i = 0;
#ifdef __SSE2__
    // In steps of 4096 bytes, so that a binary byte near the start ends the
    // search soon.
    if (table.blocks) {
        TFindBinary find;
        while (!find.found && i + 64 + 16 <= n)
            i = ForEachBlock<Controls>(d, i, std::min(n, i + 4096 + 16), table.cp932, find);
        if (find.found)
            return true;
    }
#endif
    return CopyText<false, false, Controls>(d, i, n, table, nullptr) < n;
}

bool AnyNotation(std::string_view range, bool controls, TCodePageId cp)
{
    return controls ? AnyNotationOf<true>(range, cp) : AnyNotationOf<false>(range, cp);
}

} // namespace

bool IsBinaryData(std::string_view range, TCodePageId cp)
{
    return AnyNotation(range, false, cp);
}

bool IsNotationData(std::string_view range, bool controlFlag, TCodePageId cp)
{
    return AnyNotation(range, controlFlag, cp);
}

bool ShownAsNotation(std::string_view bytes, bool binaryOperation, bool dataOption, TCodePageId cp)
{
    return binaryOperation || IsNotationData(bytes, dataOption, cp);
}

namespace {

// The Text view in binary notation: a run of binary bytes becomes a group
// "~", two digits a byte, "~" (left open while the run goes on), a tilde "~~".
struct TNotationView {
    const unsigned char* d;
    TOutput& o;
    bool inside = false;

    void Close()
    {
        if (inside)
            o.Put('~');
        inside = false;
    }
    void Text(size_t from, size_t to)
    {
        Close();
        o.Put(d + from, to - from);
    }
#ifdef __SSE2__
    void BlockText(size_t from, size_t to)
    {
        Close();
        CopyShort(o.Room(to - from + 16), d + from, to - from);
        o.w += to - from;
    }
#endif
    void Tilde(size_t)
    {
        Close();
        o.Put("~~", 2);
    }
    void Binary(size_t from, size_t to)
    {
        if (!inside)
            o.Put('~');
        inside = true;
        char* w = o.Room(2 * (to - from));
        for (size_t k = from; k < to; ++k, w += 2)
            std::memcpy(w, HexPairs[d[k]].data(), 2);
        o.w = w;
    }
};

// The notation of a range of whole characters, starting at the start of one,
// with the group that the bytes before it may have left open (`inside`). The
// group at the end is left open for what comes after. Like the other view
// parts it is inlined into both its callers: as a call it cost the
// whole-range view some percent.
template <bool Controls>
[[gnu::always_inline]] inline void NotationPart(std::string_view range, bool& inside, TOutput& o, TCodePageId cp)
{
    if (cp != TCodePageId::ShiftJis) {
        TNotationView view{Bytes(range), o, inside};
        ForEachMultiUnit<true, Controls>(cp, Bytes(range), range.size(), view);
        inside = view.inside;
        return;
    }
    const TByteSet& lead = CodePage::LeadBytes();
    const TTextTable table(lead, Controls, true);
    const unsigned char* d = Bytes(range);
    const size_t n = range.size();
    TNotationView view{d, o, inside};
    size_t i = 0;
#ifdef __SSE2__
    if (table.blocks)
        i = ForEachBlock<Controls>(d, i, n, table.cp932, view);
#endif
    while (i < n) {
        const size_t unit = BinaryUnit(d, i, n, lead, Controls);
        if (unit > 0) {
            view.Binary(i, i + unit);
            i += unit;
        } else if (d[i] == '~') {
            view.Tilde(i);
            ++i;
        } else {
            view.Close();
            i = CopyText<true, true, Controls>(d, i, n, table, &o);
        }
    }
    inside = view.inside;
}

template <bool Controls>
void WriteNotation(std::string_view range, std::string& out, TCodePageId cp)
{
    const size_t n = range.size();
    // Every byte gives at least one character.
    TOutput o(out, n + n / 8 + 16);
    bool inside = false;
    NotationPart<Controls>(range, inside, o, cp);
    if (inside)
        o.Put('~');
    o.Finish();
}

} // namespace

void DataToNotation(std::string_view range, bool dataOption, std::string& out, TCodePageId cp)
{
    if (range.empty())
        out.clear();
    else if (dataOption)
        WriteNotation<true>(range, out, cp);
    else
        WriteNotation<false>(range, out, cp);
}

void DataToText(std::string_view range, bool dataOption, std::string& out, TCodePageId cp)
{
    if (IsNotationData(range, dataOption, cp))
        DataToNotation(range, dataOption, out, cp);
    else
        out.assign(range.data(), range.size());
}

std::string DataToText(std::string_view range, bool dataOption, TCodePageId cp)
{
    std::string out;
    DataToText(range, dataOption, out, cp);
    return out;
}

namespace {

#ifdef __SSE2__
// Reads 16 hexadecimal digits at t into 8 bytes at w; NotHex when any of
// them is no hexadecimal digit.
inline unsigned DecodeHex16(const unsigned char* t, char* w)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    const __m128i digit = InRange(v, '0', '9'), upper = InRange(v, 'A', 'F'), lower = InRange(v, 'a', 'f');
    if (_mm_movemask_epi8(_mm_or_si128(digit, _mm_or_si128(upper, lower))) != 0xFFFF)
        return NotHex;
    const __m128i value =
        _mm_or_si128(_mm_and_si128(digit, _mm_sub_epi8(v, _mm_set1_epi8('0'))),
                     _mm_or_si128(_mm_and_si128(upper, _mm_sub_epi8(v, _mm_set1_epi8('A' - 10))),
                                  _mm_and_si128(lower, _mm_sub_epi8(v, _mm_set1_epi8('a' - 10)))));
    // Each 16-bit lane holds a pair, its first digit in the low byte.
    const __m128i pairs = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(value, 4), _mm_set1_epi16(0x00F0)),
                                       _mm_srli_epi16(value, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(pairs, pairs));
    return 0;
}
#endif

// The lead bytes that can make a tilde a second byte: in UTF-8 and EUC-JP no
// trail byte is below $80, so none.
const TByteSet& NotationLeadBytes(TCodePageId cp)
{
    static const TByteSet none = CodePage::NoLeadBytes();
    return cp == TCodePageId::ShiftJis ? CodePage::LeadBytes() : none;
}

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

void TextToData(std::string_view text, bool binaryOperation, std::string& out, TCodePageId cp)
{
    if (text.empty()) {
        out.clear();
        return;
    }
    if (!binaryOperation) {
        out.assign(text.data(), text.size());
        return;
    }
    TNotationPartReader reader(cp);
    const size_t size = reader.Read(text, out).size();
    if (reader.Finish())
        out.resize(size);
    else
        out.assign(text.data(), text.size());
}

std::string TextToData(std::string_view text, bool binaryOperation, TCodePageId cp)
{
    std::string out;
    TextToData(text, binaryOperation, out, cp);
    return out;
}

namespace {

bool AllHexDigits(const unsigned char* d, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!((d[i] >= '0' && d[i] <= '9') || (d[i] >= 'A' && d[i] <= 'F') || (d[i] >= 'a' && d[i] <= 'f')))
            return false;
    return true;
}

} // namespace

TNotationReading TextToDataKeeping(std::string_view text, TCodePageId cp)
{
    TNotationReading result;
    std::string& out = result.Bytes;
    const unsigned char* d = Bytes(text);
    const size_t n = text.size();
    const TByteSet& lead = NotationLeadBytes(cp);
    out.reserve(n);
    std::string group;
    size_t a = 0;
    while (a < n) {
        const size_t b = NextTilde(d, a, n, lead);
        out.append(text.substr(a, b - a));
        if (b >= n)
            break;
        const size_t c = NextTilde(d, b + 1, n, lead);
        if (c < n && c == b + 1) {
            out += '~';
            a = c + 1;
            continue;
        }
        const size_t digits = c - b - 1;
        if (c < n && digits % 2 == 0) {
            TextToData(text.substr(b, c + 1 - b), true, group, cp);
            // A group that does not read comes back as its own text.
            if (group.size() == digits / 2) {
                out += group;
                a = c + 1;
                continue;
            }
        }
        if (result.Broken < 0)
            result.Broken = static_cast<int64_t>(b);
        if (c >= n) {
            out.append(text.substr(b));
            break;
        }
        const size_t end = AllHexDigits(d + b + 1, digits) ? c + 1 : c;
        out.append(text.substr(b, end - b));
        a = end;
    }
    return result;
}

namespace {

// The Crystal view: a run of binary bytes between text becomes one blank;
// runs at the start (nothing written yet, in this part or the parts before)
// or at the end of the range vanish. The state carries a run and what was
// written from one part to the next.
struct TCrystalView {
    const unsigned char* d;
    TOutput& o;
    TViewWriter::TState& st;

    void EndRun()
    {
        if (st.inRun && (st.written || o.Used() > 0))
            o.Put(' ');
        st.inRun = false;
    }
    void Text(size_t from, size_t to)
    {
        EndRun();
        o.Put(d + from, to - from);
    }
#ifdef __SSE2__
    void BlockText(size_t from, size_t to)
    {
        EndRun();
        CopyShort(o.Room(to - from + 16), d + from, to - from);
        o.w += to - from;
    }
    // At most 64 + 3 bytes, with 16 readable past them.
    void WholeText(size_t from, size_t to)
    {
        EndRun();
        CopyShort(o.Room(80), d + from, to - from);
        o.w += to - from;
    }
#endif
    void Tilde(size_t at) { Text(at, at + 1); }
    void Binary(size_t, size_t) { st.inRun = true; }
};

// A range of whole characters, starting at the start of one.
[[gnu::always_inline]] inline void CrystalPart(std::string_view range, TViewWriter::TState& st, TOutput& o,
                                               TCodePageId cp)
{
    if (cp == TCodePageId::Utf8) {
        TCrystalView view{Bytes(range), o, st};
        ForEachUnit<TCodePageId::Utf8, false, false, TCrystalView, true>(Bytes(range), range.size(), view);
        st.written = st.written || o.Used() > 0;
        return;
    }
    if (cp != TCodePageId::ShiftJis) {
        TCrystalView view{Bytes(range), o, st};
        ForEachMultiUnit<false, false>(cp, Bytes(range), range.size(), view);
        st.written = st.written || o.Used() > 0;
        return;
    }
    const TByteSet& lead = CodePage::LeadBytes();
    const TTextTable table(lead, false, false);
    const unsigned char* d = Bytes(range);
    const size_t n = range.size();
    TCrystalView view{d, o, st};
    size_t i = 0;
#ifdef __SSE2__
    if (table.blocks)
        i = ForEachBlock<false>(d, i, n, table.cp932, view);
#endif
    while (i < n) {
        const size_t unit = BinaryUnit(d, i, n, lead, false);
        if (unit > 0) {
            view.Binary(i, i + unit);
            i += unit;
        } else {
            view.EndRun();
            i = CopyText<true, false, false>(d, i, n, table, &o);
        }
    }
    st.written = st.written || o.Used() > 0;
}

} // namespace

void DataToCrystal(std::string_view range, std::string& out, TCodePageId cp)
{
    if (range.empty()) {
        out.clear();
        return;
    }
    TOutput o(out, range.size() + 16);
    TViewWriter::TState st;
    CrystalPart(range, st, o, cp);
    o.Finish();
}

std::string DataToCrystal(std::string_view range, TCodePageId cp)
{
    std::string out;
    DataToCrystal(range, out, cp);
    return out;
}

namespace {

// The Binary view: a dot for every binary byte.
struct TBinaryView {
    const unsigned char* d;
    TOutput& o;

    void Text(size_t from, size_t to) { o.Put(d + from, to - from); }
#ifdef __SSE2__
    void BlockText(size_t from, size_t to)
    {
        CopyShort(o.Room(to - from + 16), d + from, to - from);
        o.w += to - from;
    }
#endif
    void Tilde(size_t at) { Text(at, at + 1); }
    void Binary(size_t from, size_t to)
    {
        std::memset(o.Room(to - from), '.', to - from);
        o.w += to - from;
    }
};

// The Binary view of d[0..n) in UTF-8 or EUC-JP. As in Shift-JIS the view is
// the bytes with dots put in: a block that classifies goes out whole (with the
// bytes of its last character past it, which are text), then its dots; other
// blocks and the rest take the byte-wise steps.
template <TCodePageId CP>
[[gnu::always_inline]] inline void MultiBinaryPart(const unsigned char* d, size_t n, TOutput& o)
{
    TBinaryView view{d, o};
    size_t i = 0;
#ifdef __SSE2__
    while (i + 64 + 16 <= n) {
        TMultiBlock b;
        if (!ClassifyMultiBlock<CP, false>(d + i, b)) {
            for (const size_t stop = i + 64; i < stop && i < n;)
                i = UnitStep<CP, false, false>(d, i, n, view);
            continue;
        }
        char* w = o.Room(80);
        CopyShort(w, d + i, 64 + b.extra);
        for (uint64_t m = b.binary; m != 0; m &= m - 1)
            w[__builtin_ctzll(m)] = '.';
        o.w += 64 + b.extra;
        i += 64 + b.extra;
    }
#endif
    while (i < n)
        i = UnitStep<CP, false, false>(d, i, n, view);
}

// A range of whole characters, starting at the start of one.
[[gnu::always_inline]] inline void BinaryPart(std::string_view range, TOutput& o, TCodePageId cp)
{
    if (cp == TCodePageId::Utf8) {
        MultiBinaryPart<TCodePageId::Utf8>(Bytes(range), range.size(), o);
        return;
    }
    if (cp != TCodePageId::ShiftJis) {
        TBinaryView view{Bytes(range), o};
        ForEachMultiUnit<false, false>(cp, Bytes(range), range.size(), view);
        return;
    }
    const TByteSet& lead = CodePage::LeadBytes();
    const TTextTable table(lead, false, false);
    const unsigned char* d = Bytes(range);
    const size_t n = range.size();
    TBinaryView view{d, o};
    size_t i = 0;
#ifdef __SSE2__
    // The view is the bytes with dots put in: copy a block whole, then the dots.
    for (; table.blocks && i + 64 + 16 <= n; i += 64) {
        const TBlock b = ClassifyBlock<false>(d + i, table.cp932);
        char* w = o.Room(80);
        CopyShort(w, d + i, 64 + b.extra);
        for (uint64_t m = b.binary; m != 0; m &= m - 1)
            w[__builtin_ctzll(m)] = '.';
        if (b.extra && (b.binary >> 63) != 0)
            w[64] = '.';
        o.w += 64 + b.extra;
        i += b.extra;
    }
#endif
    while ((i = CopyText<true, false, false>(d, i, n, table, &o)) < n) {
        const size_t unit = BinaryUnit(d, i, n, lead, false);
        view.Binary(i, i + unit);
        i += unit;
    }
}

} // namespace

void DataToBinary(std::string_view range, std::string& out, TCodePageId cp)
{
    if (range.empty()) {
        out.clear();
        return;
    }
    TOutput o(out, range.size() + 16);
    BinaryPart(range, o, cp);
    o.Finish();
}

std::string DataToBinary(std::string_view range, TCodePageId cp)
{
    std::string out;
    DataToBinary(range, out, cp);
    return out;
}

namespace {

// What the byte before a dump line leaves for its first byte.
enum TDumpPending : uint8_t { dpNone, dpTrail, dpBinary };

// The character column of a byte that stands alone.
constexpr std::array<char, 256> MakeDumpChars()
{
    std::array<char, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = b < 0x20 || BinaryBytes[b] ? '.' : static_cast<char>(b);
    return t;
}
constexpr std::array<char, 256> DumpChars = MakeDumpChars();

// Column layout of one line, 0-based: address 0-7, hex column j (0-15) at
// 10 + 3j, the separator between columns 8 and 9 at 33, characters at 59 + j,
// the second byte of a character begun in column 16 at 75.
constexpr std::array<char, DumpLineLength> MakeBlankLine()
{
    std::array<char, DumpLineLength> l{};
    for (char& c : l)
        c = ' ';
    l[76] = '\r';
    l[77] = '\n';
    return l;
}
constexpr std::array<char, DumpLineLength> BlankLine = MakeBlankLine();

// Bits of DumpClass: a lead byte, a byte of $20..$FC (a trail), and a byte
// whose character column is not the byte itself when it stands alone.
enum : uint8_t { dcLead = 1, dcTrail = 2, dcDotted = 4 };

std::array<uint8_t, 256> DumpClasses(const TByteSet& lead)
{
    std::array<uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = static_cast<uint8_t>((lead[b] ? dcLead : 0) | (Trail(static_cast<unsigned char>(b)) ? dcTrail : 0) |
                                    (DumpChars[b] != static_cast<char>(b) ? dcDotted : 0));
    return t;
}

struct TDumpLine {
    uint32_t address;
    unsigned first;        // column of the first byte
    unsigned count;        // bytes on the line
    bool haveNext;         // whether the byte after the line is known
    TDumpPending pending;  // left by the byte before the line
};

// Writes one line at l for the bytes d[0..count) (and, to decide a lead byte
// in the last column, d[count] when haveNext). Returns what the line leaves
// for the next one. Full is the common line of 16 bytes from column 1.
template <bool Full>
TDumpPending WriteDumpLine(char* l, const unsigned char* d, const TDumpLine& line,
                           const std::array<uint8_t, 256>& cls, bool blocks, bool cp932)
{
    const unsigned first = Full ? 0 : line.first;
    const unsigned count = Full ? 16 : line.count;
    std::memcpy(l, BlankLine.data(), DumpLineLength);
    for (unsigned k = 0; k < 4; ++k)
        std::memcpy(l + 2 * k, HexPairs[(line.address >> (24 - 8 * k)) & 255].data(), 2);
    // Bit j of the masks stands for byte j; bit `count` of trail for the byte after the line.
    uint32_t lead = 0, trail = 0, dotted = 0;
    char* chars = l + 59 + first;
    for (unsigned j = 0; j < count; ++j)
        std::memcpy(l + 10 + 3 * (first + j), HexPairs[d[j]].data(), 2);
#ifdef __SSE2__
    if (Full && blocks) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i dot = _mm_or_si128(_mm_or_si128(InRange(v, 0x00, 0x1F), InRange(v, 0x7F, 0x80)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xA0))),
                                                      InRange(v, 0xFD, 0xFF)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chars),
                         _mm_or_si128(_mm_andnot_si128(dot, v), _mm_and_si128(dot, _mm_set1_epi8('.'))));
        if (cp932)
            lead = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(InRange(v, 0x81, 0x9F), InRange(v, 0xE0, 0xFC))));
        trail = static_cast<uint32_t>(_mm_movemask_epi8(InRange(v, 0x20, 0xFC)));
        dotted = static_cast<uint32_t>(_mm_movemask_epi8(dot));
    } else
#endif
    {
        for (unsigned j = 0; j < count; ++j) {
            const unsigned char b = d[j];
            chars[j] = DumpChars[b];
            const uint32_t c = cls[b];
            lead |= (c & dcLead) << j;
            trail |= ((c & dcTrail) >> 1) << j;
            dotted |= ((c & dcDotted) >> 2) << j;
        }
    }
    if (line.haveNext)
        trail |= static_cast<uint32_t>((cls[d[count]] & dcTrail) >> 1) << count;
    if (first <= 8 && first + count > 8)
        l[33] = '-';
    // The second bytes of characters, as in ClassifyBlock: within a run of
    // lead bytes every other byte from the run's start, and the byte after
    // an odd run. Only a line after a full line has something pending, for
    // its first byte in column 1.
    uint32_t second = 0;
    if (line.pending != dpNone) {
        chars[0] = line.pending == dpTrail ? ' ' : '.';
        lead &= ~1u;
        second = 1;
    }
    constexpr uint32_t Even = 0x55555555u, Odd = ~Even;
    const uint32_t starts = lead & ~(lead << 1);
    const uint32_t evenRuns = lead & ~(lead + (starts & Even));
    const uint32_t oddRuns = lead & ~evenRuns;
    second |= ((evenRuns << 1) & Odd) | ((oddRuns << 1) & Even);
    const uint32_t leadStart = lead & ~second;
    const uint32_t pair = leadStart & (trail >> 1);
    // A lead byte without a trail is a dot (the byte after it already is one:
    // it lies outside $20..$FC); both bytes of a character stand as they are.
    for (uint32_t m = leadStart & ~pair; m != 0; m &= m - 1)
        chars[__builtin_ctz(m)] = '.';
    const uint32_t mine = (1u << count) - 1;
    for (uint32_t m = ((pair | (pair << 1)) & dotted & mine & ~(line.pending != dpNone ? 1u : 0u)); m != 0; m &= m - 1)
        chars[__builtin_ctz(m)] = static_cast<char>(d[__builtin_ctz(m)]);
    if (!line.haveNext || ((second >> count) & 1) == 0)
        return dpNone;
    if ((pair >> (count - 1)) & 1) {
        // Column 16: the trail goes to position 76 and is a blank on the next line.
        l[75] = static_cast<char>(d[count]);
        return dpTrail;
    }
    return dpBinary;
}

// Where a dump goes on: the address of the current line, the column of its
// next byte and what the byte before leaves for it.
// In UTF-8 and EUC-JP `pending` counts the bytes of a character begun on
// the line before that stand in the first columns (shown as blanks).
struct TDumpState {
    uint32_t lineAddress;
    unsigned column;
    TDumpPending pending;
};

// Writes the lines of d[0..n) from the state on as far as they are decided:
// every line whose bytes are all there and, unless `last`, the byte after it
// too. Returns the number of bytes written.
size_t WriteDumpLines(const unsigned char* d, size_t n, bool last, TDumpState& st, TOutput& o)
{
    if (n == 0)
        return 0;
    const TByteSet& leadBytes = CodePage::LeadBytes();
    const std::array<uint8_t, 256> cls = DumpClasses(leadBytes);
    // CP932's lead bytes or none: the full lines are classified as ranges.
    const bool cp932 = leadBytes == CodePage::Cp932LeadBytes();
    const bool blocks = cp932 || leadBytes == CodePage::NoLeadBytes();
    const size_t total = st.column + n;
    const size_t lines = last ? (total + 15) / 16 : (total - 1) / 16;
    char* l = o.Room(lines * DumpLineLength);
    size_t i = 0;
    for (size_t k = 0; k < lines; ++k, l += DumpLineLength) {
        const unsigned count = static_cast<unsigned>(std::min<size_t>(16 - st.column, n - i));
        const TDumpLine line{st.lineAddress, st.column, count, i + count < n, st.pending};
        st.pending = line.first == 0 && count == 16 ? WriteDumpLine<true>(l, d + i, line, cls, blocks, cp932)
                                                    : WriteDumpLine<false>(l, d + i, line, cls, blocks, cp932);
        i += line.count;
        st.lineAddress += 16;
        st.column = 0;
    }
    o.w += lines * DumpLineLength;
    return i;
}

// The cells a character of L bytes takes in the dump: EUC-JP's codes of JIS
// X 0208 and 0212 are full-width, its half-width katakana are not; a UTF-8
// character as a monospace font shows it.
template <TCodePageId CP>
inline unsigned DumpCells(const unsigned char* c, size_t length)
{
    if constexpr (CP == TCodePageId::EucJp) {
        static_cast<void>(length);
        return c[0] == 0x8E ? 1 : 2;
    } else {
        char32_t u = 0;
        if (length == 2)
            return 1; // below U+0800, where nothing is wide
        // U+3000..U+9FFF, the kana and the common ideographs, which most
        // Japanese text is, are wide but for U+303F.
        if (c[0] >= 0xE3 && c[0] <= 0xE9 && !(c[0] == 0xE3 && c[1] == 0x80 && c[2] == 0xBF))
            return 2;
        if (length == 3)
            u = static_cast<char32_t>((c[0] & 0x0F) << 12 | (c[1] & 0x3F) << 6 | (c[2] & 0x3F));
        else
            u = static_cast<char32_t>((c[0] & 0x07) << 18 | (c[1] & 0x3F) << 12 | (c[2] & 0x3F) << 6 | (c[3] & 0x3F));
        return static_cast<unsigned>(CodePage::CellWidth(u));
    }
}

// The most bytes one dump line of UTF-8 or EUC-JP takes: the columns before
// the characters, 16 characters of up to 4 bytes (7 bytes with their blanks
// for 4 columns), the cell after them and the line break.
constexpr size_t MultiDumpLineRoom = 59 + 16 * 2 + 8 + 4;

#ifdef __SSE2__
// The character columns of a full line of UTF-8 or EUC-JP text in the common
// forms, written at c, up to the line break: the first `carry` bytes close the
// character of the line before (blanks). Returns the end and the carry for
// the next line, or nullptr for a line that the general rule must write: in
// UTF-8 one with other bytes than ASCII, continuation bytes and the lead
// bytes of two-byte characters and of three-byte characters from U+3000 to
// U+9FFF (the kana and the common ideographs), which are wide but U+303F; in
// EUC-JP one with bytes from $80 on outside $A1..$FE or a code cut in the
// line. A character's bytes all stand at its first column; in UTF-8 the
// blank after a two- or three-byte character follows its last byte.
// The sixteen cells of a line spread by their blanks (bit j of `blanks`: a
// blank after byte j) with one shuffle per eight bytes, where the processor
// has SSSE3: for each mask of eight bits, the byte each cell takes (8, the
// blank, for the cells after a byte and past the end) and the cells used.
struct TDumpSpread {
    alignas(16) uint8_t shuffle[256][16];
    uint8_t cells[256];
};

constexpr TDumpSpread MakeDumpSpread()
{
    TDumpSpread t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned j = 0; j < 8; ++j) {
            t.shuffle[m][k++] = static_cast<uint8_t>(j);
            if ((m >> j) & 1)
                t.shuffle[m][k++] = 8;
        }
        t.cells[m] = static_cast<uint8_t>(k);
        for (; k < 16; ++k)
            t.shuffle[m][k] = 8;
    }
    return t;
}
constexpr TDumpSpread DumpSpread = MakeDumpSpread();

bool HaveSsse3()
{
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return have;
}

// Writes up to 32 bytes at c; returns the end of the cells.
[[gnu::target("ssse3"), gnu::noinline]] char* SpreadDumpCells(__m128i cells, uint32_t blanks, char* c)
{
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i low = _mm_unpacklo_epi64(cells, blank), high = _mm_unpackhi_epi64(cells, blank);
    const unsigned ml = blanks & 255, mh = blanks >> 8 & 255;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c),
                     _mm_shuffle_epi8(low, _mm_load_si128(reinterpret_cast<const __m128i*>(DumpSpread.shuffle[ml]))));
    c += DumpSpread.cells[ml];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c),
                     _mm_shuffle_epi8(high, _mm_load_si128(reinterpret_cast<const __m128i*>(DumpSpread.shuffle[mh]))));
    return c + DumpSpread.cells[mh];
}

template <TCodePageId CP>
inline char* FastMultiDumpChars(const unsigned char* d, unsigned carry, char* c, unsigned& next)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i dot = _mm_or_si128(InRange(v, 0x00, 0x1F), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    const auto high = static_cast<uint32_t>(_mm_movemask_epi8(v));
    const uint32_t carried = (1u << carry) - 1;
    // The carried bytes are blanks; the count varies from line to line, so
    // they are chosen by a mask rather than a loop the branch predictor misses.
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i blanked = _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(carry)));
    const __m128i shown = _mm_or_si128(_mm_andnot_si128(dot, v), _mm_and_si128(dot, _mm_set1_epi8('.')));
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i cells = _mm_or_si128(_mm_andnot_si128(blanked, shown), _mm_and_si128(blanked, blank));
    if constexpr (CP == TCodePageId::Utf8) {
        const auto cont = static_cast<uint32_t>(_mm_movemask_epi8(InRange(v, 0x80, 0xBF)));
        const auto lead2 = static_cast<uint32_t>(_mm_movemask_epi8(InRange(v, 0xC3, 0xDF)));
        const auto lead3 = static_cast<uint32_t>(_mm_movemask_epi8(InRange(v, 0xE3, 0xE9)));
        if (high & ~(cont | lead2 | lead3))
            return nullptr;
        const uint32_t expected = lead2 << 1 | lead3 << 1 | lead3 << 2 | carried;
        if (cont != (expected & 0xFFFF))
            return nullptr;
        // U+303F, E3 80 BF, is the one narrow character of the range.
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 1));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2));
        const __m128i narrow = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE3))),
                                             _mm_and_si128(_mm_cmpeq_epi8(v1, _mm_set1_epi8(static_cast<char>(0x80))),
                                                           _mm_cmpeq_epi8(v2, _mm_set1_epi8(static_cast<char>(0xBF)))));
        // Past the line: the continuation bytes the last lead bytes announce
        // (d[16] and d[17] are the last two bytes of v2).
        const uint32_t pastCont = static_cast<uint32_t>(_mm_movemask_epi8(InRange(v2, 0x80, 0xBF))) >> 14 & 3;
        const uint32_t past = expected >> 16 & 3;
        if ((past & ~pastCont) != 0 || _mm_movemask_epi8(narrow) != 0)
            return nullptr;
        // A three-byte lead in column 16 announces two bytes (bits 16 and 17),
        // one in column 15 or a two-byte lead in 16 one (bit 16).
        const unsigned over = (past & 1) + (past >> 1);
        const uint32_t blanks = (lead2 << 1 | lead3 << 2) & 0xFFFF;
        if (blanks == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(c), cells);
            c += 16;
        } else if (HaveSsse3()) {
            c = SpreadDumpCells(cells, blanks, c);
        } else {
            alignas(16) char chars[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(chars), cells);
            // The line's cells are blanks first; the bytes go to their places four
            // at a time, each after the blanks that follow the bytes before it.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(c), blank);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(c + 16), blank);
            for (unsigned q = 0; q < 16; q += 4) {
                const unsigned m = blanks >> q & 15;
                c[0] = chars[q];
                c[1 + (m & 1)] = chars[q + 1];
                c[2 + (m & 1) + (m >> 1 & 1)] = chars[q + 2];
                c[3 + (m & 1) + (m >> 1 & 1) + (m >> 2 & 1)] = chars[q + 3];
                c += 4 + (m & 1) + (m >> 1 & 1) + (m >> 2 & 1) + (m >> 3 & 1);
            }
        }
        // The bytes of the last character past the columns; a wide one from
        // column 16 takes the cell after them, else that cell is blank. Both
        // are written always and kept by how far the end moves, which stays
        // inside the line's room.
        c[0] = static_cast<char>(d[16]);
        c[1] = static_cast<char>(d[17]);
        c += over;
        c[0] = ' ';
        c += 1 - (lead3 >> 15 & 1);
        next = over;
        return c;
    } else {
        const auto code = static_cast<uint32_t>(_mm_movemask_epi8(InRange(v, 0xA1, 0xFE)));
        if (high & ~code)
            return nullptr;
        const uint32_t lead = code & ~carried;
        // The runs pair from their starts, as in ClassifyMultiBlock.
        constexpr uint32_t Even = 0x55555555u, Odd = ~Even;
        const uint32_t starts = lead & ~(lead << 1);
        const uint32_t evenRuns = lead & ~(lead + (starts & Even));
        const uint32_t oddRuns = lead & ~evenRuns;
        const uint32_t ends = lead & ~(lead >> 1);
        const uint32_t odd = ((ends & evenRuns & Even) | (ends & oddRuns & Odd)) & 0xFFFF;
        if (odd & 0x7FFF)
            return nullptr;
        const bool spill = odd != 0;
        if (spill && !CodePage::EucByte(d[16]))
            return nullptr;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c), cells);
        c += 16;
        *c++ = spill ? static_cast<char>(d[16]) : ' ';
        next = spill ? 1 : 0;
        return c;
    }
}
#endif

// WriteDumpLines in UTF-8 or EUC-JP, whose lines wait for the bytes that may
// finish a character begun in their last columns.
template <TCodePageId CP>
size_t WriteMultiDumpLines(const unsigned char* d, size_t n, bool last, TDumpState& st, TOutput& o)
{
    constexpr size_t Look = CP == TCodePageId::Utf8 ? 3 : 2;
    size_t i = 0;
    while (i < n) {
        const unsigned first = st.column;
        const unsigned count = static_cast<unsigned>(std::min<size_t>(16 - first, n - i));
        if (!last && (first + count < 16 || i + count + Look > n))
            break;
        char* l = o.Room(MultiDumpLineRoom);
        std::memcpy(l, BlankLine.data(), 59);
        for (unsigned k = 0; k < 4; ++k)
            std::memcpy(l + 2 * k, HexPairs[(st.lineAddress >> (24 - 8 * k)) & 255].data(), 2);
        // A full line, the common one, with a fixed count that unrolls.
        if (count == 16) {
            for (unsigned j = 0; j < 16; ++j)
                std::memcpy(l + 10 + 3 * j, HexPairs[d[i + j]].data(), 2);
        } else {
            for (unsigned j = 0; j < count; ++j)
                std::memcpy(l + 10 + 3 * (first + j), HexPairs[d[i + j]].data(), 2);
        }
        if (first <= 8 && first + count > 8)
            l[33] = '-';
        char* c = l + 59;
#ifdef __SSE2__
        if (count == 16 && i + 16 + Look <= n) {
            unsigned next = 0;
            char* end = FastMultiDumpChars<CP>(d + i, st.pending, c, next);
            if (end) {
                end[0] = '\r';
                end[1] = '\n';
                o.w = end + 2;
                st.pending = static_cast<TDumpPending>(next);
                i += 16;
                st.lineAddress += 16;
                continue;
            }
        }
#endif
        unsigned cells = first;
        std::memset(c, ' ', first);
        c += first;
        unsigned carry = st.pending;
        for (unsigned j = 0; j < count;) {
            const unsigned char b = d[i + j];
            if (carry > 0) {
                *c++ = ' ';
                ++cells, ++j, --carry;
                continue;
            }
            const size_t length = b < 0x80 ? 0 : MultiLength<CP>(d, i + j, n);
            if (length == 0) {
                *c++ = DumpChars[b < 0x80 ? b : 0];
                ++cells, ++j;
                continue;
            }
            const unsigned char* from = d + i + j;
            c[0] = static_cast<char>(from[0]);
            c[1] = static_cast<char>(from[1]);
            if (length > 2)
                c[2] = static_cast<char>(from[2]);
            if (length > 3)
                c[3] = static_cast<char>(from[3]);
            c += length;
            const unsigned width = DumpCells<CP>(d + i + j, length);
            // The columns of this line the character takes; a wide one in
            // column 16 takes the cell after the columns too.
            const unsigned here = std::min<unsigned>(static_cast<unsigned>(length), 16 - first - j);
            for (unsigned k = width; k < here; ++k)
                *c++ = ' ';
            cells += std::max(width, here);
            carry = static_cast<unsigned>(length) - here;
            j += here;
        }
        for (; cells < 17; ++cells)
            *c++ = ' ';
        *c++ = '\r';
        *c++ = '\n';
        o.w = c;
        st.pending = static_cast<TDumpPending>(carry);
        i += count;
        st.lineAddress += 16;
        st.column = 0;
    }
    return i;
}

size_t WriteDumpLines(TCodePageId cp, const unsigned char* d, size_t n, bool last, TDumpState& st, TOutput& o)
{
    if (cp == TCodePageId::Utf8)
        return WriteMultiDumpLines<TCodePageId::Utf8>(d, n, last, st, o);
    if (cp == TCodePageId::EucJp)
        return WriteMultiDumpLines<TCodePageId::EucJp>(d, n, last, st, o);
    return WriteDumpLines(d, n, last, st, o);
}

} // namespace

void DataToDump(std::string_view range, uint32_t address, std::string& out, TCodePageId cp)
{
    if (range.empty()) {
        out.clear();
        return;
    }
    const uint32_t r = address % 16;
    const size_t lines = (r + range.size() + 15) / 16;
    TOutput o(out, lines * (cp == TCodePageId::ShiftJis ? DumpLineLength : MultiDumpLineRoom));
    TDumpState st{address - r, r, dpNone};
    WriteDumpLines(cp, Bytes(range), range.size(), true, st, o);
    o.Finish();
}

std::string DataToDump(std::string_view range, uint32_t address, TCodePageId cp)
{
    std::string out;
    DataToDump(range, address, out, cp);
    return out;
}

TDumpWriter::TDumpWriter(uint32_t address, TCodePageId cp)
    : FLineAddress(address - address % 16)
    , FColumn(address % 16)
    , FCodePage(cp)
{
}

std::string_view TDumpWriter::Write(std::string_view part, std::string& buffer)
{
    TOutput o(buffer, 0);
    TDumpState st{FLineAddress, FColumn, static_cast<TDumpPending>(FPending)};
    const unsigned char* p = Bytes(part);
    size_t m = part.size();
    // A line is written with the bytes after it that decide a character in
    // its last columns.
    const size_t look = static_cast<size_t>(CodePage::MaxCharLength(FCodePage) - 1);
    while (FHeldCount > 0 && m > 0) {
        // Complete the held line from the part, with the bytes after it.
        const size_t take = std::min(16 - st.column + look - std::min(FHeldCount, 16 - st.column + look), m);
        std::memcpy(FHeld.data() + FHeldCount, p, take);
        const size_t have = FHeldCount + take;
        const size_t written = WriteDumpLines(FCodePage, FHeld.data(), have, false, st, o);
        if (written == 0) {
            FHeldCount = have;
            p += take;
            m -= take;
        } else if (written >= FHeldCount) {
            p += written - FHeldCount;
            m -= written - FHeldCount;
            FHeldCount = 0;
        } else {
            std::memmove(FHeld.data(), FHeld.data() + written, FHeldCount - written);
            FHeldCount -= written;
        }
    }
    if (m > 0) {
        const size_t written = WriteDumpLines(FCodePage, p, m, false, st, o);
        FHeldCount = m - written;
        std::memcpy(FHeld.data(), p + written, FHeldCount);
    }
    FLineAddress = st.lineAddress;
    FColumn = st.column;
    FPending = st.pending;
    return {buffer.data(), o.Used()};
}

std::string_view TDumpWriter::Finish(std::string& buffer)
{
    TOutput o(buffer, 0);
    TDumpState st{FLineAddress, FColumn, static_cast<TDumpPending>(FPending)};
    WriteDumpLines(FCodePage, FHeld.data(), FHeldCount, true, st, o);
    FHeldCount = 0;
    return {buffer.data(), o.Used()};
}

namespace {

// Whether no carriage return stands in the 17 character positions at l.
inline bool NoCarriageReturn(const unsigned char* l)
{
#ifdef __SSE2__
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))) == 0 && l[16] != '\r';
#else
    return std::memchr(l, '\r', 17) == nullptr;
#endif
}

// Reads the line at p without any search when it has exactly the layout that
// DataToDump writes; writes nothing and returns false for any other line,
// which is then read by the general rule. With no blank in the address, the
// blanks at 8-9 are the first gap; the hexadecimal digits at 10 + 3j leave no
// room for two blanks before the gap at 57-58, whatever the separators are;
// with no carriage return in the character columns the break at 76-77 is the
// first one after it.
bool ReadStandardDumpLine(const unsigned char* t, size_t L, size_t& p, TOutput& o)
{
    if (L - p < DumpLineLength)
        return false;
    const unsigned char* l = t + p;
    if (l[8] != ' ' || l[9] != ' ' || l[57] != ' ' || l[58] != ' ' || l[76] != '\r' || l[77] != '\n')
        return false;
    for (unsigned k = 0; k < 8; ++k)
        if (l[k] == ' ')
            return false;
    if (!NoCarriageReturn(l + 59))
        return false;
    char* w = o.Room(16);
    unsigned bad = 0;
    for (unsigned j = 0; j < 16; ++j) {
        const unsigned v = HexPairValues[l[10 + 3 * j] << 8 | l[11 + 3 * j]];
        bad |= v;
        w[j] = static_cast<char>(v);
    }
    if (bad & NotHex)
        return false;
    o.w += 16;
    p += DumpLineLength;
    return true;
}

// Gives the bytes of a dump reader to an output, where those that may still be
// taken back are written too.
class TOutputSink final : public TDumpSink {
public:
    explicit TOutputSink(TOutput& o)
        : FOut(o)
    {
    }
    void Put(std::string_view bytes) override { FOut.Put(bytes.data(), bytes.size()); }
    void Keep() override { FKept = FOut.Used(); }
    void TakeBack() override { FOut.w = FOut.s.data() + FKept; }

private:
    TOutput& FOut;
    size_t FKept = 0;
};

} // namespace

void DumpToData(std::string_view text, std::string& out)
{
    if (text.empty()) {
        out.clear();
        return;
    }
    // A full line of 78 characters gives 16 bytes.
    TOutput o(out, text.size() / 4 + 64);
    TOutputSink sink(o);
    TDumpReader reader(sink, false);
    reader.Read(text);
    reader.Finish();
    o.Finish();
}

std::string DumpToData(std::string_view text)
{
    std::string out;
    DumpToData(text, out);
    return out;
}

int64_t DumpStopOffset(std::string_view text)
{
    // Read with a well-formed line after the text: when reading does not
    // reach its end, it stopped in the text, at the start of the line where
    // the reader was.
    static constexpr std::string_view Sentinel = "\r\n00000000  5A  Z\r\n";
    std::string followed(text);
    followed += Sentinel;
    std::string buffer;
    const size_t end = DumpToDataPart(followed, true, buffer).consumed;
    if (end >= followed.size())
        return -1;
    const size_t stop = std::min(end, text.size());
    // Lines with nothing after their gap (the address alone, as the dump of
    // an empty block shows) lose nothing by not being read.
    for (size_t start = stop; start < text.size();) {
        size_t lineEnd = text.find("\r\n", start);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        const std::string_view line = text.substr(start, lineEnd - start);
        const size_t gap = line.find("  ");
        if (gap != std::string_view::npos && line.find_first_not_of(" -", gap) != std::string_view::npos)
            return static_cast<int64_t>(stop);
        start = lineEnd + 2;
    }
    return -1;
}

TDumpPart DumpToDataPart(std::string_view text, bool last, std::string& buffer)
{
    TOutput o(buffer, 0);
    TOutputSink sink(o);
    TDumpReader reader(sink, false);
    reader.Read(text);
    if (!last && !reader.Ended()) {
        // The line that the text holds only in part is read again with the
        // text after it.
        o.w = o.s.data() + reader.BytesBeforeLine();
        return {reader.LineStart(), {buffer.data(), o.Used()}, false};
    }
    reader.Finish();
    return {reader.LineStart(), {buffer.data(), o.Used()}, true};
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

std::string DataArrayToText(const TRangeList& ranges, bool dataOption, TCodePageId cp)
{
    return JoinEach(ranges, [&](std::string_view r, std::string& out) { DataToText(r, dataOption, out, cp); });
}

std::string DataArrayToCrystal(const TRangeList& ranges, TCodePageId cp)
{
    return JoinEach(ranges, [&](std::string_view r, std::string& out) { DataToCrystal(r, out, cp); });
}

std::string DataArrayToBinary(const TRangeList& ranges, TCodePageId cp)
{
    return JoinEach(ranges, [&](std::string_view r, std::string& out) { DataToBinary(r, out, cp); });
}

std::string DataArrayToDump(const TRangeList& ranges, uint32_t address, TCodePageId cp)
{
    std::string joined;
    for (std::string_view r : ranges)
        joined += r;
    return DataToDump(joined, address, cp);
}

namespace {

// A range of whole characters, starting at the start of one.
void ViewPart(TViewMode mode, bool dataOption, std::string_view range, TViewWriter::TState& st, TOutput& o,
              TCodePageId cp)
{
    if (mode == vmCrystal)
        CrystalPart(range, st, o, cp);
    else if (mode == vmBinary)
        BinaryPart(range, o, cp);
    else if (dataOption)
        NotationPart<true>(range, st.inRun, o, cp);
    else
        NotationPart<false>(range, st.inRun, o, cp);
}

// Where the units (characters, or single binary bytes) that begin before `held`
// in range end, in UTF-8 or EUC-JP.
size_t UnitsEnd(std::string_view range, size_t held, TCodePageId cp)
{
    size_t i = 0;
    while (i < held)
        i += static_cast<size_t>(std::max(1, CodePage::CharLength(cp, range, i)));
    return i;
}

} // namespace

TViewWriter::TViewWriter(TViewMode mode, bool dataOption, TCodePageId cp)
    : FMode(mode)
    , FDataOption(dataOption)
    , FCodePage(cp)
{
}

std::string_view TViewWriter::Write(std::string_view part, std::string& buffer)
{
    TOutput o(buffer, 0);
    if (part.empty())
        return {buffer.data(), 0};
    size_t from = 0;
    if (FHeldCount > 0) {
        if (FCodePage == TCodePageId::ShiftJis) {
            // A lead byte and the byte after it are one unit, a character or binary.
            const char unit[2] = {FHeld[0], part[0]};
            ViewPart(FMode, FDataOption, std::string_view(unit, 2), FState, o, FCodePage);
            FHeldCount = 0;
            from = 1;
        } else {
            // The held start of a character with the bytes that decide it.
            char unit[8];
            const size_t k = std::min<size_t>(part.size(), 4);
            std::memcpy(unit, FHeld.data(), FHeldCount);
            std::memcpy(unit + FHeldCount, part.data(), k);
            const std::string_view joined(unit, FHeldCount + k);
            const size_t cut = k == part.size() ? joined.size() - static_cast<size_t>(CodePage::CutLength(FCodePage, joined))
                                                : UnitsEnd(joined, FHeldCount, FCodePage);
            ViewPart(FMode, FDataOption, joined.substr(0, cut), FState, o, FCodePage);
            if (cut < FHeldCount || (k == part.size() && cut < joined.size())) {
                // Still undecided: the part is all held.
                FHeldCount = static_cast<uint8_t>(joined.size() - cut);
                std::memcpy(FHeld.data(), unit + cut, FHeldCount);
                return {buffer.data(), o.Used()};
            }
            from = cut - FHeldCount;
            FHeldCount = 0;
        }
    }
    const std::string_view rest = part.substr(from);
    size_t cut = rest.size();
    if (FCodePage == TCodePageId::ShiftJis) {
        // A byte that is no lead byte ends a character, and a run of lead bytes
        // after it pairs from its start: the part is cut after the last pair, and
        // an odd lead byte at its end waits for the next part.
        const TByteSet& lead = CodePage::LeadBytes();
        size_t j = rest.size();
        while (j > 0 && lead[static_cast<unsigned char>(rest[j - 1])])
            --j;
        cut = j + ((rest.size() - j) & ~size_t{1});
    } else {
        cut -= static_cast<size_t>(CodePage::CutLength(FCodePage, rest));
    }
    ViewPart(FMode, FDataOption, rest.substr(0, cut), FState, o, FCodePage);
    FHeldCount = static_cast<uint8_t>(rest.size() - cut);
    std::memcpy(FHeld.data(), rest.data() + cut, FHeldCount);
    return {buffer.data(), o.Used()};
}

std::string_view TViewWriter::Finish(std::string& buffer)
{
    TOutput o(buffer, 0);
    if (FHeldCount > 0)
        ViewPart(FMode, FDataOption, std::string_view(FHeld.data(), FHeldCount), FState, o, FCodePage);
    if (FMode == vmText && FState.inRun)
        o.Put('~');
    FHeldCount = 0;
    FState = {};
    return {buffer.data(), o.Used()};
}

std::string_view TNotationPartReader::Read(std::string_view part, std::string& buffer)
{
    if (FBroken)
        return {};
    const unsigned char* d = Bytes(part);
    const size_t n = part.size();
    // The bytes are never more than the text.
    if (buffer.size() < n)
        buffer.resize(n);
    char* w = buffer.data();
    const TByteSet& lead = NotationLeadBytes(FCodePage);
    // The state in locals: the bytes written might otherwise be taken for it.
    bool inGroup = FInGroup, leadOdd = FLeadOdd;
    uint64_t digits = FDigits;
    unsigned high = FHigh, bad = 0;
    size_t i = 0;
    while (i < n) {
        if (!inGroup) {
            if (leadOdd) {
                // The last of an odd run of lead bytes takes this byte as its
                // second byte, whatever it is; a character starts after it.
                *w++ = static_cast<char>(d[i++]);
                leadOdd = false;
                continue;
            }
            const size_t t = NextTilde(d, i, n, lead);
            std::memcpy(w, d + i, t - i);
            w += t - i;
            if (t == n) {
                // A byte that is no lead byte ends a character, so the run of
                // lead bytes at the end pairs from its start.
                size_t run = 0;
                while (n - run > i && lead[d[n - run - 1]])
                    ++run;
                leadOdd = run % 2 == 1;
                break;
            }
            inGroup = true, digits = 0;
            i = t + 1;
            continue;
        }
        // The digits of a group run to the next tilde: a lead byte before it,
        // which could make it a second byte, is no digit and breaks the group
        // anyway.
        const void* hit = std::memchr(d + i, '~', n - i);
        const size_t t = hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - d) : n;
        if (t == i && digits == 0 && t < n) {
            // "~~", a tilde of the text, the most common group.
            *w++ = '~';
            inGroup = false;
            i = t + 1;
            continue;
        }
        size_t k = i;
        if (digits % 2 == 1 && k < t) {
            // The pair that the part before began.
            const int v = HexValues[d[k++]];
            bad |= v < 0 ? NotHex : 0;
            *w++ = static_cast<char>(high << 4 | (static_cast<unsigned>(v) & 15));
        }
#ifdef __SSE2__
        for (; k + 16 <= t; k += 16, w += 8)
            bad |= DecodeHex16(d + k, w);
#endif
        for (; k + 2 <= t; k += 2) {
            const unsigned v = HexPairValues[d[k] << 8 | d[k + 1]];
            bad |= v;
            *w++ = static_cast<char>(v);
        }
        if (k < t) {
            const int v = HexValues[d[k]];
            bad |= v < 0 ? NotHex : 0;
            high = static_cast<unsigned>(v) & 15;
        }
        digits += t - i;
        if ((bad & NotHex) || t == n)
            break;
        if (digits % 2 == 1) {
            bad = NotHex;
            break;
        }
        if (digits == 0)
            *w++ = '~';
        inGroup = false;
        i = t + 1;
    }
    if (bad & NotHex) {
        FBroken = true;
        return {};
    }
    FInGroup = inGroup;
    FLeadOdd = leadOdd;
    FDigits = digits;
    FHigh = high;
    return {buffer.data(), static_cast<size_t>(w - buffer.data())};
}

bool TNotationPartReader::Finish()
{
    if (FInGroup)
        FBroken = true;
    return !FBroken;
}

namespace {

// The carriage returns and line feeds of t[0..n).
void CountBreaks(const unsigned char* t, size_t n, size_t& crs, size_t& lfs)
{
    size_t k = 0;
#ifdef __SSE2__
    // Byte counters for up to 255 steps, then summed.
    auto sum = [](__m128i c) {
        const __m128i s = _mm_sad_epu8(c, _mm_setzero_si128());
        return static_cast<size_t>(_mm_cvtsi128_si32(s)) + static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
    };
    while (k + 16 <= n) {
        __m128i cr = _mm_setzero_si128(), lf = _mm_setzero_si128();
        for (unsigned steps = 0; steps < 255 && k + 16 <= n; ++steps, k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k));
            cr = _mm_sub_epi8(cr, _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
            lf = _mm_sub_epi8(lf, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        }
        crs += sum(cr);
        lfs += sum(lf);
    }
#endif
    for (; k < n; ++k) {
        crs += t[k] == '\r';
        lfs += t[k] == '\n';
    }
}

} // namespace

void TDumpReader::Flush()
{
    if (!FBytes.empty())
        FSink.Put(FBytes);
    FPut += FBytes.size();
    FBytes.clear();
}

// The general rule of DumpToData, which every line that does not have the
// standard layout takes, from t[i] to the end of the line, of the part or of
// the reading. Returns where it stopped. The state is kept in locals while it
// runs: the bytes written might otherwise be taken for it.
size_t TDumpReader::ReadLine(const unsigned char* t, size_t i, size_t n)
{
    TPhase phase = FPhase;
    int prev = FPrev;
    bool bad = FBad, hexDigit = FHexDigit, lastCr = FLastCr;
    uint64_t column = FColumn, pairLine = FPairLine, lineEnds = FLineEnds;
    unsigned char first = FFirst, second = FSecond;
    while (i < n && !FEnded) {
        const unsigned char c = t[i++];
        lineEnds += lastCr && c != '\n';
        lastCr = c == '\r';
        const uint64_t line = lineEnds + 1;
        lineEnds += c == '\n';
        switch (phase) {
        case dpAddress:
            if (prev == ' ' && c == ' ')
                phase = dpGap, prev = -1;
            else
                prev = c;
            continue;
        case dpGap:
            if (c == ' ' || c == '-')
                continue;
            phase = dpHex;
            column = 1;
            first = c;
            pairLine = FHexLine = line;
            bad = false;
            hexDigit = HexValues[c] >= 0;
            prev = c;
            continue;
        case dpHex:
            if (prev == ' ' && c == ' ') {
                // The gap closes the columns: their bytes count (up to a bad
                // pair, which ends the reading).
                Flush();
                FSink.Keep();
                if (bad) {
                    FEnded = true;
                    FBrokenLine = FBadLine;
                } else {
                    phase = dpBreak;
                    prev = -1;
                }
                continue;
            }
            hexDigit = hexDigit || HexValues[c] >= 0;
            // A pair is read once its third character shows that no gap
            // begins at its second one.
            switch (column++ % 3) {
            case 0:
                first = c;
                pairLine = line;
                break;
            case 1:
                second = c;
                break;
            default:
                if (!bad) {
                    const unsigned v = HexPairValues[first << 8 | second];
                    if (v & NotHex) {
                        bad = true;
                        FBadLine = pairLine;
                    } else {
                        FBytes.push_back(static_cast<char>(v));
                        if (FBytes.size() >= (1u << 16))
                            Flush();
                    }
                }
            }
            prev = c;
            continue;
        case dpBreak:
            if (prev == '\r' && c == '\n') {
                phase = dpAddress, prev = -1;
                break;
            }
            prev = c;
            continue;
        }
        // The line has ended.
        break;
    }
    FPhase = phase;
    FPrev = prev;
    FBad = bad;
    FHexDigit = hexDigit;
    FLastCr = lastCr;
    FColumn = column;
    FPairLine = pairLine;
    FLineEnds = lineEnds;
    FFirst = first;
    FSecond = second;
    return i;
}

void TDumpReader::Read(std::string_view part)
{
    const unsigned char* t = Bytes(part);
    const size_t n = part.size();
    size_t i = 0;
    while (i < n && !FEnded) {
        // Lines of the standard layout, in runs whose bytes stay in the cache
        // on their way to the sink.
        while (FPhase == dpAddress && FPrev < 0) {
            TOutput o(FLine, 0);
            size_t p = i;
            while (o.Used() < (1u << 16) && ReadStandardDumpLine(t, n, p, o)) {
            }
            if (p == i)
                break;
            FSink.Put({FLine.data(), o.Used()});
            FSink.Keep();
            FPut += o.Used();
            if (FCountLines) {
                // Each line ends in CR LF; a CR elsewhere in them is rare, and
                // has a byte after it.
                size_t crs = 0, lfs = 0;
                CountBreaks(t + i, p - i, crs, lfs);
                if (crs == (p - i) / DumpLineLength)
                    FLineEnds += lfs;
                else
                    for (size_t k = i; k < p; ++k)
                        FLineEnds += t[k] == '\n' || (t[k] == '\r' && t[k + 1] != '\n');
            }
            FLastCr = false;
            i = p;
            FLineStart = FRead + i;
            FPutBeforeLine = FPut;
        }
        i = ReadLine(t, i, n);
        if (FPhase == dpAddress && FPrev < 0) {
            FLineStart = FRead + i;
            FPutBeforeLine = FPut;
        }
    }
    Flush();
    FRead += n;
}

void TDumpReader::Finish()
{
    if (!FEnded && FPhase == dpHex) {
        // Hexadecimal columns that no gap closed: the reading drops them.
        FBytes.clear();
        FSink.TakeBack();
        if (FBad)
            FBrokenLine = FBadLine;
        else if (FHexDigit)
            FBrokenLine = FHexLine;
    }
    Flush();
    FSink.Keep();
    FEnded = true;
}
