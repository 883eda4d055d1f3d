// The views of a range in UTF-8 and EUC-JP: the character rule, the binary
// bytes, the four views and the notation, checked on named cases and against
// a rule written out here byte by byte on random ranges; and everything read
// back to the same bytes.
#include "lists/Representation.h"
#include "HexBytes.h"
#include "lists/InfoList.h"
#include "platform/CodePage.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using CodePage::DisplayName;

constexpr TCodePageId Utf8 = TCodePageId::Utf8;
constexpr TCodePageId EucJp = TCodePageId::EucJp;


// ---------------------------------------------------------------------------
// Named cases

struct TViewCase {
    // Decides which bytes form characters, and with that which bytes the views treat as binary.
    TCodePageId cp;
    const char* name;
    std::string bytes;
    std::string text;       // DataToText without DataOption
    std::string textOption; // DataToText with DataOption
    // A run of binary bytes becomes one blank between text and vanishes at either end of the
    // range.
    std::string crystal;
    // Keeps the length of the range, with one dot for each binary byte.
    std::string binary;
};

// The constant A is the three bytes E3 81 82, while the literal "A" in the tables is the single
// byte 41. So A + "A" is four bytes long.
const std::string A = By("E3 81 82"), I = By("E3 81 84"); // あ, い in UTF-8
const std::string EA = By("A4 A2"), EI = By("A4 A4");      // あ, い in EUC-JP

TEST(CodePageViews, ViewsOfNamedCases)
{
    // Neighbouring binary bytes share one pair of tildes, so 61 E3 81 is written a~E381~. A
    // literal tilde is doubled only when the text is in the notation at all, which is why the same
    // character stands once in one case and twice in another.
    const TViewCase cases[] = {
        {Utf8, "three-byte character", A + "A", A + "A", A + "A", A + "A", A + "A"},
        {Utf8, "two-byte character U+00E9", By("C3 A9"), By("C3 A9"), By("C3 A9"), By("C3 A9"), By("C3 A9")},
        {Utf8, "no-break space U+00A0 is a character", By("C2 A0"), By("C2 A0"), By("C2 A0"), By("C2 A0"),
         By("C2 A0")},
        {Utf8, "four-byte character U+1F600", By("F0 9F 98 80"), By("F0 9F 98 80"), By("F0 9F 98 80"),
         By("F0 9F 98 80"), By("F0 9F 98 80")},
        {Utf8, "U+10FFFF is the last character", By("F4 8F BF BF"), By("F4 8F BF BF"), By("F4 8F BF BF"),
         By("F4 8F BF BF"), By("F4 8F BF BF")},
        {Utf8, "byte-order mark is a character", By("EF BB BF") + "a", By("EF BB BF") + "a", By("EF BB BF") + "a",
         By("EF BB BF") + "a", By("EF BB BF") + "a"},
        {Utf8, "character cut at the end", By("61 E3 81"), "a~E381~", "a~E381~", "a", "a.."},
        {Utf8, "four-byte character cut at the end", By("F0 9F 98"), "~F09F98~", "~F09F98~", "", "..."},
        {Utf8, "lead byte before ASCII", By("E3 41"), "~E3~A", "~E3~A", "A", ".A"},
        {Utf8, "overlong two-byte form of '/'", By("C0 AF 41"), "~C0AF~A", "~C0AF~A", "A", "..A"},
        {Utf8, "overlong three-byte form", By("E0 80 AF"), "~E080AF~", "~E080AF~", "", "..."},
        {Utf8, "overlong four-byte form", By("F0 8F BF BF"), "~F08FBFBF~", "~F08FBFBF~", "", "...."},
        {Utf8, "surrogate U+D800", By("ED A0 80") + "x", "~EDA080~x", "~EDA080~x", "x", "...x"},
        {Utf8, "above U+10FFFF", By("F4 90 80 80"), "~F4908080~", "~F4908080~", "", "...."},
        {Utf8, "F5 and FF are no lead bytes", By("F5 FF"), "~F5FF~", "~F5FF~", "", ".."},
        {Utf8, "continuation byte alone", By("61 80 62"), "a~80~b", "a~80~b", "a b", "a.b"},
        {Utf8, "C1 control U+0085 is binary", By("C2 85") + "a", "~C285~a", "~C285~a", "a", "..a"},
        {Utf8, "private code point of the byte 80 is its four bytes", By("F3 B0 82 80"), "~F3B08280~",
         "~F3B08280~", "", "...."},
        {Utf8, "binary byte between characters", A + By("00") + I, A + "~00~" + I, A + "~00~" + I, A + " " + I,
         A + "." + I},
        {Utf8, "tilde doubled once notation is used", "~" + A + By("01"), "~~" + A + "~01~", "~~" + A + "~01~",
         "~" + A, "~" + A + "."},
        {Utf8, "tilde stays single without notation", A + "~", A + "~", A + "~", A + "~", A + "~"},
        {Utf8, "line break only with the option", A + "\r\n", A + "\r\n", A + "~0D0A~", A + "\r\n", A + "\r\n"},
        {Utf8, "Shift-JIS bytes are binary", By("82 A0"), "~82A0~", "~82A0~", "", ".."},
        {EucJp, "two-byte code", EA + "A", EA + "A", EA + "A", EA + "A", EA + "A"},
        {EucJp, "half-width katakana", By("8E B1 8E DF"), By("8E B1 8E DF"), By("8E B1 8E DF"), By("8E B1 8E DF"),
         By("8E B1 8E DF")},
        {EucJp, "8E with a byte beyond DF", By("8E E0 41"), "~8EE0~A", "~8EE0~A", "A", "..A"},
        {EucJp, "three-byte code", By("8F B0 A1") + "a", By("8F B0 A1") + "a", By("8F B0 A1") + "a",
         By("8F B0 A1") + "a", By("8F B0 A1") + "a"},
        {EucJp, "three-byte code cut at the end", By("8F B0"), "~8FB0~", "~8FB0~", "", ".."},
        {EucJp, "odd run of code bytes at the end", EA + By("A4"), EA + "~A4~", EA + "~A4~", EA, EA + "."},
        {EucJp, "code byte before ASCII", By("A4 41"), "~A4~A", "~A4~A", "A", ".A"},
        {EucJp, "bytes from 80 that begin nothing", By("80 A0 FF 41"), "~80A0FF~A", "~80A0FF~A", "A", "...A"},
        {EucJp, "binary byte between codes", EA + By("7F") + EI, EA + "~7F~" + EI, EA + "~7F~" + EI, EA + " " + EI,
         EA + "." + EI},
        {EucJp, "tilde after a code is its own", EA + "~" + By("00"), EA + "~~~00~", EA + "~~~00~", EA + "~",
         EA + "~."},
        {EucJp, "Shift-JIS bytes are binary", By("82 A0"), "~82A0~", "~82A0~", "", ".."},
    };
    for (const TViewCase& c : cases) {
        SCOPED_TRACE(std::string(DisplayName(c.cp)) + ": " + c.name);
        EXPECT_EQ(Hex(c.text), Hex(DataToText(c.bytes, false, c.cp)));
        EXPECT_EQ(Hex(c.textOption), Hex(DataToText(c.bytes, true, c.cp)));
        EXPECT_EQ(Hex(c.crystal), Hex(DataToCrystal(c.bytes, c.cp)));
        EXPECT_EQ(Hex(c.binary), Hex(DataToBinary(c.bytes, c.cp)));
        // The reader has to be told whether the text is in the notation. A range ending in a
        // single tilde is shown raw, and read as notation that tilde would count as a mark instead
        // of a character.
        EXPECT_EQ(c.bytes, TextToData(DataToText(c.bytes, true, c.cp), IsNotationData(c.bytes, true, c.cp), c.cp));
    }
}

