// Find and replace in the editor: the dialogs and their history, the search
// text from the caret, showing a hit, storing replacements and telling the
// results. What is found and what a replacement writes is TDocumentSearch's
// (search/DocumentSearch.h); this file hands it the window's blocks.
#include "editor/Frame.h"

#include "config/FindHistory.h"
#include "config/SettingsLocation.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FileUtils.h"
#include "platform/RichEdit.h"
#include "search/ComboStrings.h"
#include "search/DocumentSearch.h"
#include "search/FindDialog.h"
#include "search/ReplaceDialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// The window's blocks as the search sees them, read when asked, so that
// one view serves a command before and after it commits the shown block.
class TFrameForm::TWindowBlocks : public TSearchBlocks {
public:
    explicit TWindowBlocks(const TFrameForm& frame)
        : F(frame)
    {
    }
    int32_t BlockCount() const override { return F.Document().BlockCount(); }
    int32_t ShownBlock() const override { return F.Document().BlockIndex(); }
    std::string_view ShownText() const override { return F.FEditor->Text(); }
    std::string ViewText(int32_t index) const override { return F.Document().BlockText(index, F.View()); }
    TViewMode View() const override { return F.FView.Mode; }
    bool IsNotation(int32_t index) const override { return F.Document().ShownAsNotation(index); }
    std::string Bytes(int32_t index) const override { return F.Document().BlockBytes(index); }
    std::string Text(int32_t index) const override { return F.Document().BlockText(index, vmText); }
    bool DataOption() const override { return F.Document().DataOption(); }
    TCodePageId CodePage() const override { return F.Document().CodePage(); }
    // The Binary view of a block without binary bytes is its bytes too.
    bool ViewIsBytes(int32_t index) const override
    {
        switch (View()) {
        case vmText:
            return !F.Document().ShownAsNotation(index);
        case vmBinary:
            return !F.Document().IsBinaryBlock(index);
        default:
            return false;
        }
    }

private:
    const TFrameForm& F;
};

void TFrameForm::CreateSearchDialogs()
{
    FFindDialog = new TFindDialogBox(this);
    FFindDialog->SetTitle("\x8C\x9F\x8D\xF5"); // "検索"
    FFindDialog->SetFindItemIndex(-1);
    FFindDialog->OnFind = [this](TObject*) {
        RunCommand([this] {
            FindDialogFind();
            PublishFindStr();
        });
    };
    FFindDialog->OnChangeFindText = [this](TObject*) { FSearch.FoundPos = FEditor->SelStart(); };
    FFindDialog->OnChangeDirection = FFindDialog->OnChangeFindText;
    // The case box holds from the next search on, whether the dialog or F3
    // runs it.
    FFindDialog->OnChangeDivision = [this](TObject*) {
        FSearch.FoundPos = FEditor->SelStart();
        FSearch.MatchCase = FFindDialog->Division();
    };
    FFindDialog->OnShow = [this](TObject*) { FReplaceDialog->Close(); };

    FReplaceDialog = new TReplaceDialogBox(this);
    FReplaceDialog->SetTitle("\x92\x75\x8A\xB7"); // "置換"
    FReplaceDialog->SetFindItemIndex(-1);
    FReplaceDialog->SetReplaceItemIndex(-1);
    FReplaceDialog->OnFind = [this](TObject*) {
        RunCommand([this] {
            ReplaceDialogFind();
            PublishFindStr();
        });
    };
    FReplaceDialog->OnReplaceFind = [this](TObject*) {
        RunCommand([this] {
            ReplaceDialogReplaceFind();
            PublishFindStr();
        });
    };
    FReplaceDialog->OnReplaceAll = [this](TObject*) {
        RunCommand([this] {
            ReplaceDialogReplaceAll();
            PublishFindStr();
        });
    };
    FReplaceDialog->OnChangeFindText = [this](TObject*) { FSearch.FoundPos = FEditor->SelStart(); };
    FReplaceDialog->OnChangeDirection = FReplaceDialog->OnChangeFindText;
    FReplaceDialog->OnChangeDivision = [this](TObject*) {
        FSearch.FoundPos = FEditor->SelStart();
        FSearch.MatchCase = FReplaceDialog->Division();
    };
    FReplaceDialog->OnShow = [this](TObject*) { FFindDialog->Close(); };
    // The notice of the edit control for what it types as "?".
    FFindDialog->OnUnmappable = [this](TObject*, int count) {
        FStatusPanels[8]->setText(U("?に置換(%1)").arg(count));
    };
    FReplaceDialog->OnUnmappable = FFindDialog->OnUnmappable;
}

