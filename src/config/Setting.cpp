#include "config/Setting.h"

#include "config/SettingKeys.h"
#include "editor/Frame.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/RichEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

constexpr int ClientWidth = 372;
constexpr int ClientHeight = 314;
constexpr int32_t WindowTextColor = -2147483640;

// "PrintOption" bits: the page number, the file name, the time stamp.
constexpr int32_t PrintFileName = 1;
constexpr int32_t PrintTimeStamp = 2;
constexpr int32_t PrintPageNumber = 4;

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

TSettingForm::TSettingForm(TFrameForm& frame, const QPrinter& printer)
    : QDialog(&frame), FFrame(frame), FPrinter(printer)
{
    setObjectName("SettingForm");
    setWindowTitle(U("設定"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont formFont(U("ＭＳ Ｐゴシック"));
    formFont.setPixelSize(12);
    setFont(formFont);
    setFixedSize(ClientWidth, ClientHeight);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setGeometry(8, 8, 357, 257);
    CreateTabSizeTab();
    CreateEditTab();
    CreatePrintTab();
    PageControl1->setCurrentIndex(0);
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

QSpinBox* TSettingForm::NewNumber(QWidget* parent, const char* name, int left, int top, int width, int minimum,
                                  int maximum, int design, bool separator)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setGeometry(left, top, width, 20);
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
    label->adjustSize();
    return label;
}

void TSettingForm::CreateTabSizeTab()
{
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    PageControl1->addTab(TabSheet1, U("ﾀﾌﾞｻｲｽﾞ"));
    CheckBox1 = NewCheckBox(TabSheet1, "CheckBox1", "現在のﾌｧｲﾙ名の拡張子によってﾀﾌﾞｻｲｽﾞを自動設定する。", 8, 16, 329);
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    NewLabel(TabSheet1, "Label1", "現在のﾀﾌﾞｻｲｽﾞ : ", 8, 56);
    UpDown1 = NewNumber(TabSheet1, "UpDown1", 8, 72, 33 + 15, 0, 32, 8);
}

void TSettingForm::CreateEditTab()
{
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName("TabSheet2");
    PageControl1->addTab(TabSheet2, U("編集"));
    CheckBox2 = NewCheckBox(TabSheet2, "CheckBox2", "右端で折り返す。", 8, 8, 121);
    CheckBox6 = NewCheckBox(TabSheet2, "CheckBox6", "ｲﾝﾃﾞﾝﾄする。", 152, 8, 89);
    CheckBox7 = NewCheckBox(TabSheet2, "CheckBox7", "ﾃｷｽﾄﾓｰﾄﾞでﾊﾞｲﾅﾘ表記文字列を使用する。", 8, 36, 249);
    CheckBox8 = NewCheckBox(TabSheet2, "CheckBox8", "カーソル位置の文字列を検索文字列とする。", 8, 64, 257);
    NewLabel(TabSheet2, "Label12", "ﾃﾞｰﾀの分割数", 8, 96);
    UpDown10 = NewNumber(TabSheet2, "UpDown10", 8, 112, 41 + 16, -1, 1024, 0, false);
    NewLabel(TabSheet2, "Label13", "-1 : 分割ｻｲｽづつ全ﾃﾞｰﾀをﾛｰﾄﾞする。", 120, 96);
    NewLabel(TabSheet2, "Label14", "0 : 1つのﾌﾞﾛｯｸﾆ全ﾃﾞｰﾀをﾛｰﾄﾞする。", 125, 112);
    NewLabel(TabSheet2, "Label15", "1 以上 : 最大この分割数までﾃﾞｰﾀをﾛｰﾄﾞする。", 96, 128);
    NewLabel(TabSheet2, "Label2", "ﾃﾞｰﾀの分割ｻｲｽﾞ : ", 8, 148);
    UpDown2 = NewNumber(TabSheet2, "UpDown2", 8, 164, 41 + 17, 1, 256, 16, false);
    NewLabel(TabSheet2, "Label4", "Kﾊﾞｲﾄ", 72, 168);
    NewLabel(TabSheet2, "Label3", "ﾃﾞｰﾀをこのｻｲｽﾞごとに区切って表示します。", 120, 168);
    Button3 = new QPushButton(U("ﾌｫﾝﾄの設定"), TabSheet2);
    Button3->setObjectName("Button3");
    Button3->setGeometry(8, 196, 75, 25);
    connect(Button3, &QPushButton::clicked, this, [this] { RunCommand([this] { Button3Click(); }); });
}

void TSettingForm::CreatePrintTab()
{
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName("TabSheet3");
    PageControl1->addTab(TabSheet3, U("印刷"));
    CheckBox3 = NewCheckBox(TabSheet3, "CheckBox3", "ﾍﾟｰｼﾞ番号を印字する。", 8, 16, 137);
    CheckBox4 = NewCheckBox(TabSheet3, "CheckBox4", "ﾌｧｲﾙ名を印字する。", 8, 48, 129);
    CheckBox5 = NewCheckBox(TabSheet3, "CheckBox5", "ﾀｲﾑｽﾀﾝﾌﾟを印字する。", 8, 80, 137);
    constexpr int width = 33 + 15;
    UpDown3 = NewNumber(TabSheet3, "UpDown3", 8, 112, width, -8, 8, 0);
    NewLabel(TabSheet3, "Label5", "行番号の桁数(-8～8)", 64, 116);
    UpDown4 = NewNumber(TabSheet3, "UpDown4", 8, 152, width, 1, 256, 1);
    NewLabel(TabSheet3, "Label6", "段組印刷の段数(1～256)", 64, 156);
    UpDown5 = NewNumber(TabSheet3, "UpDown5", 8, 192, width, 0, 1024, 32);
    NewLabel(TabSheet3, "Label7", "段組印刷の各段の間隔(0～1024)", 64, 196);
    UpDown6 = NewNumber(TabSheet3, "UpDown6", 200, 16, width, 0, 300, 76);
    NewLabel(TabSheet3, "Label8", "上の余白(%/ｲﾝﾁ)", 253, 22);
    UpDown7 = NewNumber(TabSheet3, "UpDown7", 200, 48, width, 0, 300, 92);
    NewLabel(TabSheet3, "Label9", "下の余白(%/ｲﾝﾁ)", 253, 54);
    UpDown8 = NewNumber(TabSheet3, "UpDown8", 200, 80, width, 0, 300, 76);
    NewLabel(TabSheet3, "Label10", "左の余白(%/ｲﾝﾁ)", 253, 86);
    UpDown9 = NewNumber(TabSheet3, "UpDown9", 200, 112, width, 0, 300, 76);
    NewLabel(TabSheet3, "Label11", "右の余白(%/ｲﾝﾁ)", 253, 117);
}

void TSettingForm::CreateButtons()
{
    auto button = [this](const char* name, const char* caption, int left) {
        auto* b = new QPushButton(U(caption), this);
        b->setObjectName(name);
        b->setGeometry(left, 280, 75, 25);
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button("Button1", "OK", 112);
    Button1->setDefault(true);
    Button2 = button("Button2", "ｷｬﾝｾﾙ", 200);
    Button4 = button("Button4", "ﾃﾞｨﾌｫﾙﾄ", 288);
    Button4->setToolTip(U("全ての設定をディフォルトの状態にします。"));
    // A failing OK shows its error and leaves the dialog open, so that
    // nothing is lost without the user seeing why.
    connect(Button1, &QPushButton::clicked, this, [this] {
        RunCommand([this] {
            Button1Click();
            accept();
        });
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

void TSettingForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    RunCommand([this] { FormShow(); });
    // Centred on the screen, not over the main window.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// ---- showing --------------------------------------------------------------------------

void TSettingForm::FormShow()
{
    FPaperInfo = GetPaperInfo(FPrinter);
    FFontChanged = false;
    FResplit = false;
    FFont = FFrame.FEditor->font();
    FFontColor = FFrame.FFontColor;
    setFixedSize(ClientWidth, ClientHeight);

    UpDown1->setValue(FFrame.FTabSize);
    CheckBox1->setChecked(FFrame.FDefaultExt);
    CheckBox1Click();

    UpDown10->setValue(FFrame.FBCount);
    UpDown2->setValue(FFrame.FBSize / 1024);
    CheckBox2->setChecked(FFrame.FEditor->WordWrap());

    const int32_t printOption = FFrame.SettingInteger("PrintOption");
    CheckBox3->setChecked((printOption & PrintPageNumber) != 0);
    CheckBox4->setChecked((printOption & PrintFileName) != 0);
    CheckBox5->setChecked((printOption & PrintTimeStamp) != 0);

    CheckBox6->setChecked(FFrame.FIndent);
    CheckBox7->setChecked(FFrame.SettingBool("BinaryOperation"));
    CheckBox8->setChecked(FFrame.SettingBool("FindOption"));

    UpDown3->setValue(FFrame.SettingInteger("LineNumber"));
    UpDown4->setValue(FFrame.SettingInteger("Partition"));
    UpDown5->setValue(FFrame.SettingInteger("PartitionGap"));
    UpDown6->setValue(FFrame.SettingInteger("PITopMargin"));
    UpDown7->setValue(FFrame.SettingInteger("PIBottomMargin"));
    UpDown8->setValue(FFrame.SettingInteger("PILeftMargin"));
    UpDown9->setValue(FFrame.SettingInteger("PIRightMargin"));
}

void TSettingForm::CheckBox1Click()
{
    UpDown1->setEnabled(!CheckBox1->isChecked());
}

// ---- font and defaults ----------------------------------------------------------------

void TSettingForm::Button3Click()
{
    QFont font = FFrame.FEditor->font();
    if (!TDialogs::Current().ChooseFont(this, font))
        return;
    FFont = font;
    FFontChanged = true;
}

void TSettingForm::Button4Click()
{
    QFont font(CodePage::ToQString(DefaultFontName));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(12);
    FFont = font;
    FFontColor = WindowTextColor;

    UpDown1->setValue(4);
    CheckBox1->setChecked(true);
    CheckBox1Click();
    UpDown10->setValue(0);
    UpDown2->setValue(16);
    CheckBox2->setChecked(true);
    CheckBox3->setChecked(true);
    CheckBox4->setChecked(true);
    CheckBox5->setChecked(true);
    CheckBox6->setChecked(true);
    CheckBox7->setChecked(false);
    CheckBox8->setChecked(true);
    UpDown3->setValue(0);
    UpDown4->setValue(1);
    UpDown5->setValue(32);
    UpDown6->setValue(76);
    UpDown7->setValue(92);
    UpDown8->setValue(76);
    UpDown9->setValue(76);
    FFontChanged = true;
    FResplit = true;
}

// ---- OK -------------------------------------------------------------------------------

void TSettingForm::Button1Click()
{
    TFrameForm& f = FFrame;
    TRichEdit& edit = *f.FEditor;
    f.CommitBlock();
    f.CheckBinary();
    const bool modified = edit.Modified();
    const int32_t caret = edit.CaretPos();
    const int32_t docCaret = f.ToDocumentPos(caret);
    const int32_t top = f.TopCharIndex();
    const int32_t docTop = f.ToDocumentPos(top);
    const int32_t firstLength = f.FirstBlockTextLength();
    const int32_t oldKilobytes = f.FBSize / 1024;

    ApplyFont(modified);
    ApplyTabSize(modified);
    ApplyOptions();
    ApplyBlockRules();
    WritePrintKeys();
    f.Parameter1.WriteString("FindStr", f.FindStr());

    if (FResplit) {
        ShowAfterResplit(docCaret, docTop, firstLength, oldKilobytes, modified);
    } else {
        f.Resplit(f.FBlockIndex);
        f.SetTopCharIndex(top);
        edit.SetSelStart(caret);
        f.UpdateStatus();
    }
    f.Parameter1.Save();
}

void TSettingForm::ApplyFont(bool modified)
{
    if (!FFontChanged)
        return;
    TParameter& store = FFrame.Parameter1;
    FFrame.FEditor->setFont(FFont);
    FFrame.ApplyFontColor(FFontColor);
    // A family name the code page cannot hold would read back as another
    // name: the key keeps its old value then.
    int unmappable = 0;
    const std::string name = CodePage::FromQString(FFont.family(), &unmappable);
    if (unmappable == 0)
        store.WriteString("FontName", name);
    store.WriteInteger("FontSize", PointSizeOf(FFont));
    store.WriteFontStyle("FontStyle", StylesOf(FFont));
    store.WriteInteger("FontColor", FFontColor);
    FFrame.FEditor->SetModified(modified);
}

void TSettingForm::ApplyTabSize(bool modified)
{
    TFrameForm& f = FFrame;
    if (UpDown1->value() == f.FTabSize && CheckBox1->isChecked() == f.FDefaultExt)
        return;
    const int32_t size = CheckBox1->isChecked() ? f.TabSizeFor(f.InfoList1.TagStr()) : UpDown1->value();
    f.SetTabStops(size);
    f.FTabSize = size;
    f.Parameter1.WriteInteger("TabSize", size);
    f.FDefaultExt = CheckBox1->isChecked();
    f.Parameter1.WriteBool("DefaultExt", f.FDefaultExt);
    f.FEditor->SetModified(modified);
}

void TSettingForm::ApplyOptions()
{
    TFrameForm& f = FFrame;
    if (CheckBox2->isChecked() != f.FEditor->WordWrap()) {
        f.FEditor->SetWordWrap(CheckBox2->isChecked());
        f.Parameter1.WriteBool("WordWrap", CheckBox2->isChecked());
    }
    if (CheckBox6->isChecked() != f.FIndent) {
        f.FIndent = CheckBox6->isChecked();
        f.Parameter1.WriteBool("Indent", f.FIndent);
    }
    if (CheckBox7->isChecked() != f.InfoList1.BinaryOperation()) {
        f.InfoList1.SetBinaryOperation(CheckBox7->isChecked());
        f.Parameter1.WriteBool("BinaryOperation", CheckBox7->isChecked());
    }
    if (CheckBox8->isChecked() != f.FindOption()) {
        f.SetFindOption(CheckBox8->isChecked());
        f.Parameter1.WriteBool("FindOption", f.FindOption());
    }
}

void TSettingForm::ApplyBlockRules()
{
    TFrameForm& f = FFrame;
    if (UpDown10->value() != f.FBCount) {
        f.FBCount = UpDown10->value();
        f.Parameter1.WriteInteger("BCount", f.FBCount);
        FResplit = true;
    }
    if (UpDown2->value() * 1024 != f.FBSize) {
        f.FBSize = UpDown2->value() * 1024;
        f.Parameter1.WriteInteger("BSize", UpDown2->value());
        FResplit = true;
    }
}

void TSettingForm::WritePrintKeys()
{
    TParameter& store = FFrame.Parameter1;
    const int32_t option = (CheckBox3->isChecked() ? PrintPageNumber : 0) |
                           (CheckBox4->isChecked() ? PrintFileName : 0) |
                           (CheckBox5->isChecked() ? PrintTimeStamp : 0);
    store.WriteInteger("PrintOption", option);
    store.WriteInteger("LineNumber", UpDown3->value());
    store.WriteInteger("Partition", UpDown4->value());
    store.WriteInteger("PartitionGap", UpDown5->value());
    store.WriteInteger("PITopMargin", std::max(UpDown6->value(), FPaperInfo.MinTopMargin));
    store.WriteInteger("PIBottomMargin", std::max(UpDown7->value(), FPaperInfo.MinBottomMargin));
    store.WriteInteger("PILeftMargin", std::max(UpDown8->value(), FPaperInfo.MinLeftMargin));
    store.WriteInteger("PIRightMargin", std::max(UpDown9->value(), FPaperInfo.MinRightMargin));
}

// The document is divided anew: the block to show first is estimated from
// how far into the document the top of the window was, then corrected to
// the block that really holds that text now.
void TSettingForm::ShowAfterResplit(int32_t docCaret, int32_t docTop, int32_t firstLength, int32_t oldKilobytes,
                                    bool modified)
{
    TFrameForm& f = FFrame;
    // Below 1 KB there is no old size in kilobytes to scale by: start at block 0.
    const int64_t estimate =
        oldKilobytes > 0 ? static_cast<int64_t>(UpDown2->value()) * firstLength / oldKilobytes : 0;
    const int32_t first = estimate > 0 ? static_cast<int32_t>(docTop / estimate) : 0;
    f.Resplit(first);
    const int32_t caretBlock = f.BlockOfPos(docCaret);
    const int32_t caretOffset = f.ToBlockPos(docCaret);
    const int32_t topBlock = f.BlockOfPos(docTop);
    const int32_t topOffset = f.ToBlockPos(docTop);
    if (topBlock != f.FBlockIndex) {
        f.FBlockIndex = topBlock;
        f.RenderBlock(topBlock);
    }
    f.FEditor->SetModified(modified);
    f.SetTopCharIndex(topOffset);
    if (caretBlock == topBlock)
        f.FEditor->SetSelStart(caretOffset);
    f.UpdateStatus();
}
