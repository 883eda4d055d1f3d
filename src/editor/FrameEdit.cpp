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

bool ViewOnlyMode(TViewMode mode)
{
    return mode == vmCrystal || mode == vmBinary;
}

} // namespace

// ---- the Edit menu ------------------------------------------------------------------

void TFrameForm::EditMenuShow()
{
    const bool selection = FEditor->SelLength() > 0;
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    UndoAction->setEnabled(FEditor->CanUndo() || FKeyUndo.Ready);
    CutAction->setEnabled(selection);
    CopyAction->setEnabled(selection);
    DeleteAction->setEnabled(selection);
    PasteAction->setEnabled(clip && (clip->hasText() || clip->hasFormat(TRichEdit::BytesMimeType)));
    SelectAllAction->setEnabled(FEditor->TextLength() > 0);
    TabsToBlanksAction->setEnabled(FView.Mode == vmText);
    BlanksToTabsAction->setEnabled(FView.Mode == vmText);
    WordWrapAction->setChecked(FEditor->WordWrap());
    IndentAction->setChecked(FView.Indent);
}

void TFrameForm::EditMenuClosed()
{
    // Shortcuts work whatever the menu showed last; each command checks for
    // itself whether it has something to do.
    for (QAction* a : {UndoAction, CutAction, CopyAction, PasteAction, DeleteAction, SelectAllAction, TabsToBlanksAction, BlanksToTabsAction})
        a->setEnabled(true);
}

void TFrameForm::UndoClick()
{
    if (FEditor->CanUndo()) {
        FEditor->Undo();
        FEditor->ClearUndo();
        // The text is unmodified when it is again what the block holds. The
        // count of changes alone does not tell: a paste is stored into the
        // block at once, and taking it back is then a change to store.
        FEditor->SetModified(FDocument.BlockText(FDocument.BlockIndex(), View()) != FEditor->Text());
        if (FKeyUndo.Ready)
            FKeyUndo.Modified = FEditor->Modified();
    }
    if (FKeyUndo.Ready) {
        FEditor->SetSelStart(FKeyUndo.Pos);
        FEditor->SetSelText(FKeyUndo.Text);
        FEditor->SetSelStart(FKeyUndo.Caret);
        FEditor->ClearUndo();
        // The deletion may have been stored meanwhile (a view change, a save):
        // then the text put back is a change that must be stored in turn.
        FEditor->SetModified(FKeyUndo.Modified || FDocument.BlockText(FDocument.BlockIndex(), View()) != FEditor->Text());
        FKeyUndo.Ready = false;
    }
    CommitBlock();
    CheckBinary();
    UpdateStatus();
}

void TFrameForm::CutClick()
{
    FEditor->CutToClipboard();
}

void TFrameForm::CopyClick()
{
    FEditor->CopyToClipboard();
}

void TFrameForm::PasteClick()
{
    if (ViewOnlyMode(FView.Mode))
        return;
    FEditor->PasteFromClipboard();
    CommitBlock();
    CheckBinary();
    UpdateStatus();
}

void TFrameForm::DeleteClick()
{
    if (!ViewOnlyMode(FView.Mode) && FEditor->SelLength() > 0)
        FEditor->SetSelText({});
}

void TFrameForm::SelectAllClick()
{
    if (FEditor->TextLength() == 0)
        return;
    FEditor->selectAll();
    UpdateStatus();
}

void TFrameForm::DateTimeClick()
{
    if (ViewOnlyMode(FView.Mode))
        return;
    FEditor->SetSelText(DateTimeToStr(std::time(nullptr)));
}

// ---- keys ---------------------------------------------------------------------------------

