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

// The document's view text a block a part, read from the document when a
// page needs it, so that no string of the whole document is ever made.
class TDocumentText final : public TPrintText {
public:
    TDocumentText(const TDocument& Document, TViewMode View) : FDocument(Document), FView(View) {}
    int64_t PartCount() const override { return FDocument.BlockCount(); }
    std::string Part(int64_t Index) const override
    {
        std::string text = FDocument.BlockText(static_cast<int32_t>(Index), FView);
        // A block's dump leaves out its last row's line break; the next
        // block's dump starts a row of its own.
        if (FView == vmDump && Index + 1 < PartCount() && !text.empty())
            text += "\r\n";
        return text;
    }
    TCodePageId CodePage() const override { return FDocument.CodePage(); }

private:
    const TDocument& FDocument;
    TViewMode FView;
};

// The progress window of a print job over a text of many parts; a text of
// one part is quick and shows none.
class TPrintProgressWindow {
public:
    TPrintProgressWindow(QWidget* Parent, const TPrintText& Text, const char* Label)
    {
        if (Text.PartCount() > 1)
            FProgress = TDialogs::Current().BeginProgress(Parent, U("Kobaru"), U(Label));
    }
    TPrintProgress Callback()
    {
        if (!FProgress)
            return {};
        return [this](int64_t done, int64_t total) { return FProgress->Step(done, total); };
    }

private:
    std::unique_ptr<TProgress> FProgress;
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

std::shared_ptr<const TPrintText> TFrameForm::WholeDocumentText()
{
    CommitBlock();
    return std::make_shared<TDocumentText>(FDocument, View());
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
    std::shared_ptr<const TPrintText> text =
        FPrinting.Choice == mrAll ? WholeDocumentText() : std::make_shared<TStringText>(FEditor->Text(), FDocument.CodePage());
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
    // dialog: EPageTooSmall says why in the error box. The pages of many
    // blocks take a pass over all of them, which the user can cancel.
    {
        TPrintProgressWindow progress(this, *text, "ページを数えています...");
        FPrinting.Dialog.LastPage = CountPages(printer, *text, font, FView.TabSize, lineNumber, left, right, top,
                                               bottom, partition, gap, progress.Callback());
    }
    if (!TDialogs::Current().PrintDialog(this, printer, FPrinting.Dialog))
        return;
    if (FPrinting.Dialog.PrintRange == prSelection) {
        if (FEditor->SelLength() == 0)
            return;
        text = std::make_shared<TStringText>(FEditor->SelText(), FDocument.CodePage());
    }
    TPrintProgressWindow progress(this, *text, "印刷しています...");
    if (FPrinting.Dialog.PrintRange != prPageNums) {
        PrintText(printer, *text, fileName, font, FView.TabSize, lineNumber, left, right, top, bottom, partition, gap,
                  option, font, FPrinting.Dialog.Copies, progress.Callback());
        return;
    }
    if (PrintTextRange(printer, *text, fileName, font, FView.TabSize, lineNumber, left, right, top, bottom, partition,
                       gap, option, font, FPrinting.Dialog.FromPage, FPrinting.Dialog.ToPage, FPrinting.Dialog.Copies,
                       progress.Callback()) != 0)
        return;
    // The paper chosen in the dialog can hold the text on fewer pages than
    // the range was offered for.
    const int32_t pages = CountPages(printer, *text, font, FView.TabSize, lineNumber, left, right, top, bottom,
                                     partition, gap, progress.Callback());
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

std::shared_ptr<const TPrintText> TFrameForm::TextToPreview()
{
    if (FEditor->SelLength() > 0)
        return std::make_shared<TStringText>(FEditor->SelText(), FDocument.CodePage());
    FPrinting.Choice = static_cast<int16_t>(AskPartialPrint());
    switch (FPrinting.Choice) {
    case mrCancel:
        return nullptr;
    case mrAll:
        return WholeDocumentText();
    default:
        return std::make_shared<TStringText>(FEditor->Text(), FDocument.CodePage());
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
