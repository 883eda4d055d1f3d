/*
 * Checks the conversion of tabs to blanks and back on byte strings, where the column of each
 * character decides the result. The first two tests use tables of short texts with different tab
 * sizes and no code page argument. The third fixes the tab size at 4 and names the code page, to
 * check the width of single characters. The last takes the Shift-JIS results as the measure for
 * UTF-8 and EUC-JP.
 */
#include "editor/TabConvert.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

// A tab fills up to the next multiple of the tab size and gives at least one blank: with size 4,
// "ab" and a tab give two blanks, while "abcd" and a tab give four. A CR or LF alone also starts
// the columns again. The sizes 0 and 33 give an empty result, not the unchanged text.
TEST(TabConvert, TabsToSpaces)
{
    struct Case {
        const char* name;
        std::string text;
        int32_t n;
        std::string expected;
    } cases[] = {
        {"tab a tab", "\ta\t", 4, "    a   "},
        {"tab at a tab column gives n blanks", "abcd\tx", 4, "abcd    x"},
        {"columns restart after every line end", "ab\tc\r\n\tz\n\r\t", 4, "ab  c\r\n    z\n\r    "},
        {"double-byte characters take two columns", "\x82\xA0\tx", 4, "\x82\xA0  x"},
        {"tab size 1", "a\tb", 1, "a b"},
        {"empty text", "", 4, ""},
        {"tab size 0 gives nothing", "a\tb", 0, ""},
        {"tab size 33 gives nothing", "a\tb", 33, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, TabsToSpaces(c.text, c.n)) << c.name;
}

// The line is cut into cells of n columns, and the blanks that end a full cell become one tab.
// "ab", six blanks and "cd" with size 4 make the cells "ab" with two blanks, four blanks, and
// "cd", so two tabs come out. A tab in the input counts as one column here, so a tab and three
// blanks fill a cell.
TEST(TabConvert, SpacesToTabs)
{
    struct Case {
        const char* name;
        std::string text;
        int32_t n;
        std::string expected;
    } cases[] = {
        {"ab, six blanks, cd", "ab      cd", 4, "ab\t\tcd"},
        {"the last incomplete cell keeps its blanks", "abcd  ", 4, "abcd  "},
        {"a full cell without blanks stays", "abcdefgh", 4, "abcdefgh"},
        {"tabs count as one column", "\t   x", 4, "\t\tx"},
        {"line ends copied as they are", "a   b\r\r\n    ", 4, "a\tb\r\r\n\t"},
        {"tab size 0 gives nothing", "a    b", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, SpacesToTabs(c.text, c.n)) << c.name;
}

// Columns are the cells a character takes on screen in its code page: the
// conversions in UTF-8 and EUC-JP give what they give for the same text in
// Shift-JIS, and characters Shift-JIS does not hold count by their width.
TEST(TabConvert, ColumnsAreScreenCellsInEveryCodePage)
{
    struct Case {
        const char* name;
        TCodePageId cp;
        std::string text;
        // Chooses the direction: true for TabsToSpaces, false for SpacesToTabs.
        bool toSpaces;
        std::string expected;
    } cases[] = {
        {"utf8: a kana takes two columns", TCodePageId::Utf8, "\xE3\x81\x82\tx", true, "\xE3\x81\x82  x"},
        {"utf8: a half-width katakana takes one", TCodePageId::Utf8, "\xEF\xBD\xB1\tx", true, "\xEF\xBD\xB1   x"},
        {"utf8: Greek takes two, as in Shift-JIS", TCodePageId::Utf8, "\xCE\xB1\tx", true, "\xCE\xB1  x"},
        {"utf8: a Latin letter Shift-JIS lacks takes one", TCodePageId::Utf8, "\xC3\xA9\tx", true, "\xC3\xA9   x"},
        {"utf8: an emoji takes two", TCodePageId::Utf8, "\xF0\x9F\x98\x80\tx", true, "\xF0\x9F\x98\x80  x"},
        {"utf8: a kanji beyond the BMP takes two", TCodePageId::Utf8, "\xF0\xA0\x80\x8B\tx", true, "\xF0\xA0\x80\x8B  x"},
        {"utf8: a combining sound mark takes none", TCodePageId::Utf8, "\xE3\x81\x8B\xE3\x82\x99\tx", true,
         "\xE3\x81\x8B\xE3\x82\x99  x"},
        {"utf8: a byte that is no character takes one", TCodePageId::Utf8, "\x80\xE3\x81\tx", true, "\x80\xE3\x81 x"},
        {"eucjp: a kana takes two", TCodePageId::EucJp, "\xA4\xA2\tx", true, "\xA4\xA2  x"},
        {"eucjp: a half-width katakana takes one", TCodePageId::EucJp, "\x8E\xB1\tx", true, "\x8E\xB1   x"},
        {"eucjp: a three-byte kanji takes two", TCodePageId::EucJp, "\x8F\xB0\xA1\tx", true, "\x8F\xB0\xA1  x"},
        {"eucjp: a three-byte Latin letter takes one", TCodePageId::EucJp, "\x8F\xAB\xB1\tx", true, "\x8F\xAB\xB1   x"},
        {"utf8: blanks ending a cell after a wide character become a tab", TCodePageId::Utf8,
         "ab\xE3\x81\x82    x", false, "ab\xE3\x81\x82\tx"},
        {"utf8: a wide character across a cell end keeps the blanks before it", TCodePageId::Utf8,
         "ab \xE3\x81\x82  x", false, "ab \xE3\x81\x82  x"},
        {"utf8: blanks after a wide character across a cell end", TCodePageId::Utf8, "abc\xE3\x81\x82   x", false,
         "abc\xE3\x81\x82\tx"},
        {"eucjp: half-width katakana fill a cell one column each", TCodePageId::EucJp,
         "\x8E\xB1\x8E\xB2  x", false, "\x8E\xB1\x8E\xB2\tx"},
        {"utf8: tabs and blanks are never inside a character", TCodePageId::Utf8, "\xE3\x81\x82\xE3\x81\x82    ", false,
         "\xE3\x81\x82\xE3\x81\x82\t"},
    };
    for (const Case& c : cases) {
        // The expected blanks follow from the width: a kana ends at column 2 and leaves two blanks
        // to column 4, a half-width katakana leaves three. In "ab", blank, kana the kana covers
        // columns 3 and 4, so the blank before it ends no cell and stays.
        const std::string got = c.toSpaces ? TabsToSpaces(c.text, 4, c.cp) : SpacesToTabs(c.text, 4, c.cp);
        EXPECT_EQ(c.expected, got) << c.name;
    }
}

// One Japanese text converts to the same text in each code page.
TEST(TabConvert, OneTextConvertsAlikeInEveryCodePage)
{
    // Each character exists in Shift-JIS, so going through that code page loses nothing. The text
    // mixes wide and half-width characters, tabs, runs of blanks and a CR before a CR LF.
    const std::u32string text = U"日本語\tｶﾀｶﾅ\tabc\r\n  ＡＢ  \tα β     γ\n\t全角と ﾊﾝｶｸ  が     混在\r\r\n";
    const std::string sjis = CodePage::FromUnicode(TCodePageId::ShiftJis, text);
    // With sizes 1 and 3 a cell can end in the middle of a two-column character.
    for (const int n : {1, 2, 3, 4, 8}) {
        // The Shift-JIS results are kept as Unicode so that they can be written in the other code
        // pages and compared there byte for byte.
        const std::u32string spaces = CodePage::ToUnicode(TCodePageId::ShiftJis, TabsToSpaces(sjis, n));
        const std::u32string tabs = CodePage::ToUnicode(TCodePageId::ShiftJis, SpacesToTabs(sjis, n));
        for (const TCodePageId cp : {TCodePageId::Utf8, TCodePageId::EucJp}) {
            SCOPED_TRACE(std::string(CodePage::DisplayName(cp)) + ", tab size " + std::to_string(n));
            const std::string bytes = CodePage::FromUnicode(cp, text);
            EXPECT_EQ(CodePage::FromUnicode(cp, spaces), TabsToSpaces(bytes, n, cp));
            EXPECT_EQ(CodePage::FromUnicode(cp, tabs), SpacesToTabs(bytes, n, cp));
        }
    }
}
