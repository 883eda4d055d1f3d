/*
 * Extends the shared search dialog with a replacement text, its history and two commands. The
 * constructor first runs Build, during which the replace box and the extra buttons come into
 * being, and then connects their events, which needs those controls to exist. User actions leave
 * through Raise as events, while the text, index and list accessors pass straight to the replace
 * box.
 */
#include "search/ReplaceDialog.h"

#include "search/HistoryBox.h"

#include <QPushButton>

using DialogLayout::TBaseBounds;

namespace {

// The find box and the right-hand buttons share one right edge: 80 + 313 and 309 + 84 both give
// 393, inside the client width of 400.
const TSearchDialogForm ReplaceForm{
    .WindowName = "ReplaceDialogBoxWindow",
    .Caption = "置換",
    .ClientBase = {400, 180},
    .FindLabel = {8, 12, 70, 12},
    .FindBox = {80, 8, 313, 20},
    .CaseBox = {8, 64, 145, 17},
    .EnterBox = {8, 86, 217, 17},
    .FindNextBox = {8, 108, 209, 17},
    .DirectionGroup = {228, 72, 65, 49},
    .FindNextButton = {309, 64, 84, 21},
    .CancelButton = {309, 148, 84, 21},
    .DeleteButton = {8, 148, 75, 21},
    .ClearButton = {96, 148, 75, 21},
};

// These fill the gaps ReplaceForm leaves: the replace row lies 28 below the find row, and the
// right-hand buttons step by 28 from 64 through 92 and 120 to 148.
constexpr TBaseBounds ReplaceLabelBounds{8, 40, 70, 12};
constexpr TBaseBounds ReplaceBoxBounds{80, 36, 313, 20};
constexpr TBaseBounds ReplaceFindBounds{309, 92, 84, 21};
constexpr TBaseBounds ReplaceAllBounds{309, 120, 84, 21};

} // namespace

TReplaceDialogBox::TReplaceDialogBox(QObject* AOwner) : TSearchDialogBox(AOwner)
{
    Build(ReplaceForm);
    ConnectEvents();
}

// The replace box, a member of this class, goes before the base class
// destroys the window whose combo box it watches.
TReplaceDialogBox::~TReplaceDialogBox() = default;

void TReplaceDialogBox::AddTextBoxes()
{
    FReplaceBox = MakeHistoryBox("ReplaceLabel", "置換文字列 : ", ReplaceLabelBounds, "ReplaceBox", ReplaceBoxBounds);
}

void TReplaceDialogBox::AddCommandButtons()
{
    FReplaceFindButton = MakeButton("ReplaceFindButton", "置換して次に", ReplaceFindBounds);
    FReplaceAllButton = MakeButton("ReplaceAllButton", "すべて置換", ReplaceAllBounds);
}

void TReplaceDialogBox::ConnectEvents()
{
    connect(FReplaceFindButton, &QPushButton::clicked, this, &TReplaceDialogBox::DoReplaceFind);
    connect(FReplaceAllButton, &QPushButton::clicked, this, &TReplaceDialogBox::DoReplaceAll);
    FReplaceBox->OnEnter = [this] { ReplaceBoxEnter(); };
    FReplaceBox->OnChange = [this] { DoChangeReplaceText(); };
}

void TReplaceDialogBox::ReplaceBoxEnter()
{
    // Enter stores the text only while EOption is on; a text already in the history moves to its
    // top.
    if (EOption() && !FReplaceBox->Text().empty())
        AddReplaceHistory();
}

THistoryBox& TReplaceDialogBox::EditedBox() const
{
    // Focus in the drop-down list counts too; with focus in neither box, the find box is the
    // answer.
    return FReplaceBox->HasFocus() ? *FReplaceBox : FindBox();
}

void TReplaceDialogBox::AddReplaceHistory()
{
    FReplaceBox->AddHistory();
}

void TReplaceDialogBox::SetCodePage(TCodePageId cp)
{
    // Both boxes must change together, or the search and replacement texts would be in different
    // encodings.
    TSearchDialogBox::SetCodePage(cp);
    FReplaceBox->SetCodePage(cp);
}

// ---- properties ----

std::string TReplaceDialogBox::ReplaceText() const
{
    return FReplaceBox->Text();
}

void TReplaceDialogBox::SetReplaceText(const std::string& value)
{
    // Setting the text from code does not raise OnChangeReplaceText, which follows user edits
    // only.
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

TComboStrings& TReplaceDialogBox::ReplaceList() const
{
    return FReplaceBox->Items();
}

// ---- dispatch ----

void TReplaceDialogBox::DoReplaceFind()
{
    Raise(OnReplaceFind);
}

void TReplaceDialogBox::DoReplaceAll()
{
    Raise(OnReplaceAll);
}

void TReplaceDialogBox::DoChangeReplaceText()
{
    Raise(OnChangeReplaceText);
}
