#include "print/Preview.h"

#include "editor/Frame.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/RichEdit.h"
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

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const char* const PreviewCaption = "印刷ﾌﾟﾚﾋﾞｭｰ";
const char* const PaperInfoName = "紙情報";
const char* const GridHint = "右ｸﾘｯｸで + 左ｸﾘｯｸで -";
constexpr int ToolPanelHeight = 44;
constexpr int PreviewRatio = 20;
constexpr int PaperInfoRatio = 40;
constexpr int RatioStep = 10;
constexpr int MaxOptionFontPoints = 12;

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

TPreviewForm::TPreviewForm(TFrameForm* FrameForm) : QDialog(FrameForm), FFrameForm(FrameForm)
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
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(ToolPanelHeight);
    auto button = [this](QPushButton*& b, const char* caption, const char* hint, QRect place) {
        b = new QPushButton(U(caption), Panel1);
        b->setToolTip(U(hint));
        b->setGeometry(place);
        b->setAutoDefault(false);
    };
    button(Button1, "印刷", "印刷を開始します。", {8, 10, 49, 25});
    button(Button2, "閉じる", "ﾌﾟﾚﾋﾞｭｰを閉じます。", {64, 10, 49, 25});
    button(Button3, "<---", "前の紙ﾍﾟｰｼﾞへ", {120, 10, 33, 25});
    button(Button4, "--->", "次の紙ﾍﾟｰｼﾞへ", {152, 10, 33, 25});
    Button3->setEnabled(false);
    Button4->setEnabled(false);
    connect(Button1, &QPushButton::clicked, this, [this] { RunCommand([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, [this] { RunCommand([this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { RunCommand([this] { Button4Click(); }); });

    auto panel = [this](QLabel*& p, const char* caption, QRect place) {
        p = new QLabel(U(caption), Panel1);
        p->setToolTip(U(GridHint));
        p->setGeometry(place);
        p->setAlignment(Qt::AlignCenter);
        p->setFrameStyle(QFrame::Panel | QFrame::Raised);
        p->installEventFilter(this);
    };
    panel(Panel2, "列数 = 3", {192, 9, 57, 26});
    panel(Panel3, "行数 = 2", {256, 9, 57, 26});

    RadioButton1 = new QRadioButton(U("全ﾍﾟｰｼﾞを印刷"), Panel1);
    RadioButton1->setGeometry(320, 6, 97, 15);
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(U("表示ﾍﾟｰｼﾞのみ印刷"), Panel1);
    RadioButton2->setGeometry(320, 24, 121, 15);

    PreviewBox1 = new TPreviewBox(this, &FFrameForm->CurrentPrinter());
    PreviewBox1->setToolTip(U("右ｸﾘｯｸで拡大、左ｸﾘｯｸで縮小"));
    PreviewBox1->SetColumn(3);
    PreviewBox1->SetRow(2);
    PreviewBox1->SetPrintOption(7);
    PreviewBox1->SetDefaultExt(false);
    const QFont boxFont(U("ＭＳ ゴシック"), 12);
    PreviewBox1->SetFont(&boxFont);
    PreviewBox1->SetOptionFont(&boxFont);
    PreviewBox1->OnMouseDown = [this](TObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int32_t, int32_t) {
        RunCommand([this, Button] { PreviewBox1MouseDown(Button); });
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(PreviewBox1, 1);
}

// --- showing and closing -------------------------------------------------------------

void TPreviewForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    if (!Event->spontaneous())
        RunCommand([this] { FormShow(); });
}

void TPreviewForm::FormShow()
{
    // The box still has its design values here, so the window fits its
    // 3 x 2 page images at zoom 20.
    resize(PreviewBox1->ImageWidth() * PreviewBox1->Column() + 5,
           PreviewBox1->ImageHeight() * PreviewBox1->Row() + 50);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    ShowGrid();
    FFrameForm->PrintDialog1.AllowPageNums = false;
    FFrameForm->PrintDialog1.AllowSelection = false;
    FFrameForm->Tag = 1;
}

void TPreviewForm::done(int Result)
{
    FormCloseQuery();
    QDialog::done(Result);
}

bool TPreviewForm::FormCloseQuery()
{
    FFrameForm->PrintDialog1.AllowPageNums = true;
    FFrameForm->PrintDialog1.AllowSelection = true;
    return true;
}

// --- preparing -----------------------------------------------------------------------

void TPreviewForm::Prepare()
{
    if (windowTitle() == U(PreviewCaption))
        PreparePreview();
    else
        PreparePaperInfo();
    UpdateControls();
    // Sheets that show only the part of the text before a page too small for
    // one character would pass for the whole text: say why and close.
    const std::string& shortfall = PreviewBox1->Shortfall();
    if (!shortfall.empty() && isVisible()) {
        TDialogs::Current().MessageBox(this, QString::fromStdString(shortfall), U("Kobaru"), mtError, mbOK);
        reject();
    }
}

void TPreviewForm::PreparePreview()
{
    TFrameForm& f = *FFrameForm;
    TPreviewBox& box = *PreviewBox1;
    box.SetRatio(PreviewRatio);
    box.SetFileName(f.Document().FileName());
    // Every assignment lays the text out again: the text comes last, so
    // these run on the empty text.
    box.SetDefaultExt(f.SettingBool("DefaultExt"));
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
    if (optionFont.pointSizeF() > MaxOptionFontPoints)
        optionFont.setPointSize(MaxOptionFontPoints);
    box.SetOptionFont(&optionFont);

    box.SetText(PreviewText());
    const int32_t pages = box.PageCount();
    setWindowTitle(QStringLiteral("%1 : %2 Page%3 ( %4 %5 )")
                       .arg(U(PreviewCaption))
                       .arg(pages)
                       .arg(pages != 1 ? QStringLiteral("s") : QString())
                       .arg(box.PaperCount())
                       .arg(U("枚")));
}

// The selection alone, or what the partial-print question decides.
std::string TPreviewForm::PreviewText()
{
    TFrameForm& f = *FFrameForm;
    if (f.FEditor->SelLength() > 0)
        return f.FEditor->SelText();
    f.FPrintChoice = static_cast<int16_t>(f.AskPartialPrint());
    switch (f.FPrintChoice) {
    case mrCancel:
        reject();
        return std::string();
    case mrAll:
        return f.WholeDocumentText();
    default:
        return f.FEditor->Text();
    }
}

void TPreviewForm::PreparePaperInfo()
{
    TFrameForm& f = *FFrameForm;
    TPreviewBox& box = *PreviewBox1;
    box.SetRatio(PaperInfoRatio);
    Button2->setToolTip(U("紙情報を閉じます。"));
    box.SetFileName(PaperInfoName);
    box.SetTabSize(f.SettingInteger("TabSize"));
    box.SetPILeftMargin(f.SettingInteger("PILeftMargin"));
    box.SetPIRightMargin(f.SettingInteger("PIRightMargin"));
    box.SetPITopMargin(f.SettingInteger("PITopMargin"));
    box.SetPIBottomMargin(f.SettingInteger("PIBottomMargin"));
    box.SetPrintOption(poFileName);
    const QFont font = f.PrintFont();
    box.SetFont(&font);
    MakePaperInfo(box, f.CurrentPrinter());
}

void TPreviewForm::UpdateControls()
{
    const TPreviewBox& box = *PreviewBox1;
    const int64_t shown = static_cast<int64_t>(box.ImageCount()) * box.Partition();
    Button3->setEnabled(box.StartPage() > box.Partition());
    Button4->setEnabled(box.StartPage() + shown <= box.PageCount());
    const bool some = shown < box.PageCount();
    if (!some)
        RadioButton1->setChecked(true);
    RadioButton1->setEnabled(some);
    RadioButton2->setEnabled(some);
}

// --- commands ------------------------------------------------------------------------

void TPreviewForm::Button1Click()
{
    TFrameForm& f = *FFrameForm;
    f.PrintDialog1.LastPage = PreviewBox1->PageCount();
    if (!TDialogs::Current().PrintDialog(this, f.CurrentPrinter(), f.PrintDialog1))
        return;
    TPreviewBox& box = *PreviewBox1;
    const int32_t copies = f.PrintDialog1.Copies;
    if (RadioButton1->isChecked()) {
        box.Print(copies);
        return;
    }
    const int64_t last = static_cast<int64_t>(box.ImageCount()) * box.Partition() + box.StartPage() - 1;
    box.PrintRange(box.StartPage(), static_cast<int32_t>(std::min<int64_t>(last, box.PageCount())), copies);
}

void TPreviewForm::Button3Click()
{
    PreviewBox1->SetStartPage(PreviewBox1->StartPage() - PreviewBox1->Partition());
    UpdateControls();
}

void TPreviewForm::Button4Click()
{
    PreviewBox1->SetStartPage(PreviewBox1->StartPage() + PreviewBox1->Partition());
    UpdateControls();
}

void TPreviewForm::ShowGrid()
{
    Panel2->setText(U("列数 = ") + QString::number(PreviewBox1->Column()));
    Panel3->setText(U("行数 = ") + QString::number(PreviewBox1->Row()));
}

void TPreviewForm::Panel2MouseDown(Qt::MouseButton Button)
{
    PreviewBox1->SetColumn(PreviewBox1->Column() + Step(Button, 1));
    ShowGrid();
    UpdateControls();
}

void TPreviewForm::Panel3MouseDown(Qt::MouseButton Button)
{
    PreviewBox1->SetRow(PreviewBox1->Row() + Step(Button, 1));
    ShowGrid();
    UpdateControls();
}

void TPreviewForm::PreviewBox1MouseDown(Qt::MouseButton Button)
{
    PreviewBox1->SetRatio(PreviewBox1->Ratio() + Step(Button, RatioStep));
}

bool TPreviewForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if ((Watched == Panel2 || Watched == Panel3) && Event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(Event)->button();
        RunCommand([&] {
            if (Watched == Panel2)
                Panel2MouseDown(button);
            else
                Panel3MouseDown(button);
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
    const int32_t l = static_cast<int32_t>(static_cast<int64_t>(dx) * Sample.PILeftMargin / 100);
    const int32_t t = static_cast<int32_t>(static_cast<int64_t>(dy) * Sample.PITopMargin / 100);
    const int32_t r = static_cast<int32_t>(static_cast<int64_t>(dx) * Sample.PIRightMargin / 100);
    const int32_t b = static_cast<int32_t>(static_cast<int64_t>(dy) * Sample.PIBottomMargin / 100);
    auto mmX = [&](int32_t v) { return Fixed(MM(v, dx, scale)); };
    auto mmY = [&](int32_t v) { return Fixed(MM(v, dy, scale)); };
    const double points = Sample.Font.pointSizeF();
    const int32_t size = static_cast<int32_t>(points);
    const QString x = U("×");
    const QString sample = U("( 例 :「ABCDEFGHIJ」,「漢字の練習」)");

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
    sample.PILeftMargin = Box.PILeftMargin();
    sample.PITopMargin = Box.PITopMargin();
    sample.PIRightMargin = Box.PIRightMargin();
    sample.PIBottomMargin = Box.PIBottomMargin();
    sample.Font = Box.Font();
    // As the platform's font object states a character height: negative,
    // in pixels at the screen's resolution.
    sample.FontHeight = -static_cast<int32_t>(sample.Font.pointSizeF() * Box.ScreenLogPixelsY() / 72 + 0.5);
    TPrintCanvas canvas(info.LogPixelsY);
    canvas.SetFont(sample.Font);
    sample.LatinWidth = canvas.TextWidth(QStringLiteral("ABCDEFGHIJ"));
    sample.KanjiWidth = canvas.TextWidth(U("漢字の練習"));
    sample.LatinHeight = canvas.TextHeight();
    sample.KanjiHeight = canvas.TextHeight();
    Box.SetText(PaperInfoText(info, sample));
}
