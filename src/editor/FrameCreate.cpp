// The main window's components, menus and status bar, the tab stops and the
// start of other copies of the program.
#include "editor/Frame.h"

#include "config/SettingsLocation.h"
#include "editor/CommandLine.h"
#include "editor/Key.h"
#include "config/TabSize.h"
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
#include <QTimer>

namespace {

// Builds the main window and turns Qt's signals and events into calls of TFrameForm's handlers.
// The constructor makes the editor, then the menus, the status bar and the dialogs, so the panels
// the handlers write to exist before the window is shown. Menu commands, editor keys and timer
// ticks go through RunCommand. The first show event runs FormShow, and FShown holds back the
// resize handling until then. Key presses reach eventFilter before the editor, and a key release
// may turn to the neighbouring block. ModeSwitch and FindTextTail put the window's state into
// arguments with which LaunchInstance starts another copy.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// One status panel's starting look. Its place in PanelLayout is the panel's number in
// FStatusPanels, which other code uses directly (1 the character code, 8 the notices, 9 the code
// page), so entries must not be reordered. The text is UTF-8, decoded by U.
struct TPanel {
    int width;
    Qt::Alignment alignment;
    const char* text;
};

// Widths, alignments and design texts of the panels.
const TPanel PanelLayout[10] = {
    {70, Qt::AlignCenter, "1,1"},         {62, Qt::AlignCenter, " : "},
    {58, Qt::AlignCenter, ""},            {46, Qt::AlignCenter, "挿入"},
    {72, Qt::AlignCenter, "ﾃｷｽﾄﾓｰﾄﾞ"},     {72, Qt::AlignCenter, "ﾃｷｽﾄﾃﾞｰﾀ"},
    {70, Qt::AlignRight | Qt::AlignVCenter, "0 KB"}, {62, Qt::AlignCenter, "1/1"},
    {50, Qt::AlignLeft | Qt::AlignVCenter, ""}, {40, Qt::AlignCenter, "Shift-JIS"},
};

} // namespace

// The order of the steps matters: the fonts are registered before any are asked for, the editor
// exists before it is connected, and the menus and status bar exist before their heights go into
// the window's size.
TFrameForm::TFrameForm(QWidget* parent) : QMainWindow(parent)
{
    // The fonts the window names must render with the Japanese fonts here
    // before any widget asks for them.
    RegisterJapaneseFonts();
    setWindowTitle(U("Kobaru  Version 4.0 - 無題"));
    QFont formFont(U("ＭＳ Ｐゴシック"));
    formFont.setPixelSize(12);
    setFont(formFont);

    FEditor = new TRichEdit(this);
    FEditor->setObjectName("Editor");
    QFont editFont(U("ＭＳ ゴシック"));
    // Height -16 of the original: 16 pixels at 96 dpi, 12 points.
    editFont.setPointSize(12);
    // If the named font is missing, Qt is asked for another fixed-width one, as columns would not
    // line up in a proportional font.
    editFont.setStyleHint(QFont::Monospace);
    FEditor->setFont(editFont);
    // With the bar permanently there, the height left for text does not change as long lines come
    // and go.
    FEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Sends the editor's events through eventFilter below, where the key handling starts.
    FEditor->installEventFilter(this);
    setCentralWidget(FEditor);
    connect(FEditor, &TRichEdit::Changed, this, [this] { RunCommand([this] { EditorChange(); }); });
    // The flag and panel 3 change together here. The panel is made later, in CreateStatusBar, so
    // nothing before that call may make the editor emit this signal.
    connect(FEditor, &TRichEdit::InsertModeChanged, this, [this](bool insert) {
        FView.InsertMode = insert;
        FStatusPanels[3]->setText(insert ? U("挿入") : U("上書き"));
    });
    // The count goes to the notices' panel and also into FSearch; clearing QuestionTold with it
    // marks the new count as one not yet told.
    connect(FEditor, &TRichEdit::Unmappable, this, [this](int count) {
        FStatusPanels[8]->setText(U("?に置換(%1)").arg(count));
        FSearch.Questioned = count;
        FSearch.QuestionTold = false;
    });

    // The cast gives null when the program runs under another application class; the window then
    // works without the idle and activation handlers.
    if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance())) {
        connect(app, &TApplication::Idle, this, [this] { RunCommand([this] { AppIdle(); }); });
        connect(app, &TApplication::Activated, this, [this] { RunCommand([this] { AppActivate(); }); });
        connect(app, &TApplication::Deactivated, this, [this] { RunCommand([this] { AppDeactivate(); }); });
    }
    CreateMenus();
    CreateStatusBar();
    FKeyForm = new TKeyForm(this);
    CreateSearchDialogs();
    // 446 is the height meant for the editor, and the two bars are added to it. Their size hints
    // are read here, after the menus and panels are in place.
    resize(693, 446 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    setAcceptDrops(true);
}

