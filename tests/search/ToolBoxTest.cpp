/*
 * The code checks the byte-wise and the character-aware search and replace routines in two ways:
 * against tables of named cases with fixed answers, and against slow naive versions on random
 * text. Positions count bytes from 1 and 0 means no hit, for both directions. In the random half a
 * TFamily pairs a set of routines with its naive matcher, so the same Compare helpers drive each
 * family. The character-aware routines called without a code page depend on a lead-byte set held
 * in CodePage, outside the tests, so whatever installs a set has to put the previous one back.
 */
#include "search/ToolBox.h"

#include "lists/Representation.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Searches: one table for the four routines.

enum TRoutine { rForward, rBack, rFrom, rBackFrom };

// Rows are filled by position, so the order of the fields is the order of the values in the table
// below. Pattern and text are std::string because some cases hold NUL bytes: a row gives those an
// explicit length, since a bare literal would end at its first NUL.
struct TSearchCase {
    const char* name;
    TRoutine routine;
    std::string pattern;
    std::string text;
    int64_t start; // ignored by StrSearch and StrSearchBack
    bool matchCase;
    // The 1-based position of the hit's first byte, also for backward searches, or 0. Searching
    // "ab" in "abab" backward from 2 gives 1, because a hit counts by where it begins, even if it
    // reaches past the start position.
    int64_t expected;
};

int64_t RunSearch(const TSearchCase& c)
{
    switch (c.routine) {
    case rForward:
        return StrSearch(c.pattern, c.text, c.matchCase);
    case rBack:
        return StrSearchBack(c.pattern, c.text, c.matchCase);
    case rFrom:
        return StrSearchFrom(c.pattern, c.text, c.start, c.matchCase);
    case rBackFrom:
        return StrSearchBackFrom(c.pattern, c.text, c.start, c.matchCase);
    }
    // Reached only for a value outside the enum. No row expects -1, so such a case fails, where 0
    // could pass for "not found".
    return -1;
}

// A failing case prints its name, not the bytes of its parameters.
void PrintTo(const TSearchCase& c, std::ostream* os)
{
    *os << c.name;
}

class SearchTable : public testing::TestWithParam<TSearchCase> {};

TEST_P(SearchTable, GivesPosition)
{
    EXPECT_EQ(GetParam().expected, RunSearch(GetParam()));
}

// "\x83\x41" is the Shift-JIS katakana A: its trail byte has the value of 'A'.
const TSearchCase SearchCases[] = {
    {"Forward_EmptyPattern", rForward, "", "abc", 0, true, 0},
    {"Forward_EmptyText", rForward, "a", "", 0, true, 0},
    {"Forward_BothEmpty", rForward, "", "", 0, false, 0},
    {"Forward_PatternLongerThanText", rForward, "abcd", "abc", 0, true, 0},
    {"Forward_Whole", rForward, "abc", "abc", 0, true, 1},
    {"Forward_a_in_bab_2", rForward, "a", "bab", 0, true, 2},
    {"Forward_Leftmost_ab_in_abab_1", rForward, "ab", "abab", 0, true, 1},
    {"Forward_OverlapCandidates_aab_in_aaab_2", rForward, "aab", "aaab", 0, true, 2},
    {"Forward_NoCase_ab_in_xAB_2", rForward, "ab", "xAB", 0, false, 2},
    {"Forward_Case_ab_in_xAB_0", rForward, "ab", "xAB", 0, true, 0},
    {"Forward_NoCase_UpperPatternLowerText", rForward, "XY", "axy", 0, false, 2},
    {"Forward_NoCase_RangeEnds_zZ", rForward, "z", "Z", 0, false, 1},
    {"Forward_NoCase_RangeEnds_Aa", rForward, "A", "a", 0, false, 1},
    {"Forward_NoCase_AtSignIsNotBacktick", rForward, "@", "`", 0, false, 0},
    {"Forward_NoCase_BracketIsNotBrace", rForward, "[", "{", 0, false, 0},
    {"Forward_NoCase_HighBytesDoNotFold_C1_E1", rForward, "\xC1", "\xE1", 0, false, 0},
    {"Forward_NoCase_NonLetterPattern", rForward, "1-", "x1-", 0, false, 2},
    {"Forward_Case_HitsTrailByte", rForward, "A", "\x83\x41", 0, true, 2},
    {"Forward_NoCase_TrailByteFolds", rForward, "a", "\x83\x41", 0, false, 2},
    {"Forward_NoCase_LeadAndFoldedTrail", rForward, "\x83" "a", "x\x83\x41", 0, false, 2},
    {"Forward_NulBytes", rForward, std::string("\0b", 2), std::string("a\0\0b", 4), 0, true, 3},

    {"Back_EmptyPattern", rBack, "", "abc", 0, true, 0},
    {"Back_EmptyText", rBack, "a", "", 0, true, 0},
    {"Back_PatternLongerThanText", rBack, "abcd", "abc", 0, false, 0},
    {"Back_a_in_abab_3", rBack, "a", "abab", 0, true, 3},
    {"Back_Rightmost_aa_in_aaa_2", rBack, "aa", "aaa", 0, true, 2},
    {"Back_AtStart", rBack, "ab", "abxx", 0, true, 1},
    {"Back_NoCase_ab_in_ABxAb_4", rBack, "ab", "ABxAb", 0, false, 4},
    {"Back_Case_ab_in_ABxAb_0", rBack, "ab", "ABxAb", 0, true, 0},
    {"Back_NoCase_HighBytesDoNotFold", rBack, "\xE1", "\xC1\xC1", 0, false, 0},
    {"Back_Case_HitsTrailByte", rBack, "A", "\x83\x41\x83\x42", 0, true, 2},

    {"From_ab_in_abab_Start1_1", rFrom, "ab", "abab", 1, true, 1},
    {"From_ab_in_abab_Start2_3", rFrom, "ab", "abab", 2, true, 3},
    {"From_ab_in_abab_Start3_3", rFrom, "ab", "abab", 3, true, 3},
    {"From_ab_in_abab_Start4_PatternRunsPastEnd", rFrom, "ab", "abab", 4, true, 0},
    {"From_ab_in_abab_Start0_0", rFrom, "ab", "abab", 0, true, 0},
    {"From_ab_in_abab_StartNegative_0", rFrom, "ab", "abab", -5, true, 0},
    {"From_ab_in_abab_StartHuge_0", rFrom, "ab", "abab", INT64_MAX, true, 0},
    {"From_a_LastByte", rFrom, "a", "bba", 3, true, 3},
    {"From_EmptyPattern", rFrom, "", "abab", 1, true, 0},
    {"From_EmptyText", rFrom, "a", "", 1, true, 0},
    {"From_NoCase_SkipsEarlierHit", rFrom, "AB", "abxab", 2, false, 4},

    {"BackFrom_ab_in_abab_Start1_1", rBackFrom, "ab", "abab", 1, true, 1},
    {"BackFrom_ab_in_abab_Start2_1", rBackFrom, "ab", "abab", 2, true, 1},
    {"BackFrom_ab_in_abab_Start3_3", rBackFrom, "ab", "abab", 3, true, 3},
    {"BackFrom_ab_in_abab_Start4_3", rBackFrom, "ab", "abab", 4, true, 3},
    {"BackFrom_ab_in_abab_Start5_OnePastEnd_3", rBackFrom, "ab", "abab", 5, true, 3},
    {"BackFrom_ab_in_abab_Start6_0", rBackFrom, "ab", "abab", 6, true, 0},
    {"BackFrom_ab_in_abab_Start0_0", rBackFrom, "ab", "abab", 0, true, 0},
    {"BackFrom_ab_in_abab_StartHuge_0", rBackFrom, "ab", "abab", INT64_MAX, true, 0},
    {"BackFrom_NoHitBeforeStart", rBackFrom, "ab", "xxab", 2, true, 0},
    {"BackFrom_EmptyPattern", rBackFrom, "", "abab", 2, true, 0},
    {"BackFrom_EmptyText", rBackFrom, "a", "", 1, true, 0},
    {"BackFrom_NoCase_ab_in_ABAB_Start2_1", rBackFrom, "ab", "ABAB", 2, false, 1},
};

