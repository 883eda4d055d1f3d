/*
 * Tests the conversions between bytes and their views: text with hexadecimal groups between
 * tildes, Crystal, Binary and the address dump, and the way back from text and dump to bytes.
 * Tables of worked cases come first; then random bytes go through the conversions and are compared
 * with slow reference functions that apply the rules position by position. Results depend on the
 * lead-byte set, which is shared state in CodePage, so the tests run in a fixture that sets and
 * restores it. The last tests handle dumps in random parts and demand the same result as for the
 * whole.
 */
#include "lists/Representation.h"
#include "platform/CodePage.h"

#include "HexBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {



// Every test starts with CP932's lead bytes and gives back whatever set was in
// effect, so that a test that empties the set cannot leak into the next one.
class RepresentationTest : public ::testing::Test {
protected:
    void SetUp() override { FSaved = CodePage::SetLeadBytes(CodePage::Cp932LeadBytes()); }
    void TearDown() override { CodePage::SetLeadBytes(FSaved); }

private:
    CodePage::TByteSet FSaved{};
};

// Runs a test with no lead bytes at all. The base SetUp has to run first, because it stores the
// earlier set. The return value of the second SetLeadBytes is dropped, so TearDown restores the
// set from before the test and not CP932's.
class RepresentationNoLeadBytesTest : public RepresentationTest {
protected:
    void SetUp() override
    {
        RepresentationTest::SetUp();
        CodePage::SetLeadBytes(CodePage::NoLeadBytes());
    }
};

// ---------------------------------------------------------------------------
// Text, Crystal and Binary views of one range

struct TViewCase {
    const char* name;
    std::string bytes;
    std::string text;         // DataToText without DataOption
    std::string textOption;   // DataToText with DataOption
    std::string crystal;
    std::string binary;
};

void CheckViews(const std::vector<TViewCase>& cases)
{
    for (const TViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, DataToText(c.bytes, false));
        EXPECT_EQ(c.textOption, DataToText(c.bytes, true));
        EXPECT_EQ(c.crystal, DataToCrystal(c.bytes));
        EXPECT_EQ(c.binary, DataToBinary(c.bytes));
        EXPECT_EQ(c.bytes.size(), DataToBinary(c.bytes).size());
    }
}

TEST_F(RepresentationTest, ViewsOfWorkedExamplesAndEdgeCases)
{
    // Three rules explain the less obvious rows. A range uses notation once it holds a binary
    // byte, or a control byte when DataOption is set, and then a literal tilde is doubled. A lead
    // byte without a valid trail is binary, and so is a CR right after it: in 61 81 0D 0A the
    // bytes 81 and 0D go into the group while 0A stays text. A trail byte 7E belongs to its
    // character and is neither doubled nor a delimiter.
    CheckViews({
        {"abc CR LF: raw, option puts the break in a group", By("61 62 63 0D 0A"), "abc\r\n", "abc~0D0A~",
         "abc\r\n", "abc\r\n"},
        {"ab 00 01 cd: one group, one blank, two dots", By("61 62 00 01 63 64"), "ab~0001~cd", "ab~0001~cd",
         "ab cd", "ab..cd"},
        {"a ~ 00 b: tilde doubled once notation is used", By("61 7E 00 62"), "a~~~00~b", "a~~~00~b", "a~ b",
         "a~.b"},
        {"a~b without binary: tilde stays single", "a~b", "a~b", "a~b", "a~b", "a~b"},
        {"tab only with option", "a\tb", "a\tb", "a~09~b", "a\tb", "a\tb"},
        {"[00]ab: leading run vanishes in Crystal", By("00 61 62"), "~00~ab", "~00~ab", "ab", ".ab"},
        {"ab[00]: trailing run vanishes in Crystal", By("61 62 00"), "ab~00~", "ab~00~", "ab", "ab."},
        {"a[00 00]b: inner run is one blank", By("61 00 00 62"), "a~0000~b", "a~0000~b", "a b", "a..b"},
        {"every always-binary class", By("7F 80 A0 FD FE FF 0B 0C 1F"), "~7F80A0FDFEFF0B0C1F~",
         "~7F80A0FDFEFF0B0C1F~", "", "........."},
        {"lone lead byte at the end", By("61 81"), "a~81~", "a~81~", "a", "a."},
        {"61 81 0D 0A: lead and CR binary, LF not", By("61 81 0D 0A"), "a~810D~\n", "a~810D0A~", "a \n",
         "a..\n"},
        {"double-byte character is text", By("82 A0 41"), By("82 A0 41"), By("82 A0 41"), By("82 A0 41"),
         By("82 A0 41")},
        {"lead followed by a blank forms a character", By("81 20 31"), By("81 20 31"), By("81 20 31"),
         By("81 20 31"), By("81 20 31")},
        {"tilde as trail byte is not doubled", By("81 7E 00"), "\x81~~00~", "\x81~~00~", "\x81~", "\x81~."},
        {"lead lead lead CR: third lead has no trail", By("81 81 81 0D"), "\x81\x81~810D~", "\x81\x81~810D~",
         "\x81\x81", "\x81\x81.."},
        {"lead then 00", By("81 00 41"), "~8100~A", "~8100~A", "A", "..A"},
        {"lead then FD: FD lies outside the trail range", By("E0 FD 41"), "~E0FD~A", "~E0FD~A", "A", "..A"},
        {"last trail byte FC", By("FC FC"), By("FC FC"), By("FC FC"), By("FC FC"), By("FC FC")},
        {"katakana A1..DF are single-byte text", By("A1 B1 DF"), By("A1 B1 DF"), By("A1 B1 DF"),
         By("A1 B1 DF"), By("A1 B1 DF")},
        {"empty range", "", "", "", "", ""},
    });
}

