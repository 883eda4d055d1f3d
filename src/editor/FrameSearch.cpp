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
    FindDialogBox1 = new TFindDialogBox(this);
    FindDialogBox1->SetTitle("\x8C\x9F\x8D\xF5"); // "検索"
    FindDialogBox1->SetFindItemIndex(-1);
    FindDialogBox1->OnFind = [this](TObject*) {
        RunCommand([this] {
            FindDialogBox1Find();
            PublishFindStr();
        });
    };
    FindDialogBox1->OnChangeFindText = [this](TObject*) { FFoundPos = RichEdit1->SelStart(); };
    FindDialogBox1->OnChangeDirection = FindDialogBox1->OnChangeFindText;
    // The case box holds from the next search on, whether the dialog or F3
    // runs it.
    FindDialogBox1->OnChangeDivision = [this](TObject*) {
        FFoundPos = RichEdit1->SelStart();
        FMatchCase = FindDialogBox1->Division();
    };
    FindDialogBox1->OnShow = [this](TObject*) { ReplaceDialogBox1->Close(); };

    ReplaceDialogBox1 = new TReplaceDialogBox(this);
    ReplaceDialogBox1->SetTitle("\x92\x75\x8A\xB7"); // "置換"
    ReplaceDialogBox1->SetFindItemIndex(-1);
    ReplaceDialogBox1->SetReplaceItemIndex(-1);
    ReplaceDialogBox1->OnFind = [this](TObject*) {
        RunCommand([this] {
            ReplaceDialogBox1Find();
            PublishFindStr();
        });
    };
    ReplaceDialogBox1->OnReplaceFind = [this](TObject*) {
        RunCommand([this] {
            ReplaceDialogBox1ReplaceFind();
            PublishFindStr();
        });
    };
    ReplaceDialogBox1->OnReplaceAll = [this](TObject*) {
        RunCommand([this] {
            ReplaceDialogBox1ReplaceAll();
            PublishFindStr();
        });
    };
    ReplaceDialogBox1->OnChangeFindText = [this](TObject*) { FFoundPos = RichEdit1->SelStart(); };
    ReplaceDialogBox1->OnChangeDirection = ReplaceDialogBox1->OnChangeFindText;
    ReplaceDialogBox1->OnChangeDivision = [this](TObject*) {
        FFoundPos = RichEdit1->SelStart();
        FMatchCase = ReplaceDialogBox1->Division();
    };
    ReplaceDialogBox1->OnShow = [this](TObject*) { FindDialogBox1->Close(); };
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
    FindDialogBox1->FindList().Assign(lines);
    ReplaceDialogBox1->FindList().Assign(lines);
    ReplaceDialogBox1->ReplaceList().Assign(lines);
}

void TFrameForm::SaveFindHistory()
{
    // A pipe or a device in the history's place is not the program's to
    // replace.
    const std::string path = FindHistoryPath();
    if (!MayReplaceFile(path))
        return;
    std::string bytes;
    for (const std::string& line : FindDialogBox1->FindList().ToVector())
        bytes += line + "\r\n";
    SaveFileSafely(path, bytes);
}

void TFrameForm::PlaceSearchDialogs()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    const QPoint middle(size.width() / 2, size.height() / 2);
    FindDialogBox1->SetPosition(middle);
    ReplaceDialogBox1->SetPosition(middle);
}

// ---- commands -------------------------------------------------------------------------

void TFrameForm::Find1Click()
{
    FindNext1->setEnabled(!FFindStr.empty());
    N7->setEnabled(!FFindStr.empty());
}

void TFrameForm::SearchMenuClosed()
{
    FindNext1->setEnabled(true);
    N7->setEnabled(true);
}

void TFrameForm::Find2Click()
{
    FindDialogBox1->SetDivision(FMatchCase);
    TakeFindText();
    FindDialogBox1->SetFindText(FFindStr);
    PublishFindStr();
    FindDialogBox1->Execute();
}

void TFrameForm::Replace1Click()
{
    ReplaceDialogBox1->SetDivision(FMatchCase);
    TakeFindText();
    ReplaceDialogBox1->SetFindText(FFindStr);
    ReplaceDialogBox1->SetReplaceText(FFindStr);
    PublishFindStr();
    ReplaceDialogBox1->Execute();
}

void TFrameForm::FindNext1Click()
{
    FindNext(FFindStr, true);
}

void TFrameForm::N7Click()
{
    FindNext(FFindStr, false);
}

