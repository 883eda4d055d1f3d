// The main window's components, menus and status bar, the tab stops and the
// start of other copies of the program.
#include "editor/Frame.h"

#include "config/SettingsLocation.h"
#include "editor/CommandLine.h"
#include "editor/Key.h"
#include "editor/TabSize.h"
#include "platform/Fonts.h"
#include "platform/Application.h"
#include "platform/Process.h"
#include "platform/RichEdit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

struct TPanel {
    int width;
    Qt::Alignment alignment;
    const char* text;
};

// Widths, alignments and design texts of the nine panels.
const TPanel PanelLayout[9] = {
    {70, Qt::AlignCenter, "1,1"},         {62, Qt::AlignCenter, " : "},
    {58, Qt::AlignCenter, ""},            {46, Qt::AlignCenter, "挿入"},
    {72, Qt::AlignCenter, "ﾃｷｽﾄﾓｰﾄﾞ"},     {72, Qt::AlignCenter, "ﾃｷｽﾄﾃﾞｰﾀ"},
    {70, Qt::AlignRight | Qt::AlignVCenter, "0 KB"}, {62, Qt::AlignCenter, "1/1"},
    {50, Qt::AlignLeft | Qt::AlignVCenter, ""},
};

} // namespace

TFrameForm::TFrameForm(QWidget* parent) : QMainWindow(parent), Parameter1(&InfoList1)
{
    // The fonts the window names must render with the Japanese fonts here
    // before any widget asks for them.
    RegisterJapaneseFonts();
    setWindowTitle(U("Kobaru  Version 4.0 - 無題"));
    QFont formFont(U("ＭＳ Ｐゴシック"));
    formFont.setPixelSize(12);
    setFont(formFont);

    RichEdit1 = new TRichEdit(this);
    RichEdit1->setObjectName("RichEdit1");
    QFont editFont(U("ＭＳ ゴシック"));
    // Height -16 of the original: 16 pixels at 96 dpi, 12 points.
    editFont.setPointSize(12);
    editFont.setStyleHint(QFont::Monospace);
    RichEdit1->setFont(editFont);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->installEventFilter(this);
    setCentralWidget(RichEdit1);
    connect(RichEdit1, &TRichEdit::Changed, this, [this] { RunCommand([this] { RichEdit1Change(); }); });
    connect(RichEdit1, &TRichEdit::InsertModeChanged, this, [this](bool insert) {
        FInsertMode = insert;
        Panels[3]->setText(insert ? U("挿入") : U("上書き"));
    });
    connect(RichEdit1, &TRichEdit::Unmappable, this, [this](int count) {
        Panels[8]->setText(U("?に置換(%1)").arg(count));
    });

    InfoList1.SetBlockOption(true);
    if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance())) {
        connect(app, &TApplication::Idle, this, [this] { RunCommand([this] { AppIdle(); }); });
        connect(app, &TApplication::Activated, this, [this] { RunCommand([this] { AppActivate(); }); });
        connect(app, &TApplication::Deactivated, this, [this] { RunCommand([this] { AppDeactivate(); }); });
    }
    CreateMenus();
    CreateStatusBar();
    KeyForm = new TKeyForm(this);
    CreateSearchDialogs();
    resize(693, 446 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    setAcceptDrops(true);
}

TFrameForm::~TFrameForm() = default;