TEST_F(RepresentationNoLeadBytesTest, LeadBytesAreTextWithoutADoubleByteCodePage)
{
    CheckViews({
        {"lone 81 at the end", By("61 81"), By("61 81"), By("61 81"), By("61 81"), By("61 81")},
        {"81 CR LF", By("61 81 0D 0A"), By("61 81 0D 0A"), "a\x81~0D0A~", By("61 81 0D 0A"),
         By("61 81 0D 0A")},
        {"9F E0 FC", By("9F E0 FC"), By("9F E0 FC"), By("9F E0 FC"), By("9F E0 FC"), By("9F E0 FC")},
        {"80 A0 FD stay binary", By("80 A0 FD 41"), "~80A0FD~A", "~80A0FD~A", "A", "...A"},
    });
    EXPECT_EQ(mbSingleByte, DataByteType(By("82 A0"), 0));
    // Under CP932 the first tilde would be the trail of 81 and the last one would stand alone, so
    // the text would come back unchanged. Here both are delimiters, and 41 is read as "A".
    EXPECT_EQ(By("81 41"), TextToData("\x81~41~", true)) << "the tilde is no trail byte any more";
}

TEST_F(RepresentationTest, NotationIsDecidedPerRangeInArrays)
{
    const std::string plain = "abc", binary = By("61 00 62");
    EXPECT_EQ("abca~00~b", DataArrayToText({plain, binary}, false));
    EXPECT_EQ("abc~0D~", DataArrayToText({plain, "\r"}, true));
    EXPECT_EQ("abca b", DataArrayToCrystal({plain, binary}));
    EXPECT_EQ("abca.b", DataArrayToBinary({plain, binary}));
    // A character split over two ranges is two binary bytes in the per-range
    // views, but the dump joins the ranges first.
    const std::string lead = By("82"), trail = By("A0");
    // Each range closes its own group, which is why two tildes meet in the middle. Joined first,
    // the two bytes would be one character and need no notation.
    EXPECT_EQ("~82~~A0~", DataArrayToText({lead, trail}, false));
    EXPECT_EQ("..", DataArrayToBinary({lead, trail}));
    EXPECT_EQ(DataToDump(By("82 A0"), 0x10), DataArrayToDump({lead, trail}, 0x10));
    EXPECT_EQ("", DataArrayToText({}, false));
    EXPECT_EQ("", DataArrayToDump({}, 0));
}

TEST_F(RepresentationTest, NotationDataFlags)
{
    struct TCase {
        const char* name;
        std::string bytes;
        // Expected results of IsBinaryData, then of IsNotationData without and with control bytes
        // counted. A tilde alone asks for no notation; CR, LF and tab do so in the last column.
        bool binary, notation, notationWithControls;
    } cases[] = {
        {"empty", "", false, false, false},
        {"plain text", "abc~", false, false, false},
        {"CR LF and tab", "a\r\n\tb", false, false, true},
        {"double-byte character", By("82 A0"), false, false, false},
        {"00", By("41 00"), true, true, true},
        {"lone lead", By("41 81"), true, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.binary, IsBinaryData(c.bytes));
        EXPECT_EQ(c.notation, IsNotationData(c.bytes, false));
        EXPECT_EQ(c.notationWithControls, IsNotationData(c.bytes, true));
    }
}

