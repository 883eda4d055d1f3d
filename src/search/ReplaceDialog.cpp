#include "search/ReplaceDialog.h"

#include "platform/CodePage.h"
#include "search/HistoryBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>

using DialogLayout::TBaseBounds;

namespace {

constexpr QSize ClientBase{400, 180};
// The direction items inside their group, below its caption.
constexpr TBaseBounds UpBounds{6, 16, 55, 15};
constexpr TBaseBounds DownBounds{6, 32, 55, 15};

} // namespace

TReplaceDialogBox::TReplaceDialogBox(QObject* AOwner) : QObject(AOwner)
{
    BuildForm();
    ConnectEvents();
}

TReplaceDialogBox::~TReplaceDialogBox()
{
    // The history boxes watch the window's combo boxes; they go first.
    FFindBox.reset();
    FReplaceBox.reset();
    FWindow.reset();
}

template <class Widget>
Widget* TReplaceDialogBox::Place(Widget* widget, TBaseBounds bounds)
{
    FLayout.emplace_back(widget, bounds);
    return widget;
}

QPushButton* TReplaceDialogBox::MakeButton(const char* name, const QString& caption, TBaseBounds bounds)
{
    auto* button = Place(new QPushButton(caption, FWindow.get()), bounds);
    button->setObjectName(QString::fromLatin1(name));
    // No button is a default button: Enter means nothing to the window.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QCheckBox* TReplaceDialogBox::MakeCheckBox(const char* name, const QString& caption, TBaseBounds bounds)
{
    auto* box = Place(new QCheckBox(caption, FWindow.get()), bounds);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

void TReplaceDialogBox::BuildForm()
{
    FWindow = std::make_unique<TDialogWindow>();
    FWindow->setObjectName(QStringLiteral("ReplaceDialogBoxWindow"));
    FWindow->setWindowTitle(QStringLiteral("置換"));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        FWindow->move(screen->geometry().width() / 2, screen->geometry().height() / 2);

    auto* findLabel = Place(new QLabel(QStringLiteral("検索文字列 : "), FWindow.get()), {8, 12, 70, 12});
    findLabel->setObjectName(QStringLiteral("FindLabel"));
    auto* findCombo = Place(new QComboBox(FWindow.get()), {80, 8, 313, 20});
    findCombo->setObjectName(QStringLiteral("FindBox"));
    FFindBox = std::make_unique<THistoryBox>(findCombo);
    findLabel->setBuddy(findCombo);
    auto* replaceLabel = Place(new QLabel(QStringLiteral("置換文字列 : "), FWindow.get()), {8, 40, 70, 12});
    replaceLabel->setObjectName(QStringLiteral("ReplaceLabel"));
    auto* replaceCombo = Place(new QComboBox(FWindow.get()), {80, 36, 313, 20});
    replaceCombo->setObjectName(QStringLiteral("ReplaceBox"));
    FReplaceBox = std::make_unique<THistoryBox>(replaceCombo);
    replaceLabel->setBuddy(replaceCombo);

    FCaseBox = MakeCheckBox("CaseBox", QStringLiteral("大文字と小文字を区別"), {8, 64, 145, 17});
    FCaseBox->setChecked(true);
    FEnterBox = MakeCheckBox("EnterBox", QStringLiteral("エンターキーで文字列をリストに追加"), {8, 86, 217, 17});
    FFindNextBox = MakeCheckBox("FindNextBox", QStringLiteral("次を検索時に文字列をリストに追加"), {8, 108, 209, 17});

    FDirectionGroup = Place(new QGroupBox(QStringLiteral("検索方向"), FWindow.get()), {228, 72, 65, 49});
    FDirectionGroup->setObjectName(QStringLiteral("DirectionGroup"));
    FUpButton = Place(new QRadioButton(QStringLiteral("上へ"), FDirectionGroup), UpBounds);
    FUpButton->setObjectName(QStringLiteral("UpButton"));
    FDownButton = Place(new QRadioButton(QStringLiteral("下へ"), FDirectionGroup), DownBounds);
    FDownButton->setObjectName(QStringLiteral("DownButton"));
    FDownButton->setChecked(true);

    FFindNextButton = MakeButton("FindNextButton", QStringLiteral("次を検索"), {309, 64, 84, 21});
    FReplaceFindButton = MakeButton("ReplaceFindButton", QStringLiteral("置換して次に"), {309, 92, 84, 21});
    FReplaceAllButton = MakeButton("ReplaceAllButton", QStringLiteral("すべて置換"), {309, 120, 84, 21});
    FCancelButton = MakeButton("CancelButton", QStringLiteral("キャンセル"), {309, 148, 84, 21});
    FDeleteButton = MakeButton("DeleteButton", QStringLiteral("削除"), {8, 148, 75, 21});
    FClearButton = MakeButton("ClearButton", QStringLiteral("クリアー"), {96, 148, 75, 21});
    // A click must leave the keyboard focus in the box the user was working
    // in, or Delete and Clear could never reach the replace box.
    FDeleteButton->setFocusPolicy(Qt::TabFocus);
    FClearButton->setFocusPolicy(Qt::TabFocus);

    ArrangeControls();
}

void TReplaceDialogBox::ArrangeControls()
{
    const int h = DialogLayout::FontHeight(FWindow.get());
    FWindow->setFixedSize(DialogLayout::Scaled(ClientBase, h));
    for (const auto& [widget, bounds] : FLayout)
        widget->setGeometry(DialogLayout::Scaled(bounds, h));
}

void TReplaceDialogBox::ConnectEvents()
{
    connect(FFindNextButton, &QPushButton::clicked, this, &TReplaceDialogBox::FindNextClick);
    FFindBox->OnEnter = [this] { FindBoxEnter(); };
    FFindBox->OnChange = [this] { DoChangeFindText(); };
    connect(FReplaceFindButton, &QPushButton::clicked, this, &TReplaceDialogBox::DoReplaceFind);
    connect(FReplaceAllButton, &QPushButton::clicked, this, &TReplaceDialogBox::DoReplaceAll);
    FReplaceBox->OnEnter = [this] { ReplaceBoxEnter(); };
    FReplaceBox->OnChange = [this] { DoChangeReplaceText(); };
    connect(FCancelButton, &QPushButton::clicked, this, &TReplaceDialogBox::Close);
    connect(FDeleteButton, &QPushButton::clicked, this, [this] { FocusedBox().DeleteEntry(); });
    connect(FClearButton, &QPushButton::clicked, this, [this] { FocusedBox().ClearHistory(); });
    connect(FCaseBox, &QCheckBox::clicked, this, &TReplaceDialogBox::DoChangeDivision);
    connect(FEnterBox, &QCheckBox::clicked, this, [this](bool checked) { FEOption = checked; });
    connect(FFindNextBox, &QCheckBox::clicked, this, [this](bool checked) { FFOption = checked; });
    // The newly chosen item reports the change, once per change, whether by
    // mouse or by the arrow keys.
    connect(FUpButton, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            DoChangeDirection();
    });
    connect(FDownButton, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            DoChangeDirection();
    });
    FWindow->OnShowWindow = [this] {
        DoShow();
        FFindBox->Box()->setFocus();
    };
    FWindow->OnCloseWindow = [this](TCloseAction& action) { DoClose(action); };
}