// Nothing is deleted by hand: the editor, the status row with its labels and the timer have Qt
// parents that lead up to this window and go with it.
TFrameForm::~TFrameForm() = default;

// The index is 0 to 9 as in PanelLayout. A negative one turns into a huge size_t and is refused by
// at() like one that is too large.
QLabel& TFrameForm::StatusPanel(int index) const
{
    return *FStatusPanels.at(static_cast<size_t>(index));
}

// Fills the menu bar from left to right; the order of the calls is the order the user sees. Each
// action is stored in its member and gets an object name, by which findChild can reach it.
void TFrameForm::CreateMenus()
{
    QMenuBar* bar = menuBar();
    // Adds one command, stores it through the reference into the member, and returns it so that
    // the call can stand inside connect. Without a shortcut argument the sequence is empty and
    // none is set.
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
        // This local name hides QObject::connect for the rest of the method, so a plain connect
        // below goes through RunCommand. The slot takes no arguments, so the checked flag that
        // triggered carries is dropped. With this window as the receiver, the connection ends when
        // the window does.
        QObject::connect(sender, signal, this, [this, slot] { RunCommand([this, slot] { (this->*slot)(); }); });
    };
    FileMenu = bar->addMenu(U("ﾌｧｲﾙ(&F)"));
    connect(item(FileMenu, NewAction, "NewAction", "新規(&N)"), &QAction::triggered, this, &TFrameForm::NewClick);
    connect(item(FileMenu, OpenAction, "OpenAction", "開く(&O)..."), &QAction::triggered, this, &TFrameForm::OpenClick);
    connect(item(FileMenu, SaveAction, "SaveAction", "上書き保存(&S)"), &QAction::triggered, this, &TFrameForm::SaveClick);
    connect(item(FileMenu, SaveAsAction, "SaveAsAction", "名前を付けて保存(&A)..."), &QAction::triggered, this,
            &TFrameForm::SaveAsClick);
    FileMenu->addSeparator();
    connect(item(FileMenu, PageSetupAction, "PageSetupAction", "ﾍﾟｰｼﾞ設定(&T)..."), &QAction::triggered, this,
            &TFrameForm::PageSetupClick);
    connect(item(FileMenu, PreviewAction, "PreviewAction", "印刷ﾌﾟﾚﾋﾞｭｰ(&V)...", QKeySequence("Ctrl+P")),
            &QAction::triggered, this, &TFrameForm::PreviewClick);
    connect(item(FileMenu, PrintAction, "PrintAction", "印刷(&P)..."), &QAction::triggered, this, &TFrameForm::PrintClick);
    FileMenu->addSeparator();
    connect(item(FileMenu, ExitAction, "ExitAction", "Kobaruの終了(&X)"), &QAction::triggered, this, &TFrameForm::ExitClick);

    EditMenu = bar->addMenu(U("編集(&E)"));
    // A command reached by its shortcut runs without the menu opening, so a click handler cannot
    // count on EditMenuShow having run just before it.
    connect(EditMenu, &QMenu::aboutToShow, this, &TFrameForm::EditMenuShow);
    connect(EditMenu, &QMenu::aboutToHide, this, &TFrameForm::EditMenuClosed);
    connect(item(EditMenu, UndoAction, "UndoAction", "元に戻す(&U)", QKeySequence("Ctrl+Z")), &QAction::triggered, this,
            &TFrameForm::UndoClick);
    EditMenu->addSeparator();
    connect(item(EditMenu, CutAction, "CutAction", "切り取り(&T)", QKeySequence("Ctrl+X")), &QAction::triggered, this,
            &TFrameForm::CutClick);
    connect(item(EditMenu, CopyAction, "CopyAction", "ｺﾋﾟｰ(&C)", QKeySequence("Ctrl+C")), &QAction::triggered, this,
            &TFrameForm::CopyClick);
    connect(item(EditMenu, PasteAction, "PasteAction", "張り付け(&P)", QKeySequence("Ctrl+V")), &QAction::triggered, this,
            &TFrameForm::PasteClick);
    connect(item(EditMenu, DeleteAction, "DeleteAction", "削除(&L)"), &QAction::triggered, this, &TFrameForm::DeleteClick);
    EditMenu->addSeparator();
    connect(item(EditMenu, SelectAllAction, "SelectAllAction", "すべて選択(&A)", QKeySequence("Ctrl+A")), &QAction::triggered,
            this, &TFrameForm::SelectAllClick);
    connect(item(EditMenu, DateTimeAction, "DateTimeAction", "日付と時刻(&D)", QKeySequence("F4")), &QAction::triggered, this,
            &TFrameForm::DateTimeClick);
    connect(item(EditMenu, RefreshAction, "RefreshAction", "最新のﾃﾞｰﾀに更新(&N)", QKeySequence("Ctrl+R")), &QAction::triggered, this,
            &TFrameForm::RefreshClick);
    EditMenu->addSeparator();
    connect(item(EditMenu, TabsToBlanksAction, "TabsToBlanksAction", "ﾀﾌﾞをｽﾍﾟｰｽに変換"), &QAction::triggered, this, &TFrameForm::TabsToBlanksClick);
    connect(item(EditMenu, BlanksToTabsAction, "BlanksToTabsAction", "ｽﾍﾟｰｽをﾀﾌﾞに変換"), &QAction::triggered, this, &TFrameForm::BlanksToTabsClick);
    EditMenu->addSeparator();
    connect(item(EditMenu, WordWrapAction, "WordWrapAction", "右端で折り返す(&W)"), &QAction::triggered, this, &TFrameForm::WordWrapClick);
    connect(item(EditMenu, IndentAction, "IndentAction", "ｲﾝﾃﾞﾝﾄ(字下げ)する(&I)"), &QAction::triggered, this, &TFrameForm::IndentClick);
    connect(item(EditMenu, FontAction, "FontAction", "ﾌｫﾝﾄの設定(&F)..."), &QAction::triggered, this, &TFrameForm::FontClick);
    // Qt flips a checkable action before it emits triggered, so WordWrapClick and IndentClick find
    // the tick already in its new state.
    WordWrapAction->setCheckable(true);
    IndentAction->setCheckable(true);

    SearchMenu = bar->addMenu(U("検索(&S)"));
    connect(SearchMenu, &QMenu::aboutToShow, this, &TFrameForm::SearchMenuShow);
    connect(SearchMenu, &QMenu::aboutToHide, this, &TFrameForm::SearchMenuClosed);
    connect(item(SearchMenu, FindAction, "FindAction", "検索(&F)...", QKeySequence("Ctrl+F")), &QAction::triggered, this,
            &TFrameForm::FindClick);
    connect(item(SearchMenu, ReplaceAction, "ReplaceAction", "置換(&R)...", QKeySequence("Ctrl+H")), &QAction::triggered, this,
            &TFrameForm::ReplaceClick);
    connect(item(SearchMenu, FindUpAction, "FindUpAction", "上方向への再検索(&P)", QKeySequence("Shift+F3")), &QAction::triggered, this,
            &TFrameForm::FindUpClick);
    connect(item(SearchMenu, FindDownAction, "FindDownAction", "下方向への再検索(&N)", QKeySequence("F3")), &QAction::triggered,
            this, &TFrameForm::FindDownClick);
    SearchMenu->addSeparator();
    connect(item(SearchMenu, DocumentStartAction, "DocumentStartAction", "文書の先頭(&T)"), &QAction::triggered, this, &TFrameForm::DocumentStartClick);
    connect(item(SearchMenu, DocumentEndAction, "DocumentEndAction", "文書の末尾(&D)"), &QAction::triggered, this, &TFrameForm::DocumentEndClick);
    connect(item(SearchMenu, JumpAction, "JumpAction", "ｼﾞｬﾝﾌﾟ(&J)...", QKeySequence("F5")), &QAction::triggered, this,
            &TFrameForm::JumpClick);

    OptionMenu = bar->addMenu(U("ｵﾌﾟｼｮﾝ(&O)"));
    connect(OptionMenu, &QMenu::aboutToShow, this, &TFrameForm::OptionMenuShow);
    connect(item(OptionMenu, TextViewAction, "TextViewAction", "ﾃｷｽﾄﾓｰﾄﾞ(&T)", QKeySequence("Ctrl+T")), &QAction::triggered, this,
            &TFrameForm::TextViewClick);
    connect(item(OptionMenu, CrystalViewAction, "CrystalViewAction", "ｸﾘｽﾀﾙﾓｰﾄﾞ(&I)", QKeySequence("Ctrl+I")), &QAction::triggered, this,
            &TFrameForm::CrystalViewClick);
    connect(item(OptionMenu, DumpViewAction, "DumpViewAction", "ﾀﾞﾝﾌﾟﾓｰﾄﾞ(&D)", QKeySequence("Ctrl+D")), &QAction::triggered, this,
            &TFrameForm::DumpViewClick);
    connect(item(OptionMenu, BinaryViewAction, "BinaryViewAction", "ﾊﾞｲﾅﾘﾓｰﾄﾞ(&B)", QKeySequence("Ctrl+B")), &QAction::triggered, this,
            &TFrameForm::BinaryViewClick);
    // No QActionGroup joins these four, unlike the code page items, so Qt does not clear the other
    // ticks when one is chosen; the program has to set them to match the view.
    for (QAction* a : {TextViewAction, CrystalViewAction, DumpViewAction, BinaryViewAction})
        a->setCheckable(true);
    OptionMenu->addSeparator();
    // Needs OptionMenu to exist, since the submenu is added to it at this point, between the two
    // separators.
    CreateCodePageMenu();
    OptionMenu->addSeparator();
    connect(item(OptionMenu, InitialStateAction, "InitialStateAction", "初期状態に戻す(&Q)", QKeySequence("Ctrl+Q")), &QAction::triggered, this,
            &TFrameForm::InitialStateClick);
    OptionMenu->addSeparator();
    connect(item(OptionMenu, PaperInfoAction, "PaperInfoAction", "紙情報(&P)..."), &QAction::triggered, this, &TFrameForm::PaperInfoClick);
    OptionMenu->addSeparator();
    connect(item(OptionMenu, SettingsAction, "SettingsAction", "設定(&S)..."), &QAction::triggered, this, &TFrameForm::SettingsClick);

    HelpMenu = bar->addMenu(U("ﾍﾙﾌﾟ(&H)"));
    connect(item(HelpMenu, HelpTopicsAction, "HelpTopicsAction", "ﾄﾋﾟｯｸの検索(&H)", QKeySequence("F1")),
            &QAction::triggered, this, &TFrameForm::HelpTopicsClick);
    connect(HelpMenu, &QMenu::aboutToShow, this, &TFrameForm::HelpMenuShow);
    connect(item(HelpMenu, KeyCommandsAction, "KeyCommandsAction", "ｷｰｺﾏﾝﾄの表示/非表示ﾞ(&K)", QKeySequence("F2")), &QAction::triggered, this,
            &TFrameForm::KeyCommandsClick);
    KeyCommandsAction->setCheckable(true);
    connect(item(HelpMenu, AboutAction, "AboutAction", "ﾊﾞｰｼﾞｮﾝ情報(&A)"), &QAction::triggered, this, &TFrameForm::AboutClick);
}