TEST_F(RepresentationTest, IsBinaryBytePositions)
{
    // One letter a position: b binary, t text.
    struct TCase {
        const char* name;
        std::string bytes;
        // In 81 81 81 0D the first two bytes pair up, the third finds no trail in 0D, and both of
        // these are binary: "ttbb". In 81 81 0D the CR follows a complete character and stays
        // text.
        const char* expected;
    } cases[] = {
        {"61 81 0D 0A", By("61 81 0D 0A"), "tbbt"},
        {"81 81 0D: a pair, then CR", By("81 81 0D"), "ttt"},
        {"81 81 81 0D", By("81 81 81 0D"), "ttbb"},
        {"81 41 81 0D", By("81 41 81 0D"), "ttbb"},
        {"81 00 41", By("81 00 41"), "bbt"},
        {"82 A0 09", By("82 A0 09"), "ttt"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got;
        for (size_t p = 0; p < c.bytes.size(); ++p)
            got += IsBinaryByte(c.bytes, static_cast<int64_t>(p)) ? 'b' : 't';
        EXPECT_EQ(c.expected, got);
        EXPECT_FALSE(IsBinaryByte(c.bytes, -1));
        EXPECT_FALSE(IsBinaryByte(c.bytes, static_cast<int64_t>(c.bytes.size())));
    }
}

// ---------------------------------------------------------------------------
// The character rule

std::string TypesOf(std::string_view bytes)
{
    // The letters are indexed by the enumeration's value, so their order must stay single, lead,
    // trail.
    static const char letter[] = {'S', 'L', 'T'};
    std::string out;
    for (size_t p = 0; p < bytes.size(); ++p)
        out += letter[DataByteType(bytes, static_cast<int64_t>(p))];
    return out;
}

TEST_F(RepresentationTest, CharacterRule)
{
    // Characters pair up from the left, so what a byte is depends on the run before it. In 81 81
    // 81 41 the third 81 starts a new character (LTLT); without the 41 it has no trail and is
    // single (LTS).
    struct TCase {
        const char* name;
        std::string bytes;
        const char* types;
    } cases[] = {
        {"pair then single", By("82 A0 41"), "LTS"},
        {"run of leads pairs from the left", By("81 81 81 41"), "LTLT"},
        {"odd run of leads at the end", By("81 81 81"), "LTS"},
        {"lead and blank", By("81 20"), "LT"},
        {"lead and CR", By("81 0D"), "SS"},
        {"lead and 00", By("81 00"), "SS"},
        {"00 stops nothing before it", By("41 00 82 A0"), "SSLT"},
        {"lead and tilde", By("81 7E"), "LT"},
        {"lead and FD", By("82 FD"), "SS"},
        {"E0 FC", By("E0 FC"), "LT"},
        {"A0 is no lead", By("A0 82"), "SS"},
        {"single lead byte", By("81"), "S"},
        {"pair whose trail is a lead, then CR", By("81 81 0D"), "LTS"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.types, TypesOf(c.bytes));
        // TextByteType counts positions from 1 and DataByteType from 0, so p + 1 names the same
        // byte.
        for (size_t p = 0; p < c.bytes.size(); ++p)
            EXPECT_EQ(DataByteType(c.bytes, static_cast<int64_t>(p)),
                      TextByteType(c.bytes, static_cast<int64_t>(p + 1)));
        EXPECT_EQ(mbSingleByte, DataByteType(c.bytes, -1));
        EXPECT_EQ(mbSingleByte, DataByteType(c.bytes, static_cast<int64_t>(c.bytes.size())));
    }
}

TEST_F(RepresentationTest, TextCharPosSkipsTrailBytes)
{
    // The bytes are 81 7E 61 7E. The tilde at position 2 is a trail byte and is passed over, so
    // the search gives 4. Positions count from 1, and 0 means not found.
    const std::string text = "\x81~a~";
    EXPECT_EQ(4, TextCharPos('~', text, 1));
    EXPECT_EQ(4, TextCharPos('~', text, 4));
    EXPECT_EQ(0, TextCharPos('~', text, 5));
    EXPECT_EQ(3, TextCharPos('A', By("82 41 41"), 1));
    EXPECT_EQ(0, TextCharPos('~', "", 1));
}

// ---------------------------------------------------------------------------
// Text to bytes

TEST_F(RepresentationTest, TextToData)
{
    // The reading is all or nothing: with one broken group or unpaired tilde the text comes back
    // as typed. In "~41~~" the group is good, but the tilde after it has no partner, so not even
    // the "A" is delivered. In "a~~~00~b" the first two tildes give one tilde and the third opens
    // the group.
    struct TCase {
        const char* name;
        std::string text;
        bool binaryOperation;
        std::string expected;
    } cases[] = {
        {"~41~", "~41~", true, "A"},
        {"~4142~x~~", "~4142~x~~", true, By("41 42 78 7E")},
        {"odd digit count is stored unchanged", "a~4~b", true, "a~4~b"},
        {"not hexadecimal is stored unchanged", "x~zz~y", true, "x~zz~y"},
        {"a~~~00~b reads back", "a~~~00~b", true, By("61 7E 00 62")},
        {"lone tilde leaves the whole text", "a~b", true, "a~b"},
        {"~~ is one tilde", "a~~b", true, "a~b"},
        {"group in ordinary text", "a~41~b", true, "aAb"},
        {"lower-case digits", "~0a0d~", true, By("0A 0D")},
        {"two groups side by side", "~0D0A~~0D0A~", true, By("0D 0A 0D 0A")},
        {"a lone tilde after a good group spoils all", "~41~~", true, "~41~~"},
        {"blank inside a group", "~ 1~", true, "~ 1~"},
        {"without BinaryOperation the text is kept", "~41~", false, "~41~"},
        {"without notation", "abc\r\n", true, "abc\r\n"},
        {"tilde as trail byte is no delimiter", "\x81~41", true, "\x81~41"},
        {"trail tilde, then a group", "\x81~x~41~", true, By("81 7E 78 41")},
        {"pair with lead trail, then a group", "\x81\x81~41~", true, By("81 81 41")},
        {"empty text", "", true, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, TextToData(c.text, c.binaryOperation));
    }
}

// The reading that keeps what it can: every intact group and "~~" gives its
// bytes, a broken group stays as typed, and the reading goes on in step with
// the groups after it.
TEST_F(RepresentationTest, TextToDataKeeping)
{
    struct TCase {
        const char* name;
        std::string text;
        std::string expected;
        // Offset, counted from 0, of the first tilde that could not be read as notation; -1 when
        // nothing was broken.
        int64_t broken;
    } cases[] = {
        {"a whole notation reads as TextToData", "a~~~00~b~0D0A~", By("61 7E 00 62 0D 0A"), -1},
        {"closing tilde deleted before text", "x~0001y~02~z", "x~0001y" + By("02") + "z", 1},
        {"closing tilde deleted before an escaped tilde", "~00xy~~~01~", "~00xy~" + By("01"), 0},
        {"opening tilde deleted", "a00~x~01~", "a00~x" + By("01"), 3},
        {"a group typed short stands with both tildes", "a~4~b~00~", "a~4~b" + By("00"), 1},
        {"a group typed short right before a group", "x~4~~41~", "x~4~A", 1},
        {"a stray tilde in text", "ab~cd ~00~", "ab~cd " + By("00"), 2},
        {"a last tilde alone", "~00~x~", By("00") + "x~", 5},
        {"not hexadecimal", "x~zz~y", "x~zz~y", 1},
        {"only the first broken place is named", "~zz~00~q~", "~zz" + By("00") + "q~", 0},
        {"a tilde as trail byte is no delimiter", "\x81~~00~", By("81 7E 00"), -1},
        {"a broken group around a double-byte character", "~\x82\xa0~41~", "~\x82\xa0" "A", 0},
        {"empty text", "", "", -1},
    };
    // In "x~0001y~02~z" the tilde at 1 finds no closing partner after its digits, so it stands as
    // typed with "0001y"; the tilde at 7 starts a fresh group and gives 02. In "x~4~~41~" the
    // short group keeps both of its tildes, which leaves "~41~" whole.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TNotationReading r = TextToDataKeeping(c.text);
        EXPECT_EQ(Hex(c.expected), Hex(r.Bytes));
        EXPECT_EQ(c.broken, r.Broken);
        // With a broken place TextToData would return the whole text unchanged, so the two readers
        // can be compared when there is none.
        if (r.Broken < 0) {
            EXPECT_EQ(Hex(TextToData(c.text, true)), Hex(r.Bytes));
        }
    }
}

// ---------------------------------------------------------------------------
// Dump

// One line of a dump: the address, the hexadecimal columns from position 11,
// the character columns from position 60 and position 76.
std::string DumpLine(const char* address, std::string hex, std::string chars, char pos76 = ' ')
{
    // Sixteen pairs and fifteen separators are 16 * 3 - 1 = 47 characters. The whole line has 8 +
    // 2 + 47 + 2 + 16 + 1 + 2 = 78, a length that later tests rely on. The last character before
    // the break is blank unless a double-byte character starts in column 16.
    hex.resize(47, ' ');
    chars.resize(16, ' ');
    return std::string(address) + "  " + hex + "  " + chars + pos76 + "\r\n";
}