std::string TypesOf(std::string_view bytes, TCodePageId cp)
{
    // DataByteType's result is used as the index, so the order here must follow its values: 0 for
    // a byte alone, 1 for a lead byte, 2 for a trail byte.
    static const char letter[] = {'S', 'L', 'T'};
    std::string out;
    for (size_t p = 0; p < bytes.size(); ++p)
        out += letter[DataByteType(bytes, static_cast<int64_t>(p), cp)];
    return out;
}

// Gives one sign per byte, so that an expected pattern in the table lines up with the bytes of its
// range.
std::string BinaryOf(std::string_view bytes, TCodePageId cp)
{
    std::string out;
    for (size_t p = 0; p < bytes.size(); ++p)
        out += IsBinaryByte(bytes, static_cast<int64_t>(p), cp) ? 'b' : '-';
    return out;
}

TEST(CodePageViews, CharacterRuleAndBinaryBytes)
{
    // The two patterns are separate because a byte alone may be text or binary: 41 is S and not
    // binary, a stray 80 is S and binary. Characters are found from the left, so in 8E A4 A2 the
    // pair is 8E A4 and A2 is left over, though A4 A2 would be a code by itself.
    struct TCase {
        TCodePageId cp;
        const char* name;
        std::string bytes;
        const char* types;
        const char* binary;
    } cases[] = {
        {Utf8, "three-byte character then ASCII", A + "A", "LTTS", "----"},
        {Utf8, "four-byte character", By("F0 9F 98 80"), "LTTT", "----"},
        {Utf8, "cut at the end", By("E3 81"), "SS", "bb"},
        {Utf8, "continuation alone before a character", By("80") + A, "SLTT", "b---"},
        {Utf8, "lead before a lead", By("E3") + A, "SLTT", "b---"},
        {Utf8, "surrogate", By("ED A0 80"), "SSS", "bbb"},
        {Utf8, "C1 control", By("C2 85"), "SS", "bb"},
        {Utf8, "controls but TAB LF CR", By("00 09 0A 0D 1B 7F"), "SSSSSS", "b---bb"},
        {EucJp, "two codes", EA + EI, "LTLT", "----"},
        {EucJp, "odd run", EA + By("A4"), "LTS", "--b"},
        {EucJp, "run after ASCII pairs from its start", By("41 A1 A1 A1"), "SLTS", "---b"},
        {EucJp, "katakana then a code byte alone", By("8E A4 A2"), "LTS", "--b"},
        {EucJp, "three-byte code then ASCII", By("8F B0 A1 41"), "LTTS", "----"},
        {EucJp, "8F with one code byte", By("8F B0 41"), "SSS", "bb-"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(DisplayName(c.cp)) + ": " + c.name);
        EXPECT_EQ(c.types, TypesOf(c.bytes, c.cp));
        EXPECT_EQ(c.binary, BinaryOf(c.bytes, c.cp));
        // DataByteType counts positions from 0 and TextByteType from 1, hence p + 1 for the same
        // byte.
        for (size_t p = 0; p < c.bytes.size(); ++p)
            EXPECT_EQ(DataByteType(c.bytes, static_cast<int64_t>(p), c.cp),
                      TextByteType(c.bytes, static_cast<int64_t>(p + 1), c.cp));
    }
    // A tilde is never a trail byte here, so the notation reads it after any byte.
    EXPECT_EQ(By("E3 41"), TextToData("~E3~~41~", true, Utf8));
    // The escape \xA4 ends at the tilde, which is no hexadecimal digit. A4 stays as it is and the
    // group ~41~ adds the byte 41.
    EXPECT_EQ(By("A4 41"), TextToData("\xA4~41~", true, EucJp)) << "a lone code byte before a group";
    // Positions count from 1 and in bytes: the character takes 1 to 3, so the tilde is found at 4.
    EXPECT_EQ(4, TextCharPos('~', A + "~", 1, Utf8));
}