void TFrameForm::CreateMenus()
{
    QMenuBar* bar = menuBar();
    auto item = [this](QMenu* menu, QAction*& action, const char* name, const char* caption,
                       const QKeySequence& shortcut = {}) {
        action = menu->addAction(U(caption));
        action->setObjectName(name);
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        return action;
    };
    // Every menu command and menu opening below runs as a command of its own:
    // what it throws (EAbort after a question answered with going back) is
    // shown here and never unwinds through the toolkit's signal code, which
    // is built without exceptions and would leak or break on the way.
    const auto connect = [this](auto* sender, auto signal, TFrameForm*, void (TFrameForm::*slot)()) {
        QObject::connect(sender, signal, this, [this, slot] { RunCommand([this, slot] { (this->*slot)(); }); });
    };
    File1 = bar->addMenu(U("ﾌｧｲﾙ(&F)"));
    connect(item(File1, N1, "N1", "新規(&N)"), &QAction::triggered, this, &TFrameForm::N1Click);
    connect(item(File1, Open1, "Open1", "開く(&O)..."), &QAction::triggered, this, &TFrameForm::Open1Click);
    connect(item(File1, Save1, "Save1", "上書き保存(&S)"), &QAction::triggered, this, &TFrameForm::Save1Click);
    connect(item(File1, SaveAs1, "SaveAs1", "名前を付けて保存(&A)..."), &QAction::triggered, this,
            &TFrameForm::SaveAs1Click);
    File1->addSeparator();
    connect(item(File1, PrintSetup1, "PrintSetup1", "ﾍﾟｰｼﾞ設定(&T)..."), &QAction::triggered, this,
            &TFrameForm::PrintSetup1Click);
    connect(item(File1, PrintPreview1, "PrintPreview1", "印刷ﾌﾟﾚﾋﾞｭｰ(&V)...", QKeySequence("Ctrl+P")),
            &QAction::triggered, this, &TFrameForm::PrintPreview1Click);
    connect(item(File1, Print1, "Print1", "印刷(&P)..."), &QAction::triggered, this, &TFrameForm::Print1Click);
    File1->addSeparator();
    connect(item(File1, X1, "X1", "Kobaruの終了(&X)"), &QAction::triggered, this, &TFrameForm::X1Click);

    Edit1 = bar->addMenu(U("編集(&E)"));
    connect(Edit1, &QMenu::aboutToShow, this, &TFrameForm::Edit1Click);
    connect(Edit1, &QMenu::aboutToHide, this, &TFrameForm::EditMenuClosed);
    connect(item(Edit1, Undo1, "Undo1", "元に戻す(&U)", QKeySequence("Ctrl+Z")), &QAction::triggered, this,
            &TFrameForm::Undo1Click);
    Edit1->addSeparator();
    connect(item(Edit1, Cut1, "Cut1", "切り取り(&T)", QKeySequence("Ctrl+X")), &QAction::triggered, this,
            &TFrameForm::Cut1Click);
    connect(item(Edit1, Copy1, "Copy1", "ｺﾋﾟｰ(&C)", QKeySequence("Ctrl+C")), &QAction::triggered, this,
            &TFrameForm::Copy1Click);
    connect(item(Edit1, P1, "P1", "張り付け(&P)", QKeySequence("Ctrl+V")), &QAction::triggered, this,
            &TFrameForm::P1Click);
    connect(item(Edit1, Delete1, "Delete1", "削除(&L)"), &QAction::triggered, this, &TFrameForm::Delete1Click);
    Edit1->addSeparator();
    connect(item(Edit1, SelectAll1, "SelectAll1", "すべて選択(&A)", QKeySequence("Ctrl+A")), &QAction::triggered,
            this, &TFrameForm::SelectAll1Click);
    connect(item(Edit1, D1, "D1", "日付と時刻(&D)", QKeySequence("F4")), &QAction::triggered, this,
            &TFrameForm::D1Click);
    connect(item(Edit1, N11, "N11", "最新のﾃﾞｰﾀに更新(&N)", QKeySequence("Ctrl+R")), &QAction::triggered, this,
            &TFrameForm::N11Click);
    Edit1->addSeparator();
    connect(item(Edit1, N17, "N17", "ﾀﾌﾞをｽﾍﾟｰｽに変換"), &QAction::triggered, this, &TFrameForm::N17Click);
    connect(item(Edit1, N18, "N18", "ｽﾍﾟｰｽをﾀﾌﾞに変換"), &QAction::triggered, this, &TFrameForm::N18Click);
    Edit1->addSeparator();
    connect(item(Edit1, W1, "W1", "右端で折り返す(&W)"), &QAction::triggered, this, &TFrameForm::W1Click);
    connect(item(Edit1, I1, "I1", "ｲﾝﾃﾞﾝﾄ(字下げ)する(&I)"), &QAction::triggered, this, &TFrameForm::I1Click);
    connect(item(Edit1, F2, "F2", "ﾌｫﾝﾄの設定(&F)..."), &QAction::triggered, this, &TFrameForm::F2Click);
    W1->setCheckable(true);
    I1->setCheckable(true);

    Search1 = bar->addMenu(U("検索(&S)"));
    connect(Search1, &QMenu::aboutToShow, this, &TFrameForm::Find1Click);
    connect(Search1, &QMenu::aboutToHide, this, &TFrameForm::SearchMenuClosed);
    connect(item(Search1, Find2, "Find2", "検索(&F)...", QKeySequence("Ctrl+F")), &QAction::triggered, this,
            &TFrameForm::Find2Click);
    connect(item(Search1, Replace1, "Replace1", "置換(&R)...", QKeySequence("Ctrl+H")), &QAction::triggered, this,
            &TFrameForm::Replace1Click);
    connect(item(Search1, N7, "N7", "上方向への再検索(&P)", QKeySequence("Shift+F3")), &QAction::triggered, this,
            &TFrameForm::N7Click);
    connect(item(Search1, FindNext1, "FindNext1", "下方向への再検索(&N)", QKeySequence("F3")), &QAction::triggered,
            this, &TFrameForm::FindNext1Click);
    Search1->addSeparator();
    connect(item(Search1, T1, "T1", "文書の先頭(&T)"), &QAction::triggered, this, &TFrameForm::T1Click);
    connect(item(Search1, D2, "D2", "文書の末尾(&D)"), &QAction::triggered, this, &TFrameForm::D2Click);
    connect(item(Search1, J1, "J1", "ｼﾞｬﾝﾌﾟ(&J)...", QKeySequence("F5")), &QAction::triggered, this,
            &TFrameForm::J1Click);

    Option1 = bar->addMenu(U("ｵﾌﾟｼｮﾝ(&O)"));
    connect(Option1, &QMenu::aboutToShow, this, &TFrameForm::Option1Click);
    connect(item(Option1, N9, "N9", "ﾃｷｽﾄﾓｰﾄﾞ(&T)", QKeySequence("Ctrl+T")), &QAction::triggered, this,
            &TFrameForm::N9Click);
    connect(item(Option1, C1, "C1", "ｸﾘｽﾀﾙﾓｰﾄﾞ(&I)", QKeySequence("Ctrl+I")), &QAction::triggered, this,
            &TFrameForm::C1Click);
    connect(item(Option1, D3, "D3", "ﾀﾞﾝﾌﾟﾓｰﾄﾞ(&D)", QKeySequence("Ctrl+D")), &QAction::triggered, this,
            &TFrameForm::D3Click);
    connect(item(Option1, N10, "N10", "ﾊﾞｲﾅﾘﾓｰﾄﾞ(&B)", QKeySequence("Ctrl+B")), &QAction::triggered, this,
            &TFrameForm::N10Click);
    for (QAction* a : {N9, C1, D3, N10})
        a->setCheckable(true);
    Option1->addSeparator();
    connect(item(Option1, Q1, "Q1", "初期状態に戻す(&Q)", QKeySequence("Ctrl+Q")), &QAction::triggered, this,
            &TFrameForm::Q1Click);
    Option1->addSeparator();
    connect(item(Option1, P3, "P3", "紙情報(&P)..."), &QAction::triggered, this, &TFrameForm::P3Click);
    Option1->addSeparator();
    connect(item(Option1, S1, "S1", "設定(&S)..."), &QAction::triggered, this, &TFrameForm::S1Click);

    Help1 = bar->addMenu(U("ﾍﾙﾌﾟ(&H)"));
    connect(item(Help1, SearchforHelpOn1, "SearchforHelpOn1", "ﾄﾋﾟｯｸの検索(&H)", QKeySequence("F1")),
            &QAction::triggered, this, &TFrameForm::SearchforHelpOn1Click);
    connect(Help1, &QMenu::aboutToShow, this, &TFrameForm::Help1Click);
    connect(item(Help1, N15, "N15", "ｷｰｺﾏﾝﾄの表示/非表示ﾞ(&K)", QKeySequence("F2")), &QAction::triggered, this,
            &TFrameForm::N15Click);
    N15->setCheckable(true);
    connect(item(Help1, About1, "About1", "ﾊﾞｰｼﾞｮﾝ情報(&A)"), &QAction::triggered, this, &TFrameForm::About1Click);
}