TEST_F(RepresentationTest, DataToDumpLayout)
{
    // The address is rounded down to a multiple of 16, and the columns before the first byte stay
    // blank: $4001 prints 00004000 with one empty column. The hyphen stands before column 9 if
    // that column and the range have a byte there. A character split by the line end shows its
    // trail at position 76; on the next line that byte appears in hexadecimal, but its character
    // cell is blank.
    struct TCase {
        const char* name;
        std::string bytes;
        uint32_t address;
        std::string expected;
    } cases[] = {
        {"abc CR LF at 0", By("61 62 63 0D 0A"), 0, DumpLine("00000000", "61 62 63 0D 0A", "abc..")},
        {"abc CR LF at $4001", By("61 62 63 0D 0A"), 0x4001,
         DumpLine("00004000", "   61 62 63 0D 0A", " abc..")},
        {"eight bytes: column 9 empty, no separator", "ABCDEFGH", 0,
         DumpLine("00000000", "41 42 43 44 45 46 47 48", "ABCDEFGH")},
        {"nine bytes: separator", "ABCDEFGHI", 0,
         DumpLine("00000000", "41 42 43 44 45 46 47 48-49", "ABCDEFGHI")},
        {"starts in column 9: separator", "I", 8, DumpLine("00000000", std::string(23, ' ') + "-49", "        I")},
        {"starts in column 10: no separator on the first line", "JKLMNOPQ", 9,
         DumpLine("00000000", std::string(27, ' ') + "4A 4B 4C 4D 4E 4F 50", "         JKLMNOP") +
             DumpLine("00000010", "51", "Q")},
        {"character in column 16, its trail at 76", std::string(15, 'A') + By("82 A0") + "B", 0,
         DumpLine("00000000", "41 41 41 41 41 41 41 41-41 41 41 41 41 41 41 82", std::string(15, 'A') + "\x82",
                  '\xA0') +
             DumpLine("00000010", "A0 42", " B")},
        {"lone lead in column 16", std::string(15, 'A') + By("81"), 0,
         DumpLine("00000000", "41 41 41 41 41 41 41 41-41 41 41 41 41 41 41 81", std::string(15, 'A') + ".")},
        {"pair inside a line", By("41 82 A0 42"), 0, DumpLine("00000000", "41 82 A0 42", "A\x82\xA0" "B")},
        {"controls and binary bytes are dots", By("09 0D 00 7F 80 A0 FF 81 0D 7E"), 0,
         DumpLine("00000000", "09 0D 00 7F 80 A0 FF 81-0D 7E", ".........~")},
        {"address wraps", "0123456789abcdefXY", 0xFFFFFFF8,
         DumpLine("FFFFFFF0", std::string(23, ' ') + "-30 31 32 33 34 35 36 37", "        01234567") +
             DumpLine("00000000", "38 39 61 62 63 64 65 66-58 59", "89abcdefXY")},
        {"empty range", "", 0x1234, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, DataToDump(c.bytes, c.address));
    }
}

TEST_F(RepresentationTest, DumpAtOddAddressPositions)
{
    const std::string dump = DataToDump(By("61 62 63 0D 0A"), 0x4001);
    ASSERT_EQ(78u, dump.size());
    EXPECT_EQ("00004000", dump.substr(0, 8));
    EXPECT_EQ(std::string(5, ' '), dump.substr(8, 5)) << "blanks through position 13";
    EXPECT_EQ("61 62 63 0D 0A", dump.substr(13, 14));
    EXPECT_EQ("abc..", dump.substr(60, 5));
}

TEST_F(RepresentationTest, DumpLineCountAndSeparatorForEveryOffset)
{
    for (uint32_t address = 0; address < 16; ++address) {
        for (size_t n = 1; n <= 40; ++n) {
            SCOPED_TRACE("address " + std::to_string(address) + ", " + std::to_string(n) + " bytes");
            const std::string dump = DataToDump(std::string(n, 'x'), 0x100 + address);
            // Rounds up: address 15 with 2 bytes reaches column 17, and (15 + 2 + 15) / 16 gives 2
            // lines.
            const size_t lines = (address + n + 15) / 16;
            ASSERT_EQ(lines * 78, dump.size());
            for (size_t k = 0; k < lines; ++k) {
                const std::string line = dump.substr(k * 78, 78);
                // Byte index of column 9 on this line, counted from the range's start.
                const int64_t column9 = static_cast<int64_t>(k * 16 + 8) - static_cast<int64_t>(address);
                // The index is negative on the first line when the range starts after column 9:
                // address 9 gives 8 - 9 = -1, so no hyphen is due.
                const bool holdsColumn9 = column9 >= 0 && column9 < static_cast<int64_t>(n);
                // Columns start at index 10 and take three characters each, so column 9 starts at
                // 34 and its separator is at 33.
                EXPECT_EQ(holdsColumn9 ? '-' : ' ', line[33]) << "line " << k;
                EXPECT_EQ("\r\n", line.substr(76));
            }
        }
    }
    EXPECT_EQ(154u, DataToDump(std::string(32, 'x'), 0).size() - 2) << "a 32-byte block as shown";
}

TEST_F(RepresentationTest, DumpToDataReadingRules)
{
    const std::string shown = DumpLine("00000000", "61 62 63 0D 0A", "abc..").substr(0, 76);
    std::string broken = shown;
    broken.replace(broken.find("63"), 2, "6G");
    // The reader goes by double blanks, not by fixed columns: digits run from the first gap to the
    // second, and the rest up to CR LF is skipped. In the case with a lone LF no line ends there,
    // so 63 counts as part of the character column. A bad pair ends the reading for good, even
    // with intact lines after it.
    struct TCase {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"first line as shown, without its break", shown, By("61 62 63 0D 0A")},
        {"63 changed to 6G stops there", broken, By("61 62")},
        {"only the gaps and the breaks matter", "xx  61 62 63  junk\r\nyy  64 65  zz", By("61 62 63 64 65")},
        {"either case of digits", "x  0a 0B  z", By("0A 0B")},
        {"edits in the character column have no effect", "00000000  41 42  ZZZZ", "AB"},
        {"a bad pair ends the whole reading", "xx  61 6G  a\r\nyy  62  b", By("61")},
        {"LF alone is no line break", "xx  61 62  a\nyy  63  b", By("61 62")},
        {"no gap after the digits reads nothing of that line", "xx  61 62", ""},
        {"separator before the first digit", "00000000                          -49 4A  x", "IJ"},
        {"no gap at all", "0000000061", ""},
        {"empty text", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, DumpToData(c.text));
    }
}