// A dump line of UTF-8 or EUC-JP: the address, the hexadecimal columns, and
// the character columns given as bytes that take `cells` cells, made up to
// the 17 cells before the line break.
std::string Line(const char* address, std::string hex, const std::string& chars, size_t cells)
{
    // Sixteen two-digit bytes with a separator between neighbours take 16 * 3 - 1 = 47 characters;
    // shorter rows are filled with blanks. The caller must pass at most 17 cells, because the
    // subtraction below is unsigned and would wrap.
    hex.resize(47, ' ');
    return std::string(address) + "  " + hex + "  " + chars + std::string(17 - cells, ' ') + "\r\n";
}

TEST(CodePageViews, DumpCharacterColumns)
{
    // Fillers that put the next character's first byte in column 16, 15 or 14, where it crosses
    // the end of the line or just fits.
    const std::string x15(15, 'x'), x14(14, 'x'), x13(13, 'x');
    const std::string hex15 = "78 78 78 78 78 78 78 78-78 78 78 78 78 78 78";
    const std::string hex14 = "78 78 78 78 78 78 78 78-78 78 78 78 78 78";
    const std::string hex13 = "78 78 78 78 78 78 78 78-78 78 78 78 78";
    // A character is written whole on the line of its first byte, even if its other bytes stand in
    // the next line's hexadecimal columns. After 15 fillers, E3 is in the last column and the wide
    // character takes cells 16 and 17; the next line starts with two blanks for 81 and 82.
    struct TCase {
        TCodePageId cp;
        const char* name;
        std::string bytes;
        // An address of 1 leaves the first column empty in both parts of the line, and the line is
        // still labelled with the multiple of 16 below it.
        uint32_t address;
        std::string expected;
    } cases[] = {
        {Utf8, "wide three-byte character: its bytes and one blank", "a" + A + "b", 0,
         Line("00000000", "61 E3 81 82 62", "a" + A + " b", 5)},
        {Utf8, "narrow two-byte character: its bytes and one blank", By("C3 A9 62"), 0,
         Line("00000000", "C3 A9 62", By("C3 A9 20 62"), 3)},
        {Utf8, "four-byte wide character: its bytes and two blanks", By("F0 9F 98 80"), 0,
         Line("00000000", "F0 9F 98 80", By("F0 9F 98 80 20 20"), 4)},
        {Utf8, "cut character and binary bytes are dots", By("61 00 E3 81"), 0,
         Line("00000000", "61 00 E3 81", "a...", 4)},
        {Utf8, "character from column 14 ends the line", x13 + A + "y", 0,
         Line("00000000", hex13 + " E3 81 82", x13 + A + " ", 16) + Line("00000010", "79", "y", 1)},
        {Utf8, "character from column 15 runs into the next line", x14 + A + "y", 0,
         Line("00000000", hex14 + " E3 81", x14 + A, 16) + Line("00000010", "82 79", " y", 2)},
        {Utf8, "wide character from column 16 takes the cell after the columns", x15 + A + "y", 0,
         Line("00000000", hex15 + " E3", x15 + A, 17) + Line("00000010", "81 82 79", "  y", 3)},
        {Utf8, "character begun before an odd address", A + "z", 1,
         Line("00000000", "   E3 81 82 7A", " " + A + " z", 5)},
        {EucJp, "two-byte code: its two bytes", "a" + EA + "b", 0, Line("00000000", "61 A4 A2 62", "a" + EA + "b", 4)},
        {EucJp, "half-width katakana: its bytes and one blank", By("8E B1 62"), 0,
         Line("00000000", "8E B1 62", By("8E B1 20 62"), 3)},
        {EucJp, "three-byte code: its bytes and one blank", By("8F B0 A1 62"), 0,
         Line("00000000", "8F B0 A1 62", By("8F B0 A1 20 62"), 4)},
        {EucJp, "two-byte code in column 16", x15 + EA + "y", 0,
         Line("00000000", hex15 + " A4", x15 + EA, 17) + Line("00000010", "A2 79", " y", 2)},
        {EucJp, "odd code byte at the end is a dot", By("61 A4"), 0, Line("00000000", "61 A4", "a.", 2)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(DisplayName(c.cp)) + ": " + c.name);
        const std::string dump = DataToDump(c.bytes, c.address, c.cp);
        EXPECT_EQ(Hex(c.expected), Hex(dump));
        // Checks that the bytes survive although the character columns show dots for some of them;
        // the hexadecimal columns are what tells those bytes apart.
        EXPECT_EQ(Hex(c.bytes), Hex(DumpToData(dump)));
    }
}

