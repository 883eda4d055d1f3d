#include "search/SearchDialogBox.h"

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

#include <algorithm>
#include <map>

using DialogLayout::TBaseBounds;

namespace {

// The direction items inside their group, below its caption.
constexpr TBaseBounds UpBounds{6, 16, 55, 15};
constexpr TBaseBounds DownBounds{6, 32, 55, 15};

} // namespace

TSearchDialogBox::TSearchDialogBox(QObject* AOwner) : QObject(AOwner) {}

TSearchDialogBox::~TSearchDialogBox()
{
    // The history box watches the window's combo box; it goes first.
    FFindBox.reset();
    FWindow.reset();
}

QPushButton* TSearchDialogBox::MakeButton(const char* name, const char* caption, TBaseBounds bounds)
{
    auto* button = Place(new QPushButton(QString::fromUtf8(caption), FWindow.get()), bounds);
    button->setObjectName(QString::fromLatin1(name));
    // No button is a default button: Enter means nothing to the window.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QCheckBox* TSearchDialogBox::MakeCheckBox(const char* name, const char* caption, TBaseBounds bounds)
{
    auto* box = Place(new QCheckBox(QString::fromUtf8(caption), FWindow.get()), bounds);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

std::unique_ptr<THistoryBox> TSearchDialogBox::MakeHistoryBox(const char* labelName, const char* caption,
                                                              TBaseBounds labelBounds, const char* boxName,
                                                              TBaseBounds boxBounds)
{
    auto* label = Place(new QLabel(QString::fromUtf8(caption), FWindow.get()), labelBounds);
    label->setObjectName(QString::fromLatin1(labelName));
    auto* combo = Place(new QComboBox(FWindow.get()), boxBounds);
    combo->setObjectName(QString::fromLatin1(boxName));
    label->setBuddy(combo);
    auto box = std::make_unique<THistoryBox>(combo);
    box->OnUnmappable = [this](int count) {
        if (OnUnmappable)
            OnUnmappable(this, count);
    };
    return box;
}

void TSearchDialogBox::Build(const TSearchDialogForm& form)
{
    FClientBase = form.ClientBase;
    FWindow = std::make_unique<TDialogWindow>();
    FWindow->setObjectName(QString::fromLatin1(form.WindowName));
    FWindow->setWindowTitle(QString::fromUtf8(form.Caption));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        FWindow->move(screen->geometry().width() / 2, screen->geometry().height() / 2);

    // Creation order is the tab order.
    FFindBox = MakeHistoryBox("FindLabel", "検索文字列 : ", form.FindLabel, "FindBox", form.FindBox);
    AddTextBoxes();
    BuildOptions(form);
    BuildDirectionGroup(form);
    FFindNextButton = MakeButton("FindNextButton", "次を検索", form.FindNextButton);
    AddCommandButtons();
    FCancelButton = MakeButton("CancelButton", "キャンセル", form.CancelButton);
    FDeleteButton = MakeButton("DeleteButton", "削除", form.DeleteButton);
    FClearButton = MakeButton("ClearButton", "クリアー", form.ClearButton);
    // A click must leave the keyboard focus in the box the user was working
    // in, or Delete and Clear could never reach any box but the find box.
    FDeleteButton->setFocusPolicy(Qt::TabFocus);
    FClearButton->setFocusPolicy(Qt::TabFocus);

    ArrangeControls();
    ConnectEvents();
    // The window is no child of the owner's (its shortcuts must not fire
    // here), so it would outlive the owner's window and keep the program
    // running: it goes when the owner's window goes.
    if (auto* owner = qobject_cast<QWidget*>(parent()))
        owner->installEventFilter(this);
}

bool TSearchDialogBox::eventFilter(QObject* watched, QEvent* event)
{
    // A window minimised by the user is hidden spontaneously; closed, it is
    // hidden by the program.
    if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous())
        Hide();
    return QObject::eventFilter(watched, event);
}

void TSearchDialogBox::BuildOptions(const TSearchDialogForm& form)
{
    FCaseBox = MakeCheckBox("CaseBox", "大文字と小文字を区別", form.CaseBox);
    FCaseBox->setChecked(true);
    FEnterBox = MakeCheckBox("EnterBox", "エンターキーで文字列をリストに追加", form.EnterBox);
    FFindNextBox = MakeCheckBox("FindNextBox", "次を検索時に文字列をリストに追加", form.FindNextBox);
}

void TSearchDialogBox::BuildDirectionGroup(const TSearchDialogForm& form)
{
    auto* group = Place(new QGroupBox(QStringLiteral("検索方向"), FWindow.get()), form.DirectionGroup);
    group->setObjectName(QStringLiteral("DirectionGroup"));
    FUpButton = Place(new QRadioButton(QStringLiteral("上へ"), group), UpBounds);
    FUpButton->setObjectName(QStringLiteral("UpButton"));
    FDownButton = Place(new QRadioButton(QStringLiteral("下へ"), group), DownBounds);
    FDownButton->setObjectName(QStringLiteral("DownButton"));
    FDownButton->setChecked(true);
}

// The base sizes are drawn for one font; a font whose texts run wider
// (another family at the same height) grows the controls that would cut
// their texts off, and the window with them.
void TSearchDialogBox::ArrangeControls()
{
    const int h = DialogLayout::FontHeight(FWindow.get());
    const QSize client = DialogLayout::Scaled(FClientBase, h);
    // The items of a group first, inside it: the group then needs room for
    // them with the margin its base bounds give them.
    std::map<QWidget*, std::vector<size_t>> byParent;
    for (size_t i = 0; i < FLayout.size(); ++i)
        byParent[FLayout[i].first->parentWidget()].push_back(i);
    std::vector<DialogLayout::TStretched> placed(FLayout.size());
    for (size_t i = 0; i < FLayout.size(); ++i)
        placed[i] = {DialogLayout::Scaled(FLayout[i].second, h), DialogLayout::NeededWidth(FLayout[i].first)};
    std::map<QWidget*, int> groupNeeds;
    for (const auto& [parent, members] : byParent) {
        if (parent == FWindow.get())
            continue;
        std::vector<DialogLayout::TStretched> items;
        int baseRight = 0;
        for (size_t i : members) {
            items.push_back(placed[i]);
            baseRight = std::max(baseRight, placed[i].Bounds.right() + 1);
        }
        const auto own = std::find_if(FLayout.begin(), FLayout.end(), [&](const auto& e) { return e.first == parent; });
        const int groupWidth = own != FLayout.end() ? DialogLayout::Scaled(own->second, h).width() : baseRight;
        const int width = DialogLayout::StretchWidths(items, groupWidth);
        for (size_t k = 0; k < members.size(); ++k)
            placed[members[k]] = items[k];
        groupNeeds[parent] = width;
    }
    std::vector<size_t> topLevel = byParent[FWindow.get()];
    std::vector<DialogLayout::TStretched> row;
    for (size_t i : topLevel) {
        if (const auto need = groupNeeds.find(FLayout[i].first); need != groupNeeds.end())
            placed[i].Needed = std::max(placed[i].Needed, need->second);
        row.push_back(placed[i]);
    }
    const int width = DialogLayout::StretchWidths(row, client.width());
    for (size_t k = 0; k < topLevel.size(); ++k)
        placed[topLevel[k]] = row[k];
    FWindow->setFixedSize(width, client.height());
    for (size_t i = 0; i < FLayout.size(); ++i)
        FLayout[i].first->setGeometry(placed[i].Bounds);
}

void TSearchDialogBox::ConnectEvents()
{
    connect(FFindNextButton, &QPushButton::clicked, this, &TSearchDialogBox::FindNextClick);
    FFindBox->OnEnter = [this] { FindBoxEnter(); };
    FFindBox->OnChange = [this] { DoChangeFindText(); };
    connect(FCancelButton, &QPushButton::clicked, this, &TSearchDialogBox::Close);
    connect(FDeleteButton, &QPushButton::clicked, this, [this] { EditedBox().DeleteEntry(); });
    connect(FClearButton, &QPushButton::clicked, this, [this] { EditedBox().ClearHistory(); });
    connect(FCaseBox, &QCheckBox::clicked, this, &TSearchDialogBox::DoChangeDivision);
    connect(FEnterBox, &QCheckBox::clicked, this, [this](bool checked) { FEOption = checked; });
    connect(FFindNextBox, &QCheckBox::clicked, this, [this](bool checked) { FFOption = checked; });
    // The newly chosen item reports the change, once per change, whether by
    // mouse or by the arrow keys.
    for (QRadioButton* item : {FUpButton, FDownButton})
        connect(item, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                DoChangeDirection();
        });
    FWindow->OnShowWindow = [this] {
        DoShow();
        FFindBox->Box()->setFocus();
    };
    FWindow->OnCloseWindow = [this](TCloseAction& action) { DoClose(action); };
}

