// The plain search and replace routines behind the editor's find commands.
//
// Texts and patterns are byte strings; positions count from 1 and 0 means
// "not found". Bytes are compared one by one with no notion of double-byte
// characters, so a hit may start on the second byte of a Shift-JIS character:
// callers that must not accept that use the character-aware routines below.
//
// With MatchCase false only the bytes of the ASCII letters fold: 'a'..'z' and
// 'A'..'Z' compare equal pairwise, every other byte value only to itself. The
// folding is per byte, so a trail byte with the value of a letter folds too.
#pragma once

#include "platform/CodePage.h"

#include <cstdint>
#include <string>
#include <string_view>

// The leftmost occurrence of Pattern in Text.
int64_t StrSearch(std::string_view Pattern, std::string_view Text, bool MatchCase);
// The rightmost occurrence of Pattern in Text.
int64_t StrSearchBack(std::string_view Pattern, std::string_view Text, bool MatchCase);

// The leftmost occurrence that begins at or after Start; 0 as well when
// Start < 1 or when the pattern no longer fits at Start.
int64_t StrSearchFrom(std::string_view Pattern, std::string_view Text, int64_t Start, bool MatchCase);
// The rightmost occurrence that begins at or before Start; 0 as well when
// Start < 1 or Start > length + 1 (length + 1 is the caret after the last byte).
int64_t StrSearchBackFrom(std::string_view Pattern, std::string_view Text, int64_t Start, bool MatchCase);

// Replaces the occurrences of Pattern, taken left to right without overlap,
// by Replacement, which is never searched again. Returns their number; Text
// is left as it was when there is none or when Text or Pattern is empty.
// Pattern and Replacement may view bytes of Text itself.
int64_t StrReplaceAll(std::string& Text, std::string_view Pattern, std::string_view Replacement, bool MatchCase);

// ---------------------------------------------------------------------------
// The same searches for the editor, which sees characters: a hit begins on a
// character, never on the second byte of a double-byte character, and ends
// with one, so that a pattern ending in a lead byte does not take the first
// byte of a character away from its second. With MatchCase false only the
// letters that stand as single-byte characters fold; a byte inside a
// multi-byte character with the value of a letter is compared as it is. The
// characters are those of the code page: in Shift-JIS those of TextByteType
// (lists/Representation.h) for the lead bytes in effect, in UTF-8 and EUC-JP
// those of CodePage::CharLength, where a byte that starts no character
// stands alone. The arguments, positions and results are those of the
// byte-wise routines.

int64_t CharSearchFrom(std::string_view Pattern, std::string_view Text, int64_t Start, bool MatchCase,
                       TCodePageId CodePage);
int64_t CharSearchBackFrom(std::string_view Pattern, std::string_view Text, int64_t Start, bool MatchCase,
                           TCodePageId CodePage);
int64_t CharReplaceAll(std::string& Text, std::string_view Pattern, std::string_view Replacement, bool MatchCase,
                       TCodePageId CodePage);

// The same in Shift-JIS.
inline int64_t CharSearchFrom(std::string_view Pattern, std::string_view Text, int64_t Start, bool MatchCase)
{
    return CharSearchFrom(Pattern, Text, Start, MatchCase, TCodePageId::ShiftJis);
}
inline int64_t CharSearchBackFrom(std::string_view Pattern, std::string_view Text, int64_t Start, bool MatchCase)
{
    return CharSearchBackFrom(Pattern, Text, Start, MatchCase, TCodePageId::ShiftJis);
}
inline int64_t CharReplaceAll(std::string& Text, std::string_view Pattern, std::string_view Replacement,
                              bool MatchCase)
{
    return CharReplaceAll(Text, Pattern, Replacement, MatchCase, TCodePageId::ShiftJis);
}