// ---------------------------------------------------------------------------
// Random ranges against the rule written out here

// Per byte: 'L' lead, 'T' trail, 'S' alone; and whether it is binary.
struct TReference {
    std::string types;
    std::vector<bool> binary;
};

// The length of the UTF-8 character at s[i] by the definition: the sequence
// its first byte announces, continuation bytes only, the shortest form, no
// surrogate, nothing above U+10FFFF; the C1 controls and the private code
// points of single bytes are no characters.
size_t ReferenceUtf8(std::string_view s, size_t i)
{
    // Returns 0 when no character begins at i. The caller then counts this one byte as binary and
    // tries again at the next.
    const auto b = static_cast<unsigned char>(s[i]);
    // C0 and C1 pass as two-byte leads here and are refused below for not being the shortest form.
    const size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > s.size())
        return 0;
    // The mask keeps the first byte's payload: 1F, 0F or 07 for lengths 2, 3 and 4. For E3 81 82
    // the value goes from 3 to C1 to 3042.
    char32_t c = b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (t & 0x3F);
    }
    // Indexed by length; entries 0 and 1 are fillers, as the length is 2 to 4 here. C0 AF decodes
    // to 2F, below 80, and is refused.
    static const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // The bound A0 shuts out the C1 controls: C2 85 gives 85 and is refused, C2 A0 gives A0 and is
    // a character. F3 B0 82 80 gives F0080, the first of the private code points.
    if (c < shortest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF || c < 0xA0 ||
        (c >= 0xF0080 && c <= 0xF00FF))
        return 0;
    return length;
}

size_t ReferenceEuc(std::string_view s, size_t i)
{
    // Reading past the end gives 0, which lies in none of the ranges tested below. A code cut at
    // the end therefore fails without a separate length check.
    auto at = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
    auto code = [](unsigned char b) { return b >= 0xA1 && b <= 0xFE; };
    const unsigned char b = at(i);
    // Two code bytes make a pair whatever follows, so a run is paired from where the scan enters
    // it. A1 A1 A1 gives one pair and one byte alone.
    if (code(b))
        return code(at(i + 1)) ? 2 : 0;
    if (b == 0x8E)
        return at(i + 1) >= 0xA1 && at(i + 1) <= 0xDF ? 2 : 0;
    if (b == 0x8F)
        return code(at(i + 1)) && code(at(i + 2)) ? 3 : 0;
    return 0;
}

// Scans once from the left, because whether a byte is a lead or a trail byte depends on what came
// before it. Bytes start out as S and not binary; the loop changes the ones that differ.
TReference Reference(std::string_view s, TCodePageId cp)
{
    TReference r{std::string(s.size(), 'S'), std::vector<bool>(s.size(), false)};
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            // TAB, LF and CR are text here. Where they need different treatment, as in the
            // notation with DataOption and in the dump, the reference functions test for b below
            // 20 themselves.
            r.binary[i] = (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F;
            ++i;
            continue;
        }
        const size_t length = cp == Utf8 ? ReferenceUtf8(s, i) : ReferenceEuc(s, i);
        if (length == 0) {
            // Steps over one byte, not over the length the lead byte announced. In E3 E3 81 82 the
            // first byte is binary and the character after it is still found.
            r.binary[i++] = true;
            continue;
        }
        r.types[i] = 'L';
        for (size_t k = 1; k < length; ++k)
            r.types[i + k] = 'T';
        i += length;
    }
    return r;
}

// Writes the notation even when no byte needs it, so a tilde is doubled here in any case. With
// DataOption, 61 00 0D 7E becomes a~000D~~~: one group for two bytes, its closing tilde, then the
// doubled one.
std::string ReferenceNotation(std::string_view s, const TReference& r, bool dataOption)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    bool inside = false;
    for (size_t p = 0; p < s.size(); ++p) {
        const auto b = static_cast<unsigned char>(s[p]);
        // With DataOption, TAB, LF and CR join the group as well, although they are not binary.
        if (r.binary[p] || (dataOption && b < 0x20)) {
            if (!inside)
                out += '~';
            inside = true;
            out += hex[b >> 4];
            out += hex[b & 15];
            continue;
        }
        // The group must be closed before the next character is written, or that character would
        // be read as part of the hexadecimal digits.
        if (inside)
            out += '~';
        inside = false;
        out += s[p];
        if (b == '~')
            out += '~';
    }
    // A range that ends in binary bytes leaves the loop with its group still open.
    if (inside)
        out += '~';
    return out;
}

std::string ReferenceCrystal(std::string_view s, const TReference& r)
{
    std::string out;
    for (size_t p = 0; p < s.size(); ++p) {
        if (!r.binary[p])
            out += s[p];
        else if (!out.empty() && p + 1 < s.size() && !r.binary[p + 1])
            out += ' ';
    }
    return out;
}

std::string ReferenceBinary(std::string_view s, const TReference& r)
{
    std::string out;
    for (size_t p = 0; p < s.size(); ++p)
        out += r.binary[p] ? '.' : s[p];
    return out;
}