// At their least widths panels 0 to 7 take 512 pixels and panel 9 takes 40; with nine gaps of 2
// that makes 570. In a window 693 wide at most 123 remain for the notices in panel 8, which is why
// TNoticeRoom may hide panel 9 for a long one.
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
    // TNoticeRoom reads this spacing back from the layout when it works out how much room hiding
    // panel 9 gives.
    layout->setSpacing(2);
    // The code page's panel (9) stands before the notices' panel (8).
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 8}) {
        FStatusPanels[i] = new QLabel(U(PanelLayout[i].text), row);
        // The base width is the least; a text that needs more in the font
        // in use widens its panel.
        FStatusPanels[i]->setMinimumWidth(PanelLayout[i].width);
        // Fixed holds a panel at the width its text asks for, but not below the minimum set above.
        // Ignored makes the layout disregard the length of a notice, so a long one cannot force
        // the window wider.
        FStatusPanels[i]->setSizePolicy(i == 8 ? QSizePolicy::Ignored : QSizePolicy::Fixed, QSizePolicy::Preferred);
        FStatusPanels[i]->setAlignment(PanelLayout[i].alignment);
        FStatusPanels[i]->setFrameShape(QFrame::Panel);
        FStatusPanels[i]->setFrameShadow(QFrame::Sunken);
        // The last panel takes what room is left, as the notices need it.
        layout->addWidget(FStatusPanels[i], i == 8 ? 1 : 0);
    }
    // A permanent widget is not covered by the status bar's temporary messages, and the stretch of
    // 1 gives the row the whole width.
    bar->addPermanentWidget(row, 1);
    // Must follow the loop, as it takes the pointers of panels 8 and 9.
    WatchNoticeRoom(row);
    FScanTimer = new QTimer(this);
    // Five polls a second while it runs. The timer is only prepared here, not started.
    FScanTimer->setInterval(200);
    connect(FScanTimer, &QTimer::timeout, this, [this] { RunCommand([this] { PollScan(); }); });
}

