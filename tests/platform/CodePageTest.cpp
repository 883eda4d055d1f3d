/*
 * Checks the conversion between CP932 bytes and Unicode in both directions, by walking complete
 * code ranges, by tables of chosen codes, by comparison with iconv and with random strings.
 * Decoding depends on a lead-byte set that is shared state, so the fixture installs CP932's set
 * before a test and puts the former one back afterwards. Bytes that decode to no character become
 * private code points, which encode back to the same bytes. Where several codes decode to one
 * character, the bytes may change on the way back, and the tests then compare what is shown
 * instead.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdio>
#include <iconv.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace CodePage;

// Results are compared as hex text so that a failure prints readable codes: 0x41 gives "41" and
// 0x81E0 gives "81E0". The buffer holds four digits and the terminator, which is enough for one or
// two bytes.
std::string Code(unsigned code)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, code < 256 ? "%02X" : "%04X", code);
    return buf;
}

// The high byte goes first, as in the file: 0x8140 becomes 81 40. A value below 256 gives one
// byte, and 0 gives a string holding one NUL, not an empty string.
std::string Bytes(unsigned code)
{
    if (code < 256)
        return std::string(1, static_cast<char>(code));
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// Reverses Bytes. The loop variable is unsigned char because a signed 0x81 would be sign-extended
// and its upper bits would swamp the code. An empty string gives 0, the same as a single NUL byte.
unsigned CodeOf(std::string_view bytes)
{
    unsigned code = 0;
    for (unsigned char b : bytes)
        code = code << 8 | b;
    return code;
}

// One lower bound covers both private ranges, since the codes for pairs lie above those for single
// bytes. The private use area at U+E000 is below the bound and does not count.
bool IsPrivate(char32_t c)
{
    return c >= PrivateSingleBase;
}

class CodePageTest : public ::testing::Test {
protected:
    // SetLeadBytes returns the set it replaces, so one call both installs CP932's lead bytes and
    // keeps what TearDown must restore for tests outside this fixture.
    void SetUp() override { FSaved = SetLeadBytes(Cp932LeadBytes()); }
    void TearDown() override { SetLeadBytes(FSaved); }

    // Every code of the character rule that CP932 decodes, by character.
    static std::map<char32_t, std::vector<unsigned>> CodesByCharacter()
    {
        // Single bytes are visited before pairs, and both in ascending order, so front() of a list
        // is the lowest code of its character. U+2252, for example, lists 81E0 before 8790. The
        // result depends on the lead-byte set installed at the time of the call.
        std::map<char32_t, std::vector<unsigned>> codes;
        for (unsigned b = 0; b < 256; ++b)
            if (!IsLeadByte(static_cast<unsigned char>(b)) && !IsPrivate(DecodeSingle(static_cast<unsigned char>(b))))
                codes[DecodeSingle(static_cast<unsigned char>(b))].push_back(b);
        for (unsigned lead = 0; lead < 256; ++lead) {
            if (!IsLeadByte(static_cast<unsigned char>(lead)))
                continue;
            // A lead byte takes a following byte from 20 to FC as its trail. Outside that range,
            // as with CR or FD, the two bytes are decoded singly, so no pair exists to be listed.
            for (unsigned trail = 0x20; trail <= 0xFC; ++trail) {
                const char32_t c = DecodePair(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
                if (!IsPrivate(c))
                    codes[c].push_back(lead << 8 | trail);
            }
        }
        return codes;
    }

private:
    TByteSet FSaved{};
};

TEST_F(CodePageTest, EverySingleByteComesBack)
{
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE("byte " + Code(b));
        const std::string bytes = Bytes(b);
        const std::u32string text = ToUnicode(bytes);
        ASSERT_EQ(1u, text.size());
        // Starting from -1 makes the check for 0 fail if the call leaves the counter unset.
        int unmappable = -1;
        EXPECT_EQ(bytes, FromUnicode(text, &unmappable));
        EXPECT_EQ(0, unmappable);
        // A lead byte standing alone and the five bytes CP932 leaves
        // undefined show as private code points.
        const bool undecodable = IsLeadByte(static_cast<unsigned char>(b)) || b == 0x80 || b == 0xA0 || b >= 0xFD;
        // For a decodable byte both sides are text[0], so the value is pinned only for undecodable
        // ones: byte 81 must give PrivateSingleBase + 0x81. The next check covers the decodable
        // bytes by demanding a code point that is not private.
        EXPECT_EQ(undecodable ? PrivateSingleBase + b : text[0], text[0]);
        EXPECT_EQ(undecodable, IsPrivate(text[0]));
    }
    EXPECT_EQ(U"A\r\n~\\", ToUnicode("A\r\n~\\"));
    EXPECT_EQ(U"\uFF61\uFF71\uFF9F", ToUnicode("\xA1\xB1\xDF")) << "half-width katakana";
    // The length is given because a plain literal would end at the NUL and test an empty string
    // instead.
    EXPECT_EQ(std::u32string(1, U'\0'), ToUnicode(std::string(1, '\0')));
}

// Pairs fall into three groups: undecodable ones, characters with one code, and characters with
// several. The first two must return the same bytes, the last only the same character.
TEST_F(CodePageTest, EveryPairComesBackOrEncodesToItsCanonicalCode)
{
    const auto codes = CodesByCharacter();
    size_t duplicated = 0;
    // The comparison adds 1 for each character that has at least two codes, however many it has. A
    // changed decoding table shows up here even if all round trips still work.
    for (const auto& [c, list] : codes)
        duplicated += list.size() > 1;
    EXPECT_EQ(396u, duplicated) << "characters with more than one code in CP932's NEC and IBM rows";

    for (unsigned lead = 0; lead < 256; ++lead) {
        if (!IsLeadByte(static_cast<unsigned char>(lead)))
            continue;
        for (unsigned trail = 0x20; trail <= 0xFC; ++trail) {
            const unsigned code = lead << 8 | trail;
            SCOPED_TRACE("pair " + Code(code));
            const std::string bytes = Bytes(code);
            const std::u32string text = ToUnicode(bytes);
            ASSERT_EQ(1u, text.size());
            const std::string back = FromUnicode(text);
            if (IsPrivate(text[0])) {
                EXPECT_EQ(PrivatePairBase + code, text[0]);
                EXPECT_EQ(bytes, back);
                continue;
            }
            // at() cannot throw here: the pair decoded to a character that is not private, so
            // CodesByCharacter has listed it under the same lead-byte set.
            const auto& same = codes.at(text[0]);
            if (same.size() == 1) {
                EXPECT_EQ(bytes, back);
                continue;
            }
            // All codes of one character encode to the same one, which shows
            // that character again.
            EXPECT_EQ(text, ToUnicode(back));
            EXPECT_EQ(FromUnicode(ToUnicode(Bytes(same.front()))), back);
        }
    }
}

// The canonical code follows no simple order: U+2160 goes to the lower 8754 and not to FA4A, while
// U+7E8A goes to the higher FA5C and not to ED40. Choosing the first or the last code found would
// break some of these rows.
TEST_F(CodePageTest, DuplicateCodesEncodeAsThePlatformDoes)
{
    struct TCase {
        unsigned code;
        char32_t character;
        unsigned canonical;
    } cases[] = {
        {0x8790, U'\u2252', 0x81E0}, // ≒ NEC row 13 -> JIS row
        {0x81E0, U'\u2252', 0x81E0},
        {0x879A, U'\u2235', 0x81E6}, // ∵ in three rows
        {0xFA5B, U'\u2235', 0x81E6},
        {0xED40, U'\u7E8A', 0xFA5C}, // 纊 NEC-selected IBM row -> IBM row
        {0xFA5C, U'\u7E8A', 0xFA5C},
        {0xEEF9, U'\uFFE2', 0x81CA}, // ￢
        {0xFA54, U'\uFFE2', 0x81CA},
        {0xFA4A, U'\u2160', 0x8754}, // Ⅰ IBM row -> NEC row 13
        {0xEEEF, U'\u2170', 0xFA40}, // ⅰ
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("code " + Code(c.code));
        const std::u32string text = ToUnicode(Bytes(c.code));
        EXPECT_EQ(std::u32string(1, c.character), text);
        EXPECT_EQ(Code(c.canonical), Code(CodeOf(FromUnicode(text))));
    }
}

TEST_F(CodePageTest, UndecodableBytesBecomePrivateCodePoints)
{
    // A pair is formed by the range of the trail byte, even if no character is assigned to it, so
    // 81 7F is one private code point while 81 FD is two. Bytes are consumed from left to right:
    // 81 81 41 is the pair 81 81 and then "A", not a lone 81 before 81 41. The literal for that
    // row is split because "A" would otherwise be read as part of the hex escape.
    struct TCase {
        const char* name;
        std::string bytes;
        std::u32string text;
    } cases[] = {
        {"lead and blank", "\x81\x20", {PrivatePairBase + 0x8120}},
        {"lead and 7F", "\x81\x7F", {PrivatePairBase + 0x817F}},
        {"unassigned row 85", "\x85\x40", {PrivatePairBase + 0x8540}},
        {"lone lead at the end", "a\x81", {U'a', PrivateSingleBase + 0x81}},
        {"lead before CR stays single", "\x81\r\n", {PrivateSingleBase + 0x81, U'\r', U'\n'}},
        {"lead and FD are two singles", "\x81\xFD", {PrivateSingleBase + 0x81, PrivateSingleBase + 0xFD}},
        {"80 A0 FF", "\x80\xA0\xFF", {PrivateSingleBase + 0x80, PrivateSingleBase + 0xA0, PrivateSingleBase + 0xFF}},
        {"lead, lead as trail, single", "\x81\x81" "A", {U'\uFF1D', U'A'}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, ToUnicode(c.bytes));
        EXPECT_EQ(c.bytes, FromUnicode(ToUnicode(c.bytes)));
        // Private code points lie above U+FFFF and take two UTF-16 units in a QString, so this
        // trip also checks that surrogate pairs are joined again.
        EXPECT_EQ(c.bytes, FromQString(ToQString(c.bytes)));
    }
}

TEST_F(CodePageTest, CharactersTheCodePageCannotHoldBecomeQuestionMarks)
{
    // The count is of characters, not UTF-16 units: the emoji fills two units but yields one "?".
    // A private code point is accepted only if decoding could have produced it. U+108140 stands
    // for the pair 81 40, which decodes to U+3000, so it is refused.
    struct TCase {
        const char* name;
        QString text;
        std::string bytes;
        int unmappable;
    } cases[] = {
        {"e acute", QString::fromUtf8("caf\u00E9"), "caf?", 1},
        {"emoji and e acute", QString::fromUtf8("a\U0001F600\u00E9b"), "a??b", 2},
        {"Japanese text is held", QString::fromUtf8("\u3042\uFF71"), "\x82\xA0\xB1", 0},
        {"a private code of a decodable pair", QString::fromUcs4(U"\U00108140"), "?", 1},
        {"a private code of a decodable byte", QString::fromUcs4(U"\U000F0041"), "?", 1},
        {"a private code outside any pair", QString::fromUcs4(U"\U0010000A"), "?", 1},
        {"empty", QString(), "", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        int unmappable = -1;
        EXPECT_EQ(c.bytes, FromQString(c.text, &unmappable));
        EXPECT_EQ(c.unmappable, unmappable);
    }
}

// What the desktop gives for CP932's characters is not always the character
// CP932 decodes to (input methods commit U+301C for 81 60, which decodes to
// U+FF5E): the code iconv writes for it is stored, and the screen then shows
// what that code decodes to.
TEST_F(CodePageTest, CharactersTheDesktopGivesForCp932CodesAreHeld)
{
    struct TCase {
        const char* name;
        char32_t typed;
        unsigned code;
        char32_t shown;
    } cases[] = {
        {"wave dash", U'\u301C', 0x8160, U'\uFF5E'},
        {"minus sign", U'\u2212', 0x817C, U'\uFF0D'},
        {"double vertical line", U'\u2016', 0x8161, U'\u2225'},
        {"cent sign", U'\u00A2', 0x8191, U'\uFFE0'},
        {"pound sign", U'\u00A3', 0x8192, U'\uFFE1'},
        {"not sign", U'\u00AC', 0x81CA, U'\uFFE2'},
        {"em dash", U'\u2014', 0x815C, U'\u2015'},
        {"yen sign", U'\u00A5', 0x5C, U'\\'},
        {"overline", U'\u203E', 0x7E, U'~'},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        int unmappable = -1;
        // The length 1 is needed because c.typed is a single character without a terminating zero.
        const std::string bytes = FromQString(QString::fromUcs4(&c.typed, 1), &unmappable);
        EXPECT_EQ(Code(c.code), Code(CodeOf(bytes)));
        EXPECT_EQ(0, unmappable);
        EXPECT_EQ(std::u32string(1, c.shown), ToUnicode(bytes));
    }
    int unmappable = -1;
    // iconv reports success for this character but writes no bytes, so its return value alone
    // would let the character vanish uncounted.
    EXPECT_EQ("a?b", FromUnicode(U"a\U000E0041b", &unmappable)) << "a tag character iconv drops without a trace";
    EXPECT_EQ(1, unmappable);
}

// Every Unicode character, against glibc's own CP932 encoder: what it writes
// as one whole character of the table is what the code page stores; what it
// refuses is "?" unless a CP932 code decodes to it.
TEST_F(CodePageTest, EveryCharacterIconvEncodesIsHeldAsIconvEncodesIt)
{
    const auto codes = CodesByCharacter();
    // Naming the byte order keeps a byte order mark out of the conversion. The input is the memory
    // of a uint32_t, which has this layout on a little-endian machine.
    iconv_t enc = iconv_open("CP932", "UTF-32LE");
    ASSERT_NE(reinterpret_cast<iconv_t>(-1), enc);
    std::string mismatches;
    int shownMismatches = 0;
    int accepted = 0;
    for (char32_t c = 1; c < PrivateSingleBase; ++c) {
        // Surrogates are no characters of their own and have no valid UTF-32 form.
        if (c >= 0xD800 && c < 0xE000)
            continue;
        // Resets the converter, so that a refused character cannot influence the next one.
        iconv(enc, nullptr, nullptr, nullptr, nullptr);
        uint32_t cp = c;
        char* src = reinterpret_cast<char*>(&cp);
        size_t srcLeft = sizeof cp;
        char out[4];
        char* dst = out;
        size_t dstLeft = sizeof out;
        const bool ok = iconv(enc, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1);
        const std::string iconvBytes(out, sizeof out - dstLeft);
        const std::u32string back = ToUnicode(iconvBytes);
        // Success is not enough: the output must be non-empty and decode to exactly one character
        // that is not private. Otherwise the character is treated as refused.
        const bool whole = ok && !iconvBytes.empty() && back.size() == 1 && !IsPrivate(back[0]);
        std::string expected;
        if (whole) {
            ++accepted;
            expected = iconvBytes;
        } else if (const auto it = codes.find(c); it != codes.end()) {
            // The code page's own canonical code is expected here, not simply the lowest. If the
            // character has no code at all, expected stays empty and EncodeChar must return 0.
            expected = FromUnicode(ToUnicode(Bytes(it->second.front())));
        }
        char got[2];
        const int n = EncodeChar(c, got);
        // The counter grows only on a mismatch, because the second operand is not evaluated
        // otherwise. It counts all mismatches, while the list stops after 20 names.
        if (std::string(got, static_cast<size_t>(n)) != expected && shownMismatches++ < 20) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
            mismatches += std::string(name) + " ";
        }
    }
    iconv_close(enc);
    EXPECT_EQ("", mismatches) << shownMismatches << " characters encode otherwise than iconv";
    // Guards against an encoder that refuses nearly everything, with which the loop would compare
    // little.
    EXPECT_GT(accepted, 9000) << "the system's CP932 encoder is the whole code page";
}

TEST_F(CodePageTest, RandomBytesComeBackThroughQString)
{
    const auto codes = CodesByCharacter();
    // The private test must come first: private code points are not in the map, and at() would
    // throw for them.
    auto duplicated = [&](char32_t c) { return !IsPrivate(c) && c != 0 && codes.at(c).size() > 1; };
    static const unsigned char special[] = {0x81, 0x82, 0x87, 0x9F, 0xE0, 0xED, 0xEE, 0xFA, 0xFC, 0x20, 0x40,
                                            0x7E, 0x7F, 0x80, 0xA0, 0xFD, 0x0D, 0x0A, 0x00, 0x5C};
    // The fixed seed repeats the same strings on each run, so a failure can be reproduced.
    std::mt19937 random(31337);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(std::uniform_int_distribution<size_t>(0, 20)(random), '\0');
        // About one byte in three is drawn from the full range. The rest come from the list of
        // lead bytes and range edges, which makes pairs, broken pairs and lone leads frequent.
        for (char& b : bytes)
            b = static_cast<char>(std::uniform_int_distribution<int>(0, 2)(random) == 0
                                      ? std::uniform_int_distribution<int>(0, 255)(random)
                                      : special[std::uniform_int_distribution<size_t>(0, sizeof special - 1)(random)]);
        std::string hex;
        for (unsigned char b : bytes)
            hex += Code(b) + " ";
        SCOPED_TRACE("bytes " + hex);
        const QString shown = ToQString(bytes);
        const std::u32string text = ToUnicode(bytes);
        int unmappable = -1;
        const std::string back = FromQString(shown, &unmappable);
        ASSERT_EQ(0, unmappable);
        bool anyDuplicate = false;
        for (char32_t c : text)
            anyDuplicate = anyDuplicate || duplicated(c);
        // One duplicate relaxes the check for the whole string: 87 90 comes back as 81 E0, which
        // differs in bytes but shows the same text.
        if (anyDuplicate)
            ASSERT_EQ(shown, ToQString(back));
        else
            ASSERT_EQ(bytes, back);
    }
}

TEST_F(CodePageTest, EmptyLeadByteSetMakesEveryByteSingle)
{
    const TByteSet previous = SetLeadBytes(NoLeadBytes());
    EXPECT_EQ(Cp932LeadBytes(), previous);
    EXPECT_FALSE(IsLeadByte(0x81));
    EXPECT_EQ((std::u32string{PrivateSingleBase + 0x81, U'@'}), ToUnicode("\x81\x40"));
    EXPECT_EQ("\x81\x40", FromQString(ToQString("\x81\x40")));
    EXPECT_EQ("\x82\xA0", FromQString(QString::fromUtf8("\u3042"))) << "encoding does not depend on the set";
    // Setting the full set again within the test shows that a change takes effect on the next
    // call: 81 40 is one character once more.
    SetLeadBytes(Cp932LeadBytes());
    EXPECT_EQ(std::u32string(1, U'\u3000'), ToUnicode("\x81\x40"));
}

} // namespace
