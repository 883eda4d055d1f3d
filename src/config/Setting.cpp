/*
 * Shows a fixed-size dialog with three tabs of editor and print settings and hands the result to
 * its host. The constructor only builds the controls; each showing runs FormShow, which fills them
 * from the host's current values. Edits live in the controls, and in FFont and FFontColor for what
 * has no control of its own, until OK gathers them in ChosenValues and passes them to
 * ApplySettings. FFontChanged and FResplit travel with them to tell the host what was touched.
 * Cancel just closes the dialog, and the next showing overwrites whatever was left in it.
 */
#include "config/Setting.h"

#include "config/SettingKeys.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>

namespace {

// The captions are UTF-8 literals, so this source file must stay in UTF-8.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The coordinates below are fixed pixels laid out for this size: the tabs end at 8 + 357 = 365
// across and the buttons at 280 + 25 = 305 down. A larger control or an extra row needs these
// raised too.
constexpr int ClientWidth = 372;
constexpr int ClientHeight = 314;
constexpr int32_t WindowTextColor = -2147483640;

// "PrintOption" bits: the page number, the file name, the time stamp.
constexpr int32_t PrintFileName = 1;
// Each option is a bit of its own, so they can be combined: with the file name and page number
// ticked, ChosenValues stores 1 | 4 = 5, and FormShow ticks just those two boxes again.
constexpr int32_t PrintTimeStamp = 2;
constexpr int32_t PrintPageNumber = 4;

} // namespace

