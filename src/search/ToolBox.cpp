#include "search/ToolBox.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The vector scans are compiled twice, for AVX2 and for the x86-64 baseline,
// and the loader picks one for the processor at hand.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KOBARU_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KOBARU_VECTOR_CLONES
#endif

namespace {

constexpr size_t NotFound = std::string_view::npos;

constexpr unsigned char FoldByte(unsigned char c)
{
    return static_cast<unsigned char>(c - 'a') < 26 ? static_cast<unsigned char>(c - 0x20) : c;
}

// The other byte that a folded pattern byte stands for, or the byte itself.
constexpr unsigned char OtherCase(unsigned char c)
{
    return static_cast<unsigned char>(c - 'A') < 26 ? static_cast<unsigned char>(c + 0x20) : c;
}

const unsigned char* Bytes(std::string_view s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Without a letter in the pattern, folding cannot change whether it matches.
bool NeedsFolding(std::string_view pattern, bool matchCase)
{
    return !matchCase && std::any_of(pattern.begin(), pattern.end(), [](char c) {
        return FoldByte(static_cast<unsigned char>(c)) != static_cast<unsigned char>(c) ||
               OtherCase(static_cast<unsigned char>(c)) != static_cast<unsigned char>(c);
    });
}

std::string Folded(std::string_view pattern)
{
    std::string folded(pattern);
    for (char& c : folded)
        c = static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
    return folded;
}

// ---------------------------------------------------------------------------
// Two-way string matching (Crochemore and Perrin): linear in the worst case
// and without tables. The vector scans below hand a stretch of text over to
// it when candidates come so thick that checking them would turn quadratic.
// Backward searches run it on both strings read from their ends.

template <bool Reverse>
inline unsigned char At(const unsigned char* s, size_t n, size_t i)
{
    return Reverse ? s[n - 1 - i] : s[i];
}

// The start of the maximal suffix of p under the byte order (or under its
// inverse), and the period of that suffix. ms starts at "-1" on purpose: the
// unsigned arithmetic wraps it back to the first byte.
template <bool Reverse>
size_t MaximalSuffix(const unsigned char* p, size_t m, bool inverse, size_t& period)
{
    size_t ms = static_cast<size_t>(-1);
    size_t j = 0, k = 1, per = 1;
    while (j + k < m) {
        const unsigned char a = At<Reverse>(p, m, j + k);
        const unsigned char b = At<Reverse>(p, m, ms + k);
        if (a == b) {
            if (k != per) {
                ++k;
            } else {
                j += per;
                k = 1;
            }
        } else if ((a < b) != inverse) {
            j += k;
            k = 1;
            per = j - ms;
        } else {
            ms = j++;
            k = per = 1;
        }
    }
    period = per;
    return ms + 1;
}

template <bool Reverse>
size_t CriticalFactorization(const unsigned char* p, size_t m, size_t& period)
{
    size_t period1 = 0, period2 = 0;
    const size_t suffix1 = MaximalSuffix<Reverse>(p, m, false, period1);
    const size_t suffix2 = MaximalSuffix<Reverse>(p, m, true, period2);
    if (suffix2 < suffix1) {
        period = period1;
        return suffix1;
    }
    period = period2;
    return suffix2;
}

// The offset of the first occurrence in search order: the leftmost one, or
// with Reverse the rightmost one (as an offset from the text's start).
// The pattern is folded already when Fold is set.
template <bool Fold, bool Reverse>
size_t TwoWaySearch(std::string_view pattern, std::string_view text)
{
    const unsigned char* p = Bytes(pattern);
    const unsigned char* s = Bytes(text);
    const size_t m = pattern.size(), n = text.size();
    if (m == 0 || m > n)
        return NotFound;
    auto P = [&](size_t i) { return At<Reverse>(p, m, i); };
    auto T = [&](size_t i) {
        const unsigned char c = At<Reverse>(s, n, i);
        return Fold ? FoldByte(c) : c;
    };

    size_t period = 0;
    const size_t suffix = CriticalFactorization<Reverse>(p, m, period);
    bool periodic = true;
    for (size_t i = 0; i < suffix && periodic; ++i)
        periodic = P(i) == P(i + period);

    size_t found = NotFound;
    if (periodic) {
        // A mismatch left of the factorization moves by the period only, so
        // remember how much of the right part is known to match already.
        size_t memory = 0;
        for (size_t j = 0; j <= n - m;) {
            size_t i = std::max(suffix, memory);
            while (i < m && P(i) == T(i + j))
                ++i;
            if (i < m) {
                j += i - suffix + 1;
                memory = 0;
                continue;
            }
            i = suffix;
            while (i > memory && P(i - 1) == T(i - 1 + j))
                --i;
            if (i <= memory) {
                found = j;
                break;
            }
            j += period;
            memory = m - period;
        }
    } else {
        const size_t shift = std::max(suffix, m - suffix) + 1;
        for (size_t j = 0; j <= n - m;) {
            size_t i = suffix;
            while (i < m && P(i) == T(i + j))
                ++i;
            if (i < m) {
                j += i - suffix + 1;
                continue;
            }
            i = suffix;
            while (i > 0 && P(i - 1) == T(i - 1 + j))
                --i;
            if (i == 0) {
                found = j;
                break;
            }
            j += shift;
        }
    }
    if (found == NotFound || !Reverse)
        return found;
    return n - found - m;
}

// ---------------------------------------------------------------------------
// Vector scans: two pattern bytes, the rarest ones by a rough idea of what
// texts hold, are compared at 32 text positions at once, and only the
// positions where both agree are checked in full.

// The vectors pass by value only between inlined functions of this file, so
// the note that their calling convention differs with and without AVX does
// not concern any caller.
#pragma GCC diagnostic ignored "-Wpsabi"

constexpr size_t VecBytes = 32;
using TVec = unsigned char __attribute__((vector_size(VecBytes)));
using TVecMask = signed char __attribute__((vector_size(VecBytes)));

// How common a byte is in English, program and Japanese texts, in no exact
// measure: lower is rarer. Spaces, line ends, frequent lower-case letters
// and the lead bytes of kana and symbols come first.
constexpr int Commonness(unsigned char c)
{
    constexpr std::string_view byFrequency = "etaoinsrhldcumfpgwybvkxjqz";
    if (c == ' ' || c == '\n' || c == '\r')
        return 300;
    if (c >= 'a' && c <= 'z')
        return 200 + 4 * static_cast<int>(26 - byFrequency.find(static_cast<char>(c)));
    if (c >= 'A' && c <= 'Z')
        return 100 + 2 * static_cast<int>(26 - byFrequency.find(static_cast<char>(c + 0x20)));
    if (c == '\t' || (c >= 0x81 && c <= 0x83))
        return 250;
    if ((c >= '0' && c <= '9') || (c >= 0x84 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF))
        return 120;
    if (c > ' ' && c < 0x7F)
        return 100;
    return c < ' ' ? 10 : 60;
}

// The two pattern offsets to compare first, lower one first.
struct TProbe {
    size_t low, high;
};

TProbe ProbeOf(std::string_view pattern, bool fold)
{
    auto rank = [&](size_t i) {
        const auto c = static_cast<unsigned char>(pattern[i]);
        return Commonness(fold ? static_cast<unsigned char>(OtherCase(c)) : c);
    };
    size_t rarest = 0;
    for (size_t i = 1; i < pattern.size(); ++i)
        if (rank(i) < rank(rarest))
            rarest = i;
    size_t second = rarest == 0 ? 1 : 0;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (i != rarest && rank(i) < rank(second))
            second = i;
    return {std::min(rarest, second), std::max(rarest, second)};
}

// Candidates are checked through a stretch of this many positions by the
// two-way search once the checks have cost more than the scan itself.
size_t TwoWayStretch(size_t m)
{
    return std::max<size_t>(4096, 16 * m);
}

[[gnu::always_inline]] inline TVec Splat(unsigned char c)
{
    TVec v;
    std::memset(&v, c, sizeof v);
    return v;
}

// One bit per byte lane, lane 0 in bit 0.
[[gnu::always_inline]] inline uint32_t BitsOf(const TVecMask& lanes)
{
#if defined(__SSE2__)
    using THalf = signed char __attribute__((vector_size(16)));
    const THalf low = __builtin_shufflevector(lanes, lanes, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const THalf high = __builtin_shufflevector(lanes, lanes, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                               29, 30, 31);
    return static_cast<uint32_t>(_mm_movemask_epi8(reinterpret_cast<const __m128i&>(low))) |
           static_cast<uint32_t>(_mm_movemask_epi8(reinterpret_cast<const __m128i&>(high))) << 16;
#else
    uint32_t bits = 0;
    for (size_t i = 0; i < VecBytes; ++i)
        bits |= static_cast<uint32_t>(lanes[i] != 0) << i;
    return bits;
#endif
}

// A text byte v matches a folded pattern letter L when (v | 0x20) is the
// lower-case L: only 'L' and 'l' do. Other bytes match only themselves.
struct TByteTest {
    TVec bit, value;
};

template <bool Fold>
[[gnu::always_inline]] inline TByteTest TestOf(unsigned char c)
{
    const bool letter = Fold && OtherCase(c) != c;
    return {Splat(letter ? 0x20 : 0), Splat(letter ? OtherCase(c) : c)};
}

template <bool Fold>
[[gnu::always_inline]] inline TVecMask Matches(const unsigned char* s, const TByteTest& test)
{
    TVec v;
    std::memcpy(&v, s, sizeof v);
    if constexpr (Fold)
        return (v | test.bit) == test.value;
    else
        return v == test.value;
}

// The candidates that begin at s .. s + 31.
template <bool Fold, bool Single>
[[gnu::always_inline]] inline uint32_t CandidateBits(const unsigned char* s, const TProbe& probe,
                                                     const TByteTest& low, const TByteTest& high)
{
    if constexpr (Single)
        return BitsOf(Matches<Fold>(s, low));
    else
        return BitsOf(Matches<Fold>(s + probe.low, low) & Matches<Fold>(s + probe.high, high));
}

// The number of leading pattern bytes that match at s; m for a hit.
template <bool Fold>
[[gnu::always_inline]] inline size_t MatchLength(const unsigned char* s, const unsigned char* p, size_t m)
{
    size_t j = 0;
    if constexpr (Fold) {
        while (j < m && FoldByte(s[j]) == p[j])
            ++j;
    } else {
        while (j < m && s[j] == p[j])
            ++j;
    }
    return j;
}

// Checks one candidate; a miss adds what it cost to work.
template <bool Fold, bool Single>
[[gnu::always_inline]] inline bool Hit(const unsigned char* s, const unsigned char* p, size_t m, size_t& work)
{
    if (Single)
        return true;
    const size_t length = MatchLength<Fold>(s, p, m);
    work += length + 1;
    return length == m;
}

template <bool Fold>
[[gnu::always_inline]] inline bool ProbeMatches(const unsigned char* s, const unsigned char* p, const TProbe& probe)
{
    if constexpr (Fold)
        return FoldByte(s[probe.low]) == p[probe.low] && FoldByte(s[probe.high]) == p[probe.high];
    else
        return s[probe.low] == p[probe.low] && s[probe.high] == p[probe.high];
}

// The leftmost candidate from `from` on that matches, or NotFound. When the
// checks grow too dear, gives up with `stop` at the first candidate it has
// not looked at.
template <bool Fold, bool Single>
[[gnu::always_inline]] inline size_t ScanForward(std::string_view pattern, const TProbe& probe,
                                                 std::string_view text, size_t from, size_t& stop)
{
    const unsigned char* p = Bytes(pattern);
    const unsigned char* s = Bytes(text);
    const size_t m = pattern.size(), last = text.size() - m;
    const TByteTest low = TestOf<Fold>(p[probe.low]), high = TestOf<Fold>(p[probe.high]);
    const size_t allowance = 4 * m + 64;
    size_t work = 0;
    size_t i = from;
    if constexpr (Single) {
        // The first hit ends the search, so skip by two blocks while neither has one.
        while (i + 2 * VecBytes <= last + 1 &&
               BitsOf(Matches<Fold>(s + i, low) | Matches<Fold>(s + i + VecBytes, low)) == 0)
            i += 2 * VecBytes;
    }
    for (; i + VecBytes <= last + 1; i += VecBytes) {
        if (work > i - from + allowance) {
            stop = i;
            return NotFound;
        }
        for (uint32_t bits = CandidateBits<Fold, Single>(s + i, probe, low, high); bits != 0; bits &= bits - 1) {
            const size_t k = i + static_cast<size_t>(__builtin_ctz(bits));
            if (Hit<Fold, Single>(s + k, p, m, work))
                return k;
        }
    }
    for (; i <= last; ++i)
        if (ProbeMatches<Fold>(s + i, p, probe) && MatchLength<Fold>(s + i, p, m) == m)
            return i;
    return NotFound;
}

// The mirror image: the rightmost candidate at or before `from`; `stop` is
// the highest candidate not looked at when it gives up.
template <bool Fold, bool Single>
[[gnu::always_inline]] inline size_t ScanBackward(std::string_view pattern, const TProbe& probe,
                                                  std::string_view text, size_t from, size_t& stop)
{
    const unsigned char* p = Bytes(pattern);
    const unsigned char* s = Bytes(text);
    const size_t m = pattern.size();
    const TByteTest low = TestOf<Fold>(p[probe.low]), high = TestOf<Fold>(p[probe.high]);
    const size_t allowance = 4 * m + 64;
    size_t work = 0;
    size_t end = from + 1; // candidates below end are still to be looked at
    if constexpr (Single) {
        while (end >= 2 * VecBytes &&
               BitsOf(Matches<Fold>(s + end - VecBytes, low) | Matches<Fold>(s + end - 2 * VecBytes, low)) == 0)
            end -= 2 * VecBytes;
    }
    for (; end >= VecBytes; end -= VecBytes) {
        if (work > from + 1 - end + allowance) {
            stop = end - 1;
            return NotFound;
        }
        const size_t base = end - VecBytes;
        for (uint32_t bits = CandidateBits<Fold, Single>(s + base, probe, low, high); bits != 0;) {
            const int lane = 31 - __builtin_clz(bits);
            const size_t k = base + static_cast<size_t>(lane);
            if (Hit<Fold, Single>(s + k, p, m, work))
                return k;
            bits &= ~(uint32_t{1} << lane);
        }
    }
    while (end-- > 0)
        if (ProbeMatches<Fold>(s + end, p, probe) && MatchLength<Fold>(s + end, p, m) == m)
            return end;
    return NotFound;
}

template <bool Fold, bool Single>
[[gnu::always_inline]] inline size_t FindForwardIn(std::string_view pattern, std::string_view text)
{
    const size_t m = pattern.size(), last = text.size() - m;
    const TProbe probe = Single ? TProbe{0, 0} : ProbeOf(pattern, Fold);
    for (size_t from = 0;;) {
        size_t stop = NotFound;
        const size_t hit = ScanForward<Fold, Single>(pattern, probe, text, from, stop);
        if (hit != NotFound || stop == NotFound)
            return hit;
        const size_t end = std::min(last + 1, stop + TwoWayStretch(m));
        const size_t found = TwoWaySearch<Fold, false>(pattern, text.substr(stop, end - stop + m - 1));
        if (found != NotFound)
            return stop + found;
        if (end > last)
            return NotFound;
        from = end;
    }
}

template <bool Fold, bool Single>
[[gnu::always_inline]] inline size_t FindBackwardIn(std::string_view pattern, std::string_view text)
{
    const size_t m = pattern.size();
    const TProbe probe = Single ? TProbe{0, 0} : ProbeOf(pattern, Fold);
    for (size_t from = text.size() - m;;) {
        size_t stop = NotFound;
        const size_t hit = ScanBackward<Fold, Single>(pattern, probe, text, from, stop);
        if (hit != NotFound || stop == NotFound)
            return hit;
        const size_t stretch = TwoWayStretch(m);
        const size_t low = stop >= stretch ? stop - stretch + 1 : 0;
        const size_t found = TwoWaySearch<Fold, true>(pattern, text.substr(low, stop - low + m));
        if (found != NotFound)
            return low + found;
        if (low == 0)
            return NotFound;
        from = low - 1;
    }
}

// Backwards, the C library's memrchr finds one byte faster than the vector
// scan above finds two, as long as that byte is rare in the text: binary data
// is searched for a pattern byte that compares exactly (no letter when
// folding) and is seldom common, each hit checked in full. Where that byte
// comes often (the zero runs of a program file), stretches of text go to the
// two-byte scan instead, and the byte is tried again after each stretch.

// Zero and 0xFF fill binary files, and the other control bytes are common in
// them too, although rare in text.
int AnchorRank(unsigned char c)
{
    if (c == 0 || c == 0xFF)
        return 290;
    if (c < ' ' && c != '\t' && c != '\n' && c != '\r')
        return 150;
    return Commonness(c);
}

template <bool Fold>
[[gnu::always_inline]] inline size_t AnchorOf(std::string_view pattern)
{
    size_t anchor = NotFound;
    int best = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const auto c = static_cast<unsigned char>(pattern[i]);
        if (Fold && OtherCase(c) != c)
            continue;
        if (anchor == NotFound || AnchorRank(c) < best) {
            anchor = i;
            best = AnchorRank(c);
        }
    }
    // Blanks, line ends, zeros: so common that the two-byte scan is the faster.
    return best < 250 ? anchor : NotFound;
}

template <bool Fold>
[[gnu::always_inline]] inline size_t FindBackwardAnchored(std::string_view pattern, std::string_view text)
{
    const size_t m = pattern.size();
    const size_t anchor = AnchorOf<Fold>(pattern);
    if (anchor == NotFound)
        return FindBackwardIn<Fold, false>(pattern, text);
    const unsigned char* p = Bytes(pattern);
    const unsigned char* s = Bytes(text);
    // Fewer bytes than this between hits of the byte, on average, and the
    // two-byte scan is the faster; it then takes a stretch of this length.
    constexpr size_t DenseGap = 128, Stretch = 16384;
    size_t last = text.size() - m; // the highest start still to look at
    for (;;) {
        const size_t top = last;
        size_t candidates = 0, work = 0;
        for (;;) {
            const void* found = memrchr(s + anchor, p[anchor], last + 1);
            if (found == nullptr)
                return NotFound;
            const size_t k = static_cast<size_t>(static_cast<const unsigned char*>(found) - s) - anchor;
            const size_t length = MatchLength<Fold>(s + k, p, m);
            if (length == m)
                return k;
            if (k == 0)
                return NotFound;
            last = k - 1;
            work += length;
            ++candidates;
            // The checks of long partial matches must not cost more than the
            // scan itself, or thick hits more than the two-byte scan.
            if ((candidates >= 16 && top - last < candidates * DenseGap) || work > top - last + 4 * m + 64)
                break;
        }
        const size_t low = last >= Stretch ? last - Stretch + 1 : 0;
        const size_t hit = FindBackwardIn<Fold, false>(pattern, text.substr(low, last - low + m));
        if (hit != NotFound)
            return low + hit;
        if (low == 0)
            return NotFound;
        last = low - 1;
    }
}

// The pattern, folded when fold is set, is not empty and not longer than
// the text. The results are offsets from the text's start.

KOBARU_VECTOR_CLONES size_t FindFoldedForward(std::string_view pattern, std::string_view text)
{
    if (pattern.size() == 1)
        return FindForwardIn<true, true>(pattern, text);
    return FindForwardIn<true, false>(pattern, text);
}

size_t FindForward(std::string_view pattern, std::string_view text, bool fold)
{
    if (fold)
        return FindFoldedForward(pattern, text);
    // glibc's memmem is linear in the worst case and uses memchr for one byte.
    const void* hit = memmem(text.data(), text.size(), pattern.data(), pattern.size());
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : NotFound;
}

KOBARU_VECTOR_CLONES size_t FindBackward(std::string_view pattern, std::string_view text, bool fold)
{
    if (fold)
        return pattern.size() == 1 ? FindBackwardIn<true, true>(pattern, text)
                                   : FindBackwardAnchored<true>(pattern, text);
    if (pattern.size() == 1) {
        const void* hit = memrchr(text.data(), static_cast<unsigned char>(pattern[0]), text.size());
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : NotFound;
    }
    return FindBackwardAnchored<false>(pattern, text);
}

// The pattern as the searches compare it; `storage` keeps a folded copy.
std::string_view Prepared(std::string_view pattern, bool matchCase, std::string& storage, bool& fold)
{
    fold = NeedsFolding(pattern, matchCase);
    if (!fold)
        return pattern;
    storage = Folded(pattern);
    return storage;
}

int64_t Length(std::string_view s)
{
    return static_cast<int64_t>(s.size());
}

bool Views(std::string_view outer, std::string_view part)
{
    return !part.empty() && std::less_equal<const char*>()(outer.data(), part.data()) &&
           std::less<const char*>()(part.data(), outer.data() + outer.size());
}

// ---------------------------------------------------------------------------
// Characters.

// Which bytes of a text are second bytes of double-byte characters, by the
// rule of DataByteType: byte p is one when the bytes right before it form an
// odd number of pairs of a lead byte and a byte that may follow it. Counting
// back from every position would make a search through a long run of
// double-byte characters quadratic, so a stretch known to be made of such
// pairs is kept: a search that moves one way reads each byte once.
class TTrailBytes {
public:
    explicit TTrailBytes(std::string_view text)
        : FBytes(Bytes(text))
        , FLead(CodePage::LeadBytes())
    {
    }

    bool IsTrail(size_t pos)
    {
        if (pos >= FLow && pos <= FHigh)
            return ((pos - FLow) & 1) != 0;
        const size_t floor = pos > FHigh ? FHigh : 0;
        const size_t q = PairsDownTo(pos, floor);
        if (pos < FHigh || q != FHigh)
            FLow = q;
        FHigh = pos;
        return ((pos - FLow) & 1) != 0;
    }

    // The same without keeping what it read, for a position beyond the
    // stretch; it reads no byte below the stretch's end.
    bool IsTrailAhead(size_t pos) const
    {
        if (pos < FLow)
            return ((pos - PairsDownTo(pos, 0)) & 1) != 0;
        if (pos <= FHigh)
            return ((pos - FLow) & 1) != 0;
        const size_t q = PairsDownTo(pos, FHigh);
        return ((pos - (q == FHigh ? FLow : q)) & 1) != 0;
    }

    // Starts again at a byte known to begin a character; the bytes before it
    // are not read again.
    void Restart(size_t pos) { FLow = FHigh = pos; }

private:
    bool Pair(size_t q) const { return FLead[FBytes[q]] && CodePage::IsTrailByte(FBytes[q + 1]); }

    // The lowest q, not below floor, from which on every byte up to pos is
    // the first of a pair.
    size_t PairsDownTo(size_t pos, size_t floor) const
    {
        size_t q = pos;
        while (q > floor && Pair(q - 1))
            --q;
        return q;
    }

    const unsigned char* FBytes;
    const CodePage::TByteSet& FLead;
    // Every byte from FLow to FHigh - 1 is the first of a pair, and the bytes
    // before FLow leave FLow the first byte of a character: the second bytes
    // in the stretch are those an odd distance from FLow.
    size_t FLow = 0, FHigh = 0;
};

// Where the characters of a text start in a code page other than Shift-JIS,
// by its character rule (CodePage::CharLength) read from a byte that surely
// starts one: in UTF-8 every byte that is no continuation byte ($80..$BF),
// in EUC-JP every byte below $A1 and $FF, which no character holds after
// its first byte. The last start found is kept, so that a search that moves
// one way reads each byte once.
class TWalkStarts {
public:
    TWalkStarts(std::string_view text, TCodePageId cp)
        : FText(text)
        , FCodePage(cp)
    {
    }

    bool IsStart(size_t pos)
    {
        if (pos == 0 || pos >= FText.size())
            return true;
        bool start = false;
        FKnown = WalkTo(pos, start);
        return start;
    }

    // The same without keeping what it read.
    bool IsStartAhead(size_t pos) const
    {
        if (pos == 0 || pos >= FText.size())
            return true;
        bool start = false;
        WalkTo(pos, start);
        return start;
    }

    void Restart(size_t pos) { FKnown = pos; }

private:
    bool Sure(size_t q) const
    {
        const auto c = static_cast<unsigned char>(FText[q]);
        if (FCodePage == TCodePageId::Utf8)
            return (c & 0xC0) != 0x80;
        return c < 0xA1 || c == 0xFF;
    }

    // The start of the character that holds pos, and whether that is pos.
    size_t WalkTo(size_t pos, bool& start) const
    {
        const size_t floor = FKnown <= pos ? FKnown : 0;
        size_t q = pos;
        while (q > floor && !Sure(q))
            --q;
        size_t at = q;
        for (;;) {
            const int length = CodePage::CharLength(FCodePage, FText, at);
            const size_t next = at + static_cast<size_t>(length > 0 ? length : 1);
            if (next > pos) {
                start = at == pos;
                return at;
            }
            at = next;
        }
    }

    std::string_view FText;
    TCodePageId FCodePage;
    // A byte known to start a character.
    size_t FKnown = 0;
};

// Whether a byte of a text starts a character in the text's code page.
class TCharStarts {
public:
    TCharStarts(std::string_view text, TCodePageId cp)
        : FShiftJis(cp == TCodePageId::ShiftJis)
        , FTrail(text)
        , FWalk(text, cp)
        , FText(text)
    {
    }

    bool IsStart(size_t pos) { return FShiftJis ? pos >= FText.size() || !FTrail.IsTrail(pos) : FWalk.IsStart(pos); }

    // Whether a hit that ends before pos ends with a character: pos starts one.
    bool EndsAt(size_t pos) const
    {
        if (pos >= FText.size())
            return true;
        if (FShiftJis)
            return !CodePage::IsLeadByte(static_cast<unsigned char>(FText[pos - 1])) || !FTrail.IsTrailAhead(pos);
        return FWalk.IsStartAhead(pos);
    }

    void Restart(size_t pos)
    {
        FTrail.Restart(pos);
        FWalk.Restart(pos);
    }

private:
    bool FShiftJis;
    TTrailBytes FTrail;
    TWalkStarts FWalk;
    std::string_view FText;
};

// The hits of one pattern in one text that begin and end with a character.
// The byte-wise search proposes candidates (folding every letter when any
// single-byte letter of the pattern is to fold) and each is then checked.
class TCharSearch {
public:
    TCharSearch(std::string_view pattern, std::string_view text, bool matchCase, TCodePageId cp)
        : FPattern(pattern)
        , FText(text)
        , FStarts(text, cp)
    {
        // A hit begins on a character, so within it the text falls into
        // characters as the pattern does on its own: a letter's byte inside
        // a character of the pattern matches only itself.
        TCharStarts patternStarts(FPattern, cp);
        for (size_t i = 0; i < FPattern.size() && !matchCase; ++i) {
            const auto c = static_cast<unsigned char>(FPattern[i]);
            if (FoldByte(c) == c && OtherCase(c) == c)
                continue;
            if (!patternStarts.IsStart(i) || CodePage::CharLength(cp, FPattern, i) > 1)
                FExact.push_back(i);
            else
                FFold = true;
        }
        if (!FFold)
            FExact.clear();
        FSearched = FFold ? Folded(FPattern) : FPattern;
    }

    // The offset of the leftmost hit at or after from, or NotFound.
    size_t Forward(size_t from)
    {
        const size_t m = FPattern.size(), n = FText.size();
        for (size_t at = from; at <= n && m <= n - at;) {
            const size_t hit = FindForward(FSearched, FText.substr(at), FFold);
            if (hit == NotFound)
                return NotFound;
            if (Accept(at + hit))
                return at + hit;
            at += hit + 1;
        }
        return NotFound;
    }

    // The offset of the rightmost hit at or before last, or NotFound.
    size_t Backward(size_t last)
    {
        const size_t m = FPattern.size(), n = FText.size();
        if (m > n)
            return NotFound;
        for (size_t limit = std::min(last, n - m) + m;;) {
            const size_t hit = FindBackward(FSearched, FText.substr(0, limit), FFold);
            if (hit == NotFound)
                return NotFound;
            if (Accept(hit))
                return hit;
            if (hit == 0)
                return NotFound;
            limit = hit - 1 + m;
        }
    }

    // After a hit, the next search begins behind it (replace-all): the bytes
    // before that place may be rewritten meanwhile and are not read again.
    size_t ForwardBehindHit(size_t from)
    {
        FStarts.Restart(from);
        return Forward(from);
    }

private:
    bool Accept(size_t at)
    {
        const unsigned char* s = Bytes(FText);
        for (const size_t i : FExact)
            if (s[at + i] != static_cast<unsigned char>(FPattern[i]))
                return false;
        return FStarts.IsStart(at) && FStarts.EndsAt(at + FPattern.size());
    }

    std::string FPattern;
    std::string_view FText;
    TCharStarts FStarts;
    // The pattern as the byte-wise search takes it, and the offsets of the
    // letters that must match exactly although the others fold.
    std::string FSearched;
    std::vector<size_t> FExact;
    bool FFold = false;
};

// ---------------------------------------------------------------------------
// Replace-all, for either kind of search: next(text, from) is the offset of
// the next occurrence at or after from, where from is 0 or the end of the
// previous occurrence, or NotFound.

// Calls found for each occurrence, left to right without overlap, with the
// offset where the text after the previous one starts and its own offset.
template <class TNext, class TFound>
int64_t ForEachOccurrence(std::string_view text, size_t m, TNext next, TFound found)
{
    int64_t count = 0;
    for (size_t from = 0; m <= text.size() - from; ++count) {
        const size_t hit = next(from);
        if (hit == NotFound)
            break;
        found(from, hit);
        from = hit + m;
    }
    return count;
}

// A replacement no longer than the pattern fits where the pattern was, so
// the text is rewritten in its own buffer: what is written never runs
// ahead of what is still to be searched.
template <class TMakeNext>
int64_t ReplaceInPlace(std::string& text, size_t m, TMakeNext makeNext, std::string_view replacement)
{
    char* bytes = text.data();
    const size_t n = text.size();
    size_t write = 0, rest = 0;
    const int64_t count = ForEachOccurrence(text, m, makeNext(std::string_view(text)), [&](size_t from, size_t hit) {
        if (write != from)
            std::memmove(bytes + write, bytes + from, hit - from);
        write += hit - from;
        std::memcpy(bytes + write, replacement.data(), replacement.size());
        write += replacement.size();
        rest = hit + m;
    });
    if (count > 0) {
        std::memmove(bytes + write, bytes + rest, n - rest);
        text.resize(write + n - rest);
    }
    return count;
}

// A longer replacement needs a new buffer; counting first sizes it exactly,
// which costs a second search but spares a reallocation that would copy the
// whole text and, for a while, hold it three times.
template <class TMakeNext>
int64_t ReplaceIntoCopy(std::string& text, size_t m, TMakeNext makeNext, std::string_view replacement)
{
    const std::string_view source = text;
    const int64_t count = ForEachOccurrence(source, m, makeNext(source), [](size_t, size_t) {});
    if (count == 0)
        return 0;
    std::string result;
    result.reserve(source.size() + static_cast<size_t>(count) * (replacement.size() - m));
    size_t rest = 0;
    ForEachOccurrence(source, m, makeNext(source), [&](size_t from, size_t hit) {
        result.append(source.substr(from, hit - from));
        result.append(replacement);
        rest = hit + m;
    });
    result.append(source.substr(rest));
    // Only now may the text change: the pattern and the replacement may view its bytes.
    text.swap(result);
    return count;
}

template <class TMakeNext>
int64_t ReplaceAll(std::string& text, size_t m, TMakeNext makeNext, std::string_view replacement)
{
    if (replacement.size() > m)
        return ReplaceIntoCopy(text, m, makeNext, replacement);
    // Rewriting in place must not change the replacement under our feet.
    std::string ownReplacement;
    if (Views(text, replacement)) {
        ownReplacement = replacement;
        replacement = ownReplacement;
    }
    return ReplaceInPlace(text, m, makeNext, replacement);
}

} // namespace

int64_t StrSearch(std::string_view Pattern, std::string_view Text, bool MatchCase)
{
    return StrSearchFrom(Pattern, Text, 1, MatchCase);
}

int64_t StrSearchBack(std::string_view Pattern, std::string_view Text, bool MatchCase)
{
    return StrSearchBackFrom(Pattern, Text, Length(Text) + 1, MatchCase);
}

int64_t StrSearchFrom(std::string_view Pattern, std::string_view Text, int64_t Start, bool MatchCase)
{
    if (Pattern.empty() || Text.empty() || Start < 1 || Start > Length(Text) - Length(Pattern) + 1)
        return 0;
    std::string storage;
    bool fold = false;
    const std::string_view pattern = Prepared(Pattern, MatchCase, storage, fold);
    const size_t hit = FindForward(pattern, Text.substr(static_cast<size_t>(Start - 1)), fold);
    return hit == NotFound ? 0 : Start + static_cast<int64_t>(hit);
}

int64_t StrSearchBackFrom(std::string_view Pattern, std::string_view Text, int64_t Start, bool MatchCase)
{
    if (Pattern.empty() || Text.empty() || Start < 1 || Start > Length(Text) + 1)
        return 0;
    // An occurrence that begins at Start ends Length(Pattern) - 1 bytes later.
    const int64_t limit = std::min(Start + Length(Pattern) - 1, Length(Text));
    if (limit < Length(Pattern))
        return 0;
    std::string storage;
    bool fold = false;
    const std::string_view pattern = Prepared(Pattern, MatchCase, storage, fold);
    const size_t hit = FindBackward(pattern, Text.substr(0, static_cast<size_t>(limit)), fold);
    return hit == NotFound ? 0 : static_cast<int64_t>(hit) + 1;
}

int64_t StrReplaceAll(std::string& Text, std::string_view Pattern, std::string_view Replacement, bool MatchCase)
{
    if (Text.empty() || Pattern.empty())
        return 0;
    std::string storage;
    bool fold = false;
    std::string_view pattern = Prepared(Pattern, MatchCase, storage, fold);
    // Rewriting in place must not change the pattern under our feet.
    if (Views(Text, pattern) && Replacement.size() <= Pattern.size()) {
        storage = pattern;
        pattern = storage;
    }
    return ReplaceAll(
        Text, pattern.size(),
        [&](std::string_view text) {
            return [text, pattern, fold](size_t from) {
                const size_t hit = FindForward(pattern, text.substr(from), fold);
                return hit == NotFound ? NotFound : from + hit;
            };
        },
        Replacement);
}

int64_t CharSearchFrom(std::string_view Pattern, std::string_view Text, int64_t Start, bool MatchCase,
                       TCodePageId CodePage)
{
    if (Pattern.empty() || Text.empty() || Start < 1 || Start > Length(Text) - Length(Pattern) + 1)
        return 0;
    const size_t hit = TCharSearch(Pattern, Text, MatchCase, CodePage).Forward(static_cast<size_t>(Start - 1));
    return hit == NotFound ? 0 : static_cast<int64_t>(hit) + 1;
}

int64_t CharSearchBackFrom(std::string_view Pattern, std::string_view Text, int64_t Start, bool MatchCase,
                           TCodePageId CodePage)
{
    if (Pattern.empty() || Text.empty() || Start < 1 || Start > Length(Text) + 1)
        return 0;
    const size_t hit = TCharSearch(Pattern, Text, MatchCase, CodePage).Backward(static_cast<size_t>(Start - 1));
    return hit == NotFound ? 0 : static_cast<int64_t>(hit) + 1;
}

int64_t CharReplaceAll(std::string& Text, std::string_view Pattern, std::string_view Replacement, bool MatchCase,
                       TCodePageId CodePage)
{
    if (Text.empty() || Pattern.empty())
        return 0;
    // The search keeps its own copy of the pattern.
    return ReplaceAll(
        Text, Pattern.size(),
        [&](std::string_view text) {
            return [search = TCharSearch(Pattern, text, MatchCase, CodePage)](size_t from) mutable {
                return search.ForwardBehindHit(from);
            };
        },
        Replacement);
}
