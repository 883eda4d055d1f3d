// Find and replace in the editor: the search text from the caret, finding
// the next hit (moving on to the neighbouring block after a repeated
// failure), replacing at the caret, in the selection and in every block.
#include "editor/Frame.h"

#include "config/FindHistory.h"
#include "config/SettingsLocation.h"
#include "lists/Representation.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/FileUtils.h"
#include "platform/RichEdit.h"
#include "search/ComboStrings.h"
#include "search/FindDialog.h"
#include "search/ReplaceDialog.h"
#include "search/ToolBox.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <filesystem>
#include <vector>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

bool IsDelimiter(unsigned char c)
{
    static const std::string delimiters = "\t\n\r !\"#$%&'()*+,-./:;<=>?{|}";
    return delimiters.find(static_cast<char>(c)) != std::string::npos;
}

} // namespace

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
    FFindDialog->OnChangeFindText = [this](TObject*) { FFoundPos = FEditor->SelStart(); };
    FFindDialog->OnChangeDirection = FFindDialog->OnChangeFindText;
    // The case box holds from the next search on, whether the dialog or F3
    // runs it.
    FFindDialog->OnChangeDivision = [this](TObject*) {
        FFoundPos = FEditor->SelStart();
        FMatchCase = FFindDialog->Division();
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
    FReplaceDialog->OnChangeFindText = [this](TObject*) { FFoundPos = FEditor->SelStart(); };
    FReplaceDialog->OnChangeDirection = FReplaceDialog->OnChangeFindText;
    FReplaceDialog->OnChangeDivision = [this](TObject*) {
        FFoundPos = FEditor->SelStart();
        FMatchCase = FReplaceDialog->Division();
    };
    FReplaceDialog->OnShow = [this](TObject*) { FFindDialog->Close(); };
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
    FFindDialog->FindList().Assign(lines);
    FReplaceDialog->FindList().Assign(lines);
    FReplaceDialog->ReplaceList().Assign(lines);
}

void TFrameForm::SaveFindHistory()
{
    // A pipe or a device in the history's place is not the program's to
    // replace.
    const std::string path = FindHistoryPath();
    if (!MayReplaceFile(path))
        return;
    std::string bytes;
    for (const std::string& line : FFindDialog->FindList().ToVector())
        bytes += line + "\r\n";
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
    FindDownAction->setEnabled(!FFindStr.empty());
    FindUpAction->setEnabled(!FFindStr.empty());
}

void TFrameForm::SearchMenuClosed()
{
    FindDownAction->setEnabled(true);
    FindUpAction->setEnabled(true);
}

void TFrameForm::FindClick()
{
    FFindDialog->SetDivision(FMatchCase);
    TakeFindText();
    FFindDialog->SetFindText(FFindStr);
    PublishFindStr();
    FFindDialog->Execute();
}

void TFrameForm::ReplaceClick()
{
    FReplaceDialog->SetDivision(FMatchCase);
    TakeFindText();
    FReplaceDialog->SetFindText(FFindStr);
    FReplaceDialog->SetReplaceText(FFindStr);
    PublishFindStr();
    FReplaceDialog->Execute();
}

void TFrameForm::FindDownClick()
{
    FindNext(FFindStr, true);
}

void TFrameForm::FindUpClick()
{
    FindNext(FFindStr, false);
}

void TFrameForm::TakeFindText()
{
    if (!FFindOption)
        return;
    const std::string source = FEditor->SelLength() > 0
                                   ? FEditor->SelText().substr(0, 64)
                                   : FEditor->Text().substr(static_cast<size_t>(FEditor->SelStart()), 64);
    size_t k = 0;
    while (k < source.size() && !IsDelimiter(static_cast<unsigned char>(source[k])))
        ++k;
    // The text must not end on the first byte of a double-byte character.
    if (k > 0 && TextByteType(source, static_cast<int64_t>(k)) == mbLeadByte)
        --k;
    if (k > 0)
        FFindStr = source.substr(0, k);
}

void TFrameForm::FindNext(const std::string& text, bool down)
{
    if (text.empty())
        return;
    if (FFoundPos == -1 && down == FFindDown && text == FFindStr) {
        if (down && FDocument.BlockIndex() < FDocument.BlockCount() - 1)
            NextBlock();
        else if (!down && FDocument.BlockIndex() >= 1)
            PrevBlock();
        else
            return;
        // Moving into the block is part of this search, not a move of the
        // user's: a failure there is told and the next F3 moves on again.
        FStatusCaret = FEditor->SelStart();
    }
    FFindDown = down;
    FFindStr = text;
    int64_t b = FEditor->SelStart();
    const std::string& T = FEditor->Text();
    const int64_t length = static_cast<int64_t>(T.size());
    const int64_t textLength = static_cast<int64_t>(text.size());
    if (down) {
        if (FEditor->SelLength() > 0)
            b += 1;
        FFoundPos = static_cast<int32_t>(CharSearchFrom(text, T, b + 1, FMatchCase) - 1);
    } else {
        if (FEditor->SelLength() > 0)
            b -= 1;
        if (length - textLength < b)
            b = length - textLength;
        FFoundPos = static_cast<int32_t>(CharSearchBackFrom(text, T, b + 1, FMatchCase) - 1);
    }
    if (FFoundPos != -1) {
        const int32_t line = FEditor->LineFromChar(FFoundPos);
        SetTopLine(line - VisibleLineCount() / 2 + 1);
        FEditor->Select(FFoundPos, static_cast<int32_t>(textLength));
    }
    UpdateStatus();
}