void TFrameForm::LoadFindHistory()
{
    std::vector<std::string> lines;
    try {
        lines = ReadFindHistory(FindHistoryPath());
    } catch (const Exception& e) {
        // An unreadable history starts empty, as a missing one does; the
        // user is told with the settings that could not be read.
        FSettingResets.push_back(e.Message());
        return;
    }
    // The file is Shift-JIS; the boxes hold the document's code page.
    const TCodePageId cp = FFindDialog->FindList().CodePage();
    std::vector<std::string> items;
    for (const std::string& line : lines)
        if (std::optional<std::string> item = TDocumentSearch::InCodePage(cp, line))
            items.push_back(std::move(*item));
    FFindDialog->FindList().Assign(items);
    FReplaceDialog->FindList().Assign(items);
    FReplaceDialog->ReplaceList().Assign(items);
}

void TFrameForm::SyncSearchCodePage()
{
    FFindDialog->SetCodePage(FDocument.CodePage());
    FReplaceDialog->SetCodePage(FDocument.CodePage());
}

void TFrameForm::SaveFindHistory()
{
    // A pipe or a device in the history's place is not the program's to
    // replace.
    const std::string path = FindHistoryPath();
    if (!MayReplaceFile(path))
        return;
    // An entry that Shift-JIS cannot hold stays in the running program's
    // list but is left out of the file rather than written as "?".
    const TCodePageId cp = FFindDialog->FindList().CodePage();
    std::string bytes;
    for (const std::string& item : FFindDialog->FindList().ToVector())
        if (const std::optional<std::string> line = TDocumentSearch::FromCodePage(cp, item))
            bytes += *line + "\r\n";
    SaveFileSafely(path, bytes);
}

void TFrameForm::PlaceSearchDialogs()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    const QPoint middle(size.width() / 2, size.height() / 2);
    FFindDialog->SetPosition(middle);
    FReplaceDialog->SetPosition(middle);
}

// ---- commands -------------------------------------------------------------------------

void TFrameForm::SearchMenuShow()
{
    const bool any = !FSearch.FindStr.empty() || SearchBytes().value_or(std::string()).size() > 0;
    FindDownAction->setEnabled(any);
    FindUpAction->setEnabled(any);
}

void TFrameForm::SearchMenuClosed()
{
    FindDownAction->setEnabled(true);
    FindUpAction->setEnabled(true);
}

void TFrameForm::FindClick()
{
    FFindDialog->SetDivision(FSearch.MatchCase);
    TakeFindText();
    FFindDialog->SetFindText(ShownSearchText());
    PublishFindStr();
    FFindDialog->Execute();
}

void TFrameForm::ReplaceClick()
{
    FReplaceDialog->SetDivision(FSearch.MatchCase);
    TakeFindText();
    FReplaceDialog->SetFindText(ShownSearchText());
    FReplaceDialog->SetReplaceText(ShownSearchText());
    PublishFindStr();
    FReplaceDialog->Execute();
}

void TFrameForm::FindDownClick()
{
    if (const std::optional<std::string> bytes = SearchBytes())
        SearchFor(*bytes, true);
    else
        FindNext(FSearch.FindStr, true);
}

void TFrameForm::FindUpClick()
{
    if (const std::optional<std::string> bytes = SearchBytes())
        SearchFor(*bytes, false);
    else
        FindNext(FSearch.FindStr, false);
}

