#include "platform/RichEdit.h"

#include "platform/CodePage.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

const char* const TRichEdit::BytesMimeType = "application/x-kobaru-shift-jis";

const char* TRichEdit::BytesMimeTypeFor(TCodePageId cp)
{
    switch (cp) {
    case TCodePageId::Utf8:
        return "application/x-kobaru-utf-8";
    case TCodePageId::EucJp:
        return "application/x-kobaru-euc-jp";
    case TCodePageId::ShiftJis:
        break;
    }
    return BytesMimeType;
}

namespace {

constexpr char32_t ParagraphSeparator = 0x2029;

// One character of a paragraph: a pair by the character rule, or one byte.
// NUL shows as its private code point, so that the widget never holds one.
struct TChar {
    int Length;
    char32_t Code;
};

// Characters the widget does not hold as they are: it drops U+FEFF, makes
// line and paragraph breaks of U+2028 and U+2029 and keeps the
// noncharacters U+FDD0.. for its own frames. Such a character shows as its
// bytes, each as a byte that is no character.
inline bool WidgetHolds(char32_t c)
{
    return c != 0xFEFF && c != 0x2028 && c != 0x2029 && !(c >= 0xFDD0 && c <= 0xFDEF) && c != 0xFFFE && c != 0xFFFF;
}

inline TChar CharAt(std::string_view bytes, int i, int end, TCodePageId cp, const CodePage::TByteSet& lead)
{
    const auto b = static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    if (b == 0)
        return {1, CodePage::PrivateSingleBase};
    if (cp == TCodePageId::ShiftJis) {
        if (lead[b] && i + 1 < end && CodePage::IsTrailByte(static_cast<unsigned char>(bytes[static_cast<size_t>(i) + 1])))
            return {2, CodePage::DecodePair(b, static_cast<unsigned char>(bytes[static_cast<size_t>(i) + 1]))};
        return {1, CodePage::DecodeSingle(b)};
    }
    if (b < 0x80)
        return {1, b};
    const std::string_view range = bytes.substr(0, static_cast<size_t>(end));
    const int length = std::max(1, CodePage::CharLength(cp, range, static_cast<size_t>(i)));
    const char32_t c = CodePage::Decode(cp, range.substr(static_cast<size_t>(i), static_cast<size_t>(length)));
    if (!WidgetHolds(c))
        return {1, CodePage::PrivateSingleBase + b};
    return {length, c};
}

inline int Units(char32_t c)
{
    return c > 0xFFFF ? 2 : 1;
}

inline void Append(QString& s, char32_t c)
{
    if (c > 0xFFFF) {
        s.append(QChar(QChar::highSurrogate(c)));
        s.append(QChar(QChar::lowSurrogate(c)));
    } else {
        s.append(QChar(static_cast<char16_t>(c)));
    }
}

std::u32string ToCodes(const QString& s)
{
    const QList<uint> ucs4 = s.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

// The bytes of typed or pasted characters. Paragraph separators of the widget
// (Enter) become CR LF; with keepBreaks the text's own CR, LF and CR LF stay.
std::string Encode(std::u32string_view codes, TCodePageId cp, int& unmappable)
{
    std::string out;
    out.reserve(codes.size() * 2);
    for (char32_t c : codes) {
        if (c == ParagraphSeparator || c == 0x2028) {
            out += "\r\n";
            continue;
        }
        if (c == '\r' || c == '\n') {
            out += static_cast<char>(c);
            continue;
        }
        char b[4];
        const int n = CodePage::Encode(cp, c, b);
        if (n == 0) {
            out += '?';
            ++unmappable;
        } else {
            out.append(b, static_cast<size_t>(n));
        }
    }
    return out;
}

} // namespace

TRichEdit::TRichEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    document()->setUndoRedoEnabled(false);
    setWordWrapMode(QTextOption::WrapAnywhere);
    UseLayoutFont();
    // A scroll bar that comes and goes would change the width and with it
    // the wrapped lines; the control shows both bars as the original does.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(document(), &QTextDocument::contentsChange, this, &TRichEdit::OnContentsChange);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!FUpdating && !FTyping) {
            FMergeTyping = false;
            FComposeAt = -1;
        }
    });
    SetTabStops(FTabCells);
}

// ---- paragraphs -------------------------------------------------------------

int TRichEdit::ParaOf(int pos) const
{
    const auto it = std::upper_bound(FStarts.begin(), FStarts.end(), pos);
    return static_cast<int>(it - FStarts.begin()) - 1;
}

int TRichEdit::ParaEnd(int para) const
{
    return para + 1 < static_cast<int>(FStarts.size()) ? FStarts[static_cast<size_t>(para) + 1]
                                                       : static_cast<int>(FBytes.size());
}

int TRichEdit::ParaContentEnd(int para) const
{
    const int end = ParaEnd(para);
    if (para + 1 >= static_cast<int>(FStarts.size()))
        return end;
    const int start = FStarts[static_cast<size_t>(para)];
    if (FBytes[static_cast<size_t>(end) - 1] == '\n' && end - 2 >= start && FBytes[static_cast<size_t>(end) - 2] == '\r')
        return end - 2;
    return end - 1;
}

int TRichEdit::UnitsInPara(int para, int pos) const
{
    const CodePage::TByteSet& lead = CodePage::LeadBytes();
    const TCodePageId cp = FCodePage;
    const int end = ParaContentEnd(para);
    int units = 0;
    for (int i = FStarts[static_cast<size_t>(para)]; i < pos && i < end;) {
        const TChar c = CharAt(FBytes, i, end, cp, lead);
        if (i + c.Length > pos)
            break;
        units += Units(c.Code);
        i += c.Length;
    }
    return units;
}

