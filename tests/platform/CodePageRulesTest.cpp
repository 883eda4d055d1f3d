// The code pages beside Shift-JIS: their names, character rules, tables,
// conversions and the choice of one for a file's first bytes, on named cases,
// on every code, and on the Japanese man pages of the machine.
#include "platform/CodePage.h"
#include "HexBytes.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <iconv.h>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace CodePage;

// Checks the CodePage functions from three sides: tables of named cases, loops over whole code
// ranges, and random bytes sent to Unicode and back. Where an independent answer is needed,
// glibc's iconv gives it through one helper, which also makes the EUC-JP and Shift-JIS samples for
// Detect. A thread through the tests is that bytes forming no character become private code
// points, so that text returns to the same bytes.
constexpr TCodePageId Sjis = TCodePageId::ShiftJis;
constexpr TCodePageId Utf8 = TCodePageId::Utf8;
constexpr TCodePageId EucJp = TCodePageId::EucJp;


// text converted by glibc's iconv, or empty when it does not convert whole.
std::string Iconv(const std::string& text, const char* to, const char* from)
{
    // iconv_open takes the target first and the source second, and the helper keeps that order.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // Four bytes of output for each byte of input cover the widest case, one ASCII byte becoming
    // one UTF-32 unit; the 16 leave room for very short input.
    std::string out(text.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(text.data());
    size_t srcLeft = text.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    // iconv moves both pointers and lowers both counts as it goes, so afterwards dstLeft is the
    // unused tail of the buffer.
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // Half a conversion is dropped, not returned. Empty input also gives an empty result, so
    // callers treat empty as "nothing to compare with".
    if (r == static_cast<size_t>(-1) || srcLeft != 0)
        return {};
    out.resize(out.size() - dstLeft);
    return out;
}

TEST(CodePageRules, NamesAndSwitchNames)
{
    struct TCase {
        const char* name;
        bool known;
        TCodePageId cp;
    } cases[] = {
        {"sjis", true, Sjis},   {"Shift-JIS", true, Sjis}, {"SHIFT-JIS", true, Sjis}, {"utf8", true, Utf8},
        {"UTF-8", true, Utf8},  {"Utf8", true, Utf8},      {"eucjp", true, EucJp},    {"EUC-JP", true, EucJp},
        {"euc-jp", true, EucJp}, {"", false, Sjis},        {"utf", false, Sjis},      {"utf-8 ", false, Sjis},
        {"latin1", false, Sjis},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.name + "\"");
        // Starting from EucJp makes an unwanted write visible: for an unknown name the expected
        // value is this start, and the Sjis in the table row is not used.
        TCodePageId cp = EucJp;
        EXPECT_EQ(c.known, FromSwitchName(c.name, cp));
        EXPECT_EQ(c.known ? c.cp : EucJp, cp) << "an unknown name leaves the code page alone";
    }
    for (TCodePageId cp : AllCodePages) {
        // The start value always differs from the page under test, so a call that returns true
        // without writing cp fails.
        TCodePageId back = cp == Sjis ? Utf8 : Sjis;
        EXPECT_TRUE(FromSwitchName(SwitchName(cp), back));
        EXPECT_EQ(cp, back);
    }
    EXPECT_STREQ("Shift-JIS", DisplayName(Sjis));
    EXPECT_STREQ("UTF-8", DisplayName(Utf8));
    EXPECT_STREQ("EUC-JP", DisplayName(EucJp));
}

