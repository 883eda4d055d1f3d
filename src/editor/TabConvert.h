// Tabs to blanks and blanks to tabs, line by line over a byte text. A line is
// the text up to the next CR or LF; the run of CR and LF after it is copied
// as it is.
//
// Columns are the cells the characters take on the screen, counted from the
// line start. In Shift-JIS that is the byte count (a double-byte character
// is a wide one, a half-width katakana one byte). In UTF-8 and EUC-JP a
// character takes the columns its Shift-JIS code has where Shift-JIS holds
// it, so that one text converts alike in every code page (EUC-JP's
// half-width katakana one, its two-byte characters two); other characters
// take two columns in the wide East Asian ranges, none as a combining mark,
// else one (U+00E9, three bytes in EUC-JP, is one column wide on screen). A
// byte that is not part of a character takes one column in every code page,
// a code that decodes to nothing two.
#pragma once

#include "platform/CodePage.h"

#include <cstdint>
#include <string>
#include <string_view>

// For an empty text or a tab size outside 1..32 the result is empty; the
// editor does not convert then.
std::string TabsToSpaces(std::string_view text, int32_t n, TCodePageId cp = TCodePageId::ShiftJis);
std::string SpacesToTabs(std::string_view text, int32_t n, TCodePageId cp = TCodePageId::ShiftJis);

// The columns the character of the given bytes takes (a whole character by
// the code page's rule, or one byte that is none).
int CharColumns(TCodePageId cp, std::string_view character);