void TFrameForm::TakeFindText()
{
    if (!FFindOption)
        return;
    const std::string source = RichEdit1->SelLength() > 0
                                   ? RichEdit1->SelText().substr(0, 64)
                                   : RichEdit1->Text().substr(static_cast<size_t>(RichEdit1->SelStart()), 64);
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
        if (down && FBlockIndex < FBlockCount - 1)
            NextBlock();
        else if (!down && FBlockIndex >= 1)
            PrevBlock();
        else
            return;
        // Moving into the block is part of this search, not a move of the
        // user's: a failure there is told and the next F3 moves on again.
        FStatusCaret = RichEdit1->SelStart();
    }
    FFindDown = down;
    FFindStr = text;
    int64_t b = RichEdit1->SelStart();
    const std::string& T = RichEdit1->Text();
    const int64_t length = static_cast<int64_t>(T.size());
    const int64_t textLength = static_cast<int64_t>(text.size());
    if (down) {
        if (RichEdit1->SelLength() > 0)
            b += 1;
        FFoundPos = static_cast<int32_t>(CharSearchFrom(text, T, b + 1, FMatchCase) - 1);
    } else {
        if (RichEdit1->SelLength() > 0)
            b -= 1;
        if (length - textLength < b)
            b = length - textLength;
        FFoundPos = static_cast<int32_t>(CharSearchBackFrom(text, T, b + 1, FMatchCase) - 1);
    }
    if (FFoundPos != -1) {
        const int32_t line = RichEdit1->LineFromChar(FFoundPos);
        SetTopLine(line - VisibleLineCount() / 2 + 1);
        RichEdit1->Select(FFoundPos, static_cast<int32_t>(textLength));
    }
    UpdateStatus();
}

// The case option the dialog shows holds for the action it starts, not only
// for the ones after it.

void TFrameForm::FindDialogBox1Find()
{
    FMatchCase = FindDialogBox1->Division();
    FindNext(FindDialogBox1->FindText(), FindDialogBox1->Direction());
    FFindStr = FindDialogBox1->FindText();
}

void TFrameForm::ReplaceDialogBox1Find()
{
    FMatchCase = ReplaceDialogBox1->Division();
    FindNext(ReplaceDialogBox1->FindText(), ReplaceDialogBox1->Direction());
    FFindStr = ReplaceDialogBox1->FindText();
}

void TFrameForm::ReplaceDialogBox1ReplaceFind()
{
    const std::string find = ReplaceDialogBox1->FindText();
    const std::string replacement = ReplaceDialogBox1->ReplaceText();
    FMatchCase = ReplaceDialogBox1->Division();
    if (ReplaceAtCaret(find, replacement, FMatchCase) && !ReplaceDialogBox1->Direction())
        RichEdit1->SetSelStart(std::max(0, RichEdit1->SelStart() - static_cast<int32_t>(replacement.size())));
    FindNext(find, ReplaceDialogBox1->Direction());
    FFindStr = find;
}

bool TFrameForm::ReplaceAtCaret(const std::string& find, const std::string& replacement, bool matchCase)
{
    // Only Text mode stores a replacement into its block: elsewhere the
    // control would show a change that the block never holds.
    if (FMode != 0)
        return false;
    const int32_t s = RichEdit1->SelStart();
    RichEdit1->ScrollCaret();
    const std::string& T = RichEdit1->Text();
    if (find.empty() || CharSearchFrom(find, T, s + 1, matchCase) != s + 1)
        return false;
    RichEdit1->Select(s, static_cast<int32_t>(find.size()));
    RichEdit1->SetSelText(replacement);
    InfoList1.SetItemText(FBlockIndex, RichEdit1->Text());
    FModified = true;
    FLineCounts[static_cast<size_t>(FBlockIndex)] = EditorLineCount();
    RichEdit1->SetModified(false);
    return true;
}

void TFrameForm::ReplaceDialogBox1ReplaceAll()
{
    const std::string find = ReplaceDialogBox1->FindText();
    const std::string replacement = ReplaceDialogBox1->ReplaceText();
    FMatchCase = ReplaceDialogBox1->Division();
    const int64_t n = RichEdit1->SelLength() == 0 ? ReplaceInDocument(find, replacement, FMatchCase)
                                                  : ReplaceInSelection(find, replacement, FMatchCase);
    Panels[4]->setText(QString::number(n) + U(" ｹ置換"));
    FFindStr = find;
    // The size, the changed mark, the line numbers and the caret are those
    // of the rewritten text.
    UpdateStatus();
}

int64_t TFrameForm::ReplaceInSelection(const std::string& find, const std::string& replacement, bool matchCase)
{
    if (FMode != 0 || RichEdit1->SelLength() == 0)
        return 0;
    const int32_t s = RichEdit1->SelStart();
    CommitBlock();
    CheckBinary();
    if (InfoList1.BinaryOperation() || InfoList1.IsNotation(FBlockIndex))
        return ReplaceInNotationSelection(find, replacement, matchCase);
    std::string t = RichEdit1->SelText();
    const int64_t n = CharReplaceAll(t, find, replacement, matchCase);
    if (n > 0) {
        RichEdit1->SetSelText(t);
        InfoList1.SetItemText(FBlockIndex, RichEdit1->Text());
        FModified = true;
        FLineCounts[static_cast<size_t>(FBlockIndex)] = EditorLineCount();
        RichEdit1->SetModified(false);
    }
    RichEdit1->Select(s, static_cast<int32_t>(t.size()));
    RichEdit1->ScrollCaret();
    return n;
}

