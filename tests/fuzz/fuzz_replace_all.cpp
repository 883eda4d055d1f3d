// StrReplaceAll and the four searches against naive references.
//
// Input: a byte of flags (bit 0: MatchCase, bit 1: the pattern is a view
// into the text itself, bit 2: so is the replacement), a byte with the
// pattern's length (0..15), one with the replacement's length (0..15), two
// bytes of start positions, then the pattern, the replacement and the text.
#include "FuzzInput.h"

#include "search/ToolBox.h"

namespace {

char Fold(char c, bool matchCase)
{
    return !matchCase && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool MatchesAt(std::string_view pattern, std::string_view text, size_t at, bool matchCase)
{
    if (at + pattern.size() > text.size())
        return false;
    for (size_t k = 0; k < pattern.size(); ++k)
        if (Fold(pattern[k], matchCase) != Fold(text[at + k], matchCase))
            return false;
    return true;
}

// 1-based position of the first hit at or after `from` (1-based), 0 for none.
int64_t NaiveFrom(std::string_view pattern, std::string_view text, int64_t from, bool matchCase)
{
    if (pattern.empty() || text.empty() || from < 1)
        return 0;
    for (int64_t p = from; p + static_cast<int64_t>(pattern.size()) - 1 <= static_cast<int64_t>(text.size()); ++p)
        if (MatchesAt(pattern, text, static_cast<size_t>(p - 1), matchCase))
            return p;
    return 0;
}

// The last hit that begins at or before `upTo` (1-based).
int64_t NaiveBackFrom(std::string_view pattern, std::string_view text, int64_t upTo, bool matchCase)
{
    if (pattern.empty() || text.empty() || upTo < 1)
        return 0;
    for (int64_t p = std::min<int64_t>(upTo, static_cast<int64_t>(text.size())); p >= 1; --p)
        if (MatchesAt(pattern, text, static_cast<size_t>(p - 1), matchCase))
            return p;
    return 0;
}

int64_t NaiveReplaceAll(std::string& text, std::string_view pattern, std::string_view replacement, bool matchCase)
{
    if (text.empty() || pattern.empty())
        return 0;
    std::string out;
    int64_t count = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (MatchesAt(pattern, text, i, matchCase)) {
            out += replacement;
            i += pattern.size();
            ++count;
        } else {
            out += text[i++];
        }
    }
    if (count > 0)
        text = out;
    return count;
}

void CheckSearches(std::string_view pattern, std::string_view text, bool matchCase, int64_t start)
{
    const std::string detail = "pattern " + FuzzHex(pattern) + "\ntext " + FuzzHex(text) + "\nstart " +
                               std::to_string(start) + (matchCase ? ", MatchCase" : "");
    const int64_t n = static_cast<int64_t>(text.size());
    FuzzRequire(StrSearch(pattern, text, matchCase) == NaiveFrom(pattern, text, 1, matchCase),
                "StrSearch finds the leftmost occurrence", detail);
    FuzzRequire(StrSearchBack(pattern, text, matchCase) == NaiveBackFrom(pattern, text, n, matchCase),
                "StrSearchBack finds the rightmost occurrence", detail);
    FuzzRequire(StrSearchFrom(pattern, text, start, matchCase) == NaiveFrom(pattern, text, start, matchCase),
                "StrSearchFrom finds the first occurrence at or after Start", detail);
    const int64_t back = start > n + 1 ? 0 : NaiveBackFrom(pattern, text, start, matchCase);
    FuzzRequire(StrSearchBackFrom(pattern, text, start, matchCase) == back,
                "StrSearchBackFrom finds the last occurrence at or before Start", detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const bool matchCase = (flags & 1) != 0;
    const size_t patternLength = in.Byte() % 16;
    const size_t replacementLength = in.Byte() % 16;
    const uint8_t start1 = in.Byte(), start2 = in.Byte();
    const std::string patternBytes(in.Take(patternLength));
    const std::string replacementBytes(in.Take(replacementLength));
    const std::string_view textBytes = in.Rest();

    const int64_t n = static_cast<int64_t>(textBytes.size());
    // Around the edges of the text as well as anywhere inside it.
    const int64_t start = start1 < 16 ? start1 - 2 : start1 < 32 ? n - 2 + (start1 - 16) : start2 * 256 % (n + 3);
    CheckSearches(patternBytes, textBytes, matchCase, start);

    std::string text(textBytes);
    std::string pattern = patternBytes, replacement = replacementBytes;
    // The pattern or the replacement may be bytes of the text itself.
    const size_t viewAt = text.empty() ? 0 : start2 % text.size();
    if ((flags & 2) != 0)
        pattern = text.substr(viewAt, patternLength);
    if ((flags & 4) != 0)
        replacement = text.substr(viewAt, replacementLength);
    std::string expected = text;
    const int64_t expectedCount = NaiveReplaceAll(expected, pattern, replacement, matchCase);

    const std::string_view patternView =
        (flags & 2) != 0 ? std::string_view(text).substr(viewAt, patternLength) : std::string_view(pattern);
    const std::string_view replacementView = (flags & 4) != 0 ? std::string_view(text).substr(viewAt, replacementLength)
                                                              : std::string_view(replacement);
    const int64_t count = StrReplaceAll(text, patternView, replacementView, matchCase);
    FuzzRequire(count == expectedCount && text == expected, "StrReplaceAll replaces as the naive scan does",
                "pattern " + FuzzHex(pattern) + "\nreplacement " + FuzzHex(replacement) + "\ncount " +
                    std::to_string(count) + " instead of " + std::to_string(expectedCount) + "\nresult " +
                    FuzzHex(text) + "\nexpected " + FuzzHex(expected) + (matchCase ? "\nMatchCase" : ""));
    return 0;
}
