// The settings dialog command and the applying of what it chose, and the
// settings the running copies of the program share through one file: each copy reloads it when it becomes
// active and saves it when it loses activation.
#include "config/Setting.h"
#include "editor/Frame.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/RichEdit.h"

#include <QCoreApplication>

#include <cmath>

namespace {

int32_t PointSizeOf(const QFont& font)
{
    if (font.pointSize() > 0)
        return font.pointSize();
    // A font given in pixels, like the editor's design font: 96 pixels per inch.
    return font.pixelSize() > 0 ? static_cast<int32_t>(std::lround(font.pixelSize() * 72.0 / 96.0)) : 12;
}

TFontStyles StylesOf(const QFont& font)
{
    TFontStyles styles;
    styles[fsBold] = font.bold();
    styles[fsItalic] = font.italic();
    styles[fsUnderline] = font.underline();
    styles[fsStrikeOut] = font.strikeOut();
    return styles;
}

} // namespace

void TFrameForm::SettingsClick()
{
    // The session's printer, as page setup left it: its minimum margins
    // bound the margins the dialog writes.
    TSettingForm form(*this, CurrentPrinter(), this);
    TDialogs::Current().ShowModal(form);
}

// The dialog shows the binary notation and the search option as the store
// holds them; applying compares with the values in effect.
TSettingValues TFrameForm::CurrentSettings()
{
    TSettingValues v;
    v.Font = FEditor->font();
    v.FontColor = FView.FontColor;
    v.TabSize = FView.TabSize;
    v.DefaultExt = FView.TabSizeByExtension;
    v.BCount = FDocument.BCount();
    v.BlockKilobytes = FDocument.BSize() / 1024;
    v.WordWrap = FEditor->WordWrap();
    v.PrintOption = SettingInteger("PrintOption");
    v.Indent = FView.Indent;
    v.BinaryOperation = SettingBool("BinaryOperation");
    v.FindOption = SettingBool("FindOption");
    v.LineNumber = SettingInteger("LineNumber");
    v.Partition = SettingInteger("Partition");
    v.PartitionGap = SettingInteger("PartitionGap");
    v.TopMargin = SettingInteger("PITopMargin");
    v.BottomMargin = SettingInteger("PIBottomMargin");
    v.LeftMargin = SettingInteger("PILeftMargin");
    v.RightMargin = SettingInteger("PIRightMargin");
    return v;
}

QFont TFrameForm::EditorFont() const
{
    return FEditor->font();
}

void TFrameForm::ApplySettings(const TSettingValues& chosen, bool fontChosen, bool resplit)
{
    TRichEdit& edit = *FEditor;
    CommitBlock();
    CheckBinary();
    const bool modified = edit.Modified();
    const int32_t caret = edit.CaretPos();
    const int32_t docCaret = FDocument.ToDocumentPos(View(), caret, FEditor->TextLength());
    const int32_t top = TopCharIndex();
    const int32_t docTop = FDocument.ToDocumentPos(View(), top, FEditor->TextLength());
    const int32_t firstLength = FDocument.FirstBlockTextLength(View());
    const int32_t oldKilobytes = FDocument.BSize() / 1024;

    if (fontChosen)
        ApplyChosenFont(chosen.Font, chosen.FontColor, modified);
    ApplyChosenTabSize(chosen.TabSize, chosen.DefaultExt, modified);
    ApplyChosenOptions(chosen);
    if (chosen.BCount != FDocument.BCount()) {
        FDocument.SetBCount(chosen.BCount);
        FSettings.WriteInteger("BCount", FDocument.BCount());
        resplit = true;
    }
    if (chosen.BlockKilobytes * 1024 != FDocument.BSize()) {
        FDocument.SetBSize(chosen.BlockKilobytes * 1024);
        FSettings.WriteInteger("BSize", chosen.BlockKilobytes);
        resplit = true;
    }
    FSettings.WriteInteger("PrintOption", chosen.PrintOption);
    FSettings.WriteInteger("LineNumber", chosen.LineNumber);
    FSettings.WriteInteger("Partition", chosen.Partition);
    FSettings.WriteInteger("PartitionGap", chosen.PartitionGap);
    FSettings.WriteInteger("PITopMargin", chosen.TopMargin);
    FSettings.WriteInteger("PIBottomMargin", chosen.BottomMargin);
    FSettings.WriteInteger("PILeftMargin", chosen.LeftMargin);
    FSettings.WriteInteger("PIRightMargin", chosen.RightMargin);
    FSettings.WriteString("FindStr", FSearch.FindStr);

    if (resplit) {
        ShowAfterResplit(docCaret, docTop, firstLength, oldKilobytes, chosen.BlockKilobytes, modified);
    } else {
        Resplit(FDocument.BlockIndex());
        SetTopCharIndex(top);
        edit.SetSelStart(caret);
        UpdateStatus();
    }
    FSettings.Save();
}

void TFrameForm::ApplyChosenFont(const QFont& font, int32_t color, bool modified)
{
    FEditor->setFont(font);
    ApplyFontColor(color);
    // A family name the code page cannot hold would read back as another
    // name: the key keeps its old value then.
    int unmappable = 0;
    const std::string name = CodePage::FromQString(font.family(), &unmappable);
    if (unmappable == 0)
        FSettings.WriteString("FontName", name);
    FSettings.WriteInteger("FontSize", PointSizeOf(font));
    FSettings.WriteFontStyle("FontStyle", StylesOf(font));
    FSettings.WriteInteger("FontColor", color);
    FEditor->SetModified(modified);
}

