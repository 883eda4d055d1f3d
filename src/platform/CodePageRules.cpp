// The character rules of the three code pages, their names, the choice of one
// for a file's first bytes, and the conversions with an explicit code page.
#include "platform/CodePage.h"
#include "platform/CodePageRules.h"
#include "platform/IconvChars.h"

#include <cerrno>
#include <unordered_map>
#include <vector>

namespace CodePage {

namespace {

// Checks nothing: length must come from Utf8Length for the same bytes. E3 81 82 gives 3 << 12 | 1
// << 6 | 2 = U+3042.
inline char32_t Utf8Decode(const unsigned char* d, int length)
{
    switch (length) {
    case 2:
        return static_cast<char32_t>((d[0] & 0x1F) << 6 | (d[1] & 0x3F));
    case 3:
        return static_cast<char32_t>((d[0] & 0x0F) << 12 | (d[1] & 0x3F) << 6 | (d[2] & 0x3F));
    case 4:
        return static_cast<char32_t>((d[0] & 0x07) << 18 | (d[1] & 0x3F) << 12 | (d[2] & 0x3F) << 6 | (d[3] & 0x3F));
    default:
        return d[0];
    }
}

// EUC-JP as glibc's iconv knows it, read once as CP932 is: every code of the
// character rule it decodes to one character, and for every such character
// the code iconv writes for it, when that code decodes back to it.
struct TEucTables {
    std::vector<char32_t> pair;   // x << 8 | y for the two-byte codes, 0 when undecodable
    std::vector<char32_t> triple; // (x - $A1) * 94 + (y - $A1) for 8F x y
    std::unordered_map<char32_t, uint32_t> encode; // value: the code's bytes, first byte highest