int32_t TFrameForm::TabSizeFor(const std::string& fileName)
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::TabSizeFor(fileName);
}

void TFrameForm::SetTabStops(int32_t n)
{
    // Outside the Text view, or for a size not in 0 to 32, the editor keeps the stops it has: 32
    // is set, 33 is ignored. The size is not stored here, so a caller such as OpenFile keeps it in
    // FTabSize itself.
    if (n < 0 || n > 32 || FView.Mode != vmText)
        return;
    FEditor->SetTabStops(n);
}

std::vector<std::string> TFrameForm::ModeSwitch() const
{
    static const char* const switches[] = {"/T", "/C", "/D", "/B"};
    // The mode is the index into the switches, and a value outside 0 to 3 falls back to /T. Mode 2
    // gives /D, followed by a /K switch if a code page was chosen, so the new copy starts in the
    // same view and code page.
    std::vector<std::string> args{switches[FView.Mode >= 0 && FView.Mode <= 3 ? FView.Mode : 0]};
    for (const std::string& a : CodePageSwitch())
        args.push_back(a);
    return args;
}

std::vector<std::string> TFrameForm::FindTextTail() const
{
    // One argument of its own: the whole search text arrives, blanks and
    // quotes included, and is never taken for a file name.
    return {FindTextArgument(FSearch.FindStr)};
}