// Where an edited dump stops being read, for the question that comes before
// a block is cut there.
TEST_F(RepresentationTest, DumpStopOffset)
{
    const std::string first = DumpLine("00000000", "41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50", "ABCDEFGHIJKLMNOP");
    const std::string second = DumpLine("00000010", "51 52", "QR");
    const std::string shown = first + second.substr(0, second.size() - 2);
    std::string badPair = shown;
    badPair.replace(first.size() + 13, 2, "5G");
    // The middle line has one gap, so the reader takes the next gap from the line after it and
    // meets the line break among the digits.
    std::string noSecondGap = first + "00000010  51 52\r\n" + second;
    struct TCase {
        const char* name;
        std::string text;
        // Offset of the start of the line in which reading stops, not of the bad pair itself; -1
        // when nothing is lost.
        int64_t stop;
    } cases[] = {
        {"a dump as shown reads to its end", shown, -1},
        {"a bad pair stops its line", badPair, static_cast<int64_t>(first.size())},
        {"a bad pair in the first line", "00000000  4G  x\r\n" + second, 0},
        {"a line without its second gap runs into the next", noSecondGap, static_cast<int64_t>(first.size())},
        {"a line of blanks stops the lines after it", first + "      \r\n" + second,
         static_cast<int64_t>(first.size())},
        {"a line of blanks at the end loses nothing", first + "      ", -1},
        {"the dump of an empty block", "00000000       ", -1},
        {"a bad pair in the last line", first + "00000010  5G 52", static_cast<int64_t>(first.size())},
        {"a line without any gap is passed over", first + "garbage\r\n" + second, -1},
        {"an empty text", "", -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.stop, DumpStopOffset(c.text));
    }
}

// ---------------------------------------------------------------------------
// Randomised checks: the one-pass classification against the rules applied
// position by position, and the round trips of the editable views.

// The character rule exactly as it is worded, one position at a time.
TByteType NaiveByteType(std::string_view s, int64_t p)
{
    const int64_t n = static_cast<int64_t>(s.size());
    auto at = [&](int64_t i) { return static_cast<unsigned char>(s[static_cast<size_t>(i)]); };
    auto isLead = [](unsigned char b) { return CodePage::IsLeadByte(b); };
    auto isTrail = [](unsigned char b) { return b >= 0x20 && b <= 0xFC; };
    if (p < 0 || p >= n || at(p) == 0)
        return mbSingleByte;
    if (p == 0)
        return n >= 2 && isLead(at(0)) && isTrail(at(1)) ? mbLeadByte : mbSingleByte;
    // Counts the unbroken chain of lead and valid trail pairs that ends at p. Characters pair up
    // from the left end of that chain, so an odd count makes p a trail. In 81 81 81 41, position 3
    // has a chain of 3 and is a trail; position 2 has a chain of 2 and starts a character.
    int k = 0;
    for (int64_t q = p - 1; q >= 0; --q) {
        if (!(isLead(at(q)) && isTrail(at(q + 1))))
            break;
        ++k;
    }
    if (k % 2 == 1)
        return mbTrailByte;
    return p < n - 1 && isLead(at(p)) && isTrail(at(p + 1)) ? mbLeadByte : mbSingleByte;
}

bool Binary(std::string_view s, size_t p)
{
    return IsBinaryByte(s, static_cast<int64_t>(p));
}

std::string ReferenceBinary(std::string_view s)
{
    std::string out;
    for (size_t p = 0; p < s.size(); ++p)
        out += Binary(s, p) ? '.' : s[p];
    return out;
}

std::string ReferenceCrystal(std::string_view s)
{
    std::string out;
    for (size_t p = 0; p < s.size(); ++p) {
        // A run of binary bytes is decided at its last byte: one blank if text came before and
        // text follows. In 61 00 00 62 the first 00 adds nothing and the second adds the blank; a
        // run at either end of the range vanishes.
        if (!Binary(s, p))
            out += s[p];
        else if (!out.empty() && p + 1 < s.size() && !Binary(s, p + 1))
            out += ' ';
    }
    return out;
}

// Writes notation in any case, even for a range that would not need it, so a tilde in plain text
// is doubled here while DataToText leaves it single.
std::string ReferenceNotation(std::string_view s, bool dataOption)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // True while a group is open. One group takes a whole run of bytes; a tilde is written at the
    // change between group and text, and once more at the end if the group is still open.
    bool inside = false;
    for (size_t p = 0; p < s.size(); ++p) {
        const unsigned char b = static_cast<unsigned char>(s[p]);
        if (Binary(s, p) || (dataOption && b < 0x20)) {
            if (!inside)
                out += '~';
            inside = true;
            out += hex[b >> 4];
            out += hex[b & 15];
            continue;
        }
        if (inside)
            out += '~';
        inside = false;
        out += s[p];
        // The trail byte is copied together with its lead, past the tilde test; otherwise the 7E
        // in 81 7E would be doubled and spoil the reading back.
        if (DataByteType(s, static_cast<int64_t>(p)) == mbLeadByte)
            out += s[++p];
        else if (b == '~')
            out += '~';
    }
    if (inside)
        out += '~';
    return out;
}