    TEucTables() : pair(65536, 0), triple(94 * 94, 0)
    {
        const TIconvChars euc("EUC-JP");
        // Without the converter the tables stay all zero. Every multi-byte code then decodes to
        // its private code point and encodes back from it, so the bytes of a document still
        // survive.
        if (!euc.Open())
            return;
        auto decode = [&](const char* in, size_t len) { return euc.Decode(in, len); };
        // Packs the bytes with the first one highest, so 8F A2 AF becomes 0x8FA2AF and the size of
        // the number tells the length. No bytes give 0, which learn takes as no answer.
        auto encodeOne = [&](char32_t c) -> uint32_t {
            char out[4];
            const size_t n = euc.Encode(c, out, sizeof out);
            uint32_t code = 0;
            for (size_t k = 0; k < n; ++k)
                code = code << 8 | static_cast<unsigned char>(out[k]);
            return code;
        };
        // 8E pairs only with the half-width katakana A1..DF. 8F is passed over because it heads
        // the three-byte codes, which the next loop reads.
        for (unsigned x = 0x8E; x <= 0xFE; ++x) {
            if (x != 0x8E && !EucByte(static_cast<unsigned char>(x)))
                continue;
            for (unsigned y = 0xA1; y <= (x == 0x8E ? 0xDFu : 0xFEu); ++y) {
                const char in[2] = {static_cast<char>(x), static_cast<char>(y)};
                pair[x << 8 | y] = decode(in, 2);
            }
        }
        for (unsigned x = 0; x < 94; ++x)
            for (unsigned y = 0; y < 94; ++y) {
                const char in[3] = {static_cast<char>(0x8F), static_cast<char>(0xA1 + x), static_cast<char>(0xA1 + y)};
                triple[x * 94 + y] = decode(in, 3);
            }
        // Looks a packed code up in the tables just filled, so both loops above must have run. The
        // EucByte tests keep the unsigned subtractions from wrapping to an index outside triple; a
        // one-byte code gives 0.
        auto back = [&](uint32_t code) -> char32_t {
            if (code >= 0x8F0000 && code <= 0x8FFFFF) {
                const unsigned x = code >> 8 & 0xFF, y = code & 0xFF;
                return EucByte(static_cast<unsigned char>(x)) && EucByte(static_cast<unsigned char>(y))
                           ? triple[(x - 0xA1) * 94 + (y - 0xA1)]
                           : 0;
            }
            return code >= 0x8E00 && code <= 0xFFFF ? pair[code] : 0;
        };
        // Keeps the rule that every value in encode decodes to its key. The converter's own choice
        // wins among duplicate codes if it reads back; otherwise the first code met stays, and as
        // pair is walked before triple, that is a two-byte one where both exist.
        auto learn = [&](char32_t c, uint32_t code) {
            if (c == 0 || encode.count(c))
                return;
            const uint32_t got = encodeOne(c);
            encode[c] = got != 0 && back(got) == c ? got : code;
        };
        for (uint32_t k = 0; k < pair.size(); ++k)
            learn(pair[k], k);
        // Undoes the index: k = 95 is row 1, column 1, which gives 8F A2 A2.
        for (uint32_t k = 0; k < triple.size(); ++k)
            learn(triple[k], 0x8F0000 | (0xA1 + k / 94) << 8 | (0xA1 + k % 94));
    }
};

// Built on first use, so the many converter calls are spent only when EUC-JP is needed. The
// language makes this initialisation safe between threads, and the tables are constant afterwards.
const TEucTables& EucTables()
{
    static const TEucTables tables;
    return tables;
}

// length must be what EucLength gave, or 1 for a byte alone, since the table indexes are not
// checked here. If 8F A2 A2 has no character, k is 95 and the result is U+10205F.
char32_t EucDecode(const unsigned char* d, int length)
{
    if (length == 3) {
        const unsigned k = static_cast<unsigned>(d[1] - 0xA1) * 94 + static_cast<unsigned>(d[2] - 0xA1);
        const char32_t c = EucTables().triple[k];
        return c != 0 ? c : PrivateTripleBase + k;
    }
    if (length == 2) {
        const unsigned code = static_cast<unsigned>(d[0]) << 8 | d[1];
        const char32_t c = EucTables().pair[code];
        // A two-byte code starts at 0x8EA1, so these values lie from U+108EA1 up and cannot meet
        // the three-byte ones, which end at U+104283.
        return c != 0 ? c : PrivatePairBase + code;
    }
    return d[0] < 0x80 ? d[0] : PrivateSingleBase + d[0];
}

// Returns 0 for whatever the reading rule would not take back as the same character; FromUnicode
// turns that into "?".
int Utf8Encode(char32_t c, char out[4])
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    // Must stand before the general four-byte form: U+F00E3 has to give the single byte E3 back,
    // not a sequence. U+F0000..U+F007F stand for no byte here and are written as ordinary
    // four-byte characters.
    if (c >= PrivateSingleBase + 0x80 && c < PrivateSingleBase + 0x100) {
        out[0] = static_cast<char>(c - PrivateSingleBase);
        return 1;
    }
    if (c < 0x800) {
        // A C1 control would read back as two binary bytes.
        if (c < 0xA0)
            return 0;
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        // Surrogates have no valid UTF-8 form, so a lone one from a QString cannot be written.
        if (c >= 0xD800 && c <= 0xDFFF)
            return 0;
        out[0] = static_cast<char>(0xE0 | c >> 12);
        out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    if (c > 0x10FFFF)
        return 0;
    // U+1F600 gives F0 9F 98 80.
    out[0] = static_cast<char>(0xF0 | c >> 18);
    out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

int EucEncode(char32_t c, char out[4])
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    // The size of the code picks the form. No code that reaches this is a single byte, because
    // ASCII and the private single bytes return earlier and the table holds only codes from 0x8EA1
    // up.
    auto write = [&](uint32_t code) {
        if (code > 0xFFFF) {
            out[0] = static_cast<char>(code >> 16);
            out[1] = static_cast<char>(code >> 8 & 0xFF);
            out[2] = static_cast<char>(code & 0xFF);
            return 3;
        }
        out[0] = static_cast<char>(code >> 8);
        out[1] = static_cast<char>(code & 0xFF);
        return 2;
    };
    // A private code point stands for its bytes only when they decode to it.
    if (c >= PrivateSingleBase + 0x80 && c < PrivateSingleBase + 0x100) {
        out[0] = static_cast<char>(c - PrivateSingleBase);
        return 1;
    }
    const TEucTables& t = EucTables();
    if (c >= PrivatePairBase && c < PrivatePairBase + 0x10000) {
        const uint32_t code = c - PrivatePairBase;
        // Offsets 0x2000..0x4283 are three-byte codes by their index. They are no two-byte form,
        // as their high byte is below $80, so they must be taken out before the form test below,
        // which would refuse them.
        if (code >= PrivateTripleBase - PrivatePairBase && code < PrivateTripleBase - PrivatePairBase + 94 * 94) {
            const uint32_t k = code - (PrivateTripleBase - PrivatePairBase);
            // The tables decode these bytes to a real character, so writing them would show
            // something other than c.
            if (t.triple[k] != 0)
                return 0;
            return write(0x8F0000 | (0xA1 + k / 94) << 8 | (0xA1 + k % 94));
        }
        const unsigned char x = static_cast<unsigned char>(code >> 8), y = static_cast<unsigned char>(code);
        // Keeps foreign private characters out: U+10000A would otherwise write the bytes 00 0A.
        const bool form = (EucByte(x) && EucByte(y)) || (x == 0x8E && y >= 0xA1 && y <= 0xDF);
        if (!form || t.pair[code] != 0)
            return 0;
        return write(code);
    }
    // Only characters that some code decodes to are found. Unlike EncodeChar, this does not ask
    // the converter again for characters it maps one way only.
    const auto it = t.encode.find(c);
    if (it == t.encode.end())
        return 0;
    return write(it->second);
}

} // namespace

// FromSwitchName compares against these strings and those of SwitchName, so changing one also
// changes what is accepted as a name.
const char* DisplayName(TCodePageId cp)
{
    switch (cp) {
    case TCodePageId::Utf8:
        return "UTF-8";
    case TCodePageId::EucJp:
        return "EUC-JP";
    default:
        return "Shift-JIS";
    }
}

const char* SwitchName(TCodePageId cp)
{
    switch (cp) {
    case TCodePageId::Utf8:
        return "utf8";
    case TCodePageId::EucJp:
        return "eucjp";
    default:
        return "sjis";
    }
}

bool FromSwitchName(std::string_view name, TCodePageId& cp)
{
    // Folds ASCII letters by hand, so the result does not depend on the locale.
    auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size())
            return false;
        for (size_t k = 0; k < a.size(); ++k) {
            char x = a[k], y = b[k];
            if (x >= 'A' && x <= 'Z')
                x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = static_cast<char>(y - 'A' + 'a');
            if (x != y)
                return false;
        }
        return true;
    };
    for (TCodePageId c : AllCodePages)
        if (same(name, SwitchName(c)) || same(name, DisplayName(c))) {
            cp = c;
            return true;
        }
    return false;
}