TEST(CodePageRules, CharLengthAndCutLength)
{
    struct TCase {
        TCodePageId cp;
        const char* name;
        std::string bytes;
        int length; // at 0
        // Counts the bytes at the end that later bytes could still complete. E3 81 gives 2, but E0
        // 80 gives 0, since no third byte makes it valid. F3 B0 82 could only become U+F0080 to
        // U+F00BF, code points kept for single bytes, so it gives 0; F3 B0 84 starts at U+F0100
        // and gives 3.
        int cut;    // CutLength of the whole
    } cases[] = {
        {Sjis, "double-byte character", By("82 A0"), 2, 0},
        {Sjis, "lead byte at the end", By("41 82"), 1, 1},
        {Sjis, "control byte", By("01"), 0, 0},
        {Sjis, "half-width katakana", By("B1"), 1, 0},
        {Utf8, "ASCII", "a", 1, 0},
        {Utf8, "tab", "\t", 1, 0},
        {Utf8, "escape", "\x1B", 0, 0},
        {Utf8, "three-byte character", By("E3 81 82"), 3, 0},
        {Utf8, "four-byte character", By("F0 9F 98 80"), 4, 0},
        {Utf8, "lead byte at the end", By("41 E3"), 1, 1},
        {Utf8, "two of three bytes", By("E3 81"), 0, 2},
        {Utf8, "three of four bytes", By("F0 9F 98"), 0, 3},
        {Utf8, "overlong start cut", By("E0 80"), 0, 0},
        {Utf8, "surrogate start cut", By("ED A0"), 0, 0},
        {Utf8, "private code point of a byte, cut", By("F3 B0 82"), 0, 0},
        {Utf8, "plane 15 beyond those, cut", By("F3 B0 84"), 0, 3},
        {Utf8, "continuation bytes", By("80 80 80"), 0, 0},
        {Utf8, "C1 control", By("C2 80"), 0, 0},
        {Utf8, "C2 at the end", By("C2"), 0, 1},
        {EucJp, "two-byte code", By("B4 C1"), 2, 0},
        {EucJp, "half-width katakana", By("8E B1"), 2, 0},
        {EucJp, "three-byte code", By("8F B0 A1"), 3, 0},
        {EucJp, "code byte at the end", By("41 B4"), 1, 1},
        {EucJp, "odd run of code bytes", By("B4 C1 B4"), 2, 1},
        {EucJp, "even run of code bytes", By("B4 C1 B4 C1"), 2, 0},
        {EucJp, "8F and one code byte", By("8F B0"), 0, 2},
        {EucJp, "8E at the end", By("41 8E"), 1, 1},
        {EucJp, "byte A0", By("A0"), 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(DisplayName(c.cp)) + ": " + c.name);
        EXPECT_EQ(c.length, CharLength(c.cp, c.bytes, 0));
        EXPECT_EQ(c.cut, CutLength(c.cp, c.bytes));
        EXPECT_LE(c.length, MaxCharLength(c.cp));
    }
}

// Every Unicode character UTF-8 holds comes back through its bytes, as one
// character of the rule; those it does not hold are refused.
TEST(CodePageRules, EveryUtf8CharacterComesBack)
{
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        char out[4];
        const int n = Encode(Utf8, c, out);
        // C1 controls and surrogates are the two ranges Encode must answer with 0 bytes.
        const bool refused = (c >= 0x80 && c < 0xA0) || (c >= 0xD800 && c <= 0xDFFF);
        if (refused) {
            ASSERT_EQ(0, n) << std::hex << static_cast<uint32_t>(c);
            continue;
        }
        ASSERT_GT(n, 0) << std::hex << static_cast<uint32_t>(c);
        const std::string_view bytes(out, static_cast<size_t>(n));
        // These code points stand for single bytes: U+F0080 encodes to the lone byte 80, which is
        // no UTF-8 character, so CharLength is not asked about them. Decode must still bring them
        // back.
        const bool privateByte = c >= PrivateSingleBase + 0x80 && c < PrivateSingleBase + 0x100;
        // Control characters other than tab, line feed and carriage return do encode, but the rule
        // gives them length 0, as the escape case above shows.
        if (!(c < 0x20 && c != '\t' && c != '\n' && c != '\r') && c != 0x7F && !privateByte) {
            ASSERT_EQ(n, CharLength(Utf8, bytes, 0)) << std::hex << static_cast<uint32_t>(c);
        }
        ASSERT_EQ(c, Decode(Utf8, bytes)) << std::hex << static_cast<uint32_t>(c);
    }
    char out[4];
    EXPECT_EQ(0, Encode(Utf8, 0x110000, out));
}