THistoryBox& TSearchDialogBox::EditedBox() const
{
    return *FFindBox;
}

void TSearchDialogBox::FindNextClick()
{
    if (FFOption)
        AddFindHistory();
    DoFind();
}

void TSearchDialogBox::FindBoxEnter()
{
    if (FFindBox->Text().empty())
        return;
    if (FEOption)
        AddFindHistory();
    DoFind();
}

void TSearchDialogBox::AddFindHistory()
{
    FFindBox->AddHistory();
}

// ---- properties ----

std::string TSearchDialogBox::Title() const
{
    return CodePage::FromQString(FWindow->windowTitle());
}

void TSearchDialogBox::SetTitle(const std::string& value)
{
    FWindow->setWindowTitle(CodePage::ToQString(value));
}

std::string TSearchDialogBox::FindText() const
{
    return FFindBox->Text();
}

void TSearchDialogBox::SetFindText(const std::string& value)
{
    FFindBox->SetText(value);
}

int TSearchDialogBox::FindItemIndex() const
{
    return FFindBox->ItemIndex();
}

void TSearchDialogBox::SetFindItemIndex(int value)
{
    FFindBox->SetItemIndex(value);
}

bool TSearchDialogBox::Direction() const
{
    return FDownButton->isChecked();
}

void TSearchDialogBox::SetDirection(bool value)
{
    {
        const QSignalBlocker up(FUpButton), down(FDownButton);
        (value ? FDownButton : FUpButton)->setChecked(true);
    }
    DoChangeDirection();
}