// The case option the dialog shows holds for the action it starts, not only
// for the ones after it.

void TFrameForm::FindDialogFind()
{
    FMatchCase = FFindDialog->Division();
    FindNext(FFindDialog->FindText(), FFindDialog->Direction());
    FFindStr = FFindDialog->FindText();
}

void TFrameForm::ReplaceDialogFind()
{
    FMatchCase = FReplaceDialog->Division();
    FindNext(FReplaceDialog->FindText(), FReplaceDialog->Direction());
    FFindStr = FReplaceDialog->FindText();
}

void TFrameForm::ReplaceDialogReplaceFind()
{
    const std::string find = FReplaceDialog->FindText();
    const std::string replacement = FReplaceDialog->ReplaceText();
    FMatchCase = FReplaceDialog->Division();
    if (ReplaceAtCaret(find, replacement, FMatchCase) && !FReplaceDialog->Direction())
        FEditor->SetSelStart(std::max(0, FEditor->SelStart() - static_cast<int32_t>(replacement.size())));
    FindNext(find, FReplaceDialog->Direction());
    FFindStr = find;
}

bool TFrameForm::ReplaceAtCaret(const std::string& find, const std::string& replacement, bool matchCase)
{
    // Only Text mode stores a replacement into its block: elsewhere the
    // control would show a change that the block never holds.
    if (FView.Mode != 0)
        return false;
    const int32_t s = FEditor->SelStart();
    FEditor->ScrollCaret();
    const std::string& T = FEditor->Text();
    if (find.empty() || CharSearchFrom(find, T, s + 1, matchCase) != s + 1)
        return false;
    FEditor->Select(s, static_cast<int32_t>(find.size()));
    FEditor->SetSelText(replacement);
    FDocument.Blocks().SetItemText(FDocument.BlockIndex(), FEditor->Text());
    FDocument.SetModified(true);
    FDocument.SetLineCount(FDocument.BlockIndex(), EditorLineCount());
    FEditor->SetModified(false);
    return true;
}

void TFrameForm::ReplaceDialogReplaceAll()
{
    const std::string find = FReplaceDialog->FindText();
    const std::string replacement = FReplaceDialog->ReplaceText();
    FMatchCase = FReplaceDialog->Division();
    const int64_t n = FEditor->SelLength() == 0 ? ReplaceInDocument(find, replacement, FMatchCase)
                                                  : ReplaceInSelection(find, replacement, FMatchCase);
    FStatusPanels[4]->setText(QString::number(n) + U(" ｹ置換"));
    FFindStr = find;
    // The size, the changed mark, the line numbers and the caret are those
    // of the rewritten text.
    UpdateStatus();
}

int64_t TFrameForm::ReplaceInSelection(const std::string& find, const std::string& replacement, bool matchCase)
{
    if (FView.Mode != 0 || FEditor->SelLength() == 0)
        return 0;
    const int32_t s = FEditor->SelStart();
    CommitBlock();
    CheckBinary();
    if (FDocument.Blocks().BinaryOperation() || FDocument.Blocks().IsNotation(FDocument.BlockIndex()))
        return ReplaceInNotationSelection(find, replacement, matchCase);
    std::string t = FEditor->SelText();
    const int64_t n = CharReplaceAll(t, find, replacement, matchCase);
    if (n > 0) {
        FEditor->SetSelText(t);
        FDocument.Blocks().SetItemText(FDocument.BlockIndex(), FEditor->Text());
        FDocument.SetModified(true);
        FDocument.SetLineCount(FDocument.BlockIndex(), EditorLineCount());
        FEditor->SetModified(false);
    }
    FEditor->Select(s, static_cast<int32_t>(t.size()));
    FEditor->ScrollCaret();
    return n;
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

namespace {

// The end of the unit of a text in the binary notation that begins at i: a
// character, a "~~" that stands for one tilde, or a whole "~hex~" group.
size_t NotationUnitEnd(std::string_view text, size_t i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '~') {
        if (i + 1 < text.size() && text[i + 1] == '~')
            return i + 2;
        const size_t close = text.find('~', i + 1);
        return close == std::string_view::npos ? text.size() : close + 1;
    }
    if (CodePage::IsLeadByte(c) && i + 1 < text.size() && CodePage::IsTrailByte(static_cast<unsigned char>(text[i + 1])))
        return i + 2;
    return i + 1;
}

} // namespace