int TRichEdit::ByteAtUnits(int para, int units) const
{
    const CodePage::TByteSet& lead = CodePage::LeadBytes();
    const TCodePageId cp = FCodePage;
    const int end = ParaContentEnd(para);
    int i = FStarts[static_cast<size_t>(para)];
    while (units > 0 && i < end) {
        const TChar c = CharAt(FBytes, i, end, cp, lead);
        units -= Units(c.Code);
        i += c.Length;
    }
    return i;
}

QString TRichEdit::DecodeRange(int from, int to) const
{
    const CodePage::TByteSet& lead = CodePage::LeadBytes();
    const TCodePageId cp = FCodePage;
    QString s;
    s.reserve(to - from);
    int para = ParaOf(from);
    int i = from;
    while (i < to) {
        const int contentEnd = ParaContentEnd(para);
        while (i < contentEnd && i < to) {
            const TChar c = CharAt(FBytes, i, contentEnd, cp, lead);
            Append(s, c.Code);
            i += c.Length;
        }
        if (i >= to)
            break;
        s.append(QChar(QChar::ParagraphSeparator));
        i = ParaEnd(para);
        ++para;
    }
    return s;
}

QString TRichEdit::WidgetText(int from, int to) const
{
    QTextCursor c(document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    return c.selectedText();
}

bool TRichEdit::InsideCrLf(int pos) const
{
    return pos > 0 && pos < TextLength() && FBytes[static_cast<size_t>(pos) - 1] == '\r' &&
           FBytes[static_cast<size_t>(pos)] == '\n';
}

bool TRichEdit::InsideCharacter(int pos, int& start, int& end) const
{
    if (pos <= 0 || pos >= TextLength())
        return false;
    const int para = ParaOf(pos);
    const int contentEnd = ParaContentEnd(para);
    if (pos >= contentEnd)
        return false;
    const CodePage::TByteSet& lead = CodePage::LeadBytes();
    for (int i = FStarts[static_cast<size_t>(para)]; i < contentEnd;) {
        const TChar c = CharAt(FBytes, i, contentEnd, FCodePage, lead);
        if (i + c.Length > pos) {
            start = i;
            end = i + c.Length;
            return i < pos;
        }
        i += c.Length;
    }
    return false;
}

int TRichEdit::WidgetPosition(int pos) const
{
    pos = std::clamp(pos, 0, TextLength());
    const int para = ParaOf(pos);
    const QTextBlock block = document()->findBlockByNumber(para);
    return block.position() + UnitsInPara(para, pos);
}

int TRichEdit::BytePosition(int widgetPosition) const
{
    const QTextBlock block = document()->findBlock(widgetPosition);
    if (!block.isValid())
        return TextLength();
    return ByteAtUnits(block.blockNumber(), widgetPosition - block.position());
}

// ---- the whole text -----------------------------------------------------------

void TRichEdit::SetText(std::string_view bytes)
{
    if (bytes == FBytes && document()->characterCount() > 0 && !FBytes.empty()) {
        // The same text again (a block shown anew): the widget already shows
        // it and its lines are counted; only caret, flag and undo start over.
        SetSelStart(0);
        FModified = false;
        FMergeTyping = false;
        ClearUndo();
        return;
    }
    FBytes.assign(bytes);
    FStarts.assign(1, 0);
    const int n = TextLength();
    for (int i = 0; i < n; ++i) {
        const char b = FBytes[static_cast<size_t>(i)];
        if (b == '\r' && i + 1 < n && FBytes[static_cast<size_t>(i) + 1] == '\n')
            ++i;
        if (b == '\r' || b == '\n')
            FStarts.push_back(i + 1);
    }
    FWraps.assign(FStarts.size(), 0);
    FLinesDirty = true;
    FStartsPara = -1;
    QString text = DecodeRange(0, n);
    FUpdating = true;
    setPlainText(text);
    FUpdating = false;
    FModified = false;
    FMergeTyping = false;
    FComposeAt = -1;
    ClearUndo();
}

void TRichEdit::SetCodePage(TCodePageId cp)
{
    if (cp == FCodePage)
        return;
    const int start = SelStart(), length = SelLength();
    const QTextCursor before = textCursor();
    const bool caretAtStart = before.position() == before.selectionStart();
    FCodePage = cp;
    // The characters and with them the advances and wraps are new; the
    // paragraphs are not, as no code page has a character holding CR or LF.
    FLinesDirty = true;
    FStartsPara = -1;
    std::fill(FWraps.begin(), FWraps.end(), 0);
    FUpdating = true;
    setPlainText(DecodeRange(0, TextLength()));
    FUpdating = false;
    FComposeAt = -1;
    FMergeTyping = false;
    QTextCursor c = textCursor();
    const int a = WidgetPosition(caretAtStart ? start + length : start);
    const int b = WidgetPosition(caretAtStart ? start : start + length);
    c.setPosition(a);
    c.setPosition(b, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

// ---- changes ----------------------------------------------------------------------

std::pair<int, int> TRichEdit::SpliceModel(int from, int to, std::string_view bytes)
{
    const int first = ParaOf(from > 0 ? from - 1 : 0);
    const int last = ParaOf(to);
    const int regionStart = FStarts[static_cast<size_t>(first)];
    const int oldEnd = ParaEnd(last);
    const bool lastIsFinal = last + 1 == static_cast<int>(FStarts.size());
    FBytes.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), bytes);
    const int delta = static_cast<int>(bytes.size()) - (to - from);
    const int newEnd = oldEnd + delta;
    const int n = TextLength();

    // The region ends after an unchanged line break (or at the text end), so
    // no CR LF can form across its end; inside it the breaks are found anew.
    // A break at the region's end starts the paragraph after the region,
    // which keeps its own entry; only when the region holds the last
    // paragraph does such a break open a new (empty) one.
    std::vector<int> starts{regionStart};
    for (int i = regionStart; i < newEnd; ++i) {
        const char b = FBytes[static_cast<size_t>(i)];
        if (b != '\r' && b != '\n')
            continue;
        if (b == '\r' && i + 1 < n && FBytes[static_cast<size_t>(i) + 1] == '\n')
            ++i;
        if (i + 1 < newEnd || (i + 1 == newEnd && lastIsFinal))
            starts.push_back(i + 1);
    }
    FStarts.erase(FStarts.begin() + first, FStarts.begin() + last + 1);
    FStarts.insert(FStarts.begin() + first, starts.begin(), starts.end());
    for (size_t k = static_cast<size_t>(first) + starts.size(); k < FStarts.size(); ++k)
        FStarts[k] += delta;
    FWraps.erase(FWraps.begin() + first, FWraps.begin() + last + 1);
    FWraps.insert(FWraps.begin() + first, starts.size(), 0);
    FLinesDirty = true;
    FStartsPara = -1;
    return {first, first + static_cast<int>(starts.size()) - 1};
}

// Makes the widget show exactly the decoded bytes of paragraphs first..last.
// The paragraphs before and after them are the same in both, so the widget's
// region is found by counting blocks from either end.
void TRichEdit::FixRegion(int firstPara, int lastPara)
{
    QTextDocument* doc = document();
    const int after = static_cast<int>(FStarts.size()) - (lastPara + 1);
    const int w0 = doc->findBlockByNumber(firstPara).position();
    const int w1 = after > 0 ? doc->findBlockByNumber(doc->blockCount() - after).position() : doc->characterCount() - 1;
    QString model = DecodeRange(FStarts[static_cast<size_t>(firstPara)], ParaEnd(lastPara));
    if (after > 0 && (model.isEmpty() || model.back() != QChar(QChar::ParagraphSeparator)))
        model.append(QChar(QChar::ParagraphSeparator));
    const QString shown = WidgetText(w0, w1);
    if (model == shown)
        return;
    int prefix = 0;
    const int common = static_cast<int>(std::min(model.size(), shown.size()));
    while (prefix < common && model[prefix] == shown[prefix])
        ++prefix;
    if (prefix > 0 && model[prefix - 1].isHighSurrogate())
        --prefix;
    int suffix = 0;
    while (suffix < common - prefix && model[model.size() - 1 - suffix] == shown[shown.size() - 1 - suffix])
        ++suffix;
    if (suffix > 0 && model[model.size() - suffix].isLowSurrogate())
        --suffix;
    QTextCursor c(doc);
    c.setPosition(w0 + prefix);
    c.setPosition(w1 - suffix, QTextCursor::KeepAnchor);
    const bool was = FUpdating;
    FUpdating = true;
    c.insertText(model.mid(prefix, model.size() - prefix - suffix));
    FUpdating = was;
}

void TRichEdit::ReplaceBytes(int from, int to, std::string_view bytes, bool typing)
{
    from = std::clamp(from, 0, TextLength());
    to = std::clamp(to, from, TextLength());
    if (from == to && bytes.empty())
        return;
    // Typing goes on where the last typed text ends: one undo step. The
    // pieces of one key or one commit (the selection removed, then the text
    // put in; a character overwritten) are one step too, and so is typing
    // on in overwrite mode, which takes the characters after it.
    const bool sameEvent = typing && FEditsInEvent > 0;
    const bool continues = FUndo.Valid && from == FUndo.Pos + FUndo.InsertedLength &&
                           (sameEvent || (typing && FMergeTyping && (to == from || overwriteMode())));
    if (typing)
        ++FEditsInEvent;
    if (continues) {
        FUndo.Removed.append(FBytes, static_cast<size_t>(from), static_cast<size_t>(to - from));
        FUndo.InsertedLength += static_cast<int>(bytes.size());
    } else {
        FUndo.Valid = true;
        FUndo.Pos = from;
        FUndo.Removed = FBytes.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
        FUndo.InsertedLength = static_cast<int>(bytes.size());
    }
    // A composition removes the selection when it starts and puts its text
    // in when it commits, events apart: the commit continues the removal.
    FMergeTyping = typing && (!bytes.empty() || FInInputMethod);
    if (!typing)
        FComposeAt = -1;
    const auto [first, last] = SpliceModel(from, to, bytes);
    FixRegion(first, last);
    FModified = true;
    // A change the widget reports is still inside Qt's own edit: listeners
    // that edit in turn (indentation) hear of it when the event is done.
    if (FInWidgetChange)
        FPendingChanged = true;
    else
        emit Changed();
}

void TRichEdit::OnContentsChange(int position, int removed, int added)
{
    if (FUpdating)
        return;
    QTextDocument* doc = document();
    const QTextBlock block = doc->findBlock(position);
    if (!block.isValid())
        return;
    // Everything before `position` is unchanged, so its block and offset
    // still name the same paragraph and bytes of the old text.
    const int para = block.blockNumber();
    const int from = ByteAtUnits(para, position - block.position());

    // Walk `removed` units of the old text to find its end.
    const CodePage::TByteSet& lead = CodePage::LeadBytes();
    const TCodePageId cp = FCodePage;
    int to = from, left = removed, p = para;
    std::u32string oldCodes;
    std::vector<int> oldStarts;
    while (left > 0 && to < TextLength()) {
        const int contentEnd = ParaContentEnd(p);
        oldStarts.push_back(to);
        if (to < contentEnd) {
            const TChar c = CharAt(FBytes, to, contentEnd, cp, lead);
            oldCodes.push_back(c.Code);
            left -= Units(c.Code);
            to += c.Length;
        } else {
            oldCodes.push_back(ParagraphSeparator);
            --left;
            to = ParaEnd(p);
            ++p;
        }
    }
    oldStarts.push_back(to);
    const int end = std::min(position + added, doc->characterCount() - 1);
    const std::u32string newCodes = ToCodes(WidgetText(position, std::max(position, end)));

    // Qt may report a wider range than what changed: keep the characters at
    // both ends that are the same, with their bytes. Two line ends of
    // different kinds, or two codes of one character, look the same in the
    // widget; where the event says the change starts, the kept characters
    // before it end there, so that the change takes the bytes the user took.
    size_t prefix = 0;
    int prefixUnits = 0;
    const int limit = FChangeStart >= position ? FChangeStart - position : INT_MAX;
    while (prefix < oldCodes.size() && prefix < newCodes.size() && oldCodes[prefix] == newCodes[prefix] &&
           prefixUnits + Units(oldCodes[prefix]) <= limit) {
        prefixUnits += Units(oldCodes[prefix]);
        ++prefix;
    }
    size_t suffix = 0;
    while (suffix < oldCodes.size() - prefix && suffix < newCodes.size() - prefix &&
           oldCodes[oldCodes.size() - 1 - suffix] == newCodes[newCodes.size() - 1 - suffix])
        ++suffix;
    int unmappable = 0;
    const std::string bytes =
        Encode(std::u32string_view(newCodes).substr(prefix, newCodes.size() - prefix - suffix), FCodePage, unmappable);
    int changeFrom = oldStarts[prefix];
    int changeTo = oldStarts[oldCodes.size() - suffix];
    if (changeFrom == changeTo && bytes.empty())
        return;
    if (FBytes.compare(static_cast<size_t>(changeFrom), static_cast<size_t>(changeTo - changeFrom), bytes) == 0) {
        // Another character for the same bytes (the wave dash an input method
        // commits over the one the text has): no change, and undo still takes
        // back the last real one; the widget shows the text's own character.
        FixRegion(ParaOf(changeFrom > 0 ? changeFrom - 1 : 0), ParaOf(changeTo));
        return;
    }
    int joinedStart = 0, joinedEnd = 0;
    if (FInInputMethod && changeFrom == changeTo && FComposeAt >= 0 &&
        ((std::abs(changeFrom - FComposeAt) == 1 && InsideCrLf(FComposeAt)) ||
         InsideCharacter(FComposeAt, joinedStart, joinedEnd))) {
        // The composition removed the selection when it started, and the
        // bytes around it met as one line end (CR and LF) or one character
        // (a lead byte and a byte that can follow it), inside which the
        // widget has no position. Its text goes where the selection was.
        changeFrom = changeTo = FComposeAt;
        FCaretAfterEvent = FComposeAt + static_cast<int>(bytes.size());
    }
    FInWidgetChange = true;
    ReplaceBytes(changeFrom, changeTo, bytes, FTyping);
    if (FCaretAfterEvent >= 0) {
        // The widget put the text on the other side of the line break:
        // mend the paragraphs on both sides.
        const int para = ParaOf(FComposeAt);
        FixRegion(std::max(0, para - 1), std::min(static_cast<int>(FStarts.size()) - 1, para + 2));
    }
    // Bytes that a key or a commit makes one character with the bytes after
    // them (typed before a byte that can follow them, or brought together
    // by a deletion): the caret goes after that character, wherever mending
    // the widget's text left it.
    int joinStart = 0, joinEnd = 0;
    if (FTyping && FCaretAfterEvent < 0 &&
        InsideCharacter(changeFrom + static_cast<int>(bytes.size()), joinStart, joinEnd))
        FCaretAfterEvent = joinEnd;
    FInWidgetChange = false;
    if (FInInputMethod)
        FComposeAt = bytes.empty() ? changeFrom : -1;
    if (unmappable > 0)
        emit Unmappable(unmappable);
    if (!FInEvent && FPendingChanged) {
        // No event of ours around the change (an edit through the widget's
        // own API): a zero-time call delivers the notification.
        QMetaObject::invokeMethod(this, [this] { FlushChanged(); }, Qt::QueuedConnection);
    }
}

void TRichEdit::FlushChanged()
{
    if (!FPendingChanged)
        return;
    FPendingChanged = false;
    emit Changed();
}

void TRichEdit::SetSelText(std::string_view bytes)
{
    const int start = SelStart();
    const int length = SelLength();
    FMergeTyping = false;
    ReplaceBytes(start, start + length, bytes, false);
    SetSelStart(start + static_cast<int>(bytes.size()));
}

void TRichEdit::SetSelTextContinuing(std::string_view bytes)
{
    const TUndo last = FUndo;
    const int lastEnd = last.Pos + last.InsertedLength;
    const int start = SelStart();
    // What stands between the two edits (a line end kept by the last one)
    // is put back as it is.
    const std::string between = last.Valid && start >= lastEnd
                                    ? FBytes.substr(static_cast<size_t>(lastEnd), static_cast<size_t>(start - lastEnd))
                                    : std::string();
    SetSelText(bytes);
    if (!last.Valid || start < lastEnd)
        return;
    FUndo.Pos = last.Pos;
    FUndo.Removed = last.Removed + between + FUndo.Removed;
    FUndo.InsertedLength += last.InsertedLength + static_cast<int>(between.size());
}

void TRichEdit::Undo()
{
    if (!FUndo.Valid)
        return;
    const TUndo undo = FUndo;
    FMergeTyping = false;
    ReplaceBytes(undo.Pos, undo.Pos + undo.InsertedLength, undo.Removed, false);
    SetSelStart(undo.Pos + static_cast<int>(undo.Removed.size()));
}

// ---- selection ----------------------------------------------------------------------

int TRichEdit::SelStart() const
{
    return BytePosition(textCursor().selectionStart());
}

int TRichEdit::SelLength() const
{
    const QTextCursor c = textCursor();
    return BytePosition(c.selectionEnd()) - BytePosition(c.selectionStart());
}

int TRichEdit::CaretPos() const
{
    return BytePosition(textCursor().position());
}

void TRichEdit::SetSelStart(int pos)
{
    QTextCursor c = textCursor();
    c.setPosition(WidgetPosition(pos));
    setTextCursor(c);
    ensureCursorVisible();
}

void TRichEdit::SetSelLength(int length)
{
    Select(SelStart(), length);
}

void TRichEdit::Select(int start, int length)
{
    QTextCursor c = textCursor();
    c.setPosition(WidgetPosition(start));
    c.setPosition(WidgetPosition(start + std::max(0, length)), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

std::string TRichEdit::SelText() const
{
    return FBytes.substr(static_cast<size_t>(SelStart()), static_cast<size_t>(SelLength()));
}

// ---- lines ----------------------------------------------------------------------------
//
// The widget wraps a full line at any character (QTextOption::WrapAnywhere).
// Its layout then follows a rule that the font's advances decide alone, and
// WalkWraps follows the same rule with cached advances:
// - widths are summed in Qt's 1/64 pixel units; a character that would end
//   past the width starts the next line, unless it is the first of its line;
//   the ink of its glyph past the advance counts to its width;
// - a character and the voiced sound marks and combining marks after it are
//   one, never parted;
// - blanks after text hang past the line end and end the line; only a run of
//   blanks wider than the whole line ends the line where the run or the
//   widget's run of text (its item) ends;
// - a tab reaches the next tab stop; one that ends past the width hangs at
//   the line end as blanks do, and the next character starts a new line.
// The widget splits a paragraph into runs at every tab, where the script
// changes (blanks, digits and signs belong to the run they stand in) and
// after 4096 code units; a run of blanks is measured against the width only
// where its runs end. The font is used without kerning or shaping (see
// UseLayoutFont), so that a line's width is the sum of its characters'.

namespace {

enum : uint8_t { wkSpace = 1, wkTab = 2, wkExtend = 4, wkControl = 8, wkMark = 16 };

// Qt's rounding of a pixel width to its 1/64 units.
int64_t Fixed(double pixels)
{
    return static_cast<int64_t>(std::llround(pixels * 64.0));
}

constexpr int MaxRunUnits = 4096;
constexpr int64_t MaxLineWidth = INT_MAX / 256; // Qt's largest line width, in pixels

} // namespace

void TRichEdit::InvalidateLines()
{
    std::fill(FWraps.begin(), FWraps.end(), 0);
    FLinesDirty = true;
    FStartsPara = -1;
}

void TRichEdit::InvalidateAdvances()
{
    FMetrics.reset();
    FBmpMetric.clear();
    FOtherMetric.clear();
}

void TRichEdit::UseLayoutFont()
{
    // Kerning and shaping would make a line's width differ from the sum of
    // its characters' advances, which is what the lines are counted from.
    QFont f = font();
    if (!f.kerning() && (f.styleStrategy() & QFont::PreferNoShaping))
        return;
    f.setKerning(false);
    f.setStyleStrategy(static_cast<QFont::StyleStrategy>(f.styleStrategy() | QFont::PreferNoShaping));
    setFont(f);
}

TRichEdit::TWrapGeometry TRichEdit::CurrentWrapGeometry() const
{
    // The widget sets its document's width to the viewport's when it
    // handles a resize.
    double width = viewport()->width();
    if (width <= 0)
        width = INT_MAX;
    width -= 2 * document()->documentMargin();
    TWrapGeometry g;
    g.Width = Fixed(std::clamp<double>(width, 0, static_cast<double>(MaxLineWidth)));
    g.Tab = Fixed(document()->defaultTextOption().tabStopDistance());
    if (g.Tab <= 0)
        g.Tab = 80 * 64;
    return g;
}

void TRichEdit::CheckWrapGeometry()
{
    const TWrapGeometry g = CurrentWrapGeometry();
    if (g == FWrapGeometry)
        return;
    FWrapGeometry = g;
    InvalidateLines();
}

const TRichEdit::TWrapMetric& TRichEdit::Metric(char32_t c)
{
    TWrapMetric* m;
    if (c < 0x10000) {
        if (FBmpMetric.empty())
            FBmpMetric.resize(0x10000);
        m = &FBmpMetric[c];
    } else {
        m = &FOtherMetric[c];
    }
    if (m->Advance >= 0)
        return *m;
    if (!FMetrics)
        FMetrics = std::make_unique<QFontMetricsF>(font());
    QString s;
    Append(s, c);
    m->Advance = static_cast<int32_t>(Fixed(FMetrics->horizontalAdvance(s)));
    if (c < 0x10000) {
        const double right = FMetrics->rightBearing(QChar(static_cast<char16_t>(c)));
        m->Overhang = right < 0 ? static_cast<int32_t>(-Fixed(right)) : 0;
    }
    const auto category = QChar::category(c);
    uint8_t kind = 0;
    if (c == '\t')
        kind = wkTab;
    else if (QChar::isSpace(c) && QChar::decompositionTag(c) != QChar::NoBreak)
        kind = wkSpace;
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
        category == QChar::Mark_Enclosing)
        kind |= wkMark | wkExtend;
    // The half-width voiced sound marks belong to the kana before them.
    if (c == 0xFF9E || c == 0xFF9F || c == 0x200C || c == 0x200D)
        kind |= wkExtend;
    else if (category == QChar::Other_Control || category == QChar::Other_Format ||
             category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
        kind |= wkControl;
    m->Kind = kind;
    m->Script = static_cast<uint8_t>(QChar::script(c));
    return *m;
}

int TRichEdit::WalkWraps(std::string_view bytes, int from, int to, std::vector<int>* starts)
{
    if (starts)
        starts->assign(1, from);
    if (lineWrapMode() == NoWrap)
        return 1;
    const TWrapGeometry& g = FWrapGeometry;
    const CodePage::TByteSet& lead = CodePage::LeadBytes();
    const TCodePageId cp = FCodePage;

    // The character at i, with where the widget's runs of text start.
    struct TCur {
        int Length = 0;
        int Units = 0;
        const TWrapMetric* M = nullptr;
        bool RunStart = false;
    } cur;
    int units = 0, runStart = 0;
    uint8_t runScript = QChar::Script_Common;
    bool afterTab = false;
    auto classify = [&](int at) {
        if (at >= to) {
            cur.M = nullptr;
            return;
        }
        const TChar c = CharAt(bytes, at, to, cp, lead);
        cur.Length = c.Length;
        cur.Units = Units(c.Code);
        cur.M = &Metric(c.Code);
        bool start = at == from || afterTab || (cur.M->Kind & wkTab);
        const uint8_t script = cur.M->Script;
        if (script > QChar::Script_Common && script != runScript) {
            if (runScript <= QChar::Script_Common) {
                runScript = script;
            } else if (!(cur.M->Kind & wkMark)) {
                runScript = script;
                start = true;
            }
        }
        if (!start && units - runStart >= MaxRunUnits)
            start = true;
        if (start)
            runStart = units;
        cur.RunStart = start;
        afterTab = cur.M->Kind & wkTab;
    };

    int lines = 1;
    int64_t lineWidth = 0, spaceWidth = 0;
    int lineLength = 0, spaceLength = 0;
    int64_t overhang = 0;
    int i = from;
    auto newLine = [&] {
        if (i >= to)
            return;
        ++lines;
        if (starts)
            starts->push_back(i);
        lineWidth = spaceWidth = overhang = 0;
        lineLength = spaceLength = 0;
    };
    // Takes the pending blanks into the line, or starts a new line when
    // what is pending does not fit.
    auto fitOrBreak = [&](int64_t width, int length) {
        if (lineLength > 0 && lineWidth + width + spaceWidth + overhang > g.Width) {
            newLine();
            return false;
        }
        lineWidth += width + spaceWidth;
        lineLength += length + spaceLength;
        spaceWidth = 0;
        spaceLength = 0;
        return true;
    };
    auto step = [&] {
        i += cur.Length;
        units += cur.Units;
        classify(i);
    };

    classify(i);
    while (cur.M) {
        const TWrapMetric& m = *cur.M;
        if (m.Kind & wkTab) {
            fitOrBreak(0, 0);
            // The stop after x, with the quotient x / tab rounded to 1/64 as
            // Qt's fixed-point division rounds it: an x just short of a stop
            // counts as on it.
            const int64_t x = lineWidth;
            const int64_t stops = ((x * 64 + g.Tab / 2) / g.Tab) >> 6;
            const int64_t tab = (stops + 1) * g.Tab - x;
            step();
            spaceWidth += tab;
            spaceLength += 1;
            fitOrBreak(0, 0);
        } else if (m.Kind & wkSpace) {
            do {
                spaceWidth += cur.M->Advance;
                spaceLength += cur.Units;
                step();
            } while (cur.M && (cur.M->Kind & wkSpace) && !cur.RunStart);
            if (spaceWidth > g.Width)
                newLine();
        } else {
            const int first = i;
            int64_t width = m.Advance;
            int length = cur.Units;
            bool control = m.Kind & wkControl;
            int64_t ink = m.Overhang;
            step();
            while (cur.M && (cur.M->Kind & wkExtend) && !control && !cur.RunStart && !(cur.M->Kind & (wkSpace | wkTab))) {
                width += cur.M->Advance;
                length += cur.Units;
                ink = cur.M->Overhang;
                control = cur.M->Kind & wkControl;
                step();
            }
            if (lineLength > 0 && lineWidth + width + spaceWidth + ink > g.Width) {
                const int after = i;
                i = first;
                newLine();
                i = after;
            }
            overhang = ink;
            lineWidth += width + spaceWidth;
            lineLength += length + spaceLength;
            spaceWidth = 0;
            spaceLength = 0;
        }
    }
    return lines;
}

int TRichEdit::WrapLines(int para)
{
    int& known = FWraps[static_cast<size_t>(para)];
    if (known <= 0)
        known = WalkWraps(FBytes, FStarts[static_cast<size_t>(para)], ParaContentEnd(para), nullptr);
    return known;
}

const std::vector<int>& TRichEdit::WrapStarts(int para)
{
    if (FStartsPara != para) {
        WalkWraps(FBytes, FStarts[static_cast<size_t>(para)], ParaContentEnd(para), &FParaStarts);
        FStartsPara = para;
    }
    return FParaStarts;
}

int TRichEdit::CountLines(std::string_view text)
{
    CheckWrapGeometry();
    const int n = static_cast<int>(text.size());
    int lines = 0;
    int start = 0;
    for (int i = 0; i <= n; ++i) {
        const bool end = i == n;
        const char b = end ? '\0' : text[static_cast<size_t>(i)];
        if (!end && b != '\r' && b != '\n')
            continue;
        lines += WalkWraps(text, start, i, nullptr);
        if (end)
            break;
        if (b == '\r' && i + 1 < n && text[static_cast<size_t>(i) + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return lines;
}

void TRichEdit::UpdateLinePrefix()
{
    CheckWrapGeometry();
    if (!FLinesDirty && FLinePrefix.size() == FStarts.size() + 1)
        return;
    FLinePrefix.resize(FStarts.size() + 1);
    FLinePrefix[0] = 0;
    for (size_t p = 0; p < FStarts.size(); ++p)
        FLinePrefix[p + 1] = FLinePrefix[p] + WrapLines(static_cast<int>(p));
    FLinesDirty = false;
}

int TRichEdit::LineCount()
{
    UpdateLinePrefix();
    return FLinePrefix.back();
}

int TRichEdit::LineFromChar(int pos)
{
    UpdateLinePrefix();
    pos = std::clamp(pos, 0, TextLength());
    const int para = ParaOf(pos);
    const int base = FLinePrefix[static_cast<size_t>(para)];
    if (WrapLines(para) == 1)
        return base;
    const std::vector<int>& starts = WrapStarts(para);
    const auto it = std::upper_bound(starts.begin(), starts.end(), pos);
    return base + static_cast<int>(it - starts.begin()) - 1;
}

int TRichEdit::LineIndex(int line)
{
    UpdateLinePrefix();
    if (line < 0 || line >= FLinePrefix.back())
        return -1;
    const auto it = std::upper_bound(FLinePrefix.begin(), FLinePrefix.end(), line);
    const int para = static_cast<int>(it - FLinePrefix.begin()) - 1;
    const int k = line - FLinePrefix[static_cast<size_t>(para)];
    if (k == 0)
        return FStarts[static_cast<size_t>(para)];
    return WrapStarts(para)[static_cast<size_t>(k)];
}

int TRichEdit::LineLength(int line)
{
    const int start = LineIndex(line);
    if (start < 0)
        return 0;
    const int next = LineIndex(line + 1);
    const int para = ParaOf(start);
    const int contentEnd = ParaContentEnd(para);
    return (next < 0 || next > contentEnd ? contentEnd : next) - start;
}

int TRichEdit::FirstVisibleLine()
{
    const QTextCursor c = cursorForPosition(QPoint(0, 0));
    return LineFromChar(BytePosition(c.position()));
}

void TRichEdit::ScrollCaret()
{
    ensureCursorVisible();
}

// ---- settings of the view -----------------------------------------------------

void TRichEdit::SetInsertMode(bool insert)
{
    if (insert == InsertMode())
        return;
    setOverwriteMode(!insert);
    emit InsertModeChanged(insert);
}

bool TRichEdit::SetTabStops(int cells)
{
    if (cells < 0 || cells > 32)
        return false;
    // The same stops again change nothing; counting every line anew for
    // them would cost a pass over the text.
    if (cells == FTabCells && FTabsSet)
        return true;
    FTabsSet = true;
    FTabCells = cells;
    const double blank = QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));
    // A distance of 0 would mean Qt's default; a tab of no width is one pixel.
    setTabStopDistance(cells == 0 ? 1.0 : cells * blank);
    InvalidateLines();
    return true;
}

bool TRichEdit::WordWrap() const
{
    return lineWrapMode() != NoWrap;
}

void TRichEdit::SetWordWrap(bool wrap)
{
    setLineWrapMode(wrap ? WidgetWidth : NoWrap);
    InvalidateLines();
}

void TRichEdit::SetViewOnly(bool viewOnly)
{
    setReadOnly(viewOnly);
    if (viewOnly)
        setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    else
        setTextInteractionFlags(Qt::TextEditorInteraction);
    UpdateInputMethod();
}

void TRichEdit::SetInputMethodText(bool take)
{
    FInputMethodText = take;
    UpdateInputMethod();
}

void TRichEdit::UpdateInputMethod()
{
    const bool take = TakesInputMethod();
    const QTextLayout* layout = textCursor().block().layout();
    if (!take && layout && !layout->preeditAreaText().isEmpty()) {
        // A composition under way ends without being committed.
        if (hasFocus())
            QGuiApplication::inputMethod()->reset();
        QInputMethodEvent cancel;
        QPlainTextEdit::inputMethodEvent(&cancel);
    }
    setAttribute(Qt::WA_InputMethodEnabled, take);
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

// ---- clipboard ------------------------------------------------------------------------

QString TRichEdit::SelectionAsText() const
{
    // The text of other programs gets the line breaks as the bytes have them.
    const int start = SelStart(), end = start + SelLength();
    QString s;
    int para = ParaOf(start);
    int i = start;
    while (i < end) {
        const int contentEnd = std::min(ParaContentEnd(para), end);
        if (i < contentEnd) {
            s += DecodeRange(i, contentEnd);
            i = contentEnd;
        }
        const int next = std::min(ParaEnd(para), end);
        for (; i < next; ++i)
            s += QChar(FBytes[static_cast<size_t>(i)]);
        ++para;
    }
    return s;
}

QMimeData* TRichEdit::createMimeDataFromSelection() const
{
    auto* mime = new QMimeData;
    mime->setText(SelectionAsText());
    const std::string bytes = SelText();
    mime->setData(BytesMimeTypeFor(FCodePage), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return mime;
}

bool TRichEdit::canInsertFromMimeData(const QMimeData* source) const
{
    // Dropped files belong to the main window, not into the text.
    return !source->hasUrls() && (source->hasFormat(BytesMimeTypeFor(FCodePage)) || source->hasText());
}

std::string TRichEdit::BytesFromMime(const QMimeData* source, int& unmappable) const
{
    if (source->hasFormat(BytesMimeTypeFor(FCodePage))) {
        const QByteArray data = source->data(BytesMimeTypeFor(FCodePage));
        return std::string(data.constData(), static_cast<size_t>(data.size()));
    }
    return Encode(ToCodes(source->text()), FCodePage, unmappable);
}

void TRichEdit::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || !canInsertFromMimeData(source))
        return;
    int unmappable = 0;
    const std::string bytes = BytesFromMime(source, unmappable);
    SetSelText(bytes);
    if (unmappable > 0)
        emit Unmappable(unmappable);
}

void TRichEdit::CutToClipboard()
{
    if (isReadOnly() || SelLength() == 0)
        return;
    CopyToClipboard();
    SetSelText({});
}

void TRichEdit::CopyToClipboard()
{
    if (SelLength() == 0)
        return;
    QApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void TRichEdit::PasteFromClipboard()
{
    if (const QMimeData* mime = QApplication::clipboard()->mimeData())
        insertFromMimeData(mime);
}

// ---- events ------------------------------------------------------------------------------

bool TRichEdit::event(QEvent* e)
{
    // The window's menu keeps its shortcuts for undo and the clipboard;
    // without a menu item the key comes here as an ordinary key press.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->matches(QKeySequence::Undo) || k->matches(QKeySequence::Redo) || k->matches(QKeySequence::Cut) ||
            k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Paste) || k->matches(QKeySequence::SelectAll)) {
            e->ignore();
            return false;
        }
    }
    const bool outer = !FInEvent;
    FInEvent = true;
    const bool result = QPlainTextEdit::event(e);
    if (outer) {
        FInEvent = false;
        FlushChanged();
    }
    return result;
}

void TRichEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Insert && e->modifiers() == Qt::NoModifier) {
        SetInsertMode(!InsertMode());
        return;
    }
    if (e->matches(QKeySequence::Undo)) {
        if (!isReadOnly())
            Undo();
        return;
    }
    if (e->matches(QKeySequence::Redo))
        return;
    if (e->matches(QKeySequence::Cut)) {
        CutToClipboard();
        return;
    }
    if (e->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
        return;
    }
    FTyping = true;
    FEditsInEvent = 0;
    FComposeAt = -1;
    FChangeStart = KeyChangeStart(e);
    const QTextCursor before = textCursor();
    FCaretAfterEvent = -1;
    QPlainTextEdit::keyPressEvent(e);
    if (FCaretAfterEvent >= 0) {
        QTextCursor moved = textCursor();
        moved.setPosition(WidgetPosition(FCaretAfterEvent));
        setTextCursor(moved);
        FCaretAfterEvent = -1;
    }
    FChangeStart = -1;
    FTyping = false;
    // A key that only moves the caret (or the selection) ends the typing.
    const QTextCursor after = textCursor();
    if (FEditsInEvent == 0 && (after.position() != before.position() || after.anchor() != before.anchor()))
        FMergeTyping = false;
}

