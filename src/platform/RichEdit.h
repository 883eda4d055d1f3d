// The edit control. The bytes are the truth and the QPlainTextEdit is their
// view and their input: the control holds the bytes of its text in its code
// page (Shift-JIS, UTF-8 or EUC-JP) with an index of its paragraphs, the
// widget shows them decoded, and every change the widget reports becomes a
// byte change of only the characters that really changed. So CR, LF and
// CR LF line ends, CP932's duplicate codes, undecodable pairs and bytes that
// are no character of the code page (a cut or invalid UTF-8 sequence) keep
// their exact bytes while the text around them is edited.
//
// Positions, lengths and line starts are 0-based byte indexes (a character
// counts its bytes, 1 to 4, CR LF counts two). Lines are the lines the user sees:
// with word wrap on, every wrapped line counts. A full line wraps at any
// character, as Japanese editors wrap, so that the wrapped lines of a
// paragraph follow from the font's advances alone: they are counted without
// the widget laying out paragraphs that are not on screen.
#pragma once

#include "platform/CodePage.h"

#include <QPlainTextEdit>

#include <QFontMetricsF>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QMimeData;

class TRichEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TRichEdit(QWidget* parent = nullptr);

    // The clipboard format that carries the exact bytes of a selection of
    // Shift-JIS text, and the one for each code page: bytes are pasted as
    // they are only into text of their own code page, elsewhere the
    // selection's text is.
    static const char* const BytesMimeType;
    static const char* BytesMimeTypeFor(TCodePageId cp);

    // The code page the bytes are characters of (Shift-JIS at start). The
    // bytes stay as they are and show anew; so do caret, selection, the
    // modified flag and the undo step, which are all bytes.
    void SetCodePage(TCodePageId cp);
    TCodePageId CodePage() const { return FCodePage; }

    const std::string& Text() const { return FBytes; }
    // Replaces the whole text; no undo step, the modified flag is cleared.
    void SetText(std::string_view bytes);
    int TextLength() const { return static_cast<int>(FBytes.size()); }

    int SelStart() const;
    int SelLength() const;
    int CaretPos() const;
    // Puts the caret at pos (no selection) and scrolls it into view.
    void SetSelStart(int pos);
    // Selects length bytes from SelStart, the caret at their end.
    void SetSelLength(int length);
    void Select(int start, int length);
    std::string SelText() const;
    // Replaces the selection by bytes as an edit: undoable, sets the modified
    // flag and notifies. The caret ends after the inserted bytes.
    void SetSelText(std::string_view bytes);
    // SetSelText as a part of the edit just made, when the selection starts
    // where that edit's text ends or after it: one Undo then takes back both.
    void SetSelTextContinuing(std::string_view bytes);

    int LineCount();
    // The lines a text would show in this control, counted without putting
    // it into the widget.
    int CountLines(std::string_view text);
    int LineFromChar(int pos);
    // Byte position where a line starts, -1 for a line that does not exist.
    int LineIndex(int line);
    int LineLength(int line);
    int FirstVisibleLine();
    void ScrollCaret();

    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }

    // One level of undo: the last edit, consecutive typing counted as one.
    // Undoing an undo redoes it.
    bool CanUndo() const { return FUndo.Valid; }
    void Undo();
    void ClearUndo() { FUndo = {}; }

    bool InsertMode() const { return !overwriteMode(); }
    void SetInsertMode(bool insert);

    // One tab stop every `cells` blank widths; false (and nothing changed)
    // outside 0..32.
    bool SetTabStops(int cells);
    int TabStops() const { return FTabCells; }
    bool WordWrap() const;
    void SetWordWrap(bool wrap);

    // A view-only control moves the caret and selects, but takes no typing,
    // pasting, cutting or deleting.
    void SetViewOnly(bool viewOnly);
    bool ViewOnly() const { return isReadOnly(); }
    // Whether input methods may compose into the control (on at start); a
    // view-only control never takes their text.
    void SetInputMethodText(bool take);
    bool TakesInputMethod() const { return FInputMethodText && !isReadOnly(); }

    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();

    // The widget position of a byte position and back, for callers that work
    // with the widget itself (painting, hit tests).
    int WidgetPosition(int pos) const;
    int BytePosition(int widgetPosition) const;

