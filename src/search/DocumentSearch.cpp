#include "search/DocumentSearch.h"

#include "platform/CodePage.h"
#include "search/ToolBox.h"

#include <algorithm>
#include <limits>

namespace {

bool IsDelimiter(unsigned char c)
{
    static const std::string delimiters = "\t\n\r !\"#$%&'()*+,-./:;<=>?{|}";
    return delimiters.find(static_cast<char>(c)) != std::string::npos;
}

// The end of the unit of a text in the binary notation that begins at i: a
// character, a "~~" that stands for one tilde, or a whole "~hex~" group.
size_t NotationUnitEnd(std::string_view text, size_t i, TCodePageId cp)
{
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '~') {
        if (i + 1 < text.size() && text[i + 1] == '~')
            return i + 2;
        const size_t close = text.find('~', i + 1);
        return close == std::string_view::npos ? text.size() : close + 1;
    }
    if (cp != TCodePageId::ShiftJis) {
        const int length = CodePage::CharLength(cp, text, i);
        return i + static_cast<size_t>(length > 0 ? length : 1);
    }
    if (CodePage::IsLeadByte(c) && i + 1 < text.size() && CodePage::IsTrailByte(static_cast<unsigned char>(text[i + 1])))
        return i + 2;
    return i + 1;
}

// A search or replacement text typed for a block shown in the binary
// notation, as the notation reads it: what does not read stays as typed, so
// "~" is a tilde.
std::string NotationBytes(std::string_view text, TCodePageId cp)
{
    return TextToDataKeeping(text, cp).Bytes;
}

} // namespace

std::optional<TSearchHit> TDocumentSearch::Find(std::string_view find, bool matchCase, bool down,
                                                const TSearchStart& from) const
{
    if (find.empty())
        return std::nullopt;
    if (from.Block == FBlocks.ShownBlock())
        return FindInText(FBlocks.ShownText(), find, matchCase, down, from);
    // Where the view shows the bytes as they are, making its text would only copy them.
    const std::string text = FBlocks.ViewIsBytes(from.Block) ? FBlocks.Bytes(from.Block) : FBlocks.ViewText(from.Block);
    return FindInText(text, find, matchCase, down, from);
}

std::optional<TSearchHit> TDocumentSearch::FindInText(std::string_view text, std::string_view find, bool matchCase,
                                                      bool down, const TSearchStart& from) const
{
    const int64_t length = static_cast<int64_t>(text.size());
    const int64_t findLength = static_cast<int64_t>(find.size());
    int64_t b = from.Caret;
    int64_t found = 0;
    if (down) {
        if (from.Selected)
            b += 1;
        found = CharSearchFrom(find, text, b + 1, matchCase, FBlocks.CodePage());
    } else {
        if (from.Selected)
            b -= 1;
        if (length - findLength < b)
            b = length - findLength;
        found = CharSearchBackFrom(find, text, b + 1, matchCase, FBlocks.CodePage());
    }
    if (found == 0)
        return std::nullopt;
    return TSearchHit{from.Block, static_cast<int32_t>(found - 1), static_cast<int32_t>(findLength)};
}

TFindResult TDocumentSearch::FindThrough(std::string_view find, bool matchCase, bool down, const TSearchStart& from,
                                         const TSearchProgress& progress) const
{
    TFindResult result;
    if (find.empty())
        return result;
    result.Hit = Find(find, matchCase, down, from);
    const int32_t count = FBlocks.BlockCount();
    const int64_t total = down ? count - 1 - from.Block : from.Block;
    int64_t done = 0;
    for (int32_t i = from.Block + (down ? 1 : -1); !result.Hit && i >= 0 && i < count; i += down ? 1 : -1) {
        if (progress && !progress(done, total)) {
            result.Cancelled = true;
            break;
        }
        // Searching up starts after the block's last byte, which no text
        // of any view is longer than.
        const int32_t end = down ? 0 : std::numeric_limits<int32_t>::max();
        result.Hit = Find(find, matchCase, down, {i, end, false});
        ++done;
    }
    return result;
}

std::optional<TSearchHit> TDocumentSearch::HitAtCaret(std::string_view find, bool matchCase, int32_t caret) const
{
    if (find.empty() || caret < 0)
        return std::nullopt;
    if (CharSearchFrom(find, FBlocks.ShownText(), int64_t{caret} + 1, matchCase, FBlocks.CodePage()) !=
        int64_t{caret} + 1)
        return std::nullopt;
    return TSearchHit{FBlocks.ShownBlock(), caret, static_cast<int32_t>(find.size())};
}

TSelectionReplace TDocumentSearch::ReplaceInSelection(std::string_view find, std::string_view replacement,
                                                      bool matchCase, int32_t selStart, int32_t selLength) const
{
    if (!Replaceable() || selLength <= 0 || selStart < 0)
        return {};
    const int32_t shown = FBlocks.ShownBlock();
    if (FBlocks.IsNotation(shown))
        return ReplaceInNotation(find, replacement, matchCase, selStart, selLength);
    const std::string_view text = FBlocks.ShownText();
    TSelectionReplace result;
    result.Kind = TSelectionReplace::InText;
    result.Content = std::string(text.substr(std::min(static_cast<size_t>(selStart), text.size()),
                                             static_cast<size_t>(selLength)));
    result.Count = CharReplaceAll(result.Content, find, replacement, matchCase, FBlocks.CodePage());
    result.SelStart = selStart;
    result.SelLength = static_cast<int32_t>(result.Content.size());
    return result;
}

