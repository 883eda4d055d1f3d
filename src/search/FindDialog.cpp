#include "search/FindDialog.h"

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

constexpr QSize ClientBase{392, 140};
// The direction items inside their group, below its caption.
constexpr TBaseBounds UpBounds{6, 16, 55, 15};
constexpr TBaseBounds DownBounds{6, 32, 55, 15};

} // namespace

TFindDialogBox::TFindDialogBox(QObject* AOwner) : QObject(AOwner)
{
    BuildForm();
    ConnectEvents();
}

TFindDialogBox::~TFindDialogBox()
{
    // The history box watches the window's combo box; it goes first.
    FFindBox.reset();
    FWindow.reset();
}

template <class Widget>
Widget* TFindDialogBox::Place(Widget* widget, TBaseBounds bounds)
{
    FLayout.emplace_back(widget, bounds);
    return widget;
}

QPushButton* TFindDialogBox::MakeButton(const char* name, const QString& caption, TBaseBounds bounds)
{
    auto* button = Place(new QPushButton(caption, FWindow.get()), bounds);
    button->setObjectName(QString::fromLatin1(name));
    // No button is a default button: Enter means nothing to the window.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QCheckBox* TFindDialogBox::MakeCheckBox(const char* name, const QString& caption, TBaseBounds bounds)
{
    auto* box = Place(new QCheckBox(caption, FWindow.get()), bounds);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

void TFindDialogBox::BuildForm()
{
    FWindow = std::make_unique<TDialogWindow>();
    FWindow->setObjectName(QStringLiteral("FindDialogBoxWindow"));
    FWindow->setWindowTitle(QStringLiteral("検索"));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        FWindow->move(screen->geometry().width() / 2, screen->geometry().height() / 2);

    auto* label = Place(new QLabel(QStringLiteral("検索文字列 : "), FWindow.get()), {8, 12, 70, 12});
    label->setObjectName(QStringLiteral("FindLabel"));
    auto* findCombo = Place(new QComboBox(FWindow.get()), {80, 8, 305, 20});
    findCombo->setObjectName(QStringLiteral("FindBox"));
    FFindBox = std::make_unique<THistoryBox>(findCombo);
    label->setBuddy(findCombo);

    FCaseBox = MakeCheckBox("CaseBox", QStringLiteral("大文字と小文字を区別"), {8, 36, 145, 17});
    FCaseBox->setChecked(true);
    FEnterBox = MakeCheckBox("EnterBox", QStringLiteral("エンターキーで文字列をリストに追加"), {8, 58, 217, 17});
    FFindNextBox = MakeCheckBox("FindNextBox", QStringLiteral("次を検索時に文字列をリストに追加"), {8, 80, 209, 17});

    FDirectionGroup = Place(new QGroupBox(QStringLiteral("検索方向"), FWindow.get()), {228, 40, 65, 49});
    FDirectionGroup->setObjectName(QStringLiteral("DirectionGroup"));
    FUpButton = Place(new QRadioButton(QStringLiteral("上へ"), FDirectionGroup), UpBounds);
    FUpButton->setObjectName(QStringLiteral("UpButton"));
    FDownButton = Place(new QRadioButton(QStringLiteral("下へ"), FDirectionGroup), DownBounds);
    FDownButton->setObjectName(QStringLiteral("DownButton"));
    FDownButton->setChecked(true);

    FFindNextButton = MakeButton("FindNextButton", QStringLiteral("次を検索"), {309, 40, 75, 21});
    FCancelButton = MakeButton("CancelButton", QStringLiteral("キャンセル"), {309, 72, 75, 21});
    FDeleteButton = MakeButton("DeleteButton", QStringLiteral("削除"), {8, 108, 75, 21});
    FClearButton = MakeButton("ClearButton", QStringLiteral("クリアー"), {96, 108, 75, 21});
    // A click leaves the keyboard focus where the user was typing.
    FDeleteButton->setFocusPolicy(Qt::TabFocus);
    FClearButton->setFocusPolicy(Qt::TabFocus);

    ArrangeControls();
}

void TFindDialogBox::ArrangeControls()
{
    const int h = DialogLayout::FontHeight(FWindow.get());
    FWindow->setFixedSize(DialogLayout::Scaled(ClientBase, h));
    for (const auto& [widget, bounds] : FLayout)
        widget->setGeometry(DialogLayout::Scaled(bounds, h));
}

void TFindDialogBox::ConnectEvents()
{
    connect(FFindNextButton, &QPushButton::clicked, this, &TFindDialogBox::FindNextClick);
    FFindBox->OnEnter = [this] { FindBoxEnter(); };
    FFindBox->OnChange = [this] { DoChangeFindText(); };
    connect(FCancelButton, &QPushButton::clicked, this, &TFindDialogBox::Close);
    connect(FDeleteButton, &QPushButton::clicked, this, [this] { FFindBox->DeleteEntry(); });
    connect(FClearButton, &QPushButton::clicked, this, [this] { FFindBox->ClearHistory(); });
    connect(FCaseBox, &QCheckBox::clicked, this, &TFindDialogBox::DoChangeDivision);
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

void TFindDialogBox::FindNextClick()
{
    if (FFOption)
        AddFindHistory();
    DoFind();
}

void TFindDialogBox::FindBoxEnter()
{
    if (FFindBox->Text().empty())
        return;
    if (FEOption)
        AddFindHistory();
    DoFind();
}

void TFindDialogBox::AddFindHistory()
{
    FFindBox->AddHistory();
}

// ---- properties ----

std::string TFindDialogBox::Title() const
{
    return CodePage::FromQString(FWindow->windowTitle());
}

void TFindDialogBox::SetTitle(const std::string& value)
{
    FWindow->setWindowTitle(CodePage::ToQString(value));
}

std::string TFindDialogBox::FindText() const
{
    return FFindBox->Text();
}

void TFindDialogBox::SetFindText(const std::string& value)
{
    FFindBox->SetText(value);
}

int TFindDialogBox::FindItemIndex() const
{
    return FFindBox->ItemIndex();
}

void TFindDialogBox::SetFindItemIndex(int value)
{
    FFindBox->SetItemIndex(value);
}

bool TFindDialogBox::Direction() const
{
    return FDownButton->isChecked();
}

void TFindDialogBox::SetDirection(bool value)
{
    {
        const QSignalBlocker up(FUpButton), down(FDownButton);
        (value ? FDownButton : FUpButton)->setChecked(true);
    }
    DoChangeDirection();
}

bool TFindDialogBox::Division() const
{
    return FCaseBox->isChecked();
}

void TFindDialogBox::SetDivision(bool value)
{
    FCaseBox->setChecked(value);
    DoChangeDivision();
}

void TFindDialogBox::SetEOption(bool value)
{
    FEOption = value;
    FEnterBox->setChecked(value);
}

void TFindDialogBox::SetFOption(bool value)
{
    FFOption = value;
    FFindNextBox->setChecked(value);
}

int TFindDialogBox::Size() const
{
    return DialogLayout::FontHeight(FWindow.get());
}

void TFindDialogBox::SetSize(int value)
{
    if (value < 10 || value > 20)
        return;
    DialogLayout::SetFontHeight(FWindow.get(), value);
    ArrangeControls();
}

TComboStrings& TFindDialogBox::FindList() const
{
    return FFindBox->Items();
}

void TFindDialogBox::SetPosition(const QPoint& point)
{
    FWindow->move(point);
}

QWidget* TFindDialogBox::Window() const
{
    return FWindow.get();
}

// ---- showing and closing ----

void TFindDialogBox::Close()
{
    FWindow->close();
}

void TFindDialogBox::Hide()
{
    FWindow->hide();
}

void TFindDialogBox::Show()
{
    // A window that is open already comes to the front instead.
    if (FWindow->isVisible())
        FWindow->raise();
    FWindow->show();
    FWindow->activateWindow();
}

void TFindDialogBox::Execute()
{
    Show();
}

// ---- dispatch ----

void TFindDialogBox::DoFind()
{
    if (OnFind)
        OnFind(this);
}

void TFindDialogBox::DoChangeFindText()
{
    if (OnChangeFindText)
        OnChangeFindText(this);
}

void TFindDialogBox::DoChangeDirection()
{
    if (OnChangeDirection)
        OnChangeDirection(this);
}

void TFindDialogBox::DoChangeDivision()
{
    if (OnChangeDivision)
        OnChangeDivision(this);
}

void TFindDialogBox::DoShow()
{
    if (OnShow)
        OnShow(this);
}

void TFindDialogBox::DoClose(TCloseAction& action)
{
    if (OnClose)
        OnClose(this, action);
}
