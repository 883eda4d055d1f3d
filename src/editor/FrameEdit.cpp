// Editing on top of the edit control: the Edit menu, the undo that also puts
// back what the line-deleting key commands removed, the emacs-like keys,
// automatic indentation, date and time, tabs and blanks, word wrap, the font.
#include "editor/Frame.h"

#include "editor/TabConvert.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/RichEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>

#include <ctime>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

bool ViewOnlyMode(int32_t mode)
{
    return mode == 1 || mode == 3;
}

} // namespace

// ---- the Edit menu ------------------------------------------------------------------

void TFrameForm::Edit1Click()
{
    const bool selection = RichEdit1->SelLength() > 0;
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    Undo1->setEnabled(RichEdit1->CanUndo() || FUndoReady);
    Cut1->setEnabled(selection);
    Copy1->setEnabled(selection);
    Delete1->setEnabled(selection);
    P1->setEnabled(clip && (clip->hasText() || clip->hasFormat(TRichEdit::BytesMimeType)));
    SelectAll1->setEnabled(RichEdit1->TextLength() > 0);
    N17->setEnabled(FMode == 0);
    N18->setEnabled(FMode == 0);
    W1->setChecked(RichEdit1->WordWrap());
    I1->setChecked(FIndent);
}

void TFrameForm::EditMenuClosed()
{
    // Shortcuts work whatever the menu showed last; each command checks for
    // itself whether it has something to do.
    for (QAction* a : {Undo1, Cut1, Copy1, P1, Delete1, SelectAll1, N17, N18})
        a->setEnabled(true);
}

void TFrameForm::Undo1Click()
{
    if (RichEdit1->CanUndo()) {
        RichEdit1->Undo();
        RichEdit1->ClearUndo();
        // The text is unmodified when it is again what the block holds. The
        // count of changes alone does not tell: a paste is stored into the
        // block at once, and taking it back is then a change to store.
        RichEdit1->SetModified(BlockText(FBlockIndex) != RichEdit1->Text());
        if (FUndoReady)
            FUndoModified = RichEdit1->Modified();
    }
    if (FUndoReady) {
        RichEdit1->SetSelStart(FUndoPos);
        RichEdit1->SetSelText(FUndoText);
        RichEdit1->SetSelStart(FUndoCaret);
        RichEdit1->ClearUndo();
        // The deletion may have been stored meanwhile (a view change, a save):
        // then the text put back is a change that must be stored in turn.
        RichEdit1->SetModified(FUndoModified || BlockText(FBlockIndex) != RichEdit1->Text());
        FUndoReady = false;
    }
    CommitBlock();
    CheckBinary();
    UpdateStatus();
}

void TFrameForm::Cut1Click()
{
    RichEdit1->CutToClipboard();
}

void TFrameForm::Copy1Click()
{
    RichEdit1->CopyToClipboard();
}

void TFrameForm::P1Click()
{
    if (ViewOnlyMode(FMode))
        return;
    RichEdit1->PasteFromClipboard();
    CommitBlock();
    CheckBinary();
    UpdateStatus();
}

void TFrameForm::Delete1Click()
{
    if (!ViewOnlyMode(FMode) && RichEdit1->SelLength() > 0)
        RichEdit1->SetSelText({});
}

void TFrameForm::SelectAll1Click()
{
    if (RichEdit1->TextLength() == 0)
        return;
    RichEdit1->selectAll();
    UpdateStatus();
}

void TFrameForm::D1Click()
{
    if (ViewOnlyMode(FMode))
        return;
    RichEdit1->SetSelText(DateTimeToStr(std::time(nullptr)));
}

// ---- keys ---------------------------------------------------------------------------------

// The line commands; true when the key was one of them (it is then not
// passed on, so that the widget's own bindings of those keys do nothing).
bool TFrameForm::RichEdit1KeyDown(QKeyEvent* e)
{
    FKeyLine = CaretLine();
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (mods & Qt::ControlModifier) {
        const int key = e->key();
        if (key != Qt::Key_Y && key != Qt::Key_S && key != Qt::Key_K && key != Qt::Key_U && key != Qt::Key_W)
            return false;
        const int32_t lineIndex = FKeyLine - 1;
        const int32_t s = std::max(0, RichEdit1->LineIndex(lineIndex));
        const int32_t len = RichEdit1->LineLength(lineIndex);
        const int32_t caret = RichEdit1->SelStart();
        switch (key) {
        case Qt::Key_Y: {
            RichEdit1->SetSelStart(caret);
            const int32_t next = RichEdit1->LineIndex(lineIndex + 1);
            const int32_t end = next >= 0 ? next : RichEdit1->TextLength();
            if (end - s > 0)
                DeleteWithUndoRecord(s, end - s, s);
            break;
        }
        case Qt::Key_S:
            RichEdit1->SetSelStart(s);
            break;
        case Qt::Key_K: {
            RichEdit1->SetSelStart(caret);
            if (len > 0) {
                int32_t p = s + len;
                const std::string& text = RichEdit1->Text();
                if (p >= RichEdit1->TextLength() || (text[static_cast<size_t>(p)] != '\n' && text[static_cast<size_t>(p)] != '\r'))
                    p -= 1;
                RichEdit1->SetSelStart(p);
            }
            break;
        }
        case Qt::Key_U:
            RichEdit1->SetSelStart(caret);
            if (caret - s > 0)
                DeleteWithUndoRecord(s, caret - s, s);
            break;
        case Qt::Key_W: {
            RichEdit1->SetSelStart(caret);
            const int32_t n = len - (caret - s);
            if (n > 0)
                DeleteWithUndoRecord(caret, n, caret);
            break;
        }
        default:
            break;
        }
        UpdateStatus();
        return true;
    }
    if ((mods & (Qt::ShiftModifier | Qt::AltModifier)) == 0) {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && FMode == 0 && FIndent)
            FIndentPending = true;
    }
    return false;
}

