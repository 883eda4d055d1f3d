// The print, page setup, preview and paper information commands, the
// session's printer they share, and what the preview window asks of the
// main window.
#include "editor/Frame.h"

#include "platform/Application.h"
#include "platform/Printer.h"
#include "platform/RichEdit.h"
#include "print/Preview.h"
#include "print/PrintTxt.h"

#include <QPrinter>

#include <cmath>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Frees the preview window and forgets it, also when showing it throws.
class TOpenPreview {
public:
    TOpenPreview(TPreviewForm*& Open, TPreviewForm* Form) : FOpen(Open), FForm(Form) { FOpen = Form; }
    ~TOpenPreview()
    {
        FOpen = nullptr;
        delete FForm;
    }
    TOpenPreview(const TOpenPreview&) = delete;
    TOpenPreview& operator=(const TOpenPreview&) = delete;
    TPreviewForm& Form() { return *FForm; }

private:
    TPreviewForm*& FOpen;
    TPreviewForm* FForm;
};

} // namespace

QPrinter& TFrameForm::CurrentPrinter()
{
    if (!FPrinting.Printer)
        FPrinting.Printer = NewCurrentPrinter();
    return *FPrinting.Printer;
}

// The edit control's font may be sized in screen pixels; printing scales
// points to the printer's resolution, and a pixel size would print as that
// many printer pixels.
QFont TFrameForm::PrintFont() const
{
    QFont font = FEditor->font();
    if (font.pointSizeF() <= 0 && font.pixelSize() > 0) {
        const double dpi = FEditor->logicalDpiY() > 0 ? FEditor->logicalDpiY() : 96;
        font.setPointSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * 72.0 / dpi))));
    }
    return font;
}

std::string TFrameForm::WholeDocumentText()
{
    const int32_t bcount = FDocument.BCount();
    const int32_t blockIndex = FDocument.BlockIndex();
    const int32_t caret = FEditor->CaretPos();
    const int32_t top = TopCharIndex();
    // Stored before the rules change, so that going back to edit a text that
    // does not read leaves them as they were. Each re-split starts from a
    // current block that the block list holds.
    CommitBlock();
    FDocument.SetBCount(0);
    Resplit(0);
    std::string text = FDocument.BlockText(0, View());
    FDocument.SetBCount(bcount);
    Resplit(blockIndex);
    // Setting the top line moves the caret; the caret comes back last and
    // scrolls nothing, as it was in the kept view.
    SetTopCharIndex(top);
    FEditor->SetSelStart(caret);
    UpdateStatus();
    return text;
}

void TFrameForm::PrintClick()
{
    if (FEditor->TextLength() == 0)
        return;
    // Asked before the print dialog, so that the dialog's page range offers
    // the pages of the text that will be printed and no more.
    FPrinting.Choice = static_cast<int16_t>(AskPartialPrint());
    if (FPrinting.Choice == mrCancel)
        return;
    std::string text = FPrinting.Choice == mrAll ? WholeDocumentText() : FEditor->Text();
    QPrinter& printer = CurrentPrinter();
    const QString fileName = QString::fromStdString(FDocument.FileName());
    const QFont font = PrintFont();
    const int32_t lineNumber = SettingInteger("LineNumber");
    const int32_t left = SettingInteger("PILeftMargin");
    const int32_t right = SettingInteger("PIRightMargin");
    const int32_t top = SettingInteger("PITopMargin");
    const int32_t bottom = SettingInteger("PIBottomMargin");
    const int32_t partition = SettingInteger("Partition");
    const int32_t gap = SettingInteger("PartitionGap");
    const int32_t option = SettingInteger("PrintOption");
    // A page too small for one character is refused here, before the
    // dialog: EPageTooSmall says why in the error box.
    FPrinting.Dialog.LastPage =
        CountPages(printer, text, font, FView.TabSize, lineNumber, left, right, top, bottom, partition, gap);
    if (!TDialogs::Current().PrintDialog(this, printer, FPrinting.Dialog))
        return;
    if (FPrinting.Dialog.PrintRange == prSelection) {
        if (FEditor->SelLength() == 0)
            return;
        text = FEditor->SelText();
    }
    if (FPrinting.Dialog.PrintRange != prPageNums) {
        PrintText(printer, text, fileName, font, FView.TabSize, lineNumber, left, right, top, bottom, partition, gap,
                  option, font, FPrinting.Dialog.Copies);
        return;
    }
    if (PrintTextRange(printer, text, fileName, font, FView.TabSize, lineNumber, left, right, top, bottom, partition, gap,
                       option, font, FPrinting.Dialog.FromPage, FPrinting.Dialog.ToPage, FPrinting.Dialog.Copies) != 0)
        return;
    // The paper chosen in the dialog can hold the text on fewer pages than
    // the range was offered for.
    const int32_t pages =
        CountPages(printer, text, font, FView.TabSize, lineNumber, left, right, top, bottom, partition, gap);
    if (pages > 0 && FPrinting.Dialog.FromPage > pages)
        TDialogs::Current().MessageBox(this,
                                       U("%1 ページ目からの印刷を指定されましたが、文書は %2 ページまでです。\n"
                                         "印刷するページはありません。")
                                           .arg(FPrinting.Dialog.FromPage)
                                           .arg(pages),
                                       U("Kobaru"), mtInformation, mbOK);
}

void TFrameForm::PageSetupClick()
{
    TDialogs::Current().PageSetupDialog(this, CurrentPrinter());
}

void TFrameForm::PreviewClick()
{
    if (FEditor->TextLength() == 0)
        return;
    TOpenPreview open(FPrinting.Preview, new TPreviewForm(*this, this));
    TDialogs::Current().ShowModal(open.Form());
}

void TFrameForm::PaperInfoClick()
{
    TOpenPreview open(FPrinting.Preview, new TPreviewForm(*this, this));
    open.Form().setWindowTitle(QString::fromUtf8("紙情報"));
    TDialogs::Current().ShowModal(open.Form());
}

TPrintDialogState& TFrameForm::PrintDialogState()
{
    return FPrinting.Dialog;
}

std::string TFrameForm::PrintFileName() const
{
    return FDocument.FileName();
}

std::optional<std::string> TFrameForm::TextToPreview()
{
    if (FEditor->SelLength() > 0)
        return FEditor->SelText();
    FPrinting.Choice = static_cast<int16_t>(AskPartialPrint());
    switch (FPrinting.Choice) {
    case mrCancel:
        return std::nullopt;
    case mrAll:
        return WholeDocumentText();
    default:
        return FEditor->Text();
    }
}

void TFrameForm::PrepareWhenIdle()
{
    FPrinting.PreviewPending = true;
}

void TFrameForm::PreparePreview()
{
    if (FPrinting.Preview != nullptr)
        FPrinting.Preview->Prepare();
}