// The line commands; true when the key was one of them (it is then not
// passed on, so that the widget's own bindings of those keys do nothing).
bool TFrameForm::EditorKeyDown(QKeyEvent* e)
{
    FKeyStroke.Line = CaretLine();
    const Qt::KeyboardModifiers mods = e->modifiers();
    if (mods & Qt::ControlModifier) {
        const int key = e->key();
        if (key != Qt::Key_Y && key != Qt::Key_S && key != Qt::Key_K && key != Qt::Key_U && key != Qt::Key_W)
            return false;
        const int32_t lineIndex = FKeyStroke.Line - 1;
        const int32_t s = std::max(0, FEditor->LineIndex(lineIndex));
        const int32_t len = FEditor->LineLength(lineIndex);
        const int32_t caret = FEditor->SelStart();
        switch (key) {
        case Qt::Key_Y: {
            FEditor->SetSelStart(caret);
            const int32_t next = FEditor->LineIndex(lineIndex + 1);
            const int32_t end = next >= 0 ? next : FEditor->TextLength();
            if (end - s > 0)
                DeleteWithUndoRecord(s, end - s, s);
            break;
        }
        case Qt::Key_S:
            FEditor->SetSelStart(s);
            break;
        case Qt::Key_K: {
            FEditor->SetSelStart(caret);
            if (len > 0) {
                int32_t p = s + len;
                const std::string& text = FEditor->Text();
                if (p >= FEditor->TextLength() || (text[static_cast<size_t>(p)] != '\n' && text[static_cast<size_t>(p)] != '\r'))
                    p -= 1;
                FEditor->SetSelStart(p);
            }
            break;
        }
        case Qt::Key_U:
            FEditor->SetSelStart(caret);
            if (caret - s > 0)
                DeleteWithUndoRecord(s, caret - s, s);
            break;
        case Qt::Key_W: {
            FEditor->SetSelStart(caret);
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
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && FView.Mode == vmText && FView.Indent)
            FKeyStroke.IndentPending = true;
    }
    return false;
}

void TFrameForm::DeleteWithUndoRecord(int32_t start, int32_t count, int32_t putBack)
{
    // Deleting in a view that cannot be stored back would only show an edit
    // that then silently disappears.
    if (ViewOnlyMode(FView.Mode))
        return;
    FKeyUndo.Modified = FEditor->Modified();
    FKeyUndo.Caret = FEditor->SelStart();
    FEditor->Select(start, count);
    FKeyUndo.Text = FEditor->SelText();
    FEditor->SetSelText({});
    FEditor->ClearUndo();
    FKeyUndo.Ready = true;
    FKeyUndo.Pos = putBack;
}

void TFrameForm::EditorChange()
{
    if (FKeyStroke.IndentPending) {
        FKeyStroke.IndentPending = false;
        const std::string indent = IndentOf(FKeyStroke.Line);
        if (!indent.empty()) {
            // One change with the line break, for Undo.
            FEditor->SetSelTextContinuing(indent);
        }
    }
}

std::string TFrameForm::IndentOf(int32_t line)
{
    if (line < 1 || line > EditorLineCount())
        return {};
    const int32_t start = FEditor->LineIndex(line - 1);
    const std::string& text = FEditor->Text();
    size_t end = static_cast<size_t>(start);
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
        ++end;
    return text.substr(static_cast<size_t>(start), end - static_cast<size_t>(start));
}

// ---- whole-document conversions ---------------------------------------------------------

void TFrameForm::ConvertTabs(bool toSpaces)
{
    if (FView.Mode != vmText)
        return;
    if (FView.TabSize < 1 || FView.TabSize > 32) {
        // A tab size of 0 would turn the document into nothing.
        FStatusPanels[8]->setText(U("ﾀﾌﾞ幅が0のため変換しません。"));
        return;
    }
    // The conversion takes the whole document as one block in memory: a
    // document too large to count at once would not fit, or be converted
    // only in part.
    if (!CountsAtOnce()) {
        FStatusPanels[8]->setText(U("1 MBを超える文書は変換しません。"));
        return;
    }
    const int32_t keptCount = FDocument.BCount();
    const int32_t keptIndex = FDocument.BlockIndex();
    const int32_t top = TopLine();
    // Stored before the rules change, so that going back to edit a text that
    // does not read leaves them as they were. Each re-split starts from a
    // current block that the block list holds.
    CommitBlock();
    FDocument.SetBCount(0);
    // The whole document as one block is converted, never shown: the window
    // shows only the result, split again.
    SplitAgain(0);
    const std::string text = FDocument.BlockText(0, vmText);
    const std::string converted = toSpaces ? TabsToSpaces(text, FView.TabSize, FDocument.CodePage())
                                           : SpacesToTabs(text, FView.TabSize, FDocument.CodePage());
    if (!converted.empty() || text.empty())
        FDocument.SetBlockText(0, converted);
    FDocument.SetBCount(keptCount);
    Resplit(keptIndex);
    SetTopLine(top);
    FDocument.SetModified(true);
    FEditor->SetModified(false);
}

void TFrameForm::WordWrapClick()
{
    KeepingPlace([this] {
        CommitBlock();
        const bool modified = FEditor->Modified();
        FEditor->SetWordWrap(!FEditor->WordWrap());
        ShowBlock(FDocument.BlockIndex());
        FEditor->SetModified(modified);
    });
    FSettings.WriteBool("WordWrap", FEditor->WordWrap());
    UpdateStatus();
}

void TFrameForm::IndentClick()
{
    FView.Indent = !FView.Indent;
}

void TFrameForm::FontClick()
{
    QFont font = FEditor->font();
    if (!TDialogs::Current().ChooseFont(this, font))
        return;
    const bool modified = FEditor->Modified();
    FEditor->setFont(font);
    WriteFontKeys();
    FSettings.Save();
    FEditor->SetModified(modified);
}

void TFrameForm::WriteFontKeys()
{
    const QFont& font = FEditor->font();
    // A name the code page cannot hold is not written: it would read back as
    // another name (the key keeps its old value).
    int unmappable = 0;
    const std::string name = CodePage::FromQString(font.family(), &unmappable);
    if (unmappable == 0)
        FSettings.WriteString("FontName", name);
    FSettings.WriteInteger("FontSize", font.pointSize() > 0 ? font.pointSize() : 12);
    TFontStyles styles;
    styles[fsBold] = font.bold();
    styles[fsItalic] = font.italic();
    styles[fsUnderline] = font.underline();
    styles[fsStrikeOut] = font.strikeOut();
    FSettings.WriteFontStyle("FontStyle", styles);
    FSettings.WriteInteger("FontColor", FView.FontColor);
}

void TFrameForm::InitialStateClick()
{
    showNormal();
    const QSize frame = size() - centralWidget()->size();
    resize(693 + frame.width(), 446 + frame.height());
}