void TFrameForm::DeleteWithUndoRecord(int32_t start, int32_t count, int32_t putBack)
{
    // Deleting in a view that cannot be stored back would only show an edit
    // that then silently disappears.
    if (ViewOnlyMode(FMode))
        return;
    FUndoModified = RichEdit1->Modified();
    FUndoCaret = RichEdit1->SelStart();
    RichEdit1->Select(start, count);
    FUndoText = RichEdit1->SelText();
    RichEdit1->SetSelText({});
    RichEdit1->ClearUndo();
    FUndoReady = true;
    FUndoPos = putBack;
}

void TFrameForm::RichEdit1Change()
{
    if (FIndentPending) {
        FIndentPending = false;
        const std::string indent = IndentOf(FKeyLine);
        if (!indent.empty()) {
            // One change with the line break, for Undo.
            RichEdit1->SetSelTextContinuing(indent);
        }
    }
}

std::string TFrameForm::IndentOf(int32_t line)
{
    if (line < 1 || line > EditorLineCount())
        return {};
    const int32_t start = RichEdit1->LineIndex(line - 1);
    const std::string& text = RichEdit1->Text();
    size_t end = static_cast<size_t>(start);
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
        ++end;
    return text.substr(static_cast<size_t>(start), end - static_cast<size_t>(start));
}

// ---- whole-document conversions ---------------------------------------------------------

void TFrameForm::ConvertTabs(bool toSpaces)
{
    if (FMode != 0)
        return;
    if (FTabSize < 1 || FTabSize > 32) {
        // A tab size of 0 would turn the document into nothing.
        Panels[8]->setText(U("ﾀﾌﾞ幅が0のため変換しません。"));
        return;
    }
    const int32_t keptCount = FBCount;
    const int32_t keptIndex = FBlockIndex;
    const int32_t top = TopLine();
    // Stored before the rules change, so that going back to edit a text that
    // does not read leaves them as they were. Each re-split starts from a
    // current block that the block list holds.
    CommitBlock();
    FBCount = 0;
    // The whole document as one block is converted, never shown: the window
    // shows only the result, split again.
    SplitAgain(0);
    const std::string text = InfoList1.GetItemText(0);
    const std::string converted = toSpaces ? TabsToSpaces(text, FTabSize) : SpacesToTabs(text, FTabSize);
    if (!converted.empty() || text.empty())
        InfoList1.SetItemText(0, converted);
    FBCount = keptCount;
    Resplit(keptIndex);
    SetTopLine(top);
    FModified = true;
    RichEdit1->SetModified(false);
}

void TFrameForm::W1Click()
{
    KeepingPlace([this] {
        CommitBlock();
        const bool modified = RichEdit1->Modified();
        RichEdit1->SetWordWrap(!RichEdit1->WordWrap());
        ShowBlock(FBlockIndex);
        RichEdit1->SetModified(modified);
    });
    Parameter1.WriteBool("WordWrap", RichEdit1->WordWrap());
    UpdateStatus();
}

void TFrameForm::I1Click()
{
    FIndent = !FIndent;
}

void TFrameForm::F2Click()
{
    QFont font = RichEdit1->font();
    if (!TDialogs::Current().ChooseFont(this, font))
        return;
    const bool modified = RichEdit1->Modified();
    RichEdit1->setFont(font);
    WriteFontKeys();
    Parameter1.Save();
    RichEdit1->SetModified(modified);
}

void TFrameForm::WriteFontKeys()
{
    const QFont& font = RichEdit1->font();
    // A name the code page cannot hold is not written: it would read back as
    // another name (the key keeps its old value).
    int unmappable = 0;
    const std::string name = CodePage::FromQString(font.family(), &unmappable);
    if (unmappable == 0)
        Parameter1.WriteString("FontName", name);
    Parameter1.WriteInteger("FontSize", font.pointSize() > 0 ? font.pointSize() : 12);
    TFontStyles styles;
    styles[fsBold] = font.bold();
    styles[fsItalic] = font.italic();
    styles[fsUnderline] = font.underline();
    styles[fsStrikeOut] = font.strikeOut();
    Parameter1.WriteFontStyle("FontStyle", styles);
    Parameter1.WriteInteger("FontColor", FFontColor);
}

void TFrameForm::Q1Click()
{
    showNormal();
    const QSize frame = size() - centralWidget()->size();
    resize(693 + frame.width(), 446 + frame.height());
}