std::optional<std::string> TFrameForm::SearchBytes() const
{
    const TCodePageId cp = FDocument.CodePage();
    if (FSearch.FindCodePage == cp && FSearch.FindStrOfBytes == FSearch.FindStr && !FSearch.FindBytes.empty())
        return FSearch.FindBytes;
    return TDocumentSearch::InCodePage(cp, FSearch.FindStr);
}

void TFrameForm::SetSearchText(const std::string& bytes)
{
    const TCodePageId cp = FDocument.CodePage();
    if (const std::optional<std::string> text = TDocumentSearch::FromCodePage(cp, bytes))
        FSearch.FindStr = *text;
    FSearch.FindBytes = bytes;
    FSearch.FindCodePage = cp;
    FSearch.FindStrOfBytes = FSearch.FindStr;
}

// The search text for a dialog's box: a character the document's code page
// cannot hold shows as "?", as it would when typed.
std::string TFrameForm::ShownSearchText() const
{
    if (const std::optional<std::string> bytes = SearchBytes())
        return *bytes;
    return CodePage::FromUnicode(FDocument.CodePage(), CodePage::ToUnicode(TCodePageId::ShiftJis, FSearch.FindStr));
}

void TFrameForm::TakeFindText()
{
    if (!FSearch.FindOption)
        return;
    const TCodePageId cp = FDocument.CodePage();
    const std::string text = TDocumentSearch::SearchTextAt(
        FEditor->SelLength() > 0 ? std::string_view(FEditor->SelText())
                                 : std::string_view(FEditor->Text()).substr(static_cast<size_t>(FEditor->SelStart())),
        cp);
    if (!text.empty())
        SetSearchText(text);
}

void TFrameForm::FindNext(const std::string& text, bool down)
{
    if (text.empty())
        return;
    const std::optional<std::string> bytes = TDocumentSearch::InCodePage(FDocument.CodePage(), text);
    if (!bytes) {
        FSearch.FindDown = down;
        FSearch.FindStr = text;
        TellUnheld();
        return;
    }
    SearchFor(*bytes, down);
}

void TFrameForm::SearchFor(const std::string& bytes, bool down)
{
    if (bytes.empty())
        return;
    FSearch.Unheld = false;
    // A search that failed has read everything up to the document's edge:
    // the same search again, with the caret where it was, would read it all
    // again to find nothing, so it stops here and the notice stays.
    if (FSearch.FoundPos == -1 && down == FSearch.FindDown && SearchBytes() == bytes)
        return;
    FSearch.FindDown = down;
    SetSearchText(bytes);
    // A failure is told where the search started, also when the status bar
    // has not yet seen the caret there (a click moves it after the press the
    // status bar is updated for).
    FSearch.StatusCaret = FEditor->SelStart();
    const TWindowBlocks blocks(*this);
    // The progress window comes only when the search leaves the shown block,
    // and shows itself only when the search takes long.
    std::unique_ptr<TProgress> progress;
    const auto step = [&](int64_t done, int64_t total) {
        if (!progress)
            progress = TDialogs::Current().BeginProgress(this, U("検索"), U("文字列を検索しています..."));
        return progress->Step(done, total);
    };
    const TFindResult found = TDocumentSearch(blocks).FindThrough(
        bytes, FSearch.MatchCase, down, {FDocument.BlockIndex(), FEditor->SelStart(), FEditor->SelLength() > 0}, step);
    progress.reset();
    if (found.Cancelled) {
        // The window stays as it was, and the next search starts from the
        // caret again rather than taking the stop for a failure.
        FSearch.FoundPos = FEditor->SelStart();
        UpdateStatus();
        return;
    }
    const std::optional<TSearchHit>& hit = found.Hit;
    if (hit && hit->Block != FDocument.BlockIndex()) {
        // The shown block's edits are stored first; where the user keeps
        // editing a text that does not read, the window stays.
        CommitBlock();
        CheckBinary();
        // The block's text is read before the document moves to it, so that
        // a block that cannot be read leaves the window as it was.
        std::string text = FDocument.BlockText(hit->Block, View());
        FDocument.SetBlockIndex(hit->Block);
        FEditor->SetText(text);
        FEditor->SetModified(false);
    }
    FSearch.FoundPos = hit ? hit->Pos : -1;
    if (hit) {
        const int32_t line = FEditor->LineFromChar(hit->Pos);
        SetTopLine(line - VisibleLineCount() / 2 + 1);
        FEditor->Select(hit->Pos, hit->Length);
    }
    UpdateStatus();
}