// Only the blocks whose view changed are shown or counted again: the line
// counts of the others still hold, and the widget is given the text of the
// shown block once, only when its view changed.
void TFrameForm::ShowChangedBlocks(const std::vector<bool>& changed)
{
    bool shownChanged = changed[static_cast<size_t>(FBlockIndex)];
    for (int32_t i = 0; i < FBlockCount; ++i) {
        if (i == FBlockIndex || !changed[static_cast<size_t>(i)])
            continue;
        // The text of the view, from what the block now holds: a replacement
        // may have written a notation that the block reads as bytes.
        const int lines = RichEdit1->CountLines(BlockText(i));
        if (lines > 0) {
            FLineCounts[static_cast<size_t>(i)] = lines;
            continue;
        }
        RenderBlock(i);
        FLineCounts[static_cast<size_t>(i)] = EditorLineCount();
        shownChanged = true;
    }
    if (shownChanged) {
        RenderBlock(FBlockIndex);
        FLineCounts[static_cast<size_t>(FBlockIndex)] = EditorLineCount();
    } else {
        // The same text again costs the control nothing, and its undo, caret
        // and typing start over as for any block shown anew.
        const std::string shown = RichEdit1->Text();
        RichEdit1->SetText(shown);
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
    const std::string text = RichEdit1->Text();
    const size_t selStart = static_cast<size_t>(RichEdit1->SelStart());
    const size_t selEnd = selStart + static_cast<size_t>(RichEdit1->SelLength());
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
    InfoList1.GetCopy(FBlockIndex, block, bytes);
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
        InfoList1.Replace(FBlockIndex, TInfoBlock{result.data(), static_cast<int32_t>(result.size()), {}});
        FModified = true;
        RenderBlock(FBlockIndex);
        FLineCounts[static_cast<size_t>(FBlockIndex)] = EditorLineCount();
        RichEdit1->SetModified(false);
    }
    // The replaced part as the block now shows it.
    std::string shownBefore;
    DataToNotation(before, InfoList1.DataOption(), shownBefore);
    std::string shownChosen;
    DataToNotation(chosen, InfoList1.DataOption(), shownChosen);
    const int32_t length = RichEdit1->TextLength();
    const int32_t from = std::min(static_cast<int32_t>(shownBefore.size()), length);
    RichEdit1->Select(from, std::min(static_cast<int32_t>(shownChosen.size()), length - from));
    RichEdit1->ScrollCaret();
    return n;
}

int64_t TFrameForm::ReplaceInDocument(const std::string& find, const std::string& replacement, bool matchCase)
{
    const int32_t p = RichEdit1->SelStart();
    CommitBlock();
    CheckBinary();
    int64_t total = 0;
    std::vector<bool> changed(static_cast<size_t>(FBlockCount), false);
    // Where a block is shown in the binary notation, a "~hex~" group or a
    // "~~" stands for bytes: a hit on the text inside a group ("0" in
    // "~00~") or on one tilde of a "~~" would rewrite bytes the user never
    // searched for. There the search and the replacement are read as the
    // notation reads them (what does not read stays as typed, so "~" is a
    // tilde) and the block's bytes are searched instead.
    const std::string findBytes = TextToDataKeeping(find).Bytes;
    const std::string replacementBytes = TextToDataKeeping(replacement).Bytes;
    std::string bytes;
    for (int32_t i = 0; i < FBlockCount; ++i) {
        int64_t n = 0;
        if (InfoList1.BinaryOperation() || InfoList1.IsNotation(i)) {
            TInfoBlock block;
            InfoList1.GetCopy(i, block, bytes);
            n = CharReplaceAll(bytes, findBytes, replacementBytes, matchCase);
            if (n > 0)
                InfoList1.Replace(i, TInfoBlock{bytes.data(), static_cast<int32_t>(bytes.size()), {}});
        } else {
            std::string t = InfoList1.GetItemText(i);
            n = CharReplaceAll(t, find, replacement, matchCase);
            if (n > 0)
                InfoList1.SetItemText(i, t);
        }
        if (n > 0) {
            total += n;
            FModified = true;
            changed[static_cast<size_t>(i)] = true;
        }
    }
    if (total > 0) {
        // The dump of a block starts at its offset in the document: a block
        // that changed size moves the dumps of all blocks after it.
        if (FMode == 2)
            for (size_t i = 1; i < changed.size(); ++i)
                changed[i] = changed[i] || changed[i - 1];
        ShowChangedBlocks(changed);
        RichEdit1->SetModified(false);
    }
    RichEdit1->SetSelStart(std::min(p, RichEdit1->TextLength()));
    RichEdit1->ScrollCaret();
    return total;
}