signals:
    // After every change of the text by the user or by an edit method.
    void Changed();
    void InsertModeChanged(bool insert);
    // Typed or pasted characters that the code page cannot hold became "?".
    void Unmappable(int count);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool viewportEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    struct TUndo {
        bool Valid = false;
        int Pos = 0;
        std::string Removed;
        int InsertedLength = 0;
    };

    void OnContentsChange(int position, int removed, int added);
    // Replaces bytes [from, to) and brings the widget in line with them.
    void ReplaceBytes(int from, int to, std::string_view bytes, bool typing);
    std::pair<int, int> SpliceModel(int from, int to, std::string_view bytes);
    void FixRegion(int firstPara, int lastPara);
    void FlushChanged();
    void UpdateInputMethod();
    // The widget position where the change a key makes starts, -1 when it
    // cannot be told beforehand.
    int KeyChangeStart(const QKeyEvent* e) const;

    int ParaOf(int pos) const;
    int ParaEnd(int para) const;        // start of the next paragraph, or the text end
    int ParaContentEnd(int para) const; // before its line break
    int UnitsInPara(int para, int pos) const;
    int ByteAtUnits(int para, int units) const;
    bool InsideCrLf(int pos) const; // between the CR and the LF of a CR LF
    // The character that holds pos inside it, not at its start: its start
    // and end; false when pos is a character start (or a line end).
    bool InsideCharacter(int pos, int& start, int& end) const;
    QString DecodeRange(int from, int to) const;
    QString WidgetText(int from, int to) const;

    // What the wrapping of a character depends on, in the 1/64 pixel units
    // that Qt's text layout sums in.
    struct TWrapMetric {
        int32_t Advance = -1; // -1: not yet asked
        int32_t Overhang = 0; // ink past the advance (a negative right bearing)
        uint8_t Kind = 0;
        uint8_t Script = 0;
    };
    // The line geometry the widget wraps with: its width, the tab stops.
    struct TWrapGeometry {
        int64_t Width = 0;
        int64_t Tab = 0;
        bool operator==(const TWrapGeometry&) const = default;
    };

    void InvalidateLines();
    void InvalidateAdvances();
    // Drops the counted lines when the widget now wraps at another width.
    void CheckWrapGeometry();
    TWrapGeometry CurrentWrapGeometry() const;
    const TWrapMetric& Metric(char32_t c);
    // The wrapped lines of the paragraph bytes[from, to): their number, and
    // with starts their byte positions.
    int WalkWraps(std::string_view bytes, int from, int to, std::vector<int>* starts);
    int WrapLines(int para);
    // Byte positions where the wrapped lines of a paragraph start.
    const std::vector<int>& WrapStarts(int para);
    void UpdateLinePrefix();
    void UseLayoutFont();
    QString SelectionAsText() const;
    std::string BytesFromMime(const QMimeData* source, int& unmappable) const;

    std::string FBytes;
    std::vector<int> FStarts{0};
    std::vector<int> FWraps{0};
    std::vector<int> FLinePrefix;
    bool FLinesDirty = true;
    std::unique_ptr<QFontMetricsF> FMetrics;
    std::vector<TWrapMetric> FBmpMetric;
    std::unordered_map<char32_t, TWrapMetric> FOtherMetric;
    TWrapGeometry FWrapGeometry;
    int FStartsPara = -1; // the paragraph FParaStarts holds
    std::vector<int> FParaStarts;
    bool FTabsSet = false;
    bool FUpdating = false;
    bool FModified = false;
    bool FTyping = false;
    bool FInWidgetChange = false;
    bool FInEvent = false;
    bool FPendingChanged = false;
    bool FMergeTyping = false;
    bool FInputMethodText = true;
    bool FInInputMethod = false;
    int FEditsInEvent = 0;
    int FChangeStart = -1; // widget position, while an event of the user is applied
    int FComposeAt = -1;      // where a composition removed the selection, until it ends
    int FCaretAfterEvent = -1;
    int FTabCells = 8;
    TCodePageId FCodePage = TCodePageId::ShiftJis;
    TUndo FUndo;
};