// NewClick passes just the search text; OpenClick passes the view, the code page and the search
// text, with the file name last.
void TFrameForm::LaunchInstance(const std::vector<std::string>& arguments)
{
    // Not QProcess: it takes QStrings, and a file name that is not valid
    // UTF-8 would reach the new copy as U+FFFD.
    StartDetachedProcess(ExecutablePath(), arguments);
}

void TFrameForm::KeyCommandsClick()
{
    if (FKeyForm->isVisible()) {
        FKeyForm->hide();
        return;
    }
    FKeyForm->show();
    // Typing goes on in the editor.
    activateWindow();
    // Both calls are needed: the focus inside a window receives keys only while that window is the
    // active one, and the form just shown may have become that.
    FEditor->setFocus();
}

void TFrameForm::HelpMenuShow()
{
    // The tick is taken from the form itself at each opening of the menu, because KeyCommandsClick
    // goes by the form's visibility and not by the action's state.
    KeyCommandsAction->setChecked(FKeyForm->isVisible());
}

// ---- events --------------------------------------------------------------------------

bool TFrameForm::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the editor has acted on an event. That is why a mouse press merely
    // queues UpdateStatus: called at once, it would still find the old caret.
    if (watched == FEditor) {
        if (event->type() == QEvent::KeyPress) {
            // Stays false if EditorKeyDown ends with an exception, so the key then goes on to the
            // editor as usual.
            bool consumed = false;
            RunCommand([&] { consumed = EditorKeyDown(static_cast<QKeyEvent*>(event)); });
            if (consumed)
                return true;
        }
        else if (event->type() == QEvent::KeyRelease)
            RunCommand([&] { EditorKeyUp(static_cast<QKeyEvent*>(event)); });
        else if (event->type() == QEvent::MouseButtonPress)
            QMetaObject::invokeMethod(this, [this] { RunCommand([this] { UpdateStatus(); }); }, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrameForm::EditorKeyUp(QKeyEvent* e)
{
    // An Enter that changed nothing (a selected line end replaced by one)
    // leaves no indentation waiting for the next key.
    FKeyStroke.IndentPending = false;
    if ((e->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) == 0) {
        const int key = e->key();
        if ((key == Qt::Key_Up || key == Qt::Key_PageUp) && FKeyStroke.Line == 1 && FDocument.BlockCount() > 1 && FDocument.BlockIndex() > 0)
            PrevBlock();
        else if ((key == Qt::Key_Down || key == Qt::Key_PageDown) && FKeyStroke.Line == EditorLineCount() &&
                 FDocument.BlockCount() > 1 && FDocument.BlockIndex() < FDocument.BlockCount() - 1)
            NextBlock();
    }
    // Runs after a possible change of block, so the panels show the new block's position.
    UpdateStatus();
}

void TFrameForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Show events come again, for instance after hiding, but FormShow must run once. The flag is
    // set before the call, so a resize caused by FormShow itself already reaches FormResize.
    if (!FShown) {
        FShown = true;
        RunCommand([this] { FormShow(); });
    }
}

void TFrameForm::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // Sizes set before the first show, such as the constructor's, are passed over, since FormShow
    // has not yet prepared the window.
    if (FShown)
        RunCommand([this] { FormResize(); });
}
