// StrReplaceAll and the four searches against naive references, and replace
// all and replace in a selection over the blocks of a document.
//
// Input: a byte of flags (bit 0: MatchCase, bit 1: the pattern is a view
// into the text itself, bit 2: so is the replacement, bit 3: every block is
// shown in the binary notation, bits 4 and 5: the code page, 0 Shift-JIS,
// 1 UTF-8, 2 EUC-JP), a byte with the pattern's length (0..15),
// one with the replacement's length (0..15), two bytes of start positions,
// then the pattern, the replacement and the text. The start positions also
// cut the text into up to three blocks and place a selection in the shown one.
#include "FuzzInput.h"
#include "../search/ListBlocks.h"

#include "lists/InfoList.h"
#include "search/DocumentSearch.h"
#include "search/ToolBox.h"

#include <vector>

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

// The character-aware searches in UTF-8 and EUC-JP against a naive reading
// that walks the characters from the text's start: a hit begins and ends
// with a character, and only ASCII letters fold.
void CheckCodePageSearches(std::string_view pattern, std::string_view text, bool matchCase, int64_t start,
                           TCodePageId cp)
{
    if (cp == TCodePageId::ShiftJis)
        return;
    std::vector<bool> starts(text.size() + 1, false);
    for (size_t i = 0; i < text.size();) {
        starts[i] = true;
        const int length = CodePage::CharLength(cp, text, i);
        i += length > 0 ? static_cast<size_t>(length) : 1;
    }
    starts[text.size()] = true;
    auto hitAt = [&](int64_t p) {
        const size_t at = static_cast<size_t>(p - 1);
        return MatchesAt(pattern, text, at, matchCase) && starts[at] && starts[at + pattern.size()];
    };
    const int64_t n = static_cast<int64_t>(text.size()), m = static_cast<int64_t>(pattern.size());
    int64_t forward = 0, backward = 0;
    if (m > 0 && start >= 1) {
        for (int64_t p = start; p + m - 1 <= n && forward == 0; ++p)
            if (hitAt(p))
                forward = p;
        if (start <= n + 1)
            for (int64_t p = std::min(start, n - m + 1); p >= 1 && backward == 0; --p)
                if (hitAt(p))
                    backward = p;
    }
    const std::string detail = "pattern " + FuzzHex(pattern) + "\ntext " + FuzzHex(text) + "\nstart " +
                               std::to_string(start) + "\ncode page " + CodePage::SwitchName(cp) +
                               (matchCase ? ", MatchCase" : "");
    FuzzRequire(CharSearchFrom(pattern, text, start, matchCase, cp) == forward,
                "CharSearchFrom finds the first hit of whole characters", detail);
    FuzzRequire(CharSearchBackFrom(pattern, text, start, matchCase, cp) == backward,
                "CharSearchBackFrom finds the last hit of whole characters", detail);
}

void CheckDocument(std::string_view pattern, std::string_view replacement, std::string_view text, uint8_t flags,
                   uint8_t cut1, uint8_t cut2)
{
    const bool matchCase = (flags & 1) != 0;
    const size_t n = text.size();
    size_t a = n == 0 ? 0 : cut1 % (n + 1), b = n == 0 ? 0 : cut2 % (n + 1);
    if (a > b)
        std::swap(a, b);
    const std::vector<std::string_view> parts = {text.substr(0, a), text.substr(a, b - a), text.substr(b)};
    const TCodePageId cp = CodePage::AllCodePages[((flags >> 4) & 3) % 3];
    TListBlocks blocks(std::vector<std::string>(parts.begin(), parts.end()), 0, vmText, (flags & 8) != 0, cp);
    const TDocumentSearch search(blocks);
    const std::string detail = "pattern " + FuzzHex(pattern) + "\nreplacement " + FuzzHex(replacement) +
                               "\ntext " + FuzzHex(text) + "\nblocks at " + std::to_string(a) + ", " +
                               std::to_string(b) + "\nflags " + std::to_string(flags);

    auto original = [&](const TBlockChange& change) {
        return change.IsBytes ? blocks.Bytes(change.Block) : blocks.Text(change.Block);
    };
    const TReplaceAll all = search.ReplaceAll(pattern, replacement, matchCase);
    int64_t sum = 0;
    int32_t last = -1;
    for (const TBlockChange& change : all.Changes) {
        FuzzRequire(change.Block > last && change.Block < 3 && change.Count > 0,
                    "replace all names each changed block once, in order", detail);
        FuzzRequire(change.IsBytes == blocks.IsNotation(change.Block),
                    "replace all rewrites a block in the notation as its bytes", detail);
        last = change.Block;
        sum += change.Count;
    }
    FuzzRequire(sum == all.Count, "the count of replace all is the sum of its blocks'", detail);
    // Without case a hit may differ from the search text in its letters.
    const TReplaceAll same = search.ReplaceAll(pattern, pattern, true);
    for (const TBlockChange& change : same.Changes)
        FuzzRequire(change.Content == original(change),
                    "replacing the search text by itself leaves every block as it was", detail);

    // A selection anywhere in the shown block's text, as shown or edited.
    if ((cut2 & 1) != 0)
        blocks.Edit(std::string(text.substr(0, cut1 % (n + 1))) + "~" + std::string(text.substr(cut1 % (n + 1))));
    const std::string shown(blocks.ShownText());
    const int32_t selStart = static_cast<int32_t>(shown.empty() ? 0 : cut1 % shown.size());
    const int32_t selLength = static_cast<int32_t>(cut2 % (shown.size() + 2));
    for (const bool itself : {false, true}) {
        const std::string_view with = itself ? pattern : replacement;
        const TSelectionReplace r = search.ReplaceInSelection(pattern, with, matchCase || itself, selStart, selLength);
        FuzzRequire(r.Kind != TSelectionReplace::Refused || r.Count == 0, "a refused replacement counts nothing",
                    detail);
        if (r.Kind == TSelectionReplace::InBytes) {
            // The replaced part is the notation of its bytes after that of the
            // bytes before it, each written alone: where binary bytes meet at
            // its edges the block shows them in one group, and the window
            // keeps the selection inside the text it shows.
            FuzzRequire(r.SelStart >= 0 && r.SelLength >= 0, "the replaced part has a place", detail);
            if (itself)
                FuzzRequire(r.Content == blocks.Bytes(0), "replacing the search text by itself keeps the bytes",
                            detail);
        }
    }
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
    CheckCodePageSearches(patternBytes, textBytes, matchCase, start, CodePage::AllCodePages[((flags >> 4) & 3) % 3]);
    CheckDocument(patternBytes, replacementBytes, textBytes, flags, start1, start2);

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
