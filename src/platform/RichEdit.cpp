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

namespace {

constexpr char32_t ParagraphSeparator = 0x2029;

// One character of a paragraph: a pair by the character rule, or one byte.
// NUL shows as its private code point, so that the widget never holds one.
struct TChar {
    int Length;
    char32_t Code;
};

inline TChar CharAt(std::string_view bytes, int i, int end, const CodePage::TByteSet& lead)
{
    const auto b = static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    if (lead[b] && i + 1 < end && CodePage::IsTrailByte(static_cast<unsigned char>(bytes[static_cast<size_t>(i) + 1])))
        return {2, CodePage::DecodePair(b, static_cast<unsigned char>(bytes[static_cast<size_t>(i) + 1]))};
    return {1, b == 0 ? CodePage::PrivateSingleBase : CodePage::DecodeSingle(b)};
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
std::string Encode(std::u32string_view codes, int& unmappable)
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
        char b[2];
        const int n = CodePage::EncodeChar(c, b);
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
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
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
    const int end = ParaContentEnd(para);
    int units = 0;
    for (int i = FStarts[static_cast<size_t>(para)]; i < pos && i < end;) {
        const TChar c = CharAt(FBytes, i, end, lead);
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
    const int end = ParaContentEnd(para);
    int i = FStarts[static_cast<size_t>(para)];
    while (units > 0 && i < end) {
        const TChar c = CharAt(FBytes, i, end, lead);
        units -= Units(c.Code);
        i += c.Length;
    }
    return i;
}

QString TRichEdit::DecodeRange(int from, int to) const
{
    const CodePage::TByteSet& lead = CodePage::LeadBytes();
    QString s;
    s.reserve(to - from);
    int para = ParaOf(from);
    int i = from;
    while (i < to) {
        const int contentEnd = ParaContentEnd(para);
        while (i < contentEnd && i < to) {
            const TChar c = CharAt(FBytes, i, contentEnd, lead);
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
    QString text = DecodeRange(0, n);
    FUpdating = true;
    setPlainText(text);
    FUpdating = false;
    FModified = false;
    FMergeTyping = false;
    FComposeAt = -1;
    ClearUndo();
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
    int to = from, left = removed, p = para;
    std::u32string oldCodes;
    std::vector<int> oldStarts;
    while (left > 0 && to < TextLength()) {
        const int contentEnd = ParaContentEnd(p);
        oldStarts.push_back(to);
        if (to < contentEnd) {
            const TChar c = CharAt(FBytes, to, contentEnd, lead);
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
        Encode(std::u32string_view(newCodes).substr(prefix, newCodes.size() - prefix - suffix), unmappable);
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
    if (FInInputMethod && changeFrom == changeTo && FComposeAt >= 0 && std::abs(changeFrom - FComposeAt) == 1 &&
        InsideCrLf(FComposeAt)) {
        // The composition removed the selection when it started, and the
        // CR and LF around it met as one line end, between which the widget
        // has no position. Its text goes where the selection was.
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

void TRichEdit::InvalidateLines()
{
    std::fill(FWraps.begin(), FWraps.end(), 0);
    FLinesDirty = true;
}

void TRichEdit::InvalidateAdvances()
{
    FMetrics.reset();
    FBmpAdvance.clear();
    FOtherAdvance.clear();
}

double TRichEdit::Advance(char32_t c)
{
    if (!FMetrics)
        FMetrics = std::make_unique<QFontMetricsF>(font());
    if (c < 0x10000) {
        if (FBmpAdvance.empty())
            FBmpAdvance.assign(0x10000, -1.0f);
        float& w = FBmpAdvance[c];
        if (w < 0)
            w = static_cast<float>(FMetrics->horizontalAdvance(QChar(static_cast<char16_t>(c))));
        return w;
    }
    const auto it = FOtherAdvance.find(c);
    if (it != FOtherAdvance.end())
        return it->second;
    QString s;
    Append(s, c);
    const double w = FMetrics->horizontalAdvance(s);
    FOtherAdvance.emplace(c, w);
    return w;
}

// Wrapped lines of one paragraph, as the widget lays them out. A paragraph
// that surely fits the width is one line, counted from the font's advances;
// only a longer one is laid out by the widget's own document layout.
// True when the characters of bytes[from, to) surely fit one line of the
// widget, counted from the font's advances with a margin to spare.
bool TRichEdit::FitsOneLine(std::string_view bytes, int from, int to)
{
    const double available = viewport()->width() - 2 * document()->documentMargin() - 2 * Advance('M') - 4;
    const double tab = std::max(1.0, tabStopDistance());
    const CodePage::TByteSet& lead = CodePage::LeadBytes();
    double x = 0;
    for (int i = from; i < to;) {
        const TChar c = CharAt(bytes, i, to, lead);
        i += c.Length;
        if (c.Code == '\t')
            x = (std::floor(x / tab) + 1) * tab;
        else
            x += Advance(c.Code);
        if (x > available)
            return false;
    }
    return true;
}

// Wrapped lines of one paragraph, as the widget lays them out. A paragraph
// that surely fits the width is one line, counted from the font's advances;
// only a longer one is laid out by the widget's own document layout.
int TRichEdit::WrapLines(int para)
{
    if (lineWrapMode() == NoWrap)
        return 1;
    int& known = FWraps[static_cast<size_t>(para)];
    if (known > 0)
        return known;
    if (FitsOneLine(FBytes, FStarts[static_cast<size_t>(para)], ParaContentEnd(para))) {
        known = 1;
        return 1;
    }
    const QTextBlock block = document()->findBlockByNumber(para);
    document()->documentLayout()->blockBoundingRect(block);
    known = std::max(1, block.layout()->lineCount());
    return known;
}

int TRichEdit::CountLines(std::string_view text)
{
    const std::string_view bytes = text;
    const int n = static_cast<int>(bytes.size());
    const bool wrap = lineWrapMode() != NoWrap;
    int lines = 1;
    int start = 0;
    for (int i = 0; i <= n; ++i) {
        const bool end = i == n;
        const char b = end ? '\0' : bytes[static_cast<size_t>(i)];
        if (!end && b != '\r' && b != '\n')
            continue;
        if (wrap && !FitsOneLine(bytes, start, i))
            return -1;
        if (end)
            break;
        if (b == '\r' && i + 1 < n && bytes[static_cast<size_t>(i) + 1] == '\n')
            ++i;
        ++lines;
        start = i + 1;
    }
    return lines;
}

void TRichEdit::UpdateLinePrefix()
{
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
    const QTextBlock block = document()->findBlockByNumber(para);
    document()->documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(UnitsInPara(para, pos));
    return base + (line.isValid() ? line.lineNumber() : block.layout()->lineCount() - 1);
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
    const QTextBlock block = document()->findBlockByNumber(para);
    document()->documentLayout()->blockBoundingRect(block);
    return ByteAtUnits(para, block.layout()->lineAt(k).textStart());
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
    mime->setData(BytesMimeType, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return mime;
}

bool TRichEdit::canInsertFromMimeData(const QMimeData* source) const
{
    // Dropped files belong to the main window, not into the text.
    return !source->hasUrls() && (source->hasFormat(BytesMimeType) || source->hasText());
}

std::string TRichEdit::BytesFromMime(const QMimeData* source, int& unmappable) const
{
    if (source->hasFormat(BytesMimeType)) {
        const QByteArray data = source->data(BytesMimeType);
        return std::string(data.constData(), static_cast<size_t>(data.size()));
    }
    return Encode(ToCodes(source->text()), unmappable);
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
    QPlainTextEdit::keyPressEvent(e);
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
        InvalidateAdvances();
        FTabsSet = false;
        SetTabStops(FTabCells);
        InvalidateLines();
    }
}
