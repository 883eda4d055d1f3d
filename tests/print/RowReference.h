// What a printed row holds, found the slow way: one more character at a time
// while the tab-expanded width still fits. The routines' bisection must give
// the same in every font.
#pragma once

#include "platform/CodePage.h"
#include "platform/Printer.h"
#include "print/PrintTxt.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The bytes of the character at `at`: two for a lead byte with its trail.
inline size_t CharLength(std::string_view s, size_t at)
{
    const auto* d = reinterpret_cast<const unsigned char*>(s.data());
    return at + 1 < s.size() && CodePage::IsLeadByte(d[at]) && CodePage::IsTrailByte(d[at + 1]) ? 2 : 1;
}

// The bytes of the line's whole characters that fit avail pixels.
inline size_t LongestFit(TPrintCanvas& canvas, std::string_view line, int32_t avail, int32_t tabSize)
{
    size_t fit = 0;
    for (size_t next; fit < line.size(); fit = next) {
        next = fit + CharLength(line, fit);
        if (canvas.TextWidth(ExpandTabs(line.substr(0, next), tabSize)) > avail)
            break;
    }
    return fit;
}

// The same in a code page: a character is what CodePage::CharLength takes,
// a byte of no character stands alone.
inline size_t LongestFit(TPrintCanvas& canvas, std::string_view line, int32_t avail, int32_t tabSize, TCodePageId cp)
{
    size_t fit = 0;
    for (size_t next; fit < line.size(); fit = next) {
        next = fit + static_cast<size_t>(std::max(1, CodePage::CharLength(cp, line, fit)));
        if (canvas.TextWidth(ExpandTabs(line.substr(0, next), tabSize, cp)) > avail)
            break;
    }
    return fit;
}