// Random ranges rich in what the rules of both code pages treat specially:
// characters of either code page, bytes that begin or continue one, controls,
// tildes, and runs of ASCII long enough for the 16-byte steps.
class TMultiSource {
public:
    // The seed is fixed, so a failure comes back on the next run of the same build. The sequence
    // may differ between standard libraries, which are free to map the generator's numbers in
    // their own way.
    explicit TMultiSource(uint32_t seed) : FRandom(seed) {}
    std::string Next(size_t maxLength)
    {
        static const unsigned char special[] = {0x80, 0x8E, 0x8F, 0x9F, 0xA0, 0xA1, 0xA4, 0xB0, 0xBF, 0xC0, 0xC1, 0xC2,
                                                0xDF, 0xE0, 0xE3, 0xED, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xFE, 0xFF, 0x00,
                                                0x09, 0x0A, 0x0D, 0x1F, 0x7E, 0x7F, 0x41};
        static const char* const pieces[] = {"\xE3\x81\x82", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80", "\xC3\xA9",
                                             "\xEF\xBB\xBF",  "\xA4\xA2",     "\x8E\xB1",         "\x8F\xB0\xA1",
                                             "\xF3\xB0\x82\x80", "\xED\xA0\x80", "\xE0\x80\xAF"};
        // The length runs from 0 to maxLength inclusive, so empty ranges are drawn too.
        const size_t length = Below(maxLength + 1);
        std::string s;
        while (s.size() < length) {
            // Of six draws on average, one adds a run of a single letter, two a prepared sequence,
            // one a byte of any value and two a byte from the special list. A letter run may be
            // empty; the loop then simply draws again.
            switch (Below(6)) {
            case 0:
                s += std::string(Below(40), static_cast<char>('a' + Below(26)));
                break;
            case 1:
            case 2:
                s += pieces[Below(std::size(pieces))];
                break;
            case 3:
                s += static_cast<char>(Below(256));
                break;
            default:
                s += static_cast<char>(special[Below(std::size(special))]);
            }
        }
        // The last piece may overshoot. Cutting it off here also yields ranges that end in the
        // middle of a character.
        s.resize(length);
        return s;
    }
    // Returns 0 to n - 1, so n must be at least 1; with 0 the upper bound would wrap to the
    // largest size_t.
    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(FRandom); }

private:
    // Ranges, addresses and cuts in a test are drawn from this one state. An extra draw anywhere
    // changes the data of all rounds after it.
    std::mt19937 FRandom;
};

// Cuts s at random places, often short ones, so that characters fall across parts.
std::vector<std::string_view> RandomParts(std::string_view s, TMultiSource& random)
{
    // The parts are views into the caller's string, which must stay alive and unchanged while they
    // are used.
    std::vector<std::string_view> parts;
    for (size_t at = 0; at < s.size();) {
        // One time in three the part has at most 3 bytes, otherwise at most 59. A length of 0 is
        // allowed and gives an empty part, which the writers and the reader must cope with.
        const size_t length = std::min(s.size() - at, random.Below(3) == 0 ? random.Below(4) : random.Below(60));
        parts.push_back(s.substr(at, length));
        at += length;
    }
    return parts;
}

class CodePageRandom : public ::testing::TestWithParam<TCodePageId> {};

TEST_P(CodePageRandom, ViewsAgreeWithTheRule)
{
    const TCodePageId cp = GetParam();
    TMultiSource source(cp == Utf8 ? 811 : 812);
    // Reused from round to round, so DataToNotation must replace the contents; appended text would
    // fail the comparison in the next call.
    std::string out;
    for (int round = 0; round < 6000; ++round) {
        // Every third round may be up to 300 bytes long. The short ones keep failures readable and
        // put the ends of the range close to the interesting bytes.
        const std::string s = source.Next(round % 3 == 0 ? 300 : 24);
        SCOPED_TRACE("bytes " + Hex(s));
        const TReference r = Reference(s, cp);
        bool anyBinary = false, anyControl = false;
        for (size_t p = 0; p < s.size(); ++p) {
            ASSERT_EQ(r.types[p], TypesOf(s, cp)[p]) << "type at " << p;
            ASSERT_EQ(r.binary[p], IsBinaryByte(s, static_cast<int64_t>(p), cp)) << "binary at " << p;
            anyBinary = anyBinary || r.binary[p];
            anyControl = anyControl || static_cast<unsigned char>(s[p]) < 0x20;
        }
        ASSERT_EQ(anyBinary, IsBinaryData(s, cp));
        // With DataOption any byte below 20 calls for the notation, including the TAB, LF and CR
        // that IsBinaryData passes over.
        ASSERT_EQ(anyBinary || anyControl, IsNotationData(s, true, cp));
        ASSERT_EQ(Hex(ReferenceBinary(s, r)), Hex(DataToBinary(s, cp)));
        ASSERT_EQ(Hex(ReferenceCrystal(s, r)), Hex(DataToCrystal(s, cp)));
        for (bool option : {false, true}) {
            DataToNotation(s, option, out, cp);
            ASSERT_EQ(ReferenceNotation(s, r, option), out) << "DataOption " << option;
        }
    }
}

