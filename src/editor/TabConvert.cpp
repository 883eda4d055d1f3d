#include "editor/TabConvert.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

struct TRange {
    char32_t First, Last;
};

// Marks that join the character before them, and the invisible format
// characters: no column of their own.
constexpr TRange ZeroRanges[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302F}, {0x3099, 0x309A}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

template <size_t N>
bool InRanges(const TRange (&ranges)[N], char32_t c)
{
    const TRange* it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                        [](char32_t v, const TRange& r) { return v < r.First; });
    return it != std::begin(ranges) && c <= std::prev(it)->Last;
}

int MeasureColumns(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (InRanges(ZeroRanges, c))
        return 0;
    char sjis[4];
    const int held = CodePage::Encode(TCodePageId::ShiftJis, c, sjis);
    if (held > 0)
        return held;
    return CodePage::CellWidth(c);
}

// The widths of the characters of the Basic Multilingual Plane, asked once
// each: asking the Shift-JIS table for every character of a large text
// would cost most of a conversion.
int UnicodeColumns(char32_t c)
{
    if (c >= 0x10000)
        return MeasureColumns(c);
    thread_local std::vector<int8_t> known(0x10000, -1);
    int8_t& w = known[c];
    if (w < 0)
        w = static_cast<int8_t>(MeasureColumns(c));
    return w;
}

// Calls each(offset, length, columns) for every character of the line.
template <class Each>
void EachChar(TCodePageId cp, std::string_view line, Each each)
{
    for (size_t i = 0; i < line.size();) {
        size_t length = 1;
        int columns = 1;
        if (cp != TCodePageId::ShiftJis && static_cast<unsigned char>(line[i]) >= 0x80) {
            length = static_cast<size_t>(std::max(1, CodePage::CharLength(cp, line, i)));
            columns = length == 1 ? 1 : CharColumns(cp, line.substr(i, length));
        }
        each(i, length, columns);
        i += length;
    }
}

template <class Line>
std::string EachLine(std::string_view text, int32_t n, Line convert)
{
    std::string out;
    if (text.empty() || n < 1 || n > 32)
        return out;
    out.reserve(text.size() + text.size() / 8);
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos)
            end = text.size();
        convert(text.substr(i, end - i), out);
        i = end;
        while (i < text.size() && (text[i] == '\r' || text[i] == '\n'))
            out += text[i++];
    }
    return out;
}

} // namespace

int CharColumns(TCodePageId cp, std::string_view character)
{
    if (cp == TCodePageId::ShiftJis)
        return static_cast<int>(character.size());
    if (character.size() <= 1)
        return 1;
    const char32_t c = CodePage::Decode(cp, character);
    // The private planes stand for codes that decode to nothing: shown as
    // one box, counted as their bytes are in Shift-JIS.
    if (c >= CodePage::PrivateSingleBase)
        return 2;
    return UnicodeColumns(c);
}

std::string TabsToSpaces(std::string_view text, int32_t n, TCodePageId cp)
{
    const size_t cell = static_cast<size_t>(n);
    return EachLine(text, n, [cell, cp](std::string_view line, std::string& out) {
        size_t column = 0;
        EachChar(cp, line, [&](size_t at, size_t length, int columns) {
            if (line[at] == '\t') {
                const size_t blanks = cell - column % cell;
                out.append(blanks, ' ');
                column += blanks;
            } else {
                out.append(line.substr(at, length));
                column += static_cast<size_t>(columns);
            }
        });
    });
}

std::string SpacesToTabs(std::string_view text, int32_t n, TCodePageId cp)
{
    const size_t cell = static_cast<size_t>(n);
    return EachLine(text, n, [cell, cp](std::string_view line, std::string& out) {
        // Blanks at the end of what is seen of the current cell: dropped for a
        // tab when the cell ends right after them.
        size_t column = 0, blanks = 0;
        EachChar(cp, line, [&](size_t at, size_t length, int columns) {
            const size_t cellEnd = (column / cell + 1) * cell;
            if (line[at] == ' ') {
                ++blanks;
                ++column;
                if (column == cellEnd) {
                    out += '\t';
                    blanks = 0;
                }
                return;
            }
            out.append(blanks, ' ');
            blanks = 0;
            out.append(line.substr(at, length));
            column += static_cast<size_t>(columns);
        });
        out.append(blanks, ' ');
    });
}
