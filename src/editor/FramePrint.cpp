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
    TOpenPreview(TFrameForm& Frame, TPreviewForm* Form) : FFrame(Frame), FForm(Form) { FFrame.FPreview = Form; }
    ~TOpenPreview()
    {
        FFrame.FPreview = nullptr;
        delete FForm;
    }
    TOpenPreview(const TOpenPreview&) = delete;
    TOpenPreview& operator=(const TOpenPreview&) = delete;
    TPreviewForm& Form() { return *FForm; }

private:
    TFrameForm& FFrame;
    TPreviewForm* FForm;
};

} // namespace

QPrinter& TFrameForm::CurrentPrinter()
{
    if (!FPrinter)
        FPrinter = NewCurrentPrinter();
    return *FPrinter;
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
    FPrintChoice = static_cast<int16_t>(AskPartialPrint());
    if (FPrintChoice == mrCancel)
        return;
    std::string text = FPrintChoice == mrAll ? WholeDocumentText() : FEditor->Text();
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
    PrintDialog1.LastPage =
        CountPages(printer, text, font, FTabSize, lineNumber, left, right, top, bottom, partition, gap);
    if (!TDialogs::Current().PrintDialog(this, printer, PrintDialog1))
        return;
    if (PrintDialog1.PrintRange == prSelection) {
        if (FEditor->SelLength() == 0)
            return;
        text = FEditor->SelText();
    }
    if (PrintDialog1.PrintRange != prPageNums) {
        PrintText(printer, text, fileName, font, FTabSize, lineNumber, left, right, top, bottom, partition, gap,
                  option, font, PrintDialog1.Copies);
        return;
    }
    if (PrintTextRange(printer, text, fileName, font, FTabSize, lineNumber, left, right, top, bottom, partition, gap,
                       option, font, PrintDialog1.FromPage, PrintDialog1.ToPage, PrintDialog1.Copies) != 0)
        return;
    // The paper chosen in the dialog can hold the text on fewer pages than
    // the range was offered for.
    const int32_t pages =
        CountPages(printer, text, font, FTabSize, lineNumber, left, right, top, bottom, partition, gap);
    if (pages > 0 && PrintDialog1.FromPage > pages)
        TDialogs::Current().MessageBox(this,
                                       U("%1 ページ目からの印刷を指定されましたが、文書は %2 ページまでです。\n"
                                         "印刷するページはありません。")
                                           .arg(PrintDialog1.FromPage)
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
    TOpenPreview open(*this, new TPreviewForm(*this, this));
    TDialogs::Current().ShowModal(open.Form());
}

void TFrameForm::PaperInfoClick()
{
    TOpenPreview open(*this, new TPreviewForm(*this, this));
    open.Form().setWindowTitle(QString::fromUtf8("紙情報"));
    TDialogs::Current().ShowModal(open.Form());
}

TPrintDialogState& TFrameForm::PrintDialogState()
{
    return PrintDialog1;
}

std::string TFrameForm::PrintFileName() const
{
    return FDocument.FileName();
}

std::optional<std::string> TFrameForm::TextToPreview()
{
    if (FEditor->SelLength() > 0)
        return FEditor->SelText();
    FPrintChoice = static_cast<int16_t>(AskPartialPrint());
    switch (FPrintChoice) {
    case mrCancel:
        return std::nullopt;
    case mrAll:
        return WholeDocumentText();
    default:
        return FEditor->Text();
    }
}

// The idle handler prepares the preview while Tag is 1.
void TFrameForm::PrepareWhenIdle()
{
    Tag = 1;
}

void TFrameForm::PreparePreview()
{
    if (FPreview != nullptr)
        FPreview->Prepare();
}