TEST_P(CodePageRandom, ViewsReadBackToTheSameBytes)
{
    const TCodePageId cp = GetParam();
    TMultiSource source(cp == Utf8 ? 911 : 912);
    std::string notation, dump;
    for (int round = 0; round < 6000; ++round) {
        const std::string s = source.Next(round % 3 == 0 ? 300 : 40);
        const bool option = round % 2 == 1;
        const auto address = static_cast<uint32_t>(source.Below(1u << 20));
        SCOPED_TRACE("bytes " + Hex(s) + (option ? " with DataOption" : ""));
        const std::string text = DataToText(s, option, cp);
        // The text may be raw or in the notation, so ShownAsNotation has to be asked with the same
        // option and code page that made it.
        ASSERT_EQ(s, TextToData(text, ShownAsNotation(s, false, option, cp), cp)) << "text " << Hex(text);
        DataToNotation(s, option, notation, cp);
        ASSERT_EQ(s, TextToData(notation, true, cp)) << "notation " << Hex(notation);
        // The reading that keeps track of broken places must give the same bytes and report -1, as
        // DataToNotation writes well-formed groups.
        const TNotationReading kept = TextToDataKeeping(notation, cp);
        ASSERT_EQ(s, kept.Bytes);
        ASSERT_EQ(-1, kept.Broken);
        DataToDump(s, address, dump, cp);
        ASSERT_EQ(s, DumpToData(dump)) << "address " << address;
        // -1 says that the reading went through to the end of the dump without a stop.
        ASSERT_EQ(-1, DumpStopOffset(dump));
        // Bytes of no character must survive Unicode too. This is why F3 B0 82 80 has to be four
        // single bytes: as a character it would be U+F0080, the code point of the lone byte 80,
        // and the two could not be told apart on the way back.
        ASSERT_EQ(s, CodePage::FromUnicode(cp, CodePage::ToUnicode(cp, s)));
    }
}

// The dump as its layout is worded: the hexadecimal columns as in Shift-JIS;
// in the character columns a character's bytes at its first column, then a
// blank for each of its columns on the line beyond its width; a column of a
// character begun on the line before a blank; a byte of no character a dot
// (so are the controls), other ASCII itself; blanks up to the cell after the
// columns.
std::string ReferenceDump(std::string_view s, uint32_t address, TCodePageId cp)
{
    static const char hex[] = "0123456789ABCDEF";
    const TReference r = Reference(s, cp);
    // The column of the first byte. At address 5 with 30 bytes, the next line gives (5 + 30 + 15)
    // / 16 = 3 lines.
    const uint32_t first = address % 16;
    const size_t lines = (first + s.size() + 15) / 16;
    std::string out;
    // The test for an empty range is needed: at address 5 the formula gives one line even for no
    // bytes.
    for (size_t k = 0; k < lines && !s.empty(); ++k) {
        // 8 digits of address, 2 blanks, 47 characters of hexadecimal columns and 2 blanks make
        // 59.
        std::string head(59, ' ');
        const uint32_t lineAddress = address - first + static_cast<uint32_t>(16 * k);
        for (int d = 0; d < 8; ++d)
            head[static_cast<size_t>(d)] = hex[(lineAddress >> (28 - 4 * d)) & 15];
        std::string chars;
        size_t cells = 0;
        for (size_t col = 0; col < 16; ++col) {
            // Signed, because columns before the first byte give a negative offset: with first
            // equal to 1, column 0 gives -1. Those columns get a blank, while columns after the
            // last byte are left to the padding at the end of the line.
            const int64_t at = static_cast<int64_t>(16 * k + col) - static_cast<int64_t>(first);
            if (at < 0 || at >= static_cast<int64_t>(s.size())) {
                if (at < 0)
                    chars += ' ', ++cells;
                continue;
            }
            const auto i = static_cast<size_t>(at);
            const auto b = static_cast<unsigned char>(s[i]);
            head[10 + 3 * col] = hex[b >> 4];
            head[11 + 3 * col] = hex[b & 15];
            // The dash sits between the eighth and ninth byte and is written only when the column
            // after it holds a byte, so a last line of 8 bytes has none.
            if (col == 8)
                head[33] = '-';
            if (r.types[i] == 'T') {
                size_t lead = i;
                while (r.types[lead] != 'L')
                    --lead;
                // True when the lead byte is more than col bytes back, which puts it before this
                // line's first column. With the lead in the last column of the line above, the
                // trail byte in column 0 gets a blank; a trail byte on its lead's own line has
                // been dealt with there.
                if (lead + col < i) // begun on the line before
                    chars += ' ', ++cells;
                continue;
            }
            if (r.types[i] == 'S') {
                // TAB, LF and CR are not binary but must be dots as well; written as they are,
                // they would break the line or shift its cells.
                chars += r.binary[i] || b < 0x20 ? '.' : static_cast<char>(b);
                ++cells;
                continue;
            }
            size_t length = 1;
            while (i + length < s.size() && r.types[i + length] == 'T')
                ++length;
            const std::string_view character = s.substr(i, length);
            // In EUC-JP the first byte decides: 8E starts a half-width katakana of one cell, and
            // other codes take two, including the three-byte ones after 8F.
            const size_t width = cp == EucJp ? (b == 0x8E ? 1 : 2)
                                             : static_cast<size_t>(CodePage::CellWidth(CodePage::Decode(cp, character)));
            // The number of the character's bytes that have their column on this line. A wide
            // three-byte character at column 0 has 3, so one blank follows it and it takes 3
            // cells. At column 15 it has 1, gets no blank and takes 2 cells, one beyond the
            // columns.
            const size_t here = std::min(length, 16 - col);
            chars += character;
            if (here > width)
                chars += std::string(here - width, ' ');
            cells += std::max(width, here);
        }
        // A character reaches at most one cell past the 16 columns, so cells stays within 17 and
        // the subtraction cannot wrap.
        out += head + chars + std::string(17 - cells, ' ') + "\r\n";
    }
    return out;
}