// Random byte strings rich in the bytes the rules treat specially.
class TByteSource {
public:
    explicit TByteSource(uint32_t seed) : FRandom(seed) {}
    std::string Next(size_t maxLength)
    {
        // Uniform bytes would seldom put a lead byte next to one of the bytes that the rules
        // single out, so on average three in four are drawn from this table and the fourth may
        // have any value.
        static const unsigned char special[] = {0x81, 0x82, 0x9F, 0xE0, 0xEF, 0xFC, 0x20, 0x40, 0x41, 0x7E, 0x7F,
                                                0xA0, 0xA1, 0xDF, 0x0D, 0x0A, 0x09, 0x00, 0x1F, 0x80, 0xFD, 0xFF};
        std::string s(std::uniform_int_distribution<size_t>(0, maxLength)(FRandom), '\0');
        for (char& c : s) {
            if (std::uniform_int_distribution<int>(0, 3)(FRandom) == 0)
                c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(FRandom));
            else
                c = static_cast<char>(special[std::uniform_int_distribution<size_t>(0, sizeof special - 1)(FRandom)]);
        }
        return s;
    }
    uint32_t Address() { return std::uniform_int_distribution<uint32_t>()(FRandom); }
    bool Flag() { return std::uniform_int_distribution<int>(0, 1)(FRandom) == 1; }

private:
    std::mt19937 FRandom;
};

void CheckClassificationAgainstReference(uint32_t seed)
{
    TByteSource source(seed);
    for (int round = 0; round < 20000; ++round) {
        const std::string s = source.Next(24);
        SCOPED_TRACE("bytes " + Hex(s));
        bool anyBinary = false, anyControl = false;
        for (size_t p = 0; p < s.size(); ++p) {
            ASSERT_EQ(NaiveByteType(s, static_cast<int64_t>(p)), DataByteType(s, static_cast<int64_t>(p)))
                << "position " << p;
            anyBinary = anyBinary || Binary(s, p);
            anyControl = anyControl || static_cast<unsigned char>(s[p]) < 0x20;
        }
        ASSERT_EQ(anyBinary, IsBinaryData(s));
        ASSERT_EQ(anyBinary || anyControl, IsNotationData(s, true));
        ASSERT_EQ(ReferenceBinary(s), DataToBinary(s));
        ASSERT_EQ(ReferenceCrystal(s), DataToCrystal(s));
        std::string notation;
        for (bool option : {false, true}) {
            DataToNotation(s, option, notation);
            ASSERT_EQ(ReferenceNotation(s, option), notation) << "DataOption " << option;
        }
    }
}

TEST_F(RepresentationTest, OnePassClassificationAgreesWithPositionRules)
{
    CheckClassificationAgainstReference(20240601);
}

TEST_F(RepresentationNoLeadBytesTest, OnePassClassificationAgreesWithPositionRules)
{
    CheckClassificationAgainstReference(7);
}

void CheckRoundTrips(uint32_t seed)
{
    TByteSource source(seed);
    // Kept over all rounds, so a conversion that appended to its buffer instead of replacing the
    // content would soon fail.
    std::string viaNotation, dump;
    for (int round = 0; round < 20000; ++round) {
        const std::string s = source.Next(60);
        const bool option = source.Flag();
        const uint32_t address = source.Address();
        SCOPED_TRACE("bytes " + Hex(s) + (option ? " with DataOption" : ""));
        const std::string text = DataToText(s, option);
        // Without notation DataToText returns the bytes as they are, and such text must not go
        // through TextToData: a raw "a~~b" would come back as "a~b".
        if (IsNotationData(s, option))
            ASSERT_EQ(s, TextToData(text, true)) << "text " << Hex(text);
        else
            ASSERT_EQ(s, text);
        DataToNotation(s, option, viaNotation);
        ASSERT_EQ(s, TextToData(viaNotation, true)) << "notation " << Hex(viaNotation);
        DataToDump(s, address, dump);
        ASSERT_EQ(s, DumpToData(dump)) << "address " << address;
        // As the editor shows it: without the last line break.
        if (!dump.empty())
            dump.resize(dump.size() - 2);
        ASSERT_EQ(s, DumpToData(dump)) << "address " << address << ", shown without the last break";
    }
}

TEST_F(RepresentationTest, TextAndDumpReadBackToTheSameBytes)
{
    CheckRoundTrips(424242);
}

TEST_F(RepresentationNoLeadBytesTest, TextAndDumpReadBackToTheSameBytes)
{
    CheckRoundTrips(99);
}

// ---------------------------------------------------------------------------
// The fast paths against the rules on longer ranges: 64-byte blocks, lines of
// the dump, a dump written in parts and a dump text read in parts.

// Long ranges made of stretches that end up at every offset of a block: plain
// ASCII, runs of lead bytes (even and odd, ending in a trail or a control),
// double-byte text and random bytes.
class TLongSource {
public:
    explicit TLongSource(uint32_t seed) : FRandom(seed), FShort(seed + 1) {}
    std::string Next(size_t maxLength)
    {
        const size_t length = Below(maxLength + 1);
        std::string s;
        while (s.size() < length) {
            switch (Below(5)) {
            case 0:
                s += std::string(Below(40), static_cast<char>('a' + Below(26)));
                break;
            case 1:
                // Up to 69 lead bytes, enough to reach over a 64-byte block. Taken by itself, the
                // length of the run decides what the closing byte is: after an odd run 41 is a
                // trail byte, after an even run a letter, and 0D after an odd run leaves the last
                // lead without a trail.
                s += std::string(Below(70), '\x81');
                s += static_cast<char>(Below(2) == 0 ? 0x0D : 0x41);
                break;
            case 2:
                for (size_t k = Below(20); k > 0; --k)
                    s += By("82 A0");
                break;
            default:
                s += FShort.Next(30);
            }
        }
        // The last stretch may overshoot; cutting it can also part a double-byte character and
        // leave a lone lead byte at the end.
        s.resize(length);
        return s;
    }
    // n must be at least 1, because n - 1 wraps around for 0.
    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(FRandom); }

private:
    std::mt19937 FRandom;
    TByteSource FShort;
};