// EUC-JP decodes as glibc's iconv does, every code of the rule; a code it
// does not decode is a private code point that encodes back to it; every
// character decoded encodes to a code that decodes to it again.
TEST(CodePageRules, EucJpAgreesWithIconvOnEveryCode)
{
    std::vector<std::string> codes;
    // Both bytes run over 94 values, so there are 8836 two-byte codes and as many three-byte codes
    // behind 8F.
    for (unsigned x = 0xA1; x <= 0xFE; ++x)
        for (unsigned y = 0xA1; y <= 0xFE; ++y) {
            codes.push_back({static_cast<char>(x), static_cast<char>(y)});
            codes.push_back({'\x8F', static_cast<char>(x), static_cast<char>(y)});
        }
    for (unsigned y = 0xA1; y <= 0xDF; ++y)
        codes.push_back({'\x8E', static_cast<char>(y)});
    int decoded = 0, duplicates = 0;
    for (const std::string& code : codes) {
        SCOPED_TRACE(Hex(code));
        ASSERT_EQ(static_cast<int>(code.size()), CharLength(EucJp, code, 0));
        const char32_t c = Decode(EucJp, code);
        // Naming the byte order keeps iconv from writing a byte-order mark, so exactly four bytes
        // mean one character, and an empty result means iconv refused the code.
        const std::string utf32 = Iconv(code, "UTF-32LE", "EUC-JP");
        char out[4];
        const int n = Encode(EucJp, c, out);
        ASSERT_GT(n, 0);
        const std::string back(out, static_cast<size_t>(n));
        if (utf32.size() == 4) {
            char32_t expected = 0;
            std::memcpy(&expected, utf32.data(), 4);
            ASSERT_EQ(expected, c);
            ASSERT_EQ(c, Decode(EucJp, back)) << "encodes to " << Hex(back);
            ++decoded;
            duplicates += back != code;
        } else {
            // A code iconv refuses must land in the private range and keep its exact bytes; A9 A1,
            // for one, is U+10A9A1.
            ASSERT_GE(c, PrivatePairBase);
            ASSERT_EQ(code, back);
        }
    }
    // If neither side decoded anything, every code would pass through the private branch above;
    // this floor rules that out.
    EXPECT_GT(decoded, 12000) << "JIS X 0208 and 0212 are there";
    // glibc's EUC-JP decodes no two codes alike (CP932 does, in its NEC and
    // IBM rows), so that its text comes back through Unicode byte for byte.
    EXPECT_EQ(0, duplicates);
    EXPECT_EQ(By("A4 A2"), FromUnicode(EucJp, U"\u3042"));
    EXPECT_EQ(By("8E B1"), FromUnicode(EucJp, U"\uFF71"));
}

TEST(CodePageRules, CharactersACodePageCannotHoldBecomeQuestionMarks)
{
    // U+10A4A2 is refused because A4 A2 decodes to U+3042, so no bytes ever produce that private
    // code point. The surrogate is built from a number because a string literal cannot name one.
    struct TCase {
        TCodePageId cp;
        const char* name;
        std::u32string text;
        std::string bytes;
        int unmappable;
    } cases[] = {
        {EucJp, "emoji", U"a\U0001F600b", "a?b", 1},
        {EucJp, "private code point of no undecodable code", U"\U0010A4A2", "?", 1},
        {EucJp, "private code point of an undecodable code", U"\U0010A9A1", By("A9 A1"), 0},
        {Utf8, "surrogate", std::u32string(1, char32_t{0xD800}), "?", 1},
        {Utf8, "C1 control", U"\u0085", "?", 1},
        {Utf8, "private code point of a byte", U"\U000F0080", By("80"), 0},
        {Utf8, "emoji", U"\U0001F600", By("F0 9F 98 80"), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(DisplayName(c.cp)) + ": " + c.name);
        // Starting at -1 shows that the count is stored even when it is zero.
        int unmappable = -1;
        EXPECT_EQ(Hex(c.bytes), Hex(FromUnicode(c.cp, c.text, &unmappable)));
        EXPECT_EQ(c.unmappable, unmappable);
    }
}

// Random bytes rich in what begins or continues a character of any code page.
std::string RandomBytes(std::mt19937& random, size_t maxLength)
{
    static const unsigned char special[] = {0x80, 0x8E, 0x8F, 0xA0, 0xA1, 0xA4, 0xB0, 0xBF, 0xC2, 0xE3, 0xED,
                                            0xF0, 0xF3, 0xF4, 0xFE, 0xFF, 0x81, 0x82, 0x7E, 0x0D, 0x0A, 0x41};
    std::string s(std::uniform_int_distribution<size_t>(0, maxLength)(random), 'x');
    for (char& c : s) {
        // Zero bytes are drawn again, so the strings hold none. About half the draws come from the
        // table, which makes whole and broken multi-byte sequences frequent.
        do {
            c = random() % 2 == 0 ? static_cast<char>(random() % 256)
                                  : static_cast<char>(special[random() % std::size(special)]);
        } while (c == 0);
    }
    return s;
}

class CodePageRoundTrip : public ::testing::TestWithParam<TCodePageId> {};

TEST_P(CodePageRoundTrip, BytesComeBackThroughQString)
{
    const TCodePageId cp = GetParam();
    // The seed depends only on the code page, so a failing round comes up again on the next run.
    std::mt19937 random(static_cast<uint32_t>(cp) + 40);
    for (int round = 0; round < 20000; ++round) {
        const std::string s = RandomBytes(random, 40);
        const QString text = ToQString(cp, s);
        int unmappable = -1;
        ASSERT_EQ(Hex(s), Hex(FromQString(cp, text, &unmappable)));
        ASSERT_EQ(0, unmappable);
        // One Unicode character for every character of the rule and every
        // byte outside one.
        size_t units = 0;
        // CharLength gives 0 for a byte outside any character; the minimum of 1 steps over it and
        // keeps the loop moving. In UTF-8, E3 81 41 counts as three units.
        for (size_t i = 0; i < s.size(); ++units)
            i += static_cast<size_t>(std::max(1, CharLength(cp, s, i)));
        // toUcs4 is needed because private code points above U+FFFF take two QChars each, and
        // text.size() would count them twice.
        ASSERT_EQ(units, static_cast<size_t>(text.toUcs4().size())) << Hex(s);
    }
}