TEST_P(CodePageRandom, DumpAgreesWithItsLayout)
{
    const TCodePageId cp = GetParam();
    TMultiSource source(cp == Utf8 ? 1211 : 1212);
    for (int round = 0; round < 4000; ++round) {
        const std::string s = source.Next(240);
        // Three rounds in four use round % 16, which gives the starting columns that are not
        // multiples of 4. The remaining rounds draw large addresses that fill more of the eight
        // digits and may start in any column.
        const auto address = static_cast<uint32_t>(round % 4 == 0 ? source.Below(1u << 30) : round % 16);
        SCOPED_TRACE("bytes " + Hex(s) + " at " + std::to_string(address));
        ASSERT_EQ(Hex(ReferenceDump(s, address, cp)), Hex(DataToDump(s, address, cp)));
    }
}

// Every dump line takes 78 cells as a monospace font shows it: a byte of no
// character (a private code point) one cell; in UTF-8 each character as wide
// as it is; in EUC-JP the codes of the JIS tables two cells (they are the
// full-width set, whatever Unicode says of some of them), the half-width
// katakana one.
TEST_P(CodePageRandom, DumpLinesKeepTheirWidth)
{
    const TCodePageId cp = GetParam();
    TMultiSource source(cp == Utf8 ? 1011 : 1012);
    std::string dump;
    for (int round = 0; round < 3000; ++round) {
        const std::string s = source.Next(200);
        const auto address = static_cast<uint32_t>(source.Below(64));
        SCOPED_TRACE("bytes " + Hex(s) + " at " + std::to_string(address));
        DataToDump(s, address, dump, cp);
        for (size_t at = 0; at < dump.size();) {
            const size_t end = dump.find("\r\n", at);
            // The last line needs its line break too. Without this check, a missing one would send
            // the search on from a meaningless position.
            ASSERT_NE(std::string::npos, end);
            const std::string line = dump.substr(at, end - at);
            size_t cells = 0;
            for (size_t i = 0; i < line.size();) {
                // At least one byte is taken each time, so the loop moves on over bytes that begin
                // no character.
                const int length = std::max(1, CodePage::CharLength(cp, line, i));
                if (length == 1)
                    cells += 1;
                else if (cp == EucJp)
                    cells += line[i] == '\x8E' ? 1 : 2;
                else
                    cells += static_cast<size_t>(CodePage::CellWidth(CodePage::Decode(cp, line.substr(i, static_cast<size_t>(length)))));
                i += static_cast<size_t>(length);
            }
            // 59 cells for the address and hexadecimal columns and 17 for the characters. The line
            // break was cut off above and is not part of this number.
            ASSERT_EQ(76u, cells) << "line " << Hex(line);
            at = end + 2;
        }
    }
}

TEST_P(CodePageRandom, WritersInPartsGiveTheWholeView)
{
    const TCodePageId cp = GetParam();
    TMultiSource source(cp == Utf8 ? 1111 : 1112);
    std::string buffer, whole;
    for (int round = 0; round < 3000; ++round) {
        const std::string s = source.Next(200);
        const auto address = static_cast<uint32_t>(source.Below(64));
        // Cuts may fall inside a character, so a writer cannot judge the last bytes of a part
        // until the next one arrives.
        const std::vector<std::string_view> parts = RandomParts(s, source);
        std::string sizes;
        for (std::string_view part : parts)
            sizes += std::to_string(part.size()) + " ";
        SCOPED_TRACE("bytes " + Hex(s) + " in parts " + sizes);
        TDumpWriter dumpWriter(address, cp);
        std::string streamed;
        // The output is appended before the next call gets the same buffer to write in.
        for (std::string_view part : parts)
            streamed += dumpWriter.Write(part, buffer);
        // Finish settles bytes still waiting for a continuation and completes the last line. It
        // must come after the last part, and it is called even when there were no parts.
        streamed += dumpWriter.Finish(buffer);
        ASSERT_EQ(Hex(DataToDump(s, address, cp)), Hex(streamed)) << "dump at " << address;
        for (TViewMode mode : {vmText, vmCrystal, vmBinary}) {
            const bool option = round % 2 == 1;
            TViewWriter writer(mode, option, cp);
            streamed.clear();
            for (std::string_view part : parts)
                streamed += writer.Write(part, buffer);
            streamed += writer.Finish(buffer);
            // Compared with DataToNotation rather than DataToText, which may choose to show a
            // range raw. A tilde must therefore come out doubled even in a range without binary
            // bytes.
            if (mode == vmText)
                DataToNotation(s, option, whole, cp);
            else
                whole = mode == vmCrystal ? DataToCrystal(s, cp) : DataToBinary(s, cp);
            ASSERT_EQ(Hex(whole), Hex(streamed)) << "mode " << mode;
        }
        TNotationPartReader reader(cp);
        std::string read;
        DataToNotation(s, false, whole, cp);
        // The notation is cut anew, so a part can end inside a group, between the two digits of a
        // byte or between doubled tildes.
        for (std::string_view part : RandomParts(whole, source))
            read += reader.Read(part, buffer);
        // True means the text ended where a notation may end, with no group left open.
        ASSERT_TRUE(reader.Finish());
        ASSERT_EQ(Hex(s), Hex(read)) << "notation read in parts";
    }
}