void TFrameForm::ApplyChosenTabSize(int32_t typed, bool byExtension, bool modified)
{
    if (typed == FView.TabSize && byExtension == FView.TabSizeByExtension)
        return;
    const int32_t size = byExtension ? TabSizeFor(FDocument.FileName()) : typed;
    SetTabStops(size);
    FView.TabSize = size;
    FSettings.WriteInteger("TabSize", size);
    FView.TabSizeByExtension = byExtension;
    FSettings.WriteBool("DefaultExt", FView.TabSizeByExtension);
    FEditor->SetModified(modified);
}

void TFrameForm::ApplyChosenOptions(const TSettingValues& chosen)
{
    if (chosen.WordWrap != FEditor->WordWrap()) {
        FEditor->SetWordWrap(chosen.WordWrap);
        FSettings.WriteBool("WordWrap", chosen.WordWrap);
    }
    if (chosen.Indent != FView.Indent) {
        FView.Indent = chosen.Indent;
        FSettings.WriteBool("Indent", FView.Indent);
    }
    if (chosen.BinaryOperation != FDocument.BinaryOperation()) {
        FDocument.SetBinaryOperation(chosen.BinaryOperation);
        FSettings.WriteBool("BinaryOperation", chosen.BinaryOperation);
    }
    if (chosen.FindOption != FSearch.FindOption) {
        FSearch.FindOption = chosen.FindOption;
        FSettings.WriteBool("FindOption", FSearch.FindOption);
    }
}

// The document is divided anew: the block to show first is estimated from
// how far into the document the top of the window was, then corrected to
// the block that really holds that text now.
void TFrameForm::ShowAfterResplit(int32_t docCaret, int32_t docTop, int32_t firstLength, int32_t oldKilobytes,
                                  int32_t newKilobytes, bool modified)
{
    // Below 1 KB there is no old size in kilobytes to scale by: start at block 0.
    const int64_t estimate = oldKilobytes > 0 ? static_cast<int64_t>(newKilobytes) * firstLength / oldKilobytes : 0;
    const int32_t first = estimate > 0 ? static_cast<int32_t>(docTop / estimate) : 0;
    Resplit(first);
    const int32_t caretBlock = FDocument.BlockOfPos(View(), docCaret);
    const int32_t caretOffset = FDocument.ToBlockPos(View(), docCaret);
    const int32_t topBlock = FDocument.BlockOfPos(View(), docTop);
    const int32_t topOffset = FDocument.ToBlockPos(View(), docTop);
    if (topBlock != FDocument.BlockIndex()) {
        FDocument.SetBlockIndex(topBlock);
        RenderBlock(topBlock);
    }
    FEditor->SetModified(modified);
    SetTopCharIndex(topOffset);
    if (caretBlock == topBlock)
        FEditor->SetSelStart(caretOffset);
    UpdateStatus();
}

// The copy switched to may read the file before the copy left has saved at
// its deactivation (the window system tells both at about the same time),
// so the search text is not left for the deactivation to write: every
// change is saved as it is made. Only the copy the user works in changes
// it, so the file always holds the newest text, and a copy saving later
// takes the file's text over unless its own has changed since.

void TFrameForm::AppActivate()
{
    auto* app = qobject_cast<TApplication*>(QCoreApplication::instance());
    if (app && app->Tag == 0) {
        app->Tag = 1;
        return;
    }
    try {
        FSettings.Load();
    } catch (const Exception&) {
        // Settings that cannot be read again keep the ones in memory; the
        // start-up told the user already.
        return;
    }
    FSearch.FindStr = SettingString("FindStr");
    FSearch.SyncedFindStr = FSearch.FindStr;
}

void TFrameForm::AppDeactivate()
{
    MergeFindStr();
    FSettings.Save();
    FSearch.SyncedFindStr = FSearch.FindStr;
}

void TFrameForm::PublishFindStr()
{
    if (FSearch.FindStr == FSearch.SyncedFindStr)
        return;
    if (!FSettings.WriteString("FindStr", FSearch.FindStr))
        return;
    try {
        FSettings.Save();
    } catch (const Exception&) {
        // A search is no reason for an error box; the deactivation or the
        // close saves again and tells.
        return;
    }
    FSearch.SyncedFindStr = FSearch.FindStr;
}

void TFrameForm::MergeFindStr()
{
    if (FSearch.FindStr == FSearch.SyncedFindStr) {
        TParameter onFile;
        onFile.SetDir(FSettings.Dir());
        onFile.SetFileName(FSettings.FileName());
        try {
            if (!onFile.FullName().empty()) {
                onFile.Load();
                FSearch.FindStr = onFile.ReadString("FindStr");
                FSearch.SyncedFindStr = FSearch.FindStr;
            }
        } catch (const Exception&) {
            // No file, or none that can be read: this copy's text stands.
        }
    }
    FSettings.WriteString("FindStr", FSearch.FindStr);
}