// Shift-JIS has codes that decode alike: its round trip is CodePageTest's.
INSTANTIATE_TEST_SUITE_P(CodePages, CodePageRoundTrip, ::testing::Values(Utf8, EucJp),
                         [](const auto& info) { return std::string(SwitchName(info.param)); });

TEST(CodePageRules, DetectOnSamples)
{
    const std::string japanese = "ls - ディレクトリの内容をリスト表示する\n";
    const std::string euc = Iconv(japanese, "EUC-JP", "UTF-8");
    const std::string sjis = Iconv(japanese, "CP932", "UTF-8");
    // An empty sample is detected as Shift-JIS, so a failed conversion would let the Shift-JIS
    // case pass without testing anything.
    ASSERT_FALSE(euc.empty());
    ASSERT_FALSE(sjis.empty());
    struct TCase {
        const char* name;
        // The cut samples lose the newline as well: three bytes off the UTF-8 text leave E3 of the
        // last character, two off the EUC-JP text leave its first byte.
        std::string sample;
        TCodePageId cp;
    } cases[] = {
        {"empty", "", Sjis},
        {"ASCII only", "plain text\r\n", Sjis},
        {"byte-order mark alone", By("EF BB BF"), Utf8},
        {"byte-order mark before Shift-JIS", By("EF BB BF") + sjis, Utf8},
        {"UTF-8 Japanese", japanese, Utf8},
        {"UTF-8 cut inside its last character", japanese.substr(0, japanese.size() - 3), Utf8},
        {"UTF-8 with controls", "\x1B[1m" + japanese, Utf8},
        {"UTF-8 with one bad byte", japanese + "\xFF", Sjis},
        {"Shift-JIS Japanese", sjis, Sjis},
        {"EUC-JP Japanese", euc, EucJp},
        {"EUC-JP cut inside its last code", euc.substr(0, euc.size() - 2), EucJp},
        {"Shift-JIS half-width katakana", By("B1 B2 B3 0A"), Sjis},
        {"binary bytes", By("7F 45 4C 46 02 01 01 00 00 00 8D 91 FF"), Sjis},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayName(c.cp), std::string(DisplayName(Detect(c.sample))));
    }
}

std::string Gunzip(const std::string& path)
{
    std::string out;
    // If the pipe cannot be opened the result is empty, and the man page test then passes over
    // that page.
    FILE* pipe = popen(("gzip -dc '" + path + "'").c_str(), "r");
    if (!pipe)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    pclose(pipe);
    return out;
}

// The Japanese man pages (UTF-8) and the same pages converted to EUC-JP and
// Shift-JIS are each taken for their own code page from their first block.
TEST(CodePageRules, DetectOnTheJapaneseManPages)
{
    const std::string folder = "/usr/share/man/ja/man1/";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        GTEST_SKIP() << "no Japanese man pages on this machine";
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // The length check comes first, so that the subtraction cannot wrap on short names such as
        // "." and "..".
        if (name.size() > 3 && name.substr(name.size() - 3) == ".gz")
            names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; sorting makes the choice of every fifth page the same on each
    // run.
    std::sort(names.begin(), names.end());
    int pages = 0;
    for (size_t k = 0; k < names.size(); k += 5) {
        const std::string page = Gunzip(folder + names[k]);
        const std::string euc = Iconv(page, "EUC-JP", "UTF-8");
        const std::string sjis = Iconv(page, "CP932", "UTF-8");
        // Only pages in Japanese that both code pages hold whole.
        if (euc.empty() || sjis.empty() || euc == page)
            continue;
        SCOPED_TRACE(names[k]);
        // The cut may fall inside a character, which Detect has to tolerate; substr gives shorter
        // pages whole.
        const size_t block = 65536;
        EXPECT_EQ(Utf8, Detect(std::string_view(page).substr(0, block)));
        EXPECT_EQ(EucJp, Detect(std::string_view(euc).substr(0, block)));
        EXPECT_EQ(Sjis, Detect(std::string_view(sjis).substr(0, block)));
        ++pages;
    }
    // Keeps the test from passing when nearly all pages were skipped. With one name in five tried,
    // 21 pages need at least 101 names in the folder.
    EXPECT_GT(pages, 20);
}

} // namespace