// The lambda makes the case name part of the test name. GoogleTest takes only letters, digits and
// underscores there and wants each name once per suite, so a new row needs a unique name of that
// form.
INSTANTIATE_TEST_SUITE_P(ToolBox, SearchTable, testing::ValuesIn(SearchCases),
                         [](const testing::TestParamInfo<TSearchCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Replace-all.

struct TReplaceCase {
    const char* name;
    std::string text;
    std::string pattern;
    std::string replacement;
    bool matchCase;
    std::string expectedText;
    // Counts replacements, not possible positions: "aa" stands at 1 and 2 in "aaa", but the second
    // overlaps the first, so the count is 1 and the text becomes "ba".
    int64_t expectedCount;
};

void PrintTo(const TReplaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplaceTable : public testing::TestWithParam<TReplaceCase> {};

TEST_P(ReplaceTable, RewritesText)
{
    const TReplaceCase& c = GetParam();
    // The routine rewrites its argument in place and the parameter is const, so the test works on
    // a copy.
    std::string text = c.text;
    EXPECT_EQ(c.expectedCount, StrReplaceAll(text, c.pattern, c.replacement, c.matchCase));
    EXPECT_EQ(c.expectedText, text);
}

// Hits are taken from the left and the search goes on in the old text after each one. With "a" by
// "aa" in "ab" the inserted letters are not looked at again, which gives "aab" and a count of 1.
// With an empty pattern the text stays as it is and the count is 0.
const TReplaceCase ReplaceCases[] = {
    {"NoOverlap_aa_by_b_in_aaa", "aaa", "aa", "b", true, "ba", 1},
    {"EmptyReplacement_b_in_abc", "abc", "b", "", true, "ac", 1},
    {"ReplacementNotSearchedAgain_a_by_aa", "ab", "a", "aa", true, "aab", 1},
    {"NoCase_ab_by_Z_in_xAbyab", "xAbyab", "ab", "Z", false, "xZyZ", 2},
    {"Case_ab_by_Z_in_xAbyab", "xAbyab", "ab", "Z", true, "xAbyZ", 1},
    {"NoOccurrence", "abc", "x", "y", true, "abc", 0},
    {"EmptyText", "", "a", "b", true, "", 0},
    {"EmptyPattern", "abc", "", "b", true, "abc", 0},
    {"PatternLongerThanText", "ab", "abc", "x", true, "ab", 0},
    {"WholeTextRemoved", "abab", "ab", "", true, "", 2},
    {"AtBothEnds", "xabx", "x", "--", true, "--ab--", 2},
    {"TrailByteReplaced", "\x83\x41", "A", "B", true, "\x83\x42", 1},
};

INSTANTIATE_TEST_SUITE_P(ToolBox, ReplaceTable, testing::ValuesIn(ReplaceCases),
                         [](const testing::TestParamInfo<TReplaceCase>& info) { return info.param.name; });

// The editor may pass a selection of the text it rewrites.
TEST(ToolBoxReplace, PatternAndReplacementMayViewTheText)
{
    // Both views point into the string being rewritten. Once the first "ab" has become "X", the
    // bytes under the pattern view may no longer read "ab", so a routine that kept comparing with
    // the view could miss the second hit. Both hits must be found: "ab", "X", "ab" becomes "XXX".
    std::string shorter = "abXab";
    const std::string_view s = shorter;
    EXPECT_EQ(2, StrReplaceAll(shorter, s.substr(0, 2), s.substr(2, 1), true));
    EXPECT_EQ("XXX", shorter);

    // Here the text grows from 4 to 8 bytes, so the old bytes move and the buffer itself may be
    // replaced while the views still point at the old one. Pattern "a" and replacement "aXY" must
    // keep their first meaning to the end: "aXY" + "XY" + "aXY".
    std::string longer = "aXYa";
    const std::string_view l = longer;
    EXPECT_EQ(2, StrReplaceAll(longer, l.substr(0, 1), l.substr(0, 3), true));
    EXPECT_EQ("aXYXYaXY", longer);
}

// ---------------------------------------------------------------------------
// The character-aware routines, with CP932's lead bytes. In the texts below
// "\x83\x41" is katakana A, "\x83\x45" katakana U and "\x83\x65" katakana TE
// (its trail byte is 'e'); "\x95\x5C" (hyou), "\x83\x5C" (so) and "\x94\x5C"
// (nou) end in the byte of the backslash.

class CharRoutines : public testing::Test {
protected:
    // The lead-byte set outlives the test. SetLeadBytes hands back the set it replaces, and
    // TearDown puts that back so that later tests don't run with CP932 by accident.
    void SetUp() override { FSaved = CodePage::SetLeadBytes(CodePage::Cp932LeadBytes()); }
    void TearDown() override { CodePage::SetLeadBytes(FSaved); }

private:
    CodePage::TByteSet FSaved{};
};

enum TCharRoutine { cFrom, cBackFrom };

struct TCharSearchCase {
    const char* name;
    TCharRoutine routine;
    std::string pattern;
    std::string text;
    // May point into the middle of a character. A forward search then goes on at the next
    // character: in 83 41 41 a search for "A" from 2 skips the trail byte and gives 3.
    int64_t start;
    bool matchCase;
    int64_t expected;
};

void PrintTo(const TCharSearchCase& c, std::ostream* os)
{
    *os << c.name;
}

// The parameter comes in through WithParamInterface because CharRoutines already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class CharSearchTable : public CharRoutines, public testing::WithParamInterface<TCharSearchCase> {};

TEST_P(CharSearchTable, GivesPosition)
{
    const TCharSearchCase& c = GetParam();
    // No code page is passed here, so the character borders come from the lead bytes that SetUp
    // installed.
    EXPECT_EQ(c.expected, c.routine == cFrom ? CharSearchFrom(c.pattern, c.text, c.start, c.matchCase)
                                             : CharSearchBackFrom(c.pattern, c.text, c.start, c.matchCase));
}

// Characters are read in pairs from the left, so the parity of a run of lead bytes decides. 83 83
// 83 83 83 41 splits into 83 83, 83 83, 83 41 and has a hit for 83 41 at 5, while 83 83 41 splits
// into 83 83 and a single 41 and has none. A lead byte before CR or NUL stands alone, and the next
// byte is then a character of its own. A hit may not end between a lead byte and its trail byte
// either.
const TCharSearchCase CharSearchCases[] = {
    {"From_LetterNotInTrailByte", cFrom, "A", "\x83\x41xAy", 1, true, 4},
    {"From_BackslashNotInTrailBytes", cFrom, "\\", "\x95\x5C\x83\x5C\x94\x5C\\", 1, true, 7},
    {"From_OnlyTrailBytes_0", cFrom, "\\", "\x95\x5C\x83\x5C", 1, true, 0},
    {"From_StartOnTrailByte_SkipsIt", cFrom, "A", "\x83\x41\x41", 2, true, 3},
    {"From_PairNotAcrossCharacters", cFrom, "\x83\x41", "\x83\x83\x41", 1, true, 0},
    {"From_LongRunOfPairs", cFrom, "\x83\x41", "\x83\x83\x83\x83\x83\x41", 1, true, 5},
    {"From_ByteAfterLoneLeadIsACharacter", cFrom, "\r", "\x83\r", 1, true, 2},
    {"From_NulAfterLeadIsACharacter", cFrom, std::string("\0", 1), std::string("\x83\0", 2), 1, true, 2},
    {"From_EndsOnLeadOfACharacter_0", cFrom, "x\x83", "x\x83\x41", 1, true, 0},
    {"From_EndsOnLeadOfACharacter_NextOne", cFrom, "x\x83", "x\x83\x41x\x83", 1, true, 4},
    {"From_EndsOnLoneLead", cFrom, "x\x83", "x\x83\r", 1, true, 1},
    {"From_NoCase_TeIsNotU", cFrom, "\x83\x65", "\x83\x45\x83\x65", 1, false, 3},
    {"From_NoCase_TrailByteDoesNotFold", cFrom, "a", "\x83\x41", 1, false, 0},
    {"From_NoCase_SingleLetterAfterCharacterFolds", cFrom, "a", "\x83\x41\x41", 1, false, 3},
    {"From_NoCase_LettersFoldAroundCharacters", cFrom, "x\x83\x65y", "X\x83\x45Y X\x83\x65Y", 1, false, 6},
    {"From_NoCase_SingleLetters", cFrom, "ab", "xAB", 1, false, 2},
    {"From_Case_SingleLetters", cFrom, "ab", "xAB", 1, true, 0},
    {"From_EmptyPattern", cFrom, "", "abc", 1, true, 0},
    {"From_Start0", cFrom, "a", "abc", 0, true, 0},
    {"From_PatternRunsPastEnd", cFrom, "ab", "abab", 4, true, 0},

    {"BackFrom_LetterNotInTrailByte", cBackFrom, "A", "A\x83\x41", 4, true, 1},
    {"BackFrom_NoCase_TeIsNotU", cBackFrom, "\x83\x65", "\x83\x65\x83\x45", 5, false, 1},
    {"BackFrom_StartOnTrailByte", cBackFrom, "A", "A\x83\x41", 3, true, 1},
    {"BackFrom_EndsOnLeadOfACharacter", cBackFrom, "x\x83", "x\x83\rx\x83\x41", 7, true, 1},
    {"BackFrom_PairNotAcrossCharacters", cBackFrom, "\x83\x41", "\x83\x41\x83\x83\x41", 6, true, 1},
    {"BackFrom_OnePastEnd", cBackFrom, "ab", "abab", 5, true, 3},
    {"BackFrom_Start6_0", cBackFrom, "ab", "abab", 6, true, 0},
    {"BackFrom_Start0", cBackFrom, "a", "abc", 0, true, 0},
};

INSTANTIATE_TEST_SUITE_P(ToolBox, CharSearchTable, testing::ValuesIn(CharSearchCases),
                         [](const testing::TestParamInfo<TCharSearchCase>& info) { return info.param.name; });

// The rows have the same form as for the byte-wise replace; only the routine and the installed
// lead bytes differ.
class CharReplaceTable : public CharRoutines, public testing::WithParamInterface<TReplaceCase> {};

TEST_P(CharReplaceTable, RewritesText)
{
    const TReplaceCase& c = GetParam();
    std::string text = c.text;
    EXPECT_EQ(c.expectedCount, CharReplaceAll(text, c.pattern, c.replacement, c.matchCase));
    EXPECT_EQ(c.expectedText, text);
}

// "x" 83 is found once in x 83 41 x 83: the first candidate would cut the character 83 41 in two,
// so only the last two bytes go. Some literals are split in two because a hex escape swallows
// every hex digit after it: "\x41" followed directly by "A" would be read as one number.
const TReplaceCase CharReplaceCases[] = {
    {"KatakanaAStays", "\x83\x41" "A\x83\x41", "A", "B", true, "\x83\x41" "B\x83\x41", 1},
    {"NoCase_KatakanaAStays", "\x83\x41" "a", "A", "B", false, "\x83\x41" "B", 1},
    {"LongerReplacement_KatakanaAStays", "\x83\x41" "A", "A", "AAA", true, "\x83\x41" "AAA", 1},
    {"BackslashesOnly", "\x95\x5C\x83\x5C\x94\x5C\\", "\\", "/", true, "\x95\x5C\x83\x5C\x94\x5C/", 1},
    {"NoHitInTrailBytes", "\x95\x5C\x83\x5C", "\\", "/", true, "\x95\x5C\x83\x5C", 0},
    {"EndsOnLeadOfACharacter", "x\x83\x41x\x83", "x\x83", "", true, "x\x83\x41", 1},
    {"NoCase_TeNotU", "\x83\x45\x83\x65", "\x83\x65", "e", false, "\x83\x45" "e", 1},
    {"WholeCharacters", "\x83\x41\x83\x41", "\x83\x41", "-", true, "--", 2},
    {"NoOverlap", "aaa", "aa", "b", true, "ba", 1},
    {"NoCase_Letters", "xAbyab", "ab", "Z", false, "xZyZ", 2},
};

INSTANTIATE_TEST_SUITE_P(ToolBox, CharReplaceTable, testing::ValuesIn(CharReplaceCases),
                         [](const testing::TestParamInfo<TReplaceCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The character-aware routines in UTF-8 and EUC-JP: hits begin and end with
// a character of the code page, and only ASCII letters fold. In UTF-8 "あ" is
// E3 81 82 and full-width Ａ/ａ are EF BC A1 / EF BD 81; in EUC-JP "あ" is
// A4 A2, half-width katakana ｱ is 8E B1 and the three-byte 8F B0 A1 is a
// JIS X 0212 kanji.

struct TCodePageSearchCase {
    const char* name;
    // Handed to the routines with each call, so the fixture below installs no lead bytes and has
    // nothing to restore.
    TCodePageId cp;
    TCharRoutine routine;
    std::string pattern;
    std::string text;
    int64_t start;
    bool matchCase;
    int64_t expected;
};

void PrintTo(const TCodePageSearchCase& c, std::ostream* os)
{
    *os << c.name;
}

class CodePageSearchTable : public testing::TestWithParam<TCodePageSearchCase> {};

TEST_P(CodePageSearchTable, GivesPosition)
{
    const TCodePageSearchCase& c = GetParam();
    EXPECT_EQ(c.expected, c.routine == cFrom ? CharSearchFrom(c.pattern, c.text, c.start, c.matchCase, c.cp)
                                             : CharSearchBackFrom(c.pattern, c.text, c.start, c.matchCase, c.cp));
    // The same case also goes through replace-all, so that search and replace can't disagree about
    // what a hit is. Only forward cases from position 1 are compared, since these see the whole
    // text; with another start or direction a hit could lie outside the part searched.
    std::string replaced = c.text;
    const int64_t count = CharReplaceAll(replaced, c.pattern, "#", c.matchCase, c.cp);
    if (c.routine == cFrom && c.start == 1) {
        // The count is capped at 1 because the search only tells that there is a hit, not how
        // many.
        EXPECT_EQ(c.expected == 0 ? 0 : 1, std::min<int64_t>(count, 1)) << "replace all finds what the search finds";
    }
}

// Two-byte EUC-JP characters use the same byte range for both bytes, so borders show only when the
// run is read from its start: A1 A4 A2 A4 A2 A4 is A1 A4, A2 A4, A2 A4, and A4 A2 at bytes 2 and 4
// is no hit. In UTF-8 the bytes 81 82 right after a whole E3 81 82 belong to no character and
// count one by one, so they can be found, at 4.
const TCodePageSearchCase CodePageSearchCases[] = {
    {"Utf8_TrailBytesOfAThreeByteCharacter", TCodePageId::Utf8, cFrom, "\x81\x82", "\xE3\x81\x82", 1, true, 0},
    {"Utf8_LoneContinuationBytesAfterACharacter", TCodePageId::Utf8, cFrom, "\x81\x82",
     "\xE3\x81\x82\x81\x82", 1, true, 4},
    {"Utf8_PatternEndingInsideACharacter", TCodePageId::Utf8, cFrom, "x\xE3\x81", "x\xE3\x81\x82 x\xE3\x81", 1,
     true, 6},
    {"Utf8_BackTrailBytesOfAThreeByteCharacter", TCodePageId::Utf8, cBackFrom, "\x82", "\x82\xE3\x81\x82", 5,
     true, 1},
    {"Utf8_AFourByteCharacterWhole", TCodePageId::Utf8, cFrom, "\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80", 1, true,
     2},
    {"Utf8_NoCase_AsciiLettersFold", TCodePageId::Utf8, cFrom, "aBc", "\xE3\x81\x82" "AbC", 1, false, 4},
    {"Utf8_NoCase_FullWidthLettersNeverFold", TCodePageId::Utf8, cFrom, "\xEF\xBD\x81", "\xEF\xBC\xA1", 1, false,
     0},
    {"Utf8_Case_LettersDiffer", TCodePageId::Utf8, cFrom, "ab", "AB", 1, true, 0},
    {"EucJp_SecondByteOfOneAndFirstOfTheNext", TCodePageId::EucJp, cFrom, "\xA2\xA4", "\xA4\xA2\xA4\xA2", 1, true,
     0},
    {"EucJp_FromASecondByteToTheNextCharacter", TCodePageId::EucJp, cFrom, "\xA4\xA2", "x\xA4\xA2\xA4\xA2", 3,
     true, 4},
    {"EucJp_PairsReadFromTheRunsStart", TCodePageId::EucJp, cFrom, "\xA4\xA2", "\xA1\xA4\xA2\xA4\xA2\xA4", 1,
     true, 0},
    {"EucJp_HalfWidthKatakanaSecondByte", TCodePageId::EucJp, cFrom, "\xB1", "\x8E\xB1", 1, true, 0},
    {"EucJp_ThreeByteCodeTrailBytes", TCodePageId::EucJp, cFrom, "\xB0\xA1", "\x8F\xB0\xA1", 1, true, 0},
    {"EucJp_BackPassesTheSecondByte", TCodePageId::EucJp, cBackFrom, "\xA2\xA4", "\xA2\xA4x\xA4\xA2\xA4\xA2",
     8, true, 1},
    {"EucJp_NoCase_AsciiLettersFold", TCodePageId::EucJp, cFrom, "ab", "\xA4\xA2" "AB", 1, false, 3},
    {"EucJp_NoCase_FullWidthLettersNeverFold", TCodePageId::EucJp, cFrom, "\xA3\xE1", "\xA3\xC1", 1, false, 0},
};

INSTANTIATE_TEST_SUITE_P(ToolBox, CodePageSearchTable, testing::ValuesIn(CodePageSearchCases),
                         [](const testing::TestParamInfo<TCodePageSearchCase>& info) { return info.param.name; });

TEST_F(CharRoutines, PatternAndReplacementMayViewTheText)
{
    // The replacement is the "X" at offset 4, behind the character 83 41, which has to come
    // through whole. As in the byte-wise test, both views lie in the text that is being rewritten.
    std::string shorter = "ab\x83\x41" "Xab";
    const std::string_view s = shorter;
    EXPECT_EQ(2, CharReplaceAll(shorter, s.substr(0, 2), s.substr(4, 1), true));
    EXPECT_EQ("X\x83\x41XX", shorter);

    // The trail byte 61 has the value of "a" and sits between two real hits. It must be neither
    // replaced nor counted, so the count is 2 although the value 61 occurs three times.
    std::string longer = "aXY\x83\x61" "a";
    const std::string_view l = longer;
    EXPECT_EQ(2, CharReplaceAll(longer, l.substr(0, 1), l.substr(0, 3), false));
    EXPECT_EQ("aXYXY\x83\x61" "aXY", longer);
}

// Without a double-byte code page every byte is a character of its own.
TEST(ToolBoxChar, WithoutLeadBytesLikeTheByteWiseRoutines)
{
    // This test has no fixture to restore the set, so it does so itself in its last line. The
    // checks are EXPECT and not ASSERT for that to work: a failed ASSERT would leave the function
    // early and the empty set would stay for the tests that follow.
    const CodePage::TByteSet saved = CodePage::SetLeadBytes(CodePage::NoLeadBytes());
    EXPECT_EQ(2, CharSearchFrom("a", "\x83\x41", 1, false));
    // Start 3 is one past the end of the two bytes, the highest start a backward search takes.
    EXPECT_EQ(2, CharSearchBackFrom("\\", "\x95\x5C", 3, true));
    std::string text = "\x83\x41";
    EXPECT_EQ(1, CharReplaceAll(text, "A", "B", true));
    EXPECT_EQ("\x83\x42", text);
    CodePage::SetLeadBytes(saved);
}

// ---------------------------------------------------------------------------
// Randomised comparison with a naive reading of the definitions.

unsigned char Upper(unsigned char c)
{
    // Folds the 26 ASCII letters only and doesn't ask the locale, as toupper would. The neighbours
    // "@", "[", "`" and "{" and bytes from 80 up stay as they are, so C1 and E1 remain different.
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Reads text[at + k] without a check, so the caller has to make sure that at + pattern.size() is
// within the text. An empty pattern matches at every offset, which is why the callers sort it out
// first.
bool MatchesAt(const std::string& pattern, const std::string& text, size_t at, bool matchCase)
{
    for (size_t k = 0; k < pattern.size(); ++k) {
        const auto p = static_cast<unsigned char>(pattern[k]), t = static_cast<unsigned char>(text[at + k]);
        if (matchCase ? p != t : Upper(p) != Upper(t))
            return false;
    }
    return true;
}

// Whether the pattern stands at a 0-based offset of the text: the naive
// reading of one family of routines.
using TMatchesAt = bool (*)(const std::string& pattern, const std::string& text, size_t at, bool matchCase);

// Every 1-based position where the pattern occurs, overlaps included.
std::vector<int64_t> Occurrences(const std::string& pattern, const std::string& text, bool matchCase,
                                 TMatchesAt matches = MatchesAt)
{
    std::vector<int64_t> found;
    // An empty pattern has no occurrence by definition here; without this test the loop would
    // report every offset, the end included.
    if (pattern.empty() || pattern.size() > text.size())
        return found;
    // Moves on by one byte even after a hit, so "aa" in "aaa" gives 1 and 2. The list comes out in
    // rising order, and the binary searches below depend on that.
    for (size_t at = 0; at + pattern.size() <= text.size(); ++at)
        if (matches(pattern, text, at, matchCase))
            found.push_back(static_cast<int64_t>(at) + 1);
    return found;
}

int64_t NaiveFrom(const std::vector<int64_t>& hits, int64_t start)
{
    // Without this test lower_bound would answer a start of 0 or less with the first hit. A start
    // past the end needs no test, as there is no hit left to find.
    if (start < 1)
        return 0;
    const auto it = std::lower_bound(hits.begin(), hits.end(), start);
    return it == hits.end() ? 0 : *it;
}

int64_t NaiveBackFrom(const std::vector<int64_t>& hits, int64_t start, int64_t n)
{
    // The start may be one past the last byte but no further: in "abab" (n = 4) start 5 gives the
    // hit at 3, start 6 gives 0.
    if (start < 1 || start > n + 1)
        return 0;
    // Finds the first hit after start; the one before it is the last that begins at or before
    // start. With hits 1 and 3, start 2 stops at 3 and gives 1.
    const auto it = std::upper_bound(hits.begin(), hits.end(), start);
    return it == hits.begin() ? 0 : *(it - 1);
}

struct TReplaced {
    std::string text;
    int64_t count = 0;
};

// Each occurrence from the left replaced, the search going on after it.
TReplaced NaiveReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement,
                          bool matchCase, TMatchesAt matches)
{
    // An empty pattern would match without moving on, and the loop below would never end.
    if (pattern.empty())
        return {text, 0};
    TReplaced out;
    // An offset into the old text, which isn't changed. Replacements are therefore never searched,
    // and a matcher that looks at character borders judges them by the old bytes and not by what
    // has been put in.
    size_t at = 0;
    while (at < text.size()) {
        // The length has to be tested first, because the matchers read the text without checking
        // its end.
        if (at + pattern.size() <= text.size() && matches(pattern, text, at, matchCase)) {
            out.text += replacement;
            at += pattern.size();
            ++out.count;
        } else {
            out.text += text[at++];
        }
    }
    return out;
}

std::string Printable(const std::string& s)
{
    std::string out;
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            // Four characters and the closing NUL need 5 bytes. A backslash in the text is printed
            // as it is, so the result is for reading in a message and can't be turned back into
            // the exact bytes.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

// Letters of both cases, the neighbours of the letter ranges ('@' '[' '`' '{')
// and high bytes whose low seven bits are letters.
const std::string Alphabet = "aAbBzZ@[`{\x81\xC1\xE1";

std::string Trace(const std::string& pattern, const std::string& text, bool matchCase)
{
    return "pattern \"" + Printable(pattern) + "\" text \"" + Printable(text) + "\" MatchCase " +
           (matchCase ? "true" : "false");
}

// One family of routines and the naive reading it must agree with. Only the
// byte-wise family has searches of the whole text.
struct TFamily {
    const char* name;
    TMatchesAt matches;
    // This and searchBack are set or null together: CompareStarts tests only this one before it
    // calls both.
    int64_t (*search)(std::string_view, std::string_view, bool);
    int64_t (*searchBack)(std::string_view, std::string_view, bool);
    // These pointers have no argument for a code page, so a family for a given page needs wrappers
    // that already know theirs.
    int64_t (*searchFrom)(std::string_view, std::string_view, int64_t, bool);
    int64_t (*searchBackFrom)(std::string_view, std::string_view, int64_t, bool);
    int64_t (*replaceAll)(std::string&, std::string_view, std::string_view, bool);
};

const TFamily ByteWise{"Str", MatchesAt, StrSearch, StrSearchBack, StrSearchFrom, StrSearchBackFrom, StrReplaceAll};

class ToolBoxRandom : public testing::Test {
protected:
    // A fixed seed makes failures repeatable. GoogleTest builds a new fixture for each test, so
    // each starts from the same state whatever ran before it. An extra draw anywhere shifts all
    // the data that follow in that test.
    std::mt19937 FRandom{20240611};

    // Gives 0 to bound - 1, and bound must be at least 1: with 0 the subtraction wraps round to
    // the largest size_t and the result is useless as an index.
    size_t Below(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(FRandom); }

    // The alphabet may hold a byte more than once, which makes that byte come up more often. It
    // must not be empty unless length is 0.
    std::string RandomString(size_t length, const std::string& alphabet)
    {
        std::string s(length, ' ');
        for (char& c : s)
            c = alphabet[Below(alphabet.size())];
        return s;
    }

    // A copy of a piece of the text with the case of some letters flipped and
    // now and then one byte changed, so that hits and near misses abound.
    std::string PatternFrom(const std::string& text, size_t maxLength, const std::string& alphabet)
    {
        // Runs from 0 to maxLength, so empty patterns are tested too.
        const size_t length = Below(maxLength + 1);
        // One pattern in four has nothing to do with the text, which gives misses. An empty text
        // has no piece to take and always goes this way.
        if (text.empty() || Below(4) == 0)
            return RandomString(length, alphabet);
        const size_t at = Below(text.size());
        // substr stops at the end of the text: from offset 3 of a 5-byte text a length of 6 gives
        // 2 bytes.
        std::string pattern = text.substr(at, length);
        // The two cases of an ASCII letter differ in the bit 20 hex: 41 is "A", 61 is "a". A
        // pattern with flipped letters is still a hit without matchCase and usually a miss with
        // it.
        for (char& c : pattern)
            if (std::isalpha(static_cast<unsigned char>(c)) && Below(3) == 0)
                c = static_cast<char>(c ^ 0x20);
        if (!pattern.empty() && Below(3) == 0)
            pattern[Below(pattern.size())] = alphabet[Below(alphabet.size())];
        return pattern;
    }

    // Repeats of a short unit with a few changes: candidates everywhere.
    std::string RepetitiveText(size_t length, const std::string& alphabet)
    {
        const std::string unit = RandomString(1 + Below(4), alphabet);
        std::string text;
        while (text.size() < length)
            text += unit;
        // The last unit usually runs past the wanted length and is cut here.
        text.resize(length);
        // From 0 to 3 bytes are drawn anew. An empty text has to skip this, since Below(0) is not
        // allowed.
        for (size_t k = length == 0 ? 0 : Below(4); k > 0; --k)
            text[Below(length)] = alphabet[Below(alphabet.size())];
        return text;
    }

    // Copies of the pattern, each with one inner byte changed, and with
    // `exact` now and then the pattern itself: every copy is a candidate and
    // most are near misses. Without `exact` no copy is a hit.
    std::string NearMissText(const std::string& pattern, size_t length, const std::string& alphabet, bool exact)
    {
        // The pattern needs at least 3 bytes, as PeriodicPattern gives. The changed byte lies at
        // offset 1 to size - 2, so the first and last byte of a copy stay right, and a check that
        // looks at the ends first is led on to the inner bytes.
        std::string text;
        while (text.size() < length) {
            std::string piece = pattern;
            // With exact, one copy in 20 is left alone, and a drawn byte may also happen to equal
            // the old one. Without it the byte becomes "-", which must not be in the alphabet the
            // pattern was made from.
            if (!exact || Below(20) != 0)
                piece[1 + Below(pattern.size() - 2)] = exact ? alphabet[Below(alphabet.size())] : '-';
            // Dropping 0 to 2 bytes from the end keeps the copies from standing at even distances.
            // At least one byte is left of a 3-byte pattern, so the text grows on every round.
            text += piece.substr(0, pattern.size() - Below(3));
        }
        return text;
    }

    // Binary data as a program file holds it: stretches of random bytes, of
    // zeros, and of copies of the pattern's rarest bytes, with near misses of
    // the pattern and now and then the pattern itself, so that a backward
    // search meets its first bytes now seldom, now everywhere.
    std::string BinaryText(const std::string& pattern, size_t length)
    {
        std::string text;
        while (text.size() < length) {
            // Each stretch is up to 6000 bytes long and nothing is cut at the end, so the text can
            // be several thousand bytes longer than asked for.
            const size_t size = 1 + Below(6000);
            switch (Below(4)) {
            case 0:
                for (size_t i = 0; i < size; ++i)
                    text += static_cast<char>(Below(256));
                break;
            case 1:
                text.append(size, '\0');
                break;
            case 2:
                // The bytes are drawn from the pattern in random order, so single bytes match
                // everywhere while the whole pattern seldom does.
                for (size_t i = 0; i < size; ++i)
                    text += pattern[Below(pattern.size())];
                break;
            default:
                // The division needs a pattern that isn't empty. A size below the pattern's length
                // adds no copy, and the outer loop just draws again. About one copy in 50 stays
                // whole.
                for (size_t i = 0; i < size / pattern.size(); ++i) {
                    std::string piece = pattern;
                    if (Below(50) != 0)
                        piece[Below(pattern.size())] = static_cast<char>(Below(256));
                    text += piece;
                }
            }
        }
        return text;
    }

    // A pattern of at least 3 bytes, often periodic.
    std::string PeriodicPattern(const std::string& alphabet)
    {
        const std::string unit = RandomString(1 + Below(3), alphabet);
        std::string pattern;
        // Lengths go from 3 to 62. The lower limit is what NearMissText needs to have an inner
        // byte to change.
        const size_t length = 3 + Below(60);
        while (pattern.size() < length)
            pattern += unit;
        pattern.resize(length);
        // In half of the patterns one byte is drawn anew, which usually breaks the period at one
        // place: such a pattern matches a periodic text for a long way before it fails.
        if (Below(2) == 0)
            pattern[Below(length)] = alphabet[Below(alphabet.size())];
        return pattern;
    }

    // Checks the routines of a family on one text, with and without matchCase. The step must be
    // positive. With 1 each start is tried, including those out of range at both ends; a larger
    // step samples them and may pass over the last ones.
    void CompareStarts(const TFamily& family, const std::string& pattern, const std::string& text, int64_t step)
    {
        // Signed on purpose: compared with an unsigned size, the start of -1 would turn into a
        // huge number and the loop over the starts would not run.
        const auto n = static_cast<int64_t>(text.size());
        for (const bool matchCase : {true, false}) {
            SCOPED_TRACE(Trace(pattern, text, matchCase));
            // The naive scan is made once per mode; the answers for all starts are then looked up
            // in this list, which keeps the many starts affordable.
            const std::vector<int64_t> hits = Occurrences(pattern, text, matchCase, family.matches);
            if (family.search) {
                ASSERT_EQ(hits.empty() ? 0 : hits.front(), family.search(pattern, text, matchCase))
                    << family.name << "Search";
                ASSERT_EQ(hits.empty() ? 0 : hits.back(), family.searchBack(pattern, text, matchCase))
                    << family.name << "SearchBack";
            }
            // From -1 to n + 2, so the values just outside are covered: 0 and below for both
            // directions, n + 1 as the last start allowed backward, and n + 2 beyond it.
            for (int64_t start = -1; start <= n + 2; start += step) {
                ASSERT_EQ(NaiveFrom(hits, start), family.searchFrom(pattern, text, start, matchCase))
                    << family.name << "SearchFrom, Start " << start;
                ASSERT_EQ(NaiveBackFrom(hits, start, n), family.searchBackFrom(pattern, text, start, matchCase))
                    << family.name << "SearchBackFrom, Start " << start;
            }
        }
    }

    // Random texts shorter than maxLength, each searched from every start for
    // a pattern of up to 6 bytes taken from it.
    void CompareShortTexts(const TFamily& family, size_t maxLength, const std::string& alphabet)
    {
        for (int round = 0; round < 3000; ++round) {
            // From 0 to maxLength - 1 bytes, so the empty text is among them.
            const std::string text = RandomString(Below(maxLength), alphabet);
            CompareStarts(family, PatternFrom(text, 6, alphabet), text, 1);
            // A failed ASSERT leaves only CompareStarts. Without this test the loop would go on
            // and could report the same fault thousands of times.
            if (HasFatalFailure())
                return;
        }
    }

    // Repetitive texts of minLength bytes and up to spread more, each searched
    // from every start for a pattern of up to maxPattern bytes taken from it.
    void CompareRepetitiveTexts(const TFamily& family, int rounds, size_t minLength, size_t spread, size_t maxPattern,
                                const std::string& alphabet)
    {
        for (int round = 0; round < rounds; ++round) {
            const std::string text = RepetitiveText(minLength + Below(spread), alphabet);
            CompareStarts(family, PatternFrom(text, maxPattern, alphabet), text, 1);
            if (HasFatalFailure())
                return;
        }
    }

    // Texts random or repetitive, patterns from them, short replacements.
    void CompareReplaceAll(const TFamily& family, const std::string& repetitiveAlphabet, const std::string& alphabet,
                           const std::string& replacementAlphabet)
    {
        for (int round = 0; round < 3000; ++round) {
            const bool repetitive = Below(2) == 0;
            const std::string text =
                repetitive ? RepetitiveText(Below(300), repetitiveAlphabet) : RandomString(Below(100), alphabet);
            // The pattern may come out empty, which checks that nothing is replaced and the count
            // is 0.
            const std::string pattern = PatternFrom(text, repetitive ? 12 : 4, alphabet);
            // From 0 to 3 bytes, so the text shrinks, keeps its length or grows, depending on the
            // pattern drawn.
            const std::string replacement = RandomString(Below(4), replacementAlphabet);
            const bool matchCase = Below(2) == 0;
            SCOPED_TRACE(Trace(pattern, text, matchCase));
            // The expected result is worked out from the unchanged text before the routine
            // rewrites its own copy.
            const TReplaced expected = NaiveReplaceAll(text, pattern, replacement, matchCase, family.matches);
            std::string actual = text;
            ASSERT_EQ(expected.count, family.replaceAll(actual, pattern, replacement, matchCase));
            ASSERT_EQ(expected.text, actual);
        }
    }
};

TEST_F(ToolBoxRandom, ShortTextsAgreeWithNaiveSearch)
{
    CompareShortTexts(ByteWise, 100, Alphabet);
}

// Long periodic texts make the candidate checks so dear that the searches
// change their method part way; the hits must not change with it.
TEST_F(ToolBoxRandom, RepetitiveTextsAgreeWithNaiveSearch)
{
    // The alphabet has both cases of one letter and a second letter, so the two values of
    // matchCase give different hits in the same text.
    CompareRepetitiveTexts(ByteWise, 60, 1000, 4000, 80, "aAb");
}

TEST_F(ToolBoxRandom, NearMissesAgreeWithNaiveSearch)
{
    const std::string alphabet = "aAb";
    for (int round = 0; round < 60; ++round) {
        const std::string pattern = PeriodicPattern(alphabet);
        // With exact set, whole copies of the pattern are strewn among the near misses, and every
        // start is tried.
        CompareStarts(ByteWise, pattern, NearMissText(pattern, 1000 + Below(4000), alphabet, true), 1);
        if (HasFatalFailure())
            return;
    }
}

// Long enough for the searches to go back and forth between their methods.
TEST_F(ToolBoxRandom, LongNearMissTextsAgreeWithNaiveSearch)
{
    const std::string alphabet = "aAb";
    for (int round = 0; round < 10; ++round) {
        const std::string pattern = PeriodicPattern(alphabet);
        // None of these copies is a hit, so a search has long stretches of failed checks to cross.
        std::string text = NearMissText(pattern, 40000, alphabet, false);
        // Puts 0 to 2 whole patterns over the near misses, without changing the length. The text
        // has at least 40000 bytes and the pattern at most 62, so the bound is never 0.
        for (size_t k = Below(3); k > 0; --k)
            text.replace(Below(text.size() - pattern.size()), pattern.size(), pattern);
        // A step of 1 to 200 picks starts all over the text. Trying every one would mean tens of
        // thousands of searches in each direction and mode, each over a long text.
        CompareStarts(ByteWise, pattern, text, 1 + static_cast<int64_t>(Below(200)));
        if (HasFatalFailure())
            return;
    }
}

TEST_F(ToolBoxRandom, ReplaceAllAgreesWithNaiveReplace)
{
    CompareReplaceAll(ByteWise, "aAb", Alphabet, "xy");
}
// Patterns of binary bytes and letters in long binary texts, from starts
// all over them.
TEST_F(ToolBoxRandom, BinaryTextsAgreeWithNaiveSearch)
{
    // The patterns with NUL bytes carry their length. Zeros at the front of one meet the zero
    // stretches of BinaryText, and three equal bytes overlap with themselves.
    const std::string patterns[] = {
        std::string("\x7f" "ELF\x02\x01\x01\0", 8), std::string("\0\0\0\x01zZ", 6), "\x7f\x7f\x7f",
        std::string("A\0b\x83\x41", 5), "\xff\xfe\x01q",
    };
    for (const std::string& pattern : patterns) {
        const std::string text = BinaryText(pattern, 40000 + Below(30000));
        CompareStarts(ByteWise, pattern, text, 1 + static_cast<int64_t>(Below(150)));
        if (HasFatalFailure())
            return;
    }
}


// ---------------------------------------------------------------------------
// The character-aware routines against a naive reading that classifies every
// position of the text with TextByteType.

bool CharMatchesAt(const std::string& pattern, const std::string& text, size_t at, bool matchCase)
{
    // TextByteType counts from 1, the matchers from 0.
    const auto p1 = static_cast<int64_t>(at) + 1;
    if (TextByteType(text, p1) == mbTrailByte)
        return false;
    // The position just after the hit. A trail byte there means that the pattern ended on a lead
    // byte and cut a character: "x" 83 is refused in x 83 41 but accepted in x 83 0D. When the hit
    // ends the text there is no such byte to ask about.
    const auto end = p1 + static_cast<int64_t>(pattern.size());
    if (end <= static_cast<int64_t>(text.size()) && TextByteType(text, end) == mbTrailByte)
        return false;
    for (size_t k = 0; k < pattern.size(); ++k) {
        const auto p = static_cast<unsigned char>(pattern[k]), t = static_cast<unsigned char>(text[at + k]);
        // Only a byte that is a character by itself may fold. The trail bytes 45 and 65 have the
        // values of "E" and "e" but belong to different katakana, so they are compared exactly
        // even without matchCase.
        const bool fold = !matchCase && TextByteType(text, p1 + static_cast<int64_t>(k)) == mbSingleByte;
        if (fold ? Upper(p) != Upper(t) : p != t)
            return false;
    }
    return true;
}

// The two null entries are the searches of the whole text, which CompareStarts then leaves out.
const TFamily CharWise{"Char", CharMatchesAt, nullptr, nullptr, CharSearchFrom, CharSearchBackFrom, CharReplaceAll};

// Lead bytes (also as second bytes), second bytes with the values of letters
// and of the backslash, bytes that cannot follow a lead byte (CR, NUL, $FD)
// and the letters themselves, so that characters, lone lead bytes and long
// runs of pairs come up often.
const std::string CharAlphabet("aAeE\\\x83\x81\xE0\xFC\x41\x65\x5C\r\xFD" + std::string(1, '\0'));

// Runs each test twice, with the CP932 lead bytes and with none. In the second run each byte is a
// character, and the same routines have to agree with the same naive reading.
class ToolBoxCharRandom : public ToolBoxRandom, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        FSaved = CodePage::SetLeadBytes(GetParam() ? CodePage::Cp932LeadBytes() : CodePage::NoLeadBytes());
    }
    void TearDown() override { CodePage::SetLeadBytes(FSaved); }

private:
    CodePage::TByteSet FSaved{};
};

TEST_P(ToolBoxCharRandom, ShortTextsAgreeWithNaiveSearch)
{
    CompareShortTexts(CharWise, 80, CharAlphabet);
}

// Long runs of double-byte characters with hits and near misses in them.
TEST_P(ToolBoxCharRandom, RepetitiveTextsAgreeWithNaiveSearch)
{
    // 83 can be lead byte and second byte, so runs of it pair up two by two and shift the border
    // of everything behind them. A search that loses the parity of such a run gives a wrong
    // position.
    CompareRepetitiveTexts(CharWise, 40, 500, 1500, 40, "\x83\x41" "a\\");
}

TEST_P(ToolBoxCharRandom, BinaryTextsAgreeWithNaiveSearch)
{
    const std::string patterns[] = {
        std::string("\x7f" "ELF\x02\x01\x01\0", 8), std::string("\0\0\0\x01zZ", 6),
        std::string("A\0b\x83\x41", 5), "\x41\x83\x41\x5c", "\xff\xfe\x01q",
    };
    for (const std::string& pattern : patterns) {
        const std::string text = BinaryText(pattern, 40000 + Below(30000));
        CompareStarts(CharWise, pattern, text, 1 + static_cast<int64_t>(Below(150)));
        if (HasFatalFailure())
            return;
    }
}

TEST_P(ToolBoxCharRandom, ReplaceAllAgreesWithNaiveReplace)
{
    // A replacement that ends in 83 can join with the byte after it into a new character. That
    // must not change later hits, which are decided by the old text.
    CompareReplaceAll(CharWise, "\x83\x41" "a\\", CharAlphabet, "x\x83");
}

INSTANTIATE_TEST_SUITE_P(ToolBox, ToolBoxCharRandom, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Cp932" : "NoLeadBytes";
                         });


// The same against a naive reading of the other code pages, which walks the
// characters from the text's start by CodePage::CharLength.
template <TCodePageId Cp>
bool CodePageMatchesAt(const std::string& pattern, const std::string& text, size_t at, bool matchCase)
{
    // Marks the offsets where a character begins, with one entry more for the end of the text. The
    // walk is made anew for each offset asked about, so the time for one text grows with the
    // square of its length; long texts are dear here.
    std::vector<bool> starts(text.size() + 1, false);
    for (size_t i = 0; i < text.size();) {
        starts[i] = true;
        const int length = CodePage::CharLength(Cp, text, i);
        // A length of 0 or less counts as one byte, so the walk always moves on. In E3 81 82 81 82
        // the marks are 0, 3, 4 and the end 5: the pattern 81 82 is refused at offset 1 and
        // accepted at 3.
        i += length > 0 ? static_cast<size_t>(length) : 1;
    }
    starts[text.size()] = true;
    const size_t end = at + pattern.size();
    // A hit has to begin and end on a border. The length test comes first because it keeps
    // starts[end] within the vector.
    if (end > text.size() || !starts[at] || !starts[end])
        return false;
    for (size_t k = 0; k < pattern.size(); ++k) {
        const auto p = static_cast<unsigned char>(pattern[k]), t = static_cast<unsigned char>(text[at + k]);
        // No test for single bytes is needed before folding, unlike in CharMatchesAt: the
        // multi-byte characters of UTF-8 and EUC-JP have no byte below 80, so a byte with the
        // value of an ASCII letter is that letter.
        if (matchCase ? p != t : Upper(p) != Upper(t))
            return false;
    }
    return true;
}

// The code page is a template argument because a plain function pointer, as TFamily holds it,
// can't carry a value along.
template <TCodePageId Cp>
int64_t CodePageFrom(std::string_view p, std::string_view t, int64_t start, bool matchCase)
{
    return CharSearchFrom(p, t, start, matchCase, Cp);
}

template <TCodePageId Cp>
int64_t CodePageBackFrom(std::string_view p, std::string_view t, int64_t start, bool matchCase)
{
    return CharSearchBackFrom(p, t, start, matchCase, Cp);
}

template <TCodePageId Cp>
int64_t CodePageReplaceAll(std::string& t, std::string_view p, std::string_view r, bool matchCase)
{
    return CharReplaceAll(t, p, r, matchCase, Cp);
}

// One constant for each code page, which lives as long as the program, so the table of alphabets
// can keep its address.
template <TCodePageId Cp>
const TFamily CodePageWise{"CodePage",          CodePageMatchesAt<Cp>,  nullptr, nullptr, CodePageFrom<Cp>,
                           CodePageBackFrom<Cp>, CodePageReplaceAll<Cp>};

struct TCodePageAlphabet {
    const char* name;
    TCodePageId cp;
    // Points to one of the constants above and doesn't own it.
    const TFamily* family;
    // Lead bytes, the bytes that follow them, letters and bytes that end
    // characters, so that whole, cut and lone characters come up often.
    std::string alphabet;
    std::string repeated; // a character and letters, for long runs
};

void PrintTo(const TCodePageAlphabet& a, std::ostream* os)
{
    *os << a.name;
}

// Some bytes are listed more than once in the repeated strings so that they are drawn more often:
// 81 is three of the five in the UTF-8 one, which makes a whole E3 81 81 likely and still leaves
// lone 81 bytes between.
const TCodePageAlphabet CodePageAlphabets[] = {
    {"Utf8", TCodePageId::Utf8, &CodePageWise<TCodePageId::Utf8>, "aAeE\xE3\x81\x82\xC3\xA4\xF0\x9F\x80\xBF\r",
     "\xE3\x81\x81" "a\x81"},
    {"EucJp", TCodePageId::EucJp, &CodePageWise<TCodePageId::EucJp>, "aAeE\xA4\xA2\xA1\xFE\x8E\x8F\xB1\xE1\xC1\r",
     "\xA4\xA2" "a\xA2"},
};

// Installs no lead bytes: the code page is already bound into the family's functions.
class ToolBoxCodePageRandom : public ToolBoxRandom, public testing::WithParamInterface<TCodePageAlphabet> {};

TEST_P(ToolBoxCodePageRandom, ShortTextsAgreeWithNaiveSearch)
{
    CompareShortTexts(*GetParam().family, 60, GetParam().alphabet);
}

TEST_P(ToolBoxCodePageRandom, RepetitiveTextsAgreeWithNaiveSearch)
{
    // The texts have 300 to 1199 bytes, fewer than for the other families, and the naive side
    // walks each of them again for every offset.
    CompareRepetitiveTexts(*GetParam().family, 30, 300, 900, 30, GetParam().repeated);
}

TEST_P(ToolBoxCodePageRandom, ReplaceAllAgreesWithNaiveReplace)
{
    // A4 begins a character in EUC-JP and continues one in UTF-8, so a replacement can form new
    // characters with its neighbours. The result is compared byte for byte, and the hits still
    // come from the old text.
    CompareReplaceAll(*GetParam().family, GetParam().repeated, GetParam().alphabet, "x\xA4");
}

INSTANTIATE_TEST_SUITE_P(ToolBox, ToolBoxCodePageRandom, testing::ValuesIn(CodePageAlphabets),
                         [](const testing::TestParamInfo<TCodePageAlphabet>& info) { return info.param.name; });

} // namespace