int MaxCharLength(TCodePageId cp)
{
    switch (cp) {
    case TCodePageId::Utf8:
        return 4;
    case TCodePageId::EucJp:
        return 3;
    default:
        return 2;
    }
}

int CharLength(TCodePageId cp, std::string_view range, size_t pos)
{
    const auto* d = reinterpret_cast<const unsigned char*>(range.data());
    const size_t n = range.size();
    if (pos >= n)
        return 0;
    const unsigned char b = d[pos];
    switch (cp) {
    case TCodePageId::Utf8:
        if (b < 0x80)
            return IsControlBinary(b) ? 0 : 1;
        return Utf8Length(d, pos, n);
    case TCodePageId::EucJp:
        if (b < 0x80)
            return IsControlBinary(b) ? 0 : 1;
        return EucLength(d, pos, n);
    // A lead byte without a trail is 0 here, never a single character. IsLeadByte asks the set in
    // effect, so after SetLeadBytes the same bytes may divide differently.
    default:
        if (IsLeadByte(b))
            return pos + 1 < n && IsTrailByte(d[pos + 1]) ? 2 : 0;
        return IsShiftJisBinary(b) ? 0 : 1;
    }
}

char32_t Decode(TCodePageId cp, std::string_view character)
{
    const auto* d = reinterpret_cast<const unsigned char*>(character.data());
    // character is meant to be exactly one character; the cap only keeps an overlong view within
    // what the decoders read.
    const int length = static_cast<int>(std::min<size_t>(character.size(), 4));
    if (length == 0)
        return 0;
    switch (cp) {
    case TCodePageId::Utf8:
        // A byte from $80 on that comes alone is an undecodable one, and a byte below $80 stands
        // alone whatever follows it.
        if (length == 1 || d[0] < 0x80)
            return d[0] < 0x80 ? d[0] : PrivateSingleBase + d[0];
        return Utf8Decode(d, length);
    case TCodePageId::EucJp:
        return EucDecode(d, length == 1 || d[0] < 0x80 ? 1 : length);
    default:
        return length >= 2 ? DecodePair(d[0], d[1]) : DecodeSingle(d[0]);
    }
}