void CheckLongRangesAgainstReference(uint32_t seed)
{
    TLongSource source(seed);
    std::string notation;
    for (int round = 0; round < 3000; ++round) {
        const std::string s = source.Next(400);
        SCOPED_TRACE("bytes " + Hex(s));
        bool anyBinary = false, anyControl = false;
        for (size_t p = 0; p < s.size(); ++p) {
            anyBinary = anyBinary || Binary(s, p);
            anyControl = anyControl || static_cast<unsigned char>(s[p]) < 0x20;
        }
        ASSERT_EQ(anyBinary, IsBinaryData(s));
        ASSERT_EQ(anyBinary || anyControl, IsNotationData(s, true));
        ASSERT_EQ(ReferenceBinary(s), DataToBinary(s));
        ASSERT_EQ(ReferenceCrystal(s), DataToCrystal(s));
        for (bool option : {false, true}) {
            DataToNotation(s, option, notation);
            ASSERT_EQ(ReferenceNotation(s, option), notation) << "DataOption " << option;
            ASSERT_EQ(s, TextToData(notation, true)) << "DataOption " << option;
        }
    }
}

TEST_F(RepresentationTest, LongRangesAgreeWithPositionRules)
{
    CheckLongRangesAgainstReference(31337);
}

TEST_F(RepresentationNoLeadBytesTest, LongRangesAgreeWithPositionRules)
{
    CheckLongRangesAgainstReference(5);
}

// A lead set that is neither CP932's nor empty takes the byte-wise path. Its
// lead bytes lie within $20..$FC, as CP932's do.
TEST_F(RepresentationTest, LongRangesAgreeWithPositionRulesForOtherLeadBytes)
{
    CodePage::TByteSet lead{};
    for (unsigned b = 0x81; b <= 0xFC; ++b)
        lead[b] = true;
    CodePage::SetLeadBytes(lead);
    CheckLongRangesAgainstReference(77);
}

// Long groups are read 16 digits at a time: either case, and a digit that is
// none at any place of the group, which leaves the whole text unchanged.
TEST_F(RepresentationTest, LongHexGroups)
{
    // These are 54 digits, three steps of 16 and six left over, so both the wide reading and its
    // remainder are covered.
    const std::string digits = "0123456789abcdefABCDEF0f1E2d3C4b5A69788796a5B4c3D2e1F0";
    std::string bytes;
    for (size_t k = 0; k < digits.size(); k += 2)
        bytes += static_cast<char>(std::stoi(digits.substr(k, 2), nullptr, 16));
    const std::string text = "x~" + digits + "~y";
    EXPECT_EQ("x" + bytes + "y", TextToData(text, true));
    // Apart from the blank and the byte 80, these are the direct ASCII neighbours of the digit
    // ranges: '/' and ':' around 0 to 9, '@' and 'G' around A to F, and likewise for the small
    // letters. A range test that is off by one would let one of them through.
    for (const char bad : {'g', 'G', '/', ':', '@', '`', ' ', '\x80'}) {
        for (size_t at = 2; at < 2 + digits.size(); ++at) {
            std::string spoilt = text;
            spoilt[at] = bad;
            EXPECT_EQ(spoilt, TextToData(spoilt, true)) << "'" << bad << "' at " << at;
        }
    }
}

// The dump exactly as its layout and character column are worded.
std::string ReferenceDump(std::string_view s, uint32_t address)
{
    static const char hex[] = "0123456789ABCDEF";
    // The column of the first byte, and so the number of cells left blank before it.
    const uint32_t r = address % 16;
    const size_t lines = (r + s.size() + 15) / 16;
    std::string out;
    // The empty range needs its own test: with r = 5 the formula gives (5 + 0 + 15) / 16 = 1 line,
    // but none is due.
    for (size_t k = 0; k < lines && !s.empty(); ++k) {
        std::string line(78, ' ');
        line[76] = '\r';
        line[77] = '\n';
        // The 32-bit arithmetic wraps as the dump does: for FFFFFFF8 the first line is FFFFFFF0
        // and the second 00000000.
        const uint32_t lineAddress = address - r + static_cast<uint32_t>(16 * k);
        for (int d = 0; d < 8; ++d)
            line[static_cast<size_t>(d)] = hex[(lineAddress >> (28 - 4 * d)) & 15];
        for (size_t col = 0; col < 16; ++col) {
            const int64_t i = static_cast<int64_t>(16 * k + col) - static_cast<int64_t>(r);
            if (i < 0 || i >= static_cast<int64_t>(s.size()))
                continue;
            const unsigned char b = static_cast<unsigned char>(s[static_cast<size_t>(i)]);
            line[10 + 3 * col] = hex[b >> 4];
            line[11 + 3 * col] = hex[b & 15];
            if (col == 8)
                line[33] = '-';
            // The type is taken from the whole range, not from the line, so a character across a
            // line end is still recognised. A lead in the last cell puts its trail at index 75,
            // and the first cell of the next line stays blank because that trail has been shown.
            // Reading s[i + 1] is in range, since a byte counts as lead when a trail follows it.
            const TByteType type = DataByteType(s, i);
            char c = static_cast<char>(b);
            if (b < 0x20 || IsBinaryByte(s, i))
                c = '.';
            else if (type == mbLeadByte && col == 15)
                line[75] = s[static_cast<size_t>(i) + 1];
            else if (type == mbTrailByte && col == 0)
                c = ' ';
            line[59 + col] = c;
        }
        out += line;
    }
    return out;
}

// Cuts s at random places, rather often right before or after a lead byte.
std::vector<std::string_view> RandomParts(std::string_view s, std::mt19937& random)
{
    // The views point into s, so its bytes must outlive the parts. Joined in order the parts give
    // s again, and some of them may be empty.
    std::vector<std::string_view> parts;
    size_t at = 0;
    while (at < s.size()) {
        // A length of 0 is kept about half the time as an empty part; otherwise the part may reach
        // to the end of s. An empty part does not move at, and the loop draws again.
        size_t length = std::uniform_int_distribution<size_t>(0, 40)(random);
        if (length == 0 && std::uniform_int_distribution<int>(0, 1)(random) == 0)
            length = s.size();
        for (size_t k = at; k < std::min(s.size(), at + length) && length > 2; ++k)
            if (CodePage::IsLeadByte(static_cast<unsigned char>(s[k])) && random() % 3 == 0) {
                // The added 0 or 1 puts the cut before the lead byte or between it and the byte
                // after it.
                length = k - at + random() % 2;
                break;
            }
        length = std::min(length, s.size() - at);
        parts.push_back(s.substr(at, length));
        at += length;
    }
    return parts;
}

