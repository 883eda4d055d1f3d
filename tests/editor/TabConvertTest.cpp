#include "editor/TabConvert.h"

#include <gtest/gtest.h>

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
