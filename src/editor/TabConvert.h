// Tabs to blanks and blanks to tabs, line by line over a byte text. A line is
// the text up to the next CR or LF; the run of CR and LF after it is copied
// as it is. Columns count bytes from the line start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// For an empty text or a tab size outside 1..32 the result is empty; the
// editor does not convert then.
std::string TabsToSpaces(std::string_view text, int32_t n);
std::string SpacesToTabs(std::string_view text, int32_t n);
