#include "editor/TabConvert.h"

namespace {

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

std::string TabsToSpaces(std::string_view text, int32_t n)
{
    return EachLine(text, n, [n](std::string_view line, std::string& out) {
        const size_t lineStart = out.size();
        size_t from = 0;
        for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', from)) {
            out.append(line.substr(from, tab - from));
            const size_t column = out.size() - lineStart;
            out.append(static_cast<size_t>(n) - column % static_cast<size_t>(n), ' ');
            from = tab + 1;
        }
        out.append(line.substr(from));
    });
}

std::string SpacesToTabs(std::string_view text, int32_t n)
{
    return EachLine(text, n, [n](std::string_view line, std::string& out) {
        const size_t cell = static_cast<size_t>(n);
        size_t start = 0;
        for (; start + cell <= line.size(); start += cell) {
            std::string_view c = line.substr(start, cell);
            size_t keep = c.size();
            while (keep > 0 && c[keep - 1] == ' ')
                --keep;
            out.append(c.substr(0, keep));
            if (keep < c.size())
                out += '\t';
        }
        out.append(line.substr(start));
    });
}