TEST_F(RepresentationTest, DumpAgreesWithItsLayoutAndWrittenInPartsWithTheWhole)
{
    TLongSource source(2718);
    TByteSource addresses(11);
    std::mt19937 random(12);
    std::string dump, buffer;
    CodePage::TByteSet otherLead{};
    for (unsigned b = 0x81; b <= 0xFC; ++b)
        otherLead[b] = true;
    const CodePage::TByteSet leadSets[] = {CodePage::Cp932LeadBytes(), CodePage::NoLeadBytes(), otherLead};
    for (int round = 0; round < 4500; ++round) {
        // The set must be in place before the conversions and before RandomParts, which asks for
        // lead bytes too. TearDown restores the earlier set after the last round.
        CodePage::SetLeadBytes(leadSets[round % 3]);
        const std::string s = source.Next(200);
        const uint32_t address = round % 4 == 0 ? addresses.Address() : static_cast<uint32_t>(round % 16);
        SCOPED_TRACE("bytes " + Hex(s) + " at " + std::to_string(address) + ", lead set " + std::to_string(round % 3));
        DataToDump(s, address, dump);
        ASSERT_EQ(ReferenceDump(s, address), dump);

        TDumpWriter writer(address);
        std::string streamed;
        std::string parts;
        // A part may end in a lead byte, and whether that is shown as a character or a dot depends
        // on the part after it. The writer therefore has to carry state from one Write to the
        // next, and Finish delivers what is still held back. Results are appended at once, because
        // buffer is handed to the next call again.
        for (std::string_view part : RandomParts(s, random)) {
            streamed += writer.Write(part, buffer);
            parts += std::to_string(part.size()) + " ";
        }
        streamed += writer.Finish(buffer);
        ASSERT_EQ(dump, streamed) << "parts " << parts;
    }
}

// Reading a dump text as the rules are worded, position by position.
std::string ReferenceDumpToData(std::string_view t)
{
    const size_t L = t.size();
    auto twoBlanks = [&](size_t from) {
        for (size_t i = from; i + 1 < L; ++i)
            if (t[i] == ' ' && t[i + 1] == ' ')
                return i;
        return L;
    };
    auto hexValue = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    size_t p = 0;
    while (p < L) {
        const size_t a = twoBlanks(p);
        if (a >= L)
            break;
        // Skips the blanks of empty columns and the hyphen before column 9; b + 1 < L leaves room
        // for a pair of digits.
        size_t b = a + 2;
        while (b + 1 < L && (t[b] == ' ' || t[b] == '-'))
            ++b;
        if (b + 1 >= L)
            break;
        // This search does not stop at line breaks. A line without a second gap borrows one from a
        // later line, and its CR LF then falls among the digits.
        const size_t c = twoBlanks(b);
        if (c >= L)
            break;
        // Steps by three without looking at the character between two pairs. For "61 62  a" c lies
        // 5 after b, so the pairs at b and b + 3 are read and b + 6 is out.
        for (size_t k = b; k + 2 <= c; k += 3) {
            const int hi = hexValue(t[k]), lo = hexValue(t[k + 1]);
            if (hi < 0 || lo < 0)
                return out;
            out += static_cast<char>(hi * 16 + lo);
        }
        // What follows the second gap is the character column and is skipped up to CR LF. If no
        // break comes, this was the last line, and its bytes are already in out.
        size_t d = c + 2;
        while (d + 1 < L && !(t[d] == '\r' && t[d + 1] == '\n'))
            ++d;
        if (d + 1 >= L)
            break;
        p = d + 2;
    }
    return out;
}

// A dump with a few edits of the kinds that move a reader off the layout:
// blanks, separators, line breaks, bad digits, characters added or removed.
std::string EditedDump(const std::string& dump, std::mt19937& random)
{
    static const char edits[] = {' ', '-', '\r', '\n', 'G', 'a', '0', '~'};
    std::string t = dump;
    const int count = std::uniform_int_distribution<int>(0, 3)(random);
    for (int k = 0; k < count && !t.empty(); ++k) {
        const size_t at = std::uniform_int_distribution<size_t>(0, t.size() - 1)(random);
        const char c = edits[random() % sizeof edits];
        switch (random() % 3) {
        case 0:
            t[at] = c;
            break;
        case 1:
            t.insert(at, 1, c);
            break;
        default:
            t.erase(at, 1);
        }
    }
    return t;
}

TEST_F(RepresentationTest, DumpReadingAgreesWithTheRulesAndReadInPartsWithTheWhole)
{
    TLongSource source(1618);
    std::mt19937 random(13);
    std::string buffer;
    for (int round = 0; round < 3000; ++round) {
        const std::string dump = DataToDump(source.Next(120), static_cast<uint32_t>(random()));
        std::string text = EditedDump(dump, random);
        // One text in four loses its last two characters, the line break if the edits left it
        // alone.
        if (random() % 4 == 0 && text.size() >= 2)
            text.resize(text.size() - 2);
        SCOPED_TRACE("text " + Hex(text));
        const std::string whole = DumpToData(text);
        ASSERT_EQ(ReferenceDumpToData(text), whole);

        // Parts as a reader of a stream gives them: what was not consumed
        // comes again with the next part.
        std::string read, pending, parts;
        bool ended = false;
        for (std::string_view part : RandomParts(text, random)) {
            pending += part;
            // Passing false says that more text may follow, so an unfinished line can stay
            // unconsumed; pending keeps it for the next call.
            const TDumpPart r = DumpToDataPart(pending, false, buffer);
            read += r.bytes;
            parts += std::to_string(part.size()) + " ";
            // The reading can end before the text does, at a bad pair for example. Later parts
            // must not be read then, or bytes behind the bad pair would show up.
            ended = r.ended;
            if (ended)
                break;
            pending.erase(0, r.consumed);
        }
        if (!ended) {
            // Passing true declares the text complete: what is pending has to be read now, and the
            // call must report the end.
            const TDumpPart r = DumpToDataPart(pending, true, buffer);
            read += r.bytes;
            ASSERT_TRUE(r.ended);
        }
        ASSERT_EQ(whole, read) << "parts " << parts;
    }
}

} // namespace