// The case option the dialog shows holds for the action it starts, not only
// for the ones after it.

void TFrameForm::FindDialogFind()
{
    FSearch.MatchCase = FFindDialog->Division();
    SearchFor(FFindDialog->FindText(), FFindDialog->Direction());
    SetSearchText(FFindDialog->FindText());
}

void TFrameForm::ReplaceDialogFind()
{
    FSearch.MatchCase = FReplaceDialog->Division();
    SearchFor(FReplaceDialog->FindText(), FReplaceDialog->Direction());
    SetSearchText(FReplaceDialog->FindText());
}

void TFrameForm::ReplaceDialogReplaceFind()
{
    FSearch.Unheld = false;
    // The boxes hold the document's code page: their bytes are searched and
    // written as they are.
    const std::string find = FReplaceDialog->FindText();
    const std::string replacement = FReplaceDialog->ReplaceText();
    FSearch.MatchCase = FReplaceDialog->Division();
    if (ReplaceAtCaret(find, replacement, FSearch.MatchCase) && !FReplaceDialog->Direction())
        FEditor->SetSelStart(std::max(0, FEditor->SelStart() - static_cast<int32_t>(replacement.size())));
    SearchFor(find, FReplaceDialog->Direction());
    SetSearchText(find);
}

// A search or replacement text the document's code page cannot hold is
// refused, and the status bar says why until the next move: every later
// update of the status bar keeps telling it, also the one after the key
// that ran the search. It is told where the caret stands now, also when the
// status bar has not seen the caret there yet.
void TFrameForm::TellUnheld()
{
    FSearch.Unheld = true;
    FSearch.StatusCaret = FEditor->SelStart();
    UpdateStatus();
}

bool TFrameForm::ReplaceAtCaret(const std::string& find, const std::string& replacement, bool matchCase)
{
    const TWindowBlocks blocks(*this);
    const TDocumentSearch search(blocks);
    if (!search.Replaceable())
        return false;
    FEditor->ScrollCaret();
    const std::optional<TSearchHit> hit = search.HitAtCaret(find, matchCase, FEditor->SelStart());
    if (!hit)
        return false;
    FEditor->Select(hit->Pos, hit->Length);
    FEditor->SetSelText(replacement);
    StoreShownText();
    return true;
}

void TFrameForm::StoreShownText()
{
    FDocument.SetBlockText(FDocument.BlockIndex(), FEditor->Text());
    FDocument.SetModified(true);
    FDocument.SetLineCount(FDocument.BlockIndex(), EditorLineCount());
    FEditor->SetModified(false);
}

void TFrameForm::ReplaceDialogReplaceAll()
{
    FSearch.Unheld = false;
    const std::string find = FReplaceDialog->FindText();
    const std::string replacement = FReplaceDialog->ReplaceText();
    FSearch.MatchCase = FReplaceDialog->Division();
    SetSearchText(find);
    const int64_t n = FEditor->SelLength() == 0 ? ReplaceInDocument(find, replacement, FSearch.MatchCase)
                                                  : ReplaceInSelection(find, replacement, FSearch.MatchCase);
    FStatusPanels[4]->setText(QString::number(n) + U(" ｹ置換"));
    // The size, the changed mark, the line numbers and the caret are those
    // of the rewritten text.
    UpdateStatus();
}