void TFrameForm::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(19 + 4);
    // The panels stand in a row of their own: the status bar's own gaps
    // between its widgets are wide enough to cut the last panel's notices
    // off at the window's first-start width.
    auto* row = new QWidget(bar);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < 9; ++i) {
        Panels[i] = new QLabel(U(PanelLayout[i].text), row);
        // The base width is the least; a text that needs more in the font
        // in use widens its panel.
        Panels[i]->setMinimumWidth(PanelLayout[i].width);
        Panels[i]->setSizePolicy(i == 8 ? QSizePolicy::Ignored : QSizePolicy::Fixed, QSizePolicy::Preferred);
        Panels[i]->setAlignment(PanelLayout[i].alignment);
        Panels[i]->setFrameShape(QFrame::Panel);
        Panels[i]->setFrameShadow(QFrame::Sunken);
        // The last panel takes what room is left, as the notices need it.
        layout->addWidget(Panels[i], i == 8 ? 1 : 0);
    }
    bar->addPermanentWidget(row, 1);
}

int32_t TFrameForm::TabSizeFor(const std::string& fileName)
{
    return ::TabSizeFor(fileName);
}

void TFrameForm::SetTabStops(int32_t n)
{
    if (n < 0 || n > 32 || FMode != 0)
        return;
    RichEdit1->SetTabStops(n);
}