bool TSearchDialogBox::Division() const
{
    return FCaseBox->isChecked();
}

void TSearchDialogBox::SetDivision(bool value)
{
    FCaseBox->setChecked(value);
    DoChangeDivision();
}

void TSearchDialogBox::SetEOption(bool value)
{
    FEOption = value;
    FEnterBox->setChecked(value);
}

void TSearchDialogBox::SetFOption(bool value)
{
    FFOption = value;
    FFindNextBox->setChecked(value);
}

int TSearchDialogBox::Size() const
{
    return DialogLayout::FontHeight(FWindow.get());
}

void TSearchDialogBox::SetSize(int value)
{
    if (value < 10 || value > 20)
        return;
    DialogLayout::SetFontHeight(FWindow.get(), value);
    ArrangeControls();
}

void TSearchDialogBox::SetCodePage(TCodePageId cp)
{
    FFindBox->SetCodePage(cp);
}

TComboStrings& TSearchDialogBox::FindList() const
{
    return FFindBox->Items();
}

void TSearchDialogBox::SetPosition(const QPoint& point)
{
    FWindow->move(point);
}

QWidget* TSearchDialogBox::Window() const
{
    return FWindow.get();
}

// ---- showing and closing ----

void TSearchDialogBox::Close()
{
    FWindow->close();
}

void TSearchDialogBox::Hide()
{
    FWindow->hide();
}

void TSearchDialogBox::Show()
{
    // A window that is open already comes to the front instead, with the
    // keyboard in the find box as when it opens: what the user types next is
    // the search text, wherever the focus was left in the window.
    const bool open = FWindow->isVisible();
    if (open)
        FWindow->raise();
    FWindow->show();
    FWindow->activateWindow();
    if (open)
        FFindBox->Box()->setFocus();
}

void TSearchDialogBox::Execute()
{
    Show();
}

// ---- dispatch ----

void TSearchDialogBox::Raise(const TNotifyEvent& event)
{
    if (event)
        event(this);
}

void TSearchDialogBox::DoFind()
{
    Raise(OnFind);
}

void TSearchDialogBox::DoChangeFindText()
{
    Raise(OnChangeFindText);
}

void TSearchDialogBox::DoChangeDirection()
{
    Raise(OnChangeDirection);
}

void TSearchDialogBox::DoChangeDivision()
{
    Raise(OnChangeDivision);
}

void TSearchDialogBox::DoShow()
{
    Raise(OnShow);
}

void TSearchDialogBox::DoClose(TCloseAction& action)
{
    if (OnClose)
        OnClose(this, action);
}
