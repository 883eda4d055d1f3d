/*
 * Builds the dialog around a TPreviewBox and fills the box with either the host's document or a
 * generated paper report. Showing the dialog sizes it and asks the host for a later Prepare, which
 * pushes the settings into the box, hands over the text last and then lets UpdateControls derive
 * the button states from the page count. Buttons and mouse presses change the start page, grid or
 * zoom through the box, which alone keeps those values. The print dialog's state belongs to the
 * host: two of its flags are cleared on show and set again in done.
 */
#include "print/Preview.h"

#include "platform/Application.h"
#include "platform/CodePage.h"
#include "print/PrevBox.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Prepare compares the window title with this exact string to choose its mode, so the title set in
// the constructor selects the document preview until a caller replaces it.
const char* const PreviewCaption = "印刷ﾌﾟﾚﾋﾞｭｰ";
const char* const PaperInfoName = "紙情報";
const char* const GridHint = "右ｸﾘｯｸで + 左ｸﾘｯｸで -";
constexpr int ToolPanelHeight = 44;
constexpr int PreviewRatio = 20;
constexpr int PaperInfoRatio = 40;
constexpr int RatioStep = 10;
constexpr int MaxOptionFontPoints = 12;

// Signed change for one mouse press: right gives +Size, left -Size and another button 0, which
// assigns the old value again. The result is not clamped here; the box ignores a value outside its
// range.
int Step(Qt::MouseButton Button, int Size)
{
    return Button == Qt::RightButton ? Size : Button == Qt::LeftButton ? -Size : 0;
}

double MM(int32_t Pixels, int32_t Dpi, int32_t Scale)
{
    return Dpi > 0 ? static_cast<double>(Pixels) / Dpi * 25.4 * Scale / 100.0 : 0.0;
}

QString Fixed(double Value)
{
    return QString::number(Value, 'f', 2);
}

} // namespace

TPreviewForm::TPreviewForm(TPreviewHost& Host, QWidget* Parent) : QDialog(Parent), FHost(Host)
{
    setWindowTitle(U(PreviewCaption));
    QFont font(U("ＭＳ Ｐゴシック"));
    font.setPointSize(9);
    setFont(font);
    resize(454, 264);
    CreateControls();
}