int Encode(TCodePageId cp, char32_t c, char out[4])
{
    switch (cp) {
    case TCodePageId::Utf8:
        return Utf8Encode(c, out);
    case TCodePageId::EucJp:
        return EucEncode(c, out);
    default:
        // EncodeChar writes at most two bytes, so the four-byte buffer suffices.
        return EncodeChar(c, out);
    }
}

std::u32string ToUnicode(TCodePageId cp, std::string_view bytes)
{
    if (cp == TCodePageId::ShiftJis)
        return ToUnicode(bytes);
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    std::u32string out;
    out.reserve(n);
    // Each pass consumes at least one byte. After an undecodable byte the next one is tried
    // afresh: UTF-8 text ending in 41 E3 81 gives U+0041, U+F00E3, U+F0081. Control bytes stay
    // themselves, although CharLength gives 0 for them.
    for (size_t i = 0; i < n;) {
        const unsigned char b = d[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        const int length = cp == TCodePageId::Utf8 ? Utf8Length(d, i, n) : EucLength(d, i, n);
        if (length == 0) {
            out.push_back(PrivateSingleBase + b);
            ++i;
        } else {
            out.push_back(cp == TCodePageId::Utf8 ? Utf8Decode(d + i, length) : EucDecode(d + i, length));
            i += static_cast<size_t>(length);
        }
    }
    return out;
}

// The Shift-JIS form without a code page also ends here, so this is the one place that substitutes
// and counts.
std::string FromUnicode(TCodePageId cp, std::u32string_view text, int* unmappable)
{
    std::string out;
    // Only a first guess; a text of four-byte characters makes the string grow.
    out.reserve(text.size() * (cp == TCodePageId::ShiftJis ? 2 : 3));
    int bad = 0;
    for (char32_t c : text) {
        char b[4];
        const int n = Encode(cp, c, b);
        if (n == 0) {
            out.push_back('?');
            ++bad;
        } else {
            out.append(b, static_cast<size_t>(n));
        }
    }
    // The count is set, not added to, so a caller summing over several texts must do so itself.
    if (unmappable)
        *unmappable = bad;
    return out;
}

int CutLength(TCodePageId cp, std::string_view range)
{
    const auto* d = reinterpret_cast<const unsigned char*>(range.data());
    const size_t n = range.size();
    switch (cp) {
    case TCodePageId::Utf8:
        // A lead byte among the last three bytes whose sequence is sound as
        // far as it goes, and longer.
        for (size_t k = 1; k <= 3 && k <= n; ++k) {
            // Steps back over continuation bytes to the nearest other byte, k bytes from the end.
            // For a range ending in E3 81, k is 2 and three bytes are needed, so the result is 2;
            // with E3 81 82 nothing is missing and it is 0.
            const unsigned char b = d[n - k];
            if (Continuation(b))
                continue;
            const size_t need = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
            if (need <= k)
                return 0;
            if (k >= 2) {
                // The second byte already decides some cases: after E0 and F0 a low one makes an
                // overlong form, after ED a high one makes a surrogate, and after F4 a high one
                // passes U+10FFFF. Such a start can never be completed, so it is not cut.
                const unsigned char c = d[n - k + 1];
                const unsigned char lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
                const unsigned char hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
                if (c < lo || c > hi)
                    return 0;
                // F3 B0 82 and F3 B0 83 begin U+F0080..U+F00FF, which are no characters whatever
                // the fourth byte is.
                if (k == 3 && b == 0xF3 && c == 0xB0 && (d[n - 1] == 0x82 || d[n - 1] == 0x83))
                    return 0;
            }
            return static_cast<int>(k);
        }
        return 0;
    case TCodePageId::EucJp: {
        // The last character start: a byte that is no EUC byte is one; after
        // it, or from the start, the bytes of $A1..$FE pair.
        size_t i = n;
        // Within a run of such bytes a lead looks like a trail, so pairing has to be counted from
        // the start of the run, however long it is.
        while (i > 0 && EucByte(d[i - 1]))
            --i;
        // A prefix 8E or 8F before the run takes the run's first bytes and would shift the pairing
        // if it were left out.
        size_t s = i;
        if (i > 0 && (d[i - 1] == 0x8E || d[i - 1] == 0x8F))
            s = i - 1;
        size_t p = s;
        while (p < n) {
            const int length = EucLength(d, p, n);
            if (length == 0) {
                // Too few bytes left means cut; enough bytes but no length means invalid, and the
                // walk goes on one byte later. A4 A2 A4 leaves 1, and 8F A4 leaves 2.
                if ((d[p] == 0x8E || d[p] == 0x8F || EucByte(d[p])) && n - p < (d[p] == 0x8F ? 3u : 2u))
                    return static_cast<int>(n - p);
                ++p;
            } else {
                p += static_cast<size_t>(length);
            }
        }
        return 0;
    }
    default: {
        // Lead bytes of CP932 are also valid trails, so a run of them pairs up among itself, and
        // the byte before the run is no lead that could take the first. An odd run leaves one
        // over: in 41 81 82 83 the 83 waits for its trail. The range must begin at a character
        // start.
        size_t run = 0;
        while (run < n && IsLeadByte(d[n - run - 1]))
            ++run;
        return run % 2 == 1 ? 1 : 0;
    }
    }
}

TCodePageId Detect(std::string_view sample)
{
    const auto* d = reinterpret_cast<const unsigned char*>(sample.data());
    const size_t n = sample.size();
    if (n >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF)
        return TCodePageId::Utf8;
    // A character cut by the end of the sample is not held against it.
    auto valid = [&](TCodePageId cp, size_t& multi) {
        // Shared by both calls below, so it is reset each time.
        multi = 0;
        const size_t end = n - static_cast<size_t>(CutLength(cp, sample));
        for (size_t i = 0; i < end;) {
            if (d[i] < 0x80) {
                ++i;
                continue;
            }
            const int length = cp == TCodePageId::Utf8 ? Utf8Length(d, i, end) : EucLength(d, i, end);
            if (length == 0)
                return false;
            ++multi;
            i += static_cast<size_t>(length);
        }
        return true;
    };
    size_t multi = 0;
    // UTF-8 is tried first because its strict sequences rarely arise by chance in other text.
    // Plain ASCII is valid in both readings with multi at 0, so it ends as Shift-JIS, as does an
    // empty sample.
    if (valid(TCodePageId::Utf8, multi) && multi > 0)
        return TCodePageId::Utf8;
    if (!valid(TCodePageId::EucJp, multi) || multi == 0)
        return TCodePageId::ShiftJis;
    // Read as Shift-JIS: an error, or more half-width katakana than
    // double-byte characters, is no Shift-JIS text.
    size_t pairs = 0, kana = 0;
    // CP932's own set, not the one in effect, so that SetLeadBytes cannot sway the guess.
    const TByteSet lead = Cp932LeadBytes();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = d[i];
        if (b < 0x80)
            continue;
        if (lead[b]) {
            if (i + 1 >= n)
                break;
            // Stricter than the pairing rule, which takes $20..$FC: CP932 has no double-byte code
            // with a trail below $40 or equal to $7F, so one speaks against Shift-JIS.
            if (!IsTrailByte(d[i + 1]) || d[i + 1] < 0x40 || d[i + 1] == 0x7F)
                return TCodePageId::EucJp;
            ++pairs;
            ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            ++kana;
        } else {
            return TCodePageId::EucJp;
        }
    }
    // The EUC-JP bytes A4 A2 A4 A4 read as four katakana and no pair, which gives EucJp. A tie
    // stays Shift-JIS.
    return kana > pairs ? TCodePageId::EucJp : TCodePageId::ShiftJis;
}

// Everything outside the table takes one cell, including the private code points, even those that
// stand for two or three bytes.
int CellWidth(char32_t c)
{
    // The wide and full-width ranges of East Asian text.
    static constexpr char32_t Wide[][2] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
        {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
        {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
        {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
        {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
        {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
        {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
        {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
        {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
        {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF},
        {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
        {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    if (c < 0x1100)
        return 1;
    // A binary search over [lo, hi), which needs the ranges sorted and free of overlap; a new
    // range must go in at its place. U+3042 falls in 3041..33FF and gives 2, while U+303F lies
    // between two ranges and gives 1.
    size_t lo = 0, hi = sizeof Wide / sizeof Wide[0];
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (c > Wide[mid][1])
            lo = mid + 1;
        else if (c < Wide[mid][0])
            hi = mid;
        else
            return 2;
    }
    return 1;
}

} // namespace CodePage