TSettingForm::TSettingForm(TSettingsHost& host, const QPrinter& printer, QWidget* parent)
    : QDialog(parent), FHost(host), FPrinter(printer)
{
    setObjectName("SettingForm");
    setWindowTitle(U("設定"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The font is set before any control exists, because the children inherit it and NewLabel
    // measures its text with it.
    QFont formFont(U("ＭＳ Ｐゴシック"));
    formFont.setPixelSize(12);
    setFont(formFont);
    setFixedSize(ClientWidth, ClientHeight);

    TabPages = new QTabWidget(this);
    TabPages->setObjectName("TabPages");
    TabPages->setGeometry(8, 8, 357, 257);
    // TabPages has to exist by now, since each of these calls adds its page to it; their order is
    // the order of the tabs.
    CreateTabSizeTab();
    CreateEditTab();
    CreatePrintTab();
    TabPages->setCurrentIndex(0);
    CreateButtons();
}

QCheckBox* TSettingForm::NewCheckBox(QWidget* parent, const char* name, const char* caption, int left, int top,
                                     int width)
{
    auto* box = new QCheckBox(U(caption), parent);
    box->setObjectName(name);
    box->setGeometry(left, top, width, 17);
    return box;
}

// The design value is only a starting value, which FormShow replaces before the user edits it.
// With separator on, large numbers are grouped in the manner of the locale, such as 1,024.
QSpinBox* TSettingForm::NewNumber(QWidget* parent, const char* name, int left, int top, int width, int minimum,
                                  int maximum, int design, bool separator)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setGeometry(left, top, width, 20);
    // The range goes first because setValue clamps to the range in force, which for a new QSpinBox
    // is 0 to 99.
    box->setRange(minimum, maximum);
    box->setValue(design);
    box->setWrapping(false);
    box->setGroupSeparatorShown(separator);
    return box;
}

QLabel* TSettingForm::NewLabel(QWidget* parent, const char* name, const char* caption, int left, int top)
{
    auto* label = new QLabel(U(caption), parent);
    label->setObjectName(name);
    label->move(left, top);
    // Labels are given no width; they take the size their caption needs in the inherited font, so
    // a longer caption may run into its neighbour.
    label->adjustSize();
    return label;
}

void TSettingForm::CreateTabSizeTab()
{
    TabSizePage = new QWidget;
    TabSizePage->setObjectName("TabSizePage");
    // The page joins the tab widget before its labels are made, so that they are measured in the
    // dialog's font. The other two tabs keep the same order.
    TabPages->addTab(TabSizePage, U("ﾀﾌﾞｻｲｽﾞ"));
    TabSizeByExtensionBox = NewCheckBox(TabSizePage, "TabSizeByExtensionBox",
                                        "現在のﾌｧｲﾙ名の拡張子によってﾀﾌﾞｻｲｽﾞを自動設定する。", 8, 16, 329);
    // clicked is emitted for the user's clicks but not for setChecked, which is why FormShow and
    // DefaultsClick call TabSizeByExtensionClick themselves.
    connect(TabSizeByExtensionBox, &QCheckBox::clicked, this, [this] { TabSizeByExtensionClick(); });
    NewLabel(TabSizePage, "TabSizeLabel", "現在のﾀﾌﾞｻｲｽﾞ : ", 8, 56);
    TabSizeBox = NewNumber(TabSizePage, "TabSizeBox", 8, 72, 33 + 15, 0, 32, 8);
}

void TSettingForm::CreateEditTab()
{
    EditPage = new QWidget;
    EditPage->setObjectName("EditPage");
    TabPages->addTab(EditPage, U("編集"));
    WordWrapBox = NewCheckBox(EditPage, "WordWrapBox", "右端で折り返す。", 8, 8, 121);
    IndentBox = NewCheckBox(EditPage, "IndentBox", "ｲﾝﾃﾞﾝﾄする。", 152, 8, 89);
    BinaryOperationBox = NewCheckBox(EditPage, "BinaryOperationBox", "ﾃｷｽﾄﾓｰﾄﾞでﾊﾞｲﾅﾘ表記文字列を使用する。", 8, 36, 249);
    FindTextAtCaretBox = NewCheckBox(EditPage, "FindTextAtCaretBox", "カーソル位置の文字列を検索文字列とする。", 8, 64, 257);
    NewLabel(EditPage, "BlockCountLabel", "ﾃﾞｰﾀの分割数", 8, 96);
    // The lower bound of -1 is a real choice, explained like 0 and the positive counts by the
    // labels beside the box, so it must stay within the range.
    BlockCountBox = NewNumber(EditPage, "BlockCountBox", 8, 112, 41 + 16, -1, 1024, 0, false);
    NewLabel(EditPage, "AllInBlocksLabel", "-1 : 分割ｻｲｽﾞごとに全ﾃﾞｰﾀを扱う。", 120, 96);
    NewLabel(EditPage, "AllInOneBlockLabel", "0 : 1つのﾌﾞﾛｯｸﾆ全ﾃﾞｰﾀをﾛｰﾄﾞする。", 125, 112);
    NewLabel(EditPage, "UpToBlockCountLabel", "1 以上 : ﾒﾓﾘに置くﾌﾞﾛｯｸをこの数までにする。", 96, 128);
    NewLabel(EditPage, "BlockSizeLabel", "ﾃﾞｰﾀの分割ｻｲｽﾞ : ", 8, 148);
    // Counted in kilobytes, as the unit label says, and passed to the host in that unit as
    // BlockKilobytes.
    BlockSizeBox = NewNumber(EditPage, "BlockSizeBox", 8, 164, 41 + 17, 1, 256, 16, false);
    NewLabel(EditPage, "BlockSizeUnitLabel", "Kﾊﾞｲﾄ", 72, 168);
    NewLabel(EditPage, "BlockSizeNoteLabel", "ﾃﾞｰﾀをこのｻｲｽﾞごとに区切って表示します。", 120, 168);
    // Whatever the two settings say, a file over 1 MB is cut into 256 KB
    // blocks: the line says so where the user sets them.
    NewLabel(EditPage, "LargeFileNoteLabel", "1 Mﾊﾞｲﾄを超えるﾌｧｲﾙは 256 Kﾊﾞｲﾄごと。", 96, 202);
    FontButton = new QPushButton(U("ﾌｫﾝﾄの設定"), EditPage);
    FontButton->setObjectName("FontButton");
    FontButton->setGeometry(8, 196, 75, 25);
    connect(FontButton, &QPushButton::clicked, this, [this] { RunCommand([this] { FontClick(); }); });
}

void TSettingForm::CreatePrintTab()
{
    PrintPage = new QWidget;
    PrintPage->setObjectName("PrintPage");
    TabPages->addTab(PrintPage, U("印刷"));
    PageNumberBox = NewCheckBox(PrintPage, "PageNumberBox", "ﾍﾟｰｼﾞ番号を印字する。", 8, 16, 137);
    FileNameBox = NewCheckBox(PrintPage, "FileNameBox", "ﾌｧｲﾙ名を印字する。", 8, 48, 129);
    TimeStampBox = NewCheckBox(PrintPage, "TimeStampBox", "ﾀｲﾑｽﾀﾝﾌﾟを印字する。", 8, 80, 137);
    constexpr int width = 33 + 15;
    LineNumberBox = NewNumber(PrintPage, "LineNumberBox", 8, 112, width, -8, 8, 0);
    NewLabel(PrintPage, "LineNumberLabel", "行番号の桁数(-8～8)", 64, 116);
    PartitionBox = NewNumber(PrintPage, "PartitionBox", 8, 152, width, 1, 256, 1);
    NewLabel(PrintPage, "PartitionLabel", "段組印刷の段数(1～256)", 64, 156);
    PartitionGapBox = NewNumber(PrintPage, "PartitionGapBox", 8, 192, width, 0, 1024, 32);
    NewLabel(PrintPage, "PartitionGapLabel", "段組印刷の各段の間隔(0～1024)", 64, 196);
    // By their labels the margins are hundredths of an inch, so 76 stands for 0.76 inch. The box
    // allows 0 whatever the printer; its minimum is applied later, in ChosenValues.
    TopMarginBox = NewNumber(PrintPage, "TopMarginBox", 200, 16, width, 0, 300, 76);
    NewLabel(PrintPage, "TopMarginLabel", "上の余白(%/ｲﾝﾁ)", 253, 22);
    BottomMarginBox = NewNumber(PrintPage, "BottomMarginBox", 200, 48, width, 0, 300, 92);
    NewLabel(PrintPage, "BottomMarginLabel", "下の余白(%/ｲﾝﾁ)", 253, 54);
    LeftMarginBox = NewNumber(PrintPage, "LeftMarginBox", 200, 80, width, 0, 300, 76);
    NewLabel(PrintPage, "LeftMarginLabel", "左の余白(%/ｲﾝﾁ)", 253, 86);
    RightMarginBox = NewNumber(PrintPage, "RightMarginBox", 200, 112, width, 0, 300, 76);
    NewLabel(PrintPage, "RightMarginLabel", "右の余白(%/ｲﾝﾁ)", 253, 117);
}

void TSettingForm::CreateButtons()
{
    auto button = [this](const char* name, const char* caption, int left) {
        auto* b = new QPushButton(U(caption), this);
        b->setObjectName(name);
        b->setGeometry(left, 280, 75, 25);
        // Qt makes the buttons of a dialog auto-default, so a focused one would take the Enter
        // key. With that off for these three, Enter still means OK while Cancel or Defaults has
        // the focus.
        b->setAutoDefault(false);
        return b;
    };
    OkButton = button("OkButton", "OK", 112);
    OkButton->setDefault(true);
    CancelButton = button("CancelButton", "ｷｬﾝｾﾙ", 200);
    DefaultsButton = button("DefaultsButton", "ﾃﾞｨﾌｫﾙﾄ", 288);
    DefaultsButton->setToolTip(U("全ての設定をディフォルトの状態にします。"));
    // A failing OK shows its error and leaves the dialog open, so that
    // nothing is lost without the user seeing why.
    connect(OkButton, &QPushButton::clicked, this, [this] {
        RunCommand([this] {
            OkClick();
            // Reached only when OkClick returns normally; an exception from the host skips it.
            accept();
        });
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(DefaultsButton, &QPushButton::clicked, this, [this] { DefaultsClick(); });
}

void TSettingForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Filling the controls again at that point would throw away the user's edits.
    if (e->spontaneous())
        return;
    // Runs before the move because it also sets the size from which the centre is computed.
    RunCommand([this] { FormShow(); });
    // Centred on the screen, not over the main window.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}


// ---- showing --------------------------------------------------------------------------

void TSettingForm::FormShow()
{
    // The printer is asked again at each showing, so that the minimum margins used on OK belong to
    // its present setup.
    FPaperInfo = GetPaperInfo(FPrinter);
    // Both flags describe one showing only; left over from a cancelled one, they would report
    // changes the user had given up.
    FFontChanged = false;
    FResplit = false;
    const TSettingValues v = FHost.CurrentSettings();
    FFont = v.Font;
    FFontColor = v.FontColor;
    setFixedSize(ClientWidth, ClientHeight);

    // A spin box clamps what it is given, so a setting outside its range appears as the nearest
    // bound and is returned as such on OK: a Partition of 300 becomes 256.
    TabSizeBox->setValue(v.TabSize);
    TabSizeByExtensionBox->setChecked(v.DefaultExt);
    TabSizeByExtensionClick();

    BlockCountBox->setValue(v.BCount);
    BlockSizeBox->setValue(v.BlockKilobytes);
    WordWrapBox->setChecked(v.WordWrap);

    PageNumberBox->setChecked((v.PrintOption & PrintPageNumber) != 0);
    FileNameBox->setChecked((v.PrintOption & PrintFileName) != 0);
    TimeStampBox->setChecked((v.PrintOption & PrintTimeStamp) != 0);

    IndentBox->setChecked(v.Indent);
    BinaryOperationBox->setChecked(v.BinaryOperation);
    FindTextAtCaretBox->setChecked(v.FindOption);

    LineNumberBox->setValue(v.LineNumber);
    PartitionBox->setValue(v.Partition);
    PartitionGapBox->setValue(v.PartitionGap);
    TopMarginBox->setValue(v.TopMargin);
    BottomMarginBox->setValue(v.BottomMargin);
    LeftMarginBox->setValue(v.LeftMargin);
    RightMarginBox->setValue(v.RightMargin);
}

void TSettingForm::TabSizeByExtensionClick()
{
    // A disabled box keeps its number, and ChosenValues still passes it on, so the host receives
    // both the size and the automatic choice.
    TabSizeBox->setEnabled(!TabSizeByExtensionBox->isChecked());
}

// ---- font and defaults ----------------------------------------------------------------

void TSettingForm::FontClick()
{
    // The chooser starts from the host's editor font. Cancelling it leaves FFont and the flag as
    // they were, and the colour is not touched here.
    QFont font = FHost.EditorFont();
    if (!TDialogs::Current().ChooseFont(this, font))
        return;
    FFont = font;
    FFontChanged = true;
}

// Changes only the dialog: the host hears of the defaults on OK, and Cancel still drops them.
void TSettingForm::DefaultsClick()
{
    QFont font(CodePage::ToQString(DefaultFontName));
    // If the named font is not installed, the hint steers Qt towards a fixed-pitch substitute.
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(12);
    FFont = font;
    FFontColor = WindowTextColor;

    TabSizeBox->setValue(4);
    TabSizeByExtensionBox->setChecked(true);
    TabSizeByExtensionClick();
    BlockCountBox->setValue(0);
    BlockSizeBox->setValue(16);
    WordWrapBox->setChecked(true);
    PageNumberBox->setChecked(true);
    FileNameBox->setChecked(true);
    TimeStampBox->setChecked(true);
    IndentBox->setChecked(true);
    BinaryOperationBox->setChecked(false);
    FindTextAtCaretBox->setChecked(true);
    LineNumberBox->setValue(0);
    PartitionBox->setValue(1);
    PartitionGapBox->setValue(32);
    TopMarginBox->setValue(76);
    BottomMarginBox->setValue(92);
    LeftMarginBox->setValue(76);
    RightMarginBox->setValue(76);
    // Raised without comparing old and new values, so OK after this reports both changes even if
    // the settings already were the defaults. Within this form FResplit is set only here; editing
    // the block boxes by hand does not raise it.
    FFontChanged = true;
    FResplit = true;
}

// ---- OK -------------------------------------------------------------------------------

void TSettingForm::OkClick()
{
    FHost.ApplySettings(ChosenValues(), FFontChanged, FResplit);
}

// The margins the printer cannot print are raised to its minimum margins.
TSettingValues TSettingForm::ChosenValues() const
{
    TSettingValues v;
    v.TabSize = TabSizeBox->value();
    v.DefaultExt = TabSizeByExtensionBox->isChecked();
    v.WordWrap = WordWrapBox->isChecked();
    v.Indent = IndentBox->isChecked();
    v.BinaryOperation = BinaryOperationBox->isChecked();
    v.FindOption = FindTextAtCaretBox->isChecked();
    v.BCount = BlockCountBox->value();
    v.BlockKilobytes = BlockSizeBox->value();
    v.Font = FFont;
    v.FontColor = FFontColor;
    v.PrintOption = (PageNumberBox->isChecked() ? PrintPageNumber : 0) |
                    (FileNameBox->isChecked() ? PrintFileName : 0) | (TimeStampBox->isChecked() ? PrintTimeStamp : 0);
    v.LineNumber = LineNumberBox->value();
    v.Partition = PartitionBox->value();
    v.PartitionGap = PartitionGapBox->value();
    // Takes the larger of the two: with 10 in the box and a minimum of 17 the host gets 17, while
    // 76 passes unchanged. The box itself keeps showing what was typed.
    v.TopMargin = std::max(TopMarginBox->value(), FPaperInfo.MinTopMargin);
    v.BottomMargin = std::max(BottomMarginBox->value(), FPaperInfo.MinBottomMargin);
    v.LeftMargin = std::max(LeftMarginBox->value(), FPaperInfo.MinLeftMargin);
    v.RightMargin = std::max(RightMarginBox->value(), FPaperInfo.MinRightMargin);
    return v;
}