void TPreviewForm::CreateControls()
{
    ToolPanel = new QWidget(this);
    ToolPanel->setFixedHeight(ToolPanelHeight);
    auto button = [this](QPushButton*& b, const char* caption, const char* hint, QRect place) {
        b = new QPushButton(U(caption), ToolPanel);
        b->setToolTip(U(hint));
        b->setGeometry(place);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press one of them.
        b->setAutoDefault(false);
    };
    button(PrintButton, "印刷", "印刷を開始します。", {8, 10, 49, 25});
    button(CloseButton, "閉じる", "ﾌﾟﾚﾋﾞｭｰを閉じます。", {64, 10, 49, 25});
    button(PreviousSheetButton, "<---", "前の紙ﾍﾟｰｼﾞへ", {120, 10, 33, 25});
    button(NextSheetButton, "--->", "次の紙ﾍﾟｰｼﾞへ", {152, 10, 33, 25});
    PreviousSheetButton->setEnabled(false);
    NextSheetButton->setEnabled(false);
    connect(PrintButton, &QPushButton::clicked, this, [this] { RunCommand([this] { PrintClick(); }); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(PreviousSheetButton, &QPushButton::clicked, this, [this] { RunCommand([this] { PreviousSheetClick(); }); });
    connect(NextSheetButton, &QPushButton::clicked, this, [this] { RunCommand([this] { NextSheetClick(); }); });

    auto panel = [this](QLabel*& p, const char* caption, QRect place) {
        p = new QLabel(U(caption), ToolPanel);
        p->setToolTip(U(GridHint));
        p->setGeometry(place);
        p->setAlignment(Qt::AlignCenter);
        p->setFrameStyle(QFrame::Panel | QFrame::Raised);
        // A QLabel has no clicked signal, so its mouse presses are caught in eventFilter.
        p->installEventFilter(this);
    };
    panel(ColumnsPanel, "列数 = 3", {192, 9, 57, 26});
    panel(RowsPanel, "行数 = 2", {256, 9, 57, 26});

    AllPagesButton = new QRadioButton(U("全ﾍﾟｰｼﾞを印刷"), ToolPanel);
    AllPagesButton->setGeometry(320, 6, 97, 15);
    AllPagesButton->setChecked(true);
    ShownPagesButton = new QRadioButton(U("表示ﾍﾟｰｼﾞのみ印刷"), ToolPanel);
    ShownPagesButton->setGeometry(320, 24, 121, 15);

    PreviewBox = new TPreviewBox(this, &FHost.CurrentPrinter());
    PreviewBox->setToolTip(U("右ｸﾘｯｸで拡大、左ｸﾘｯｸで縮小"));
    PreviewBox->SetColumn(3);
    PreviewBox->SetRow(2);
    PreviewBox->SetPrintOption(7);
    // SetTabSize is ignored while DefaultExt is on. PreparePaperInfo sets the tab size without
    // touching DefaultExt and so relies on this line.
    PreviewBox->SetDefaultExt(false);
    const QFont boxFont(U("ＭＳ ゴシック"), 12);
    PreviewBox->SetFont(&boxFont);
    PreviewBox->SetOptionFont(&boxFont);
    PreviewBox->OnMouseDown = [this](TObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int32_t, int32_t) {
        RunCommand([this, Button] { PreviewBoxMouseDown(Button); });
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolPanel);
    // The tool panel has a fixed height; the stretch factor gives the remaining space to the box.
    layout->addWidget(PreviewBox, 1);
}

// --- showing and closing -------------------------------------------------------------

void TPreviewForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // A spontaneous show comes from the window system, for instance when a minimized window is
    // restored. Running FormShow for it would resize and centre the window again and request
    // another Prepare.
    if (!Event->spontaneous())
        RunCommand([this] { FormShow(); });
}

void TPreviewForm::FormShow()
{
    // The box still has its design values here, so the window fits its
    // 3 x 2 page images at zoom 20.
    resize(PreviewBox->ImageWidth() * PreviewBox->Column() + 5,
           PreviewBox->ImageHeight() * PreviewBox->Row() + 50);
    // Centres the window within the part of the screen not taken by task bars. It uses rect(), so
    // it has to follow the resize.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    ShowGrid();
    FHost.PrintDialogState().AllowPageNums = false;
    FHost.PrintDialogState().AllowSelection = false;
    FHost.PrepareWhenIdle();
}

void TPreviewForm::done(int Result)
{
    // Closing by the button, Escape, the title bar or a reject in Prepare ends in done, so the
    // host's print dialog flags are restored here whichever way the window goes.
    FormCloseQuery();
    QDialog::done(Result);
}

bool TPreviewForm::FormCloseQuery()
{
    FHost.PrintDialogState().AllowPageNums = true;
    FHost.PrintDialogState().AllowSelection = true;
    return true;
}

// --- preparing -----------------------------------------------------------------------

void TPreviewForm::Prepare()
{
    try {
        if (windowTitle() == U(PreviewCaption))
            PreparePreview();
        else
            PreparePaperInfo();
    } catch (const EAbort&) {
        // The page count was cancelled: no sheets to show.
        reject();
        // Leaves before UpdateControls and the shortfall message, as the cancelled layout has no
        // pages to describe.
        return;
    }
    UpdateControls();
    // Sheets that show only the part of the text before a page too small for
    // one character would pass for the whole text: say why and close.
    const std::string& shortfall = PreviewBox->Shortfall();
    // The window may already have been closed by PreviewText during this same call; the visibility
    // test then keeps the message from appearing without its window.
    if (!shortfall.empty() && isVisible()) {
        TDialogs::Current().MessageBox(this, QString::fromStdString(shortfall), U("Kobaru"), mtError, mbOK);
        reject();
    }
}

void TPreviewForm::PreparePreview()
{
    TPreviewHost& f = FHost;
    TPreviewBox& box = *PreviewBox;
    box.SetRatio(PreviewRatio);
    box.SetFileName(f.PrintFileName());
    // Every assignment lays the text out again: the text comes last, so
    // these run on the empty text.
    box.SetDefaultExt(f.SettingBool("DefaultExt"));
    // Must follow SetDefaultExt: if DefaultExt were still on from before, this value would be
    // ignored.
    box.SetTabSize(f.SettingInteger("TabSize"));
    box.SetLineNumber(f.SettingInteger("LineNumber"));
    box.SetPartition(f.SettingInteger("Partition"));
    box.SetPartitionGap(f.SettingInteger("PartitionGap"));
    box.SetPILeftMargin(f.SettingInteger("PILeftMargin"));
    box.SetPIRightMargin(f.SettingInteger("PIRightMargin"));
    box.SetPITopMargin(f.SettingInteger("PITopMargin"));
    box.SetPIBottomMargin(f.SettingInteger("PIBottomMargin"));
    box.SetPrintOption(f.SettingInteger("PrintOption"));
    const QFont font = f.PrintFont();
    box.SetFont(&font);
    QFont optionFont = font;
    // Limits the option font only: a 16 point print font gives 12 here, while 10.5 stays 10.5. A
    // font sized in pixels reports -1 and is left as it is.
    if (optionFont.pointSizeF() > MaxOptionFontPoints)
        optionFont.setPointSize(MaxOptionFontPoints);
    box.SetOptionFont(&optionFont);

    box.SetSource(PreviewText());
    const int32_t pages = box.PageCount();
    // Gives for example "5 Pages" or "1 Page", followed by the number of paper sheets. The title
    // no longer equals PreviewCaption afterwards, so a caller that wants this mode again has to
    // set the caption back before Prepare.
    setWindowTitle(QStringLiteral("%1 : %2 Page%3 ( %4 %5 )")
                       .arg(U(PreviewCaption))
                       .arg(pages)
                       .arg(pages != 1 ? QStringLiteral("s") : QString())
                       .arg(box.PaperCount())
                       .arg(U("枚")));
}

// The selection alone, or what the partial-print question decides.
std::shared_ptr<const TPrintText> TPreviewForm::PreviewText()
{
    std::shared_ptr<const TPrintText> text = FHost.TextToPreview();
    // A null text means there is nothing to preview. The reject hides the window at once, but
    // control still returns to PreparePreview.
    if (!text)
        reject();
    return text;
}

void TPreviewForm::PreparePaperInfo()
{
    TPreviewHost& f = FHost;
    TPreviewBox& box = *PreviewBox;
    box.SetRatio(PaperInfoRatio);
    CloseButton->setToolTip(U("紙情報を閉じます。"));
    box.SetFileName(PaperInfoName);
    box.SetTabSize(f.SettingInteger("TabSize"));
    box.SetPILeftMargin(f.SettingInteger("PILeftMargin"));
    box.SetPIRightMargin(f.SettingInteger("PIRightMargin"));
    box.SetPITopMargin(f.SettingInteger("PITopMargin"));
    box.SetPIBottomMargin(f.SettingInteger("PIBottomMargin"));
    box.SetPrintOption(poFileName);
    const QFont font = f.PrintFont();
    box.SetFont(&font);
    // Comes last because the report reads the margins and font back from the box and is then laid
    // out with them.
    MakePaperInfo(box, f.CurrentPrinter());
}

void TPreviewForm::UpdateControls()
{
    const TPreviewBox& box = *PreviewBox;
    // Pages the grid can hold, as each image is a sheet of Partition pages: 6 images with
    // Partition 2 show 12. The 64-bit product cannot overflow.
    const int64_t shown = static_cast<int64_t>(box.ImageCount()) * box.Partition();
    // Guarantees that going back one sheet still lands on page 1 or later.
    PreviousSheetButton->setEnabled(box.StartPage() > box.Partition());
    // True when a page follows the last one shown: from page 1 with 12 shown, 12 pages disable the
    // button and 13 enable it.
    NextSheetButton->setEnabled(box.StartPage() + shown <= box.PageCount());
    const bool some = shown < box.PageCount();
    // With the whole text on screen the choice has no meaning. Checking this button also unchecks
    // the other, so PrintClick cannot act on a choice that is now disabled.
    if (!some)
        AllPagesButton->setChecked(true);
    AllPagesButton->setEnabled(some);
    ShownPagesButton->setEnabled(some);
}

// --- commands ------------------------------------------------------------------------

void TPreviewForm::PrintClick()
{
    TPrintDialogState& state = FHost.PrintDialogState();
    state.LastPage = PreviewBox->PageCount();
    if (!TDialogs::Current().PrintDialog(this, FHost.CurrentPrinter(), state))
        return;
    TPreviewBox& box = *PreviewBox;
    const int32_t copies = state.Copies;
    if (AllPagesButton->isChecked()) {
        box.Print(copies);
        return;
    }
    // Last page in the grid: 6 images of 2 pages starting at page 3 end at 6 * 2 + 3 - 1 = 14. The
    // grid may reach past the text, hence the cap at PageCount below.
    const int64_t last = static_cast<int64_t>(box.ImageCount()) * box.Partition() + box.StartPage() - 1;
    box.PrintRange(box.StartPage(), static_cast<int32_t>(std::min<int64_t>(last, box.PageCount())), copies);
}

void TPreviewForm::PreviousSheetClick()
{
    // Moves by one sheet, not by a whole grid: with Partition 2, page 5 becomes page 3.
    PreviewBox->SetStartPage(PreviewBox->StartPage() - PreviewBox->Partition());
    UpdateControls();
}

void TPreviewForm::NextSheetClick()
{
    PreviewBox->SetStartPage(PreviewBox->StartPage() + PreviewBox->Partition());
    UpdateControls();
}

void TPreviewForm::ShowGrid()
{
    ColumnsPanel->setText(U("列数 = ") + QString::number(PreviewBox->Column()));
    RowsPanel->setText(U("行数 = ") + QString::number(PreviewBox->Row()));
}

void TPreviewForm::ColumnsPanelMouseDown(Qt::MouseButton Button)
{
    PreviewBox->SetColumn(PreviewBox->Column() + Step(Button, 1));
    ShowGrid();
    // A larger or smaller grid shows a different number of pages, which can change the sheet
    // buttons and the print choice.
    UpdateControls();
}

void TPreviewForm::RowsPanelMouseDown(Qt::MouseButton Button)
{
    PreviewBox->SetRow(PreviewBox->Row() + Step(Button, 1));
    ShowGrid();
    UpdateControls();
}

void TPreviewForm::PreviewBoxMouseDown(Qt::MouseButton Button)
{
    PreviewBox->SetRatio(PreviewBox->Ratio() + Step(Button, RatioStep));
}

bool TPreviewForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if ((Watched == ColumnsPanel || Watched == RowsPanel) && Event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(Event)->button();
        // The lambda refers to locals of this function, so it has to finish before the function
        // returns.
        RunCommand([&] {
            if (Watched == ColumnsPanel)
                ColumnsPanelMouseDown(button);
            else
                RowsPanelMouseDown(button);
        });
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// --- paper information ---------------------------------------------------------------

std::string PaperInfoText(const TPaperInfo& Info, const TPaperInfoSample& Sample)
{
    const int32_t dx = Info.LogPixelsX;
    const int32_t dy = Info.LogPixelsY;
    const int32_t scale = Info.Scale;
    // Margins are hundredths of an inch: 76 at 600 dpi is 600 * 76 / 100 = 456 pixels, with
    // fractions cut off. The product is widened first so that it cannot overflow 32 bits.
    const int32_t l = static_cast<int32_t>(static_cast<int64_t>(dx) * Sample.PILeftMargin / 100);
    const int32_t t = static_cast<int32_t>(static_cast<int64_t>(dy) * Sample.PITopMargin / 100);
    const int32_t r = static_cast<int32_t>(static_cast<int64_t>(dx) * Sample.PIRightMargin / 100);
    const int32_t b = static_cast<int32_t>(static_cast<int64_t>(dy) * Sample.PIBottomMargin / 100);
    auto mmX = [&](int32_t v) { return Fixed(MM(v, dx, scale)); };
    auto mmY = [&](int32_t v) { return Fixed(MM(v, dy, scale)); };
    const double points = Sample.Font.pointSizeF();
    // The report works with whole points, so 10.5 counts as 10 and gives 83.33 pixels at 600 dpi.
    const int32_t size = static_cast<int32_t>(points);
    const QString x = U("×");
    const QString sample = U("( 例 :「ABCDEFGHIJ」,「漢字の練習」)");

    // Each title is followed by its indented values. Pixel values are printed unscaled, while
    // lengths in millimetres include the scale factor. Right and bottom of the print area are
    // positions from the paper's left and top edge: a width of 4960 with a margin of 456 gives
    // 4504.
    const QStringList lines = {
        U("印刷可能領域のサイズ"),
        QStringLiteral("  %1%2%3 pixel").arg(Info.HorzRes).arg(x).arg(Info.VertRes),
        QStringLiteral("  %1%2%3 mm")
            .arg(Fixed(scale * Info.PrintWidthMM / 100), x, Fixed(scale * Info.PrintHeightMM / 100)),
        QStringLiteral("DPI"),
        QStringLiteral("  %1%2%3 dot per inch").arg(dx).arg(x).arg(dy),
        U("スケールファクタ"),
        QStringLiteral("  %1 %").arg(scale),
        U("紙サイズ"),
        QStringLiteral("  %1%2%3 pixel").arg(Info.PaperWidth).arg(x).arg(Info.PaperHeight),
        QStringLiteral("  %1%2%3 mm")
            .arg(Fixed(scale * Info.PaperWidthMM / 100), x, Fixed(scale * Info.PaperHeightMM / 100)),
        U("左余白, 上余白"),
        QStringLiteral("  %1, %2 pixel").arg(l).arg(t),
        QStringLiteral("  %1, %2 mm").arg(mmX(l), mmY(t)),
        U("右余白, 下余白"),
        QStringLiteral("  %1, %2 pixel").arg(r).arg(b),
        QStringLiteral("  %1, %2 mm").arg(mmX(r), mmY(b)),
        U("紙上での実際の印刷領域(Left, Top, Right, Bottom)"),
        QStringLiteral("  (%1, %2, %3, %4) pixel").arg(l).arg(t).arg(Info.PaperWidth - r).arg(Info.PaperHeight - b),
        QStringLiteral("  (%1, %2, %3, %4) mm").arg(mmX(l), mmY(t), mmX(Info.PaperWidth - r), mmY(Info.PaperHeight - b)),
        U("フォント名"),
        QStringLiteral("  ") + Sample.Font.family(),
        U("フォントサイズ"),
        QStringLiteral("  %1 point").arg(size),
        QStringLiteral("  %1 pixel").arg(Fixed(static_cast<double>(size) * dy / 72)),
        QStringLiteral("  %1 mm").arg(Fixed(size * 25.4 / 72 * scale / 100)),
        U("フォントの高さ"),
        QStringLiteral("  %1").arg(Sample.FontHeight),
        U("テキストの高さ") + sample,
        QStringLiteral("  %1, %2 pixel").arg(Sample.LatinHeight).arg(Sample.KanjiHeight),
        QStringLiteral("  %1, %2 mm").arg(mmY(Sample.LatinHeight), mmY(Sample.KanjiHeight)),
        U("テキストの幅") + sample,
        QStringLiteral("  %1, %2 pixel").arg(Sample.LatinWidth).arg(Sample.KanjiWidth),
        QStringLiteral("  %1, %2 mm").arg(mmX(Sample.LatinWidth), mmX(Sample.KanjiWidth)),
        U("参考"),
        QStringLiteral("  1 point = 1/72 inch"),
        QStringLiteral("  1 inch = 25.4 mm"),
    };
    return CodePage::FromQString(lines.join(QStringLiteral("\r\n")));
}

void MakePaperInfo(TPreviewBox& Box, const QPrinter& Printer)
{
    const TPaperInfo info = GetPaperInfo(Printer);
    TPaperInfoSample sample;
    // Taken from the box and not from the settings, because the box clamps margins and the report
    // should state the values in effect.
    sample.PILeftMargin = Box.PILeftMargin();
    sample.PITopMargin = Box.PITopMargin();
    sample.PIRightMargin = Box.PIRightMargin();
    sample.PIBottomMargin = Box.PIBottomMargin();
    sample.Font = Box.Font();
    // As the platform's font object states a character height: negative,
    // in pixels at the screen's resolution.
    sample.FontHeight = -static_cast<int32_t>(sample.Font.pointSizeF() * Box.ScreenLogPixelsY() / 72 + 0.5);
    // Measures at the printer's vertical resolution, so the sample sizes are printer pixels,
    // unlike FontHeight, which uses the screen's.
    TPrintCanvas canvas(info.LogPixelsY);
    canvas.SetFont(sample.Font);
    sample.LatinWidth = canvas.TextWidth(QStringLiteral("ABCDEFGHIJ"));
    sample.KanjiWidth = canvas.TextWidth(U("漢字の練習"));
    sample.LatinHeight = canvas.TextHeight();
    sample.KanjiHeight = canvas.TextHeight();
    Box.SetText(PaperInfoText(info, sample));
}