int64_t TFrameForm::ReplaceInSelection(const std::string& find, const std::string& replacement, bool matchCase)
{
    const TWindowBlocks blocks(*this);
    const TDocumentSearch search(blocks);
    if (!search.Replaceable() || FEditor->SelLength() == 0)
        return 0;
    const int32_t s = FEditor->SelStart();
    CommitBlock();
    CheckBinary();
    const TSelectionReplace r =
        search.ReplaceInSelection(find, replacement, matchCase, FEditor->SelStart(), FEditor->SelLength());
    switch (r.Kind) {
    case TSelectionReplace::Refused:
        return 0;
    case TSelectionReplace::InText:
        if (r.Count > 0) {
            FEditor->SetSelText(r.Content);
            StoreShownText();
        }
        FEditor->Select(s, r.SelLength);
        break;
    case TSelectionReplace::InBytes: {
        // The block is shown anew from its bytes.
        if (r.Count > 0) {
            FDocument.SetBlockBytes(FDocument.BlockIndex(), r.Content);
            FDocument.SetModified(true);
            RenderBlock(FDocument.BlockIndex());
            FDocument.SetLineCount(FDocument.BlockIndex(), EditorLineCount());
            FEditor->SetModified(false);
        }
        const int32_t length = FEditor->TextLength();
        const int32_t from = std::min(r.SelStart, length);
        FEditor->Select(from, std::min(r.SelLength, length - from));
        break;
    }
    }
    FEditor->ScrollCaret();
    return r.Count;
}

// Only the blocks whose view changed are shown or counted again: the line
// counts of the others still hold, and the widget is given the text of the
// shown block once, only when its view changed.
void TFrameForm::ShowChangedBlocks(const std::vector<bool>& changed)
{
    bool shownChanged = changed[static_cast<size_t>(FDocument.BlockIndex())];
    for (int32_t i = 0; i < FDocument.BlockCount(); ++i) {
        if (i == FDocument.BlockIndex() || !changed[static_cast<size_t>(i)])
            continue;
        // The text of the view, from what the block now holds: a replacement
        // may have written a notation that the block reads as bytes.
        const int lines = FEditor->CountLines(FDocument.BlockText(i, View()));
        if (lines > 0) {
            FDocument.SetLineCount(i, lines);
            continue;
        }
        RenderBlock(i);
        FDocument.SetLineCount(i, EditorLineCount());
        shownChanged = true;
    }
    if (shownChanged) {
        RenderBlock(FDocument.BlockIndex());
        FDocument.SetLineCount(FDocument.BlockIndex(), EditorLineCount());
    } else {
        // The same text again costs the control nothing, and its undo, caret
        // and typing start over as for any block shown anew.
        const std::string shown = FEditor->Text();
        FEditor->SetText(shown);
    }
}

int64_t TFrameForm::ReplaceInDocument(const std::string& find, const std::string& replacement, bool matchCase)
{
    const int32_t p = FEditor->SelStart();
    CommitBlock();
    CheckBinary();
    const TWindowBlocks blocks(*this);
    std::vector<bool> changed(static_cast<size_t>(FDocument.BlockCount()), false);
    // Each block is stored as soon as it is replaced, so that a cancel keeps
    // the blocks done whole and the rest as they were, and no more than one
    // block's new content is held.
    const auto store = [&](TBlockChange& change) {
        if (change.IsBytes)
            FDocument.SetBlockBytes(change.Block, std::move(change.Content));
        else
            FDocument.SetBlockText(change.Block, change.Content);
        FDocument.SetModified(true);
        changed[static_cast<size_t>(change.Block)] = true;
    };
    std::unique_ptr<TProgress> progress;
    const auto step = [&](int64_t done, int64_t total) {
        // One block is no long work.
        if (total < 2)
            return true;
        if (!progress)
            progress = TDialogs::Current().BeginProgress(this, U("置換"), U("文字列を置換しています..."));
        return progress->Step(done, total);
    };
    const TReplaceProgress all = TDocumentSearch(blocks).ReplaceThrough(find, replacement, matchCase, store, step);
    progress.reset();
    if (all.Count > 0) {
        // The dump of a block starts at its offset in the document: a block
        // that changed size moves the dumps of all blocks after it.
        if (FView.Mode == vmDump)
            for (size_t i = 1; i < changed.size(); ++i)
                changed[i] = changed[i] || changed[i - 1];
        ShowChangedBlocks(changed);
        FEditor->SetModified(false);
    }
    FEditor->SetSelStart(std::min(p, FEditor->TextLength()));
    FEditor->ScrollCaret();
    return all.Count;
}