// The selection of a block shown in the binary notation: the bytes its whole
// units stand for are searched, as replace all does in such a block, and the
// block is shown anew from its bytes. Where the shown text does not read
// back as the block's bytes piece by piece, nothing is replaced.
int64_t TFrameForm::ReplaceInNotationSelection(const std::string& find, const std::string& replacement, bool matchCase)
{
    const std::string text = FEditor->Text();
    const size_t selStart = static_cast<size_t>(FEditor->SelStart());
    const size_t selEnd = selStart + static_cast<size_t>(FEditor->SelLength());
    // The whole units inside the selection.
    size_t a = 0;
    while (a < selStart && a < text.size())
        a = NotationUnitEnd(text, a);
    size_t b = a;
    for (size_t next; b < text.size() && (next = NotationUnitEnd(text, b)) <= selEnd;)
        b = next;
    if (b <= a)
        return 0;

    TInfoBlock block;
    std::string bytes;
    FDocument.Blocks().GetCopy(FDocument.BlockIndex(), block, bytes);
    const std::string before = TextToDataKeeping(std::string_view(text).substr(0, a)).Bytes;
    std::string chosen = TextToDataKeeping(std::string_view(text).substr(a, b - a)).Bytes;
    const std::string after = TextToDataKeeping(std::string_view(text).substr(b)).Bytes;
    if (before.size() + chosen.size() + after.size() != bytes.size() || bytes.compare(0, before.size(), before) != 0 ||
        bytes.compare(before.size(), chosen.size(), chosen) != 0 ||
        bytes.compare(before.size() + chosen.size(), after.size(), after) != 0)
        return 0;

    const int64_t n =
        CharReplaceAll(chosen, TextToDataKeeping(find).Bytes, TextToDataKeeping(replacement).Bytes, matchCase);
    if (n > 0) {
        const std::string result = before + chosen + after;
        FDocument.Blocks().Replace(FDocument.BlockIndex(), TInfoBlock{result.data(), static_cast<int32_t>(result.size()), {}});
        FDocument.SetModified(true);
        RenderBlock(FDocument.BlockIndex());
        FDocument.SetLineCount(FDocument.BlockIndex(), EditorLineCount());
        FEditor->SetModified(false);
    }
    // The replaced part as the block now shows it.
    std::string shownBefore;
    DataToNotation(before, FDocument.Blocks().DataOption(), shownBefore);
    std::string shownChosen;
    DataToNotation(chosen, FDocument.Blocks().DataOption(), shownChosen);
    const int32_t length = FEditor->TextLength();
    const int32_t from = std::min(static_cast<int32_t>(shownBefore.size()), length);
    FEditor->Select(from, std::min(static_cast<int32_t>(shownChosen.size()), length - from));
    FEditor->ScrollCaret();
    return n;
}

int64_t TFrameForm::ReplaceInDocument(const std::string& find, const std::string& replacement, bool matchCase)
{
    const int32_t p = FEditor->SelStart();
    CommitBlock();
    CheckBinary();
    int64_t total = 0;
    std::vector<bool> changed(static_cast<size_t>(FDocument.BlockCount()), false);
    // Where a block is shown in the binary notation, a "~hex~" group or a
    // "~~" stands for bytes: a hit on the text inside a group ("0" in
    // "~00~") or on one tilde of a "~~" would rewrite bytes the user never
    // searched for. There the search and the replacement are read as the
    // notation reads them (what does not read stays as typed, so "~" is a
    // tilde) and the block's bytes are searched instead.
    const std::string findBytes = TextToDataKeeping(find).Bytes;
    const std::string replacementBytes = TextToDataKeeping(replacement).Bytes;
    std::string bytes;
    for (int32_t i = 0; i < FDocument.BlockCount(); ++i) {
        int64_t n = 0;
        if (FDocument.Blocks().BinaryOperation() || FDocument.Blocks().IsNotation(i)) {
            TInfoBlock block;
            FDocument.Blocks().GetCopy(i, block, bytes);
            n = CharReplaceAll(bytes, findBytes, replacementBytes, matchCase);
            if (n > 0)
                FDocument.Blocks().Replace(i, TInfoBlock{bytes.data(), static_cast<int32_t>(bytes.size()), {}});
        } else {
            std::string t = FDocument.Blocks().GetItemText(i);
            n = CharReplaceAll(t, find, replacement, matchCase);
            if (n > 0)
                FDocument.Blocks().SetItemText(i, t);
        }
        if (n > 0) {
            total += n;
            FDocument.SetModified(true);
            changed[static_cast<size_t>(i)] = true;
        }
    }
    if (total > 0) {
        // The dump of a block starts at its offset in the document: a block
        // that changed size moves the dumps of all blocks after it.
        if (FView.Mode == 2)
            for (size_t i = 1; i < changed.size(); ++i)
                changed[i] = changed[i] || changed[i - 1];
        ShowChangedBlocks(changed);
        FEditor->SetModified(false);
    }
    FEditor->SetSelStart(std::min(p, FEditor->TextLength()));
    FEditor->ScrollCaret();
    return total;
}