// Runs each TEST_P above once per code page; without this the bodies would not run. The names come
// from SwitchName and must be distinct and fit for a test name.
INSTANTIATE_TEST_SUITE_P(CodePages, CodePageRandom, ::testing::Values(Utf8, EucJp),
                         [](const auto& info) { return std::string(CodePage::SwitchName(info.param)); });

// ---------------------------------------------------------------------------
// Blocks

TEST(CodePageViews, BlocksNeverEndInsideACharacter)
{
    const std::string x(1024, 'x');
    // A block is cut after 1024 bytes and then lengthened to the end of a character it would
    // split. With 1023 fillers before E3 81 82 the cut falls after E3, two more bytes are taken,
    // and the sizes are 1026 and 4. E3 41 is no character, so there the cut stays at 1024.
    struct TCase {
        TCodePageId cp;
        const char* name;
        std::string stream;
        std::vector<size_t> sizes;
    } cases[] = {
        {Utf8, "three-byte character across the cut", x.substr(0, 1023) + A + "tail", {1026, 4}},
        {Utf8, "four-byte character across the cut", x.substr(0, 1022) + By("F0 9F 98 80") + "t", {1026, 1}},
        {Utf8, "character ending at the cut", x.substr(0, 1021) + A + "tail", {1024, 4}},
        {Utf8, "cut sequence stays where it is", x.substr(0, 1023) + By("E3 41") + "tail", {1024, 5}},
        {Utf8, "a lead byte after the cut begins the next block", x.substr(0, 1023) + By("E3") + A, {1024, 3}},
        {EucJp, "two-byte code across the cut", x.substr(0, 1023) + EA + "tail", {1025, 4}},
        {EucJp, "three-byte code across the cut", x.substr(0, 1022) + By("8F B0 A1") + "t", {1025, 1}},
        {EucJp, "even run of codes ending at the cut", x.substr(0, 1020) + EA + EI + "t", {1024, 1}},
        {EucJp, "CR LF across the cut", x.substr(0, 1023) + "\r\nab", {1025, 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(DisplayName(c.cp)) + ": " + c.name);
        TInfoList list;
        // Has to be set before SplitStream, which uses it to decide where a block may end.
        list.SetCodePage(c.cp);
        TMemoryStream stream(c.stream);
        list.SplitStream(stream, -1, 1024);
        std::vector<size_t> sizes;
        std::string all;
        for (int32_t i = 0; i < list.Count(); ++i) {
            TInfoBlock b;
            list.GetItem(i, b);
            sizes.push_back(static_cast<size_t>(b.Size));
            all.append(b.Data, static_cast<size_t>(b.Size));
        }
        EXPECT_EQ(c.sizes, sizes);
        // Sizes alone could be right with the wrong bytes; joined, the blocks must give back the
        // whole stream without loss or repetition.
        EXPECT_EQ(Hex(c.stream), Hex(all));
    }
}

TEST(CodePageViews, ListViewsUseTheListsCodePage)
{
    TInfoList list;
    list.Add(TInfoBlock{A.data(), static_cast<int32_t>(A.size()), "0"});
    // In Shift-JIS the pair E3 81 is taken first, which leaves 82 as a lead byte with nothing
    // after it.
    EXPECT_TRUE(list.IsNotation(0)) << "read as Shift-JIS, あ in UTF-8 holds a lone lead byte";
    // Changes how the stored bytes are viewed, not the bytes: the same item stops needing the
    // notation.
    list.SetCodePage(Utf8);
    EXPECT_FALSE(list.IsNotation(0));
    EXPECT_EQ(A, list.GetItemText(0));
    EXPECT_EQ(A, list.GetItemCrystal(0));
    // The item shows no notation and BinaryOperation has not been turned on, so the tildes and
    // digits are stored as seven bytes of plain text in all.
    list.SetItemText(0, A + "~00~");
    TInfoBlock b;
    list.GetItem(0, b);
    EXPECT_EQ(A + "~00~", std::string(b.Data, static_cast<size_t>(b.Size))) << "shown without notation, read so";
    list.SetItemText(0, A + "~~");
    // From here on the same text is read as notation: ~00~ becomes the single byte 00, where it
    // was kept literally before.
    list.SetBinaryOperation(true);
    list.SetItemText(0, A + "~00~");
    list.GetItem(0, b);
    EXPECT_EQ(A + By("00"), std::string(b.Data, static_cast<size_t>(b.Size))) << "read in the notation it shows";
    TInfoList copy;
    // A copy has to take over the code page along with the items, or it would show the same bytes
    // differently.
    copy.Assign(&list);
    EXPECT_EQ(Utf8, copy.CodePage());
    // The dump as shown ends without a line break, whatever its lines' length.
    const std::string dump = list.GetItemDump(0);
    // The item's dump leaves out the last line break that DataToDump writes. Reading it back must
    // not depend on that line break, as the next check shows.
    EXPECT_EQ(DataToDump(A + By("00"), 0, Utf8), dump + "\r\n");
    EXPECT_EQ(A + By("00"), DumpToData(dump));
}

} // namespace