std::vector<std::string> TFrameForm::ModeSwitch() const
{
    static const char* const switches[] = {"/T", "/C", "/D", "/B"};
    return {switches[FMode >= 0 && FMode <= 3 ? FMode : 0]};
}

std::vector<std::string> TFrameForm::FindTextTail() const
{
    // One argument of its own: the whole search text arrives, blanks and
    // quotes included, and is never taken for a file name.
    return {FindTextArgument(FFindStr)};
}

void TFrameForm::LaunchInstance(const std::vector<std::string>& arguments)
{
    // Not QProcess: it takes QStrings, and a file name that is not valid
    // UTF-8 would reach the new copy as U+FFFD.
    StartDetachedProcess(ExecutablePath(), arguments);
}

void TFrameForm::N15Click()
{
    if (KeyForm->isVisible()) {
        KeyForm->hide();
        return;
    }
    KeyForm->show();
    // Typing goes on in the editor.
    activateWindow();
    RichEdit1->setFocus();
}

void TFrameForm::Help1Click()
{
    N15->setChecked(KeyForm->isVisible());
}

// ---- events --------------------------------------------------------------------------

bool TFrameForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == RichEdit1) {
        if (event->type() == QEvent::KeyPress) {
            bool consumed = false;
            RunCommand([&] { consumed = RichEdit1KeyDown(static_cast<QKeyEvent*>(event)); });
            if (consumed)
                return true;
        }
        else if (event->type() == QEvent::KeyRelease)
            RunCommand([&] { RichEdit1KeyUp(static_cast<QKeyEvent*>(event)); });
        else if (event->type() == QEvent::MouseButtonPress)
            QMetaObject::invokeMethod(this, [this] { RunCommand([this] { UpdateStatus(); }); }, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrameForm::RichEdit1KeyUp(QKeyEvent* e)
{
    // An Enter that changed nothing (a selected line end replaced by one)
    // leaves no indentation waiting for the next key.
    FIndentPending = false;
    if ((e->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) == 0) {
        const int key = e->key();
        if ((key == Qt::Key_Up || key == Qt::Key_PageUp) && FKeyLine == 1 && FBlockCount > 1 && FBlockIndex > 0)
            PrevBlock();
        else if ((key == Qt::Key_Down || key == Qt::Key_PageDown) && FKeyLine == EditorLineCount() &&
                 FBlockCount > 1 && FBlockIndex < FBlockCount - 1)
            NextBlock();
    }
    UpdateStatus();
}

void TFrameForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!FShown) {
        FShown = true;
        RunCommand([this] { FormShow(); });
    }
}

void TFrameForm::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    if (FShown)
        RunCommand([this] { FormResize(); });
}