void TReplaceDialogBox::FindNextClick()
{
    if (FFOption)
        AddFindHistory();
    DoFind();
}

void TReplaceDialogBox::FindBoxEnter()
{
    if (FFindBox->Text().empty())
        return;
    if (FEOption)
        AddFindHistory();
    DoFind();
}

void TReplaceDialogBox::ReplaceBoxEnter()
{
    if (FEOption && !FReplaceBox->Text().empty())
        AddReplaceHistory();
}

THistoryBox& TReplaceDialogBox::FocusedBox() const
{
    return FReplaceBox->HasFocus() ? *FReplaceBox : *FFindBox;
}

void TReplaceDialogBox::AddFindHistory()
{
    FFindBox->AddHistory();
}

void TReplaceDialogBox::AddReplaceHistory()
{
    FReplaceBox->AddHistory();
}

// ---- properties ----

std::string TReplaceDialogBox::Title() const
{
    return CodePage::FromQString(FWindow->windowTitle());
}

void TReplaceDialogBox::SetTitle(const std::string& value)
{
    FWindow->setWindowTitle(CodePage::ToQString(value));
}

std::string TReplaceDialogBox::FindText() const
{
    return FFindBox->Text();
}

void TReplaceDialogBox::SetFindText(const std::string& value)
{
    FFindBox->SetText(value);
}