int TRichEdit::KeyChangeStart(const QKeyEvent* e) const
{
    const QTextCursor c = textCursor();
    if (c.hasSelection())
        return c.selectionStart();
    if (e->matches(QKeySequence::DeleteStartOfWord) || e->matches(QKeySequence::DeleteCompleteLine))
        return -1;
    if (e->key() == Qt::Key_Backspace) {
        if (e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
            return -1;
        // The code point before the caret, or the line break before the line.
        const int pos = c.position();
        if (pos == 0)
            return 0;
        const QChar before = document()->characterAt(pos - 1);
        return pos - (before.isLowSurrogate() && pos >= 2 && document()->characterAt(pos - 2).isHighSurrogate() ? 2 : 1);
    }
    return c.position();
}

void TRichEdit::inputMethodEvent(QInputMethodEvent* e)
{
    // A view that stores no typing takes no composition either: the screen
    // would show text the file never gets.
    if (!TakesInputMethod()) {
        e->ignore();
        return;
    }
    FTyping = true;
    FInInputMethod = true;
    FEditsInEvent = 0;
    QTextCursor c = textCursor();
    // The selection goes first; a replacement range counts from the caret
    // after that.
    FChangeStart = c.selectionStart();
    if (e->replacementLength() > 0 && (e->replacementStart() < 0 || !c.hasSelection()))
        FChangeStart += e->replacementStart();
    if (overwriteMode() && !e->commitString().isEmpty() && e->replacementLength() == 0 && !c.hasSelection()) {
        // Committed text takes the place of as many characters after the
        // caret as it has, up to the line end, as typed keys do.
        const int chars = static_cast<int>(ToCodes(e->commitString()).size());
        for (int k = 0; k < chars && !c.atBlockEnd(); ++k)
            c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        if (c.hasSelection())
            setTextCursor(c);
    }
    FCaretAfterEvent = -1;
    QPlainTextEdit::inputMethodEvent(e);
    if (FCaretAfterEvent >= 0) {
        // The text put in may in turn make one character with a byte after
        // it: the caret goes after that character.
        int start = 0, end = 0;
        if (InsideCharacter(FCaretAfterEvent, start, end))
            FCaretAfterEvent = end;
        QTextCursor moved = textCursor();
        moved.setPosition(WidgetPosition(FCaretAfterEvent));
        setTextCursor(moved);
        FCaretAfterEvent = -1;
    }
    FChangeStart = -1;
    FTyping = false;
    FInInputMethod = false;
    if (e->preeditString().isEmpty())
        FComposeAt = -1;
}

QVariant TRichEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImEnabled)
        return TakesInputMethod();
    return QPlainTextEdit::inputMethodQuery(query);
}

bool TRichEdit::viewportEvent(QEvent* e)
{
    // The widget lays its text out again whenever the viewport changes width.
    if (e->type() == QEvent::Resize) {
        auto* r = static_cast<QResizeEvent*>(e);
        if (r->oldSize().width() != r->size().width())
            InvalidateLines();
    }
    return QPlainTextEdit::viewportEvent(e);
}

void TRichEdit::changeEvent(QEvent* e)
{
    QPlainTextEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        UseLayoutFont();
        InvalidateAdvances();
        FTabsSet = false;
        SetTabStops(FTabCells);
        InvalidateLines();
    }
}