// The selection of a block shown in the binary notation: the bytes its whole
// units stand for are searched, as replace all does in such a block. Where
// the shown text does not read back as the block's bytes piece by piece,
// nothing is replaced.
TSelectionReplace TDocumentSearch::ReplaceInNotation(std::string_view find, std::string_view replacement,
                                                     bool matchCase, int32_t selStart, int32_t selLength) const
{
    const std::string_view text = FBlocks.ShownText();
    const size_t selBegin = static_cast<size_t>(selStart);
    const size_t selEnd = selBegin + static_cast<size_t>(selLength);
    // The whole units inside the selection.
    size_t a = 0;
    const TCodePageId cp = FBlocks.CodePage();
    while (a < selBegin && a < text.size())
        a = NotationUnitEnd(text, a, cp);
    size_t b = a;
    for (size_t next; b < text.size() && (next = NotationUnitEnd(text, b, cp)) <= selEnd;)
        b = next;
    if (b <= a)
        return {};

    const std::string bytes = FBlocks.Bytes(FBlocks.ShownBlock());
    const std::string before = NotationBytes(text.substr(0, a), cp);
    std::string chosen = NotationBytes(text.substr(a, b - a), cp);
    const std::string after = NotationBytes(text.substr(b), cp);
    if (before.size() + chosen.size() + after.size() != bytes.size() || bytes.compare(0, before.size(), before) != 0 ||
        bytes.compare(before.size(), chosen.size(), chosen) != 0 ||
        bytes.compare(before.size() + chosen.size(), after.size(), after) != 0)
        return {};

    TSelectionReplace result;
    result.Kind = TSelectionReplace::InBytes;
    result.Count = CharReplaceAll(chosen, NotationBytes(find, cp), NotationBytes(replacement, cp), matchCase, cp);
    result.Content = before + chosen + after;
    std::string shown;
    DataToNotation(before, FBlocks.DataOption(), shown, cp);
    result.SelStart = static_cast<int32_t>(shown.size());
    DataToNotation(chosen, FBlocks.DataOption(), shown, cp);
    result.SelLength = static_cast<int32_t>(shown.size());
    return result;
}

TReplaceAll TDocumentSearch::ReplaceAll(std::string_view find, std::string_view replacement, bool matchCase) const
{
    TReplaceAll result;
    result.Count = ReplaceThrough(find, replacement, matchCase, [&](TBlockChange& change) {
                       result.Changes.push_back(std::move(change));
                   }).Count;
    return result;
}

TReplaceProgress TDocumentSearch::ReplaceThrough(std::string_view find, std::string_view replacement, bool matchCase,
                                                 const std::function<void(TBlockChange&)>& store,
                                                 const TSearchProgress& progress) const
{
    TReplaceProgress result;
    // Where a block is shown in the binary notation, a "~hex~" group or a
    // "~~" stands for bytes: a hit on the text inside a group ("0" in
    // "~00~") or on one tilde of a "~~" would rewrite bytes the user never
    // searched for. There the block's bytes are searched instead.
    const TCodePageId cp = FBlocks.CodePage();
    const std::string findBytes = NotationBytes(find, cp);
    const std::string replacementBytes = NotationBytes(replacement, cp);
    const int32_t count = FBlocks.BlockCount();
    for (int32_t i = 0; i < count; ++i) {
        if (progress && !progress(i, count)) {
            result.Cancelled = true;
            break;
        }
        TBlockChange change;
        change.Block = i;
        change.IsBytes = FBlocks.IsNotation(i);
        if (change.IsBytes) {
            change.Content = FBlocks.Bytes(i);
            change.Count = CharReplaceAll(change.Content, findBytes, replacementBytes, matchCase, cp);
        } else {
            change.Content = FBlocks.Text(i);
            change.Count = CharReplaceAll(change.Content, find, replacement, matchCase, cp);
        }
        if (change.Count > 0) {
            result.Count += change.Count;
            ++result.ChangedBlocks;
            store(change);
        }
    }
    return result;
}

std::string TDocumentSearch::SearchTextAt(std::string_view source, TCodePageId cp)
{
    const size_t limit = std::min<size_t>(source.size(), 64);
    size_t k = 0;
    while (k < limit && !IsDelimiter(static_cast<unsigned char>(source[k])))
        ++k;
    // The byte after the 64 tells whether the last of them begins a
    // character: cut off alone, a lead byte would make a search text that
    // the character it came from can never match.
    if (cp == TCodePageId::ShiftJis) {
        if (k > 0 && TextByteType(source, static_cast<int64_t>(k)) == mbLeadByte)
            --k;
    } else {
        size_t at = 0;
        while (at < k) {
            const int length = CodePage::CharLength(cp, source, at);
            const size_t next = at + static_cast<size_t>(length > 0 ? length : 1);
            if (next > k)
                break;
            at = next;
        }
        k = at;
    }
    return std::string(source.substr(0, k));
}

std::optional<std::string> TDocumentSearch::InCodePage(TCodePageId cp, std::string_view shiftJis)
{
    if (cp == TCodePageId::ShiftJis)
        return std::string(shiftJis);
    int unmappable = 0;
    std::string bytes = CodePage::FromUnicode(cp, CodePage::ToUnicode(TCodePageId::ShiftJis, shiftJis), &unmappable);
    if (unmappable > 0)
        return std::nullopt;
    return bytes;
}

std::optional<std::string> TDocumentSearch::FromCodePage(TCodePageId cp, std::string_view bytes)
{
    if (cp == TCodePageId::ShiftJis)
        return std::string(bytes);
    int unmappable = 0;
    std::string text = CodePage::FromUnicode(TCodePageId::ShiftJis, CodePage::ToUnicode(cp, bytes), &unmappable);
    if (unmappable > 0)
        return std::nullopt;
    return text;
}