int TReplaceDialogBox::FindItemIndex() const
{
    return FFindBox->ItemIndex();
}

void TReplaceDialogBox::SetFindItemIndex(int value)
{
    FFindBox->SetItemIndex(value);
}

std::string TReplaceDialogBox::ReplaceText() const
{
    return FReplaceBox->Text();
}

void TReplaceDialogBox::SetReplaceText(const std::string& value)
{
    FReplaceBox->SetText(value);
}

int TReplaceDialogBox::ReplaceItemIndex() const
{
    return FReplaceBox->ItemIndex();
}

void TReplaceDialogBox::SetReplaceItemIndex(int value)
{
    FReplaceBox->SetItemIndex(value);
}

bool TReplaceDialogBox::Direction() const
{
    return FDownButton->isChecked();
}

void TReplaceDialogBox::SetDirection(bool value)
{
    {
        const QSignalBlocker up(FUpButton), down(FDownButton);
        (value ? FDownButton : FUpButton)->setChecked(true);
    }
    DoChangeDirection();
}

bool TReplaceDialogBox::Division() const
{
    return FCaseBox->isChecked();
}

void TReplaceDialogBox::SetDivision(bool value)
{
    FCaseBox->setChecked(value);
    DoChangeDivision();
}

void TReplaceDialogBox::SetEOption(bool value)
{
    FEOption = value;
    FEnterBox->setChecked(value);
}

void TReplaceDialogBox::SetFOption(bool value)
{
    FFOption = value;
    FFindNextBox->setChecked(value);
}

int TReplaceDialogBox::Size() const
{
    return DialogLayout::FontHeight(FWindow.get());
}

void TReplaceDialogBox::SetSize(int value)
{
    if (value < 10 || value > 20)
        return;
    DialogLayout::SetFontHeight(FWindow.get(), value);
    ArrangeControls();
}

TComboStrings& TReplaceDialogBox::FindList() const
{
    return FFindBox->Items();
}

TComboStrings& TReplaceDialogBox::ReplaceList() const
{
    return FReplaceBox->Items();
}

void TReplaceDialogBox::SetPosition(const QPoint& point)
{
    FWindow->move(point);
}

QWidget* TReplaceDialogBox::Window() const
{
    return FWindow.get();
}

// ---- showing and closing ----

void TReplaceDialogBox::Close()
{
    FWindow->close();
}

void TReplaceDialogBox::Hide()
{
    FWindow->hide();
}

void TReplaceDialogBox::Show()
{
    // A window that is open already comes to the front instead.
    if (FWindow->isVisible())
        FWindow->raise();
    FWindow->show();
    FWindow->activateWindow();
}

void TReplaceDialogBox::Execute()
{
    Show();
}

// ---- dispatch ----

void TReplaceDialogBox::DoFind()
{
    if (OnFind)
        OnFind(this);
}

void TReplaceDialogBox::DoReplaceFind()
{
    if (OnReplaceFind)
        OnReplaceFind(this);
}

void TReplaceDialogBox::DoReplaceAll()
{
    if (OnReplaceAll)
        OnReplaceAll(this);
}

void TReplaceDialogBox::DoChangeFindText()
{
    if (OnChangeFindText)
        OnChangeFindText(this);
}

void TReplaceDialogBox::DoChangeReplaceText()
{
    if (OnChangeReplaceText)
        OnChangeReplaceText(this);
}

void TReplaceDialogBox::DoChangeDirection()
{
    if (OnChangeDirection)
        OnChangeDirection(this);
}

void TReplaceDialogBox::DoChangeDivision()
{
    if (OnChangeDivision)
        OnChangeDivision(this);
}

void TReplaceDialogBox::DoShow()
{
    if (OnShow)
        OnShow(this);
}

void TReplaceDialogBox::DoClose(TCloseAction& action)
{
    if (OnClose)
        OnClose(this, action);
}
