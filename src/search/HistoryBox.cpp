#include "search/HistoryBox.h"

#include "platform/CodePage.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

THistoryBox::THistoryBox(QComboBox* box) : FBox(box), FItems(box)
{
    FBox->setEditable(true);
    FBox->setInsertPolicy(QComboBox::NoInsert);
    // The original box never completes a text the user is typing; a search
    // for "ab" must not turn into a search for "abc" from the history.
    FBox->setCompleter(nullptr);
    // The combo box is the line edit's focus proxy: the keys a user types
    // reach the combo box, which hands them to its line edit by a direct
    // call that no filter on the line edit sees.
    FBox->installEventFilter(this);
    connect(FBox->lineEdit(), &QLineEdit::textEdited, this, &THistoryBox::TextEdited);
    connect(FBox, &QComboBox::activated, this, [this](int) {
        if (OnChange)
            OnChange();
    });
}

namespace {

// Shift-JIS keeps the forms without a code page, which follow the lead
// bytes in effect.
QString Shown(TCodePageId cp, std::string_view bytes)
{
    return cp == TCodePageId::ShiftJis ? CodePage::ToQString(bytes) : CodePage::ToQString(cp, bytes);
}

std::string Encoded(TCodePageId cp, const QString& text, int* unmappable = nullptr)
{
    return cp == TCodePageId::ShiftJis ? CodePage::FromQString(text, unmappable)
                                       : CodePage::FromQString(cp, text, unmappable);
}

} // namespace

void THistoryBox::SetCodePage(TCodePageId cp)
{
    if (cp == CodePage())
        return;
    const bool selected = FBox->currentIndex() >= 0;
    const std::string text = Text();
    const std::string bytes = Encoded(cp, Shown(CodePage(), text));
    FItems.SetCodePage(cp);
    const int index = selected ? FItems.IndexOf(bytes) : -1;
    if (index >= 0 && FItems.Strings(index) == bytes)
        SetItemIndex(index);
    else
        SetText(bytes);
}

std::string THistoryBox::Text() const
{
    const QString shown = FBox->currentText();
    const int index = FBox->currentIndex();
    if (index >= 0 && shown == FBox->itemText(index))
        return FItems.Strings(index);
    if (shown == FShown)
        return FBytes;
    return Encoded(CodePage(), shown);
}

void THistoryBox::SetText(const std::string& text)
{
    FBytes = text;
    FShown = Shown(CodePage(), text);
    const int index = FBox->currentIndex();
    if (index >= 0 && FItems.Strings(index) != text)
        FBox->setCurrentIndex(-1);
    FBox->setEditText(FShown);
}

int THistoryBox::ItemIndex() const
{
    return FBox->currentIndex();
}

void THistoryBox::SetItemIndex(int index)
{
    if (index < -1 || index >= FItems.Count())
        return;
    FBox->setCurrentIndex(index);
    if (index < 0) {
        FBox->setEditText(QString());
        return;
    }
    FBytes = FItems.Strings(index);
    FShown = FBox->itemText(index);
    // Selecting the entry that is selected already leaves a different text
    // in the field; selecting means showing it.
    FBox->setEditText(FShown);
}

void THistoryBox::AddHistory()
{
    const std::string text = Text();
    // An empty search text is no history entry (the owner would write it
    // out as an empty line).
    if (text.empty())
        return;
    const int found = FItems.IndexOf(text);
    if (found < 0)
        FItems.Insert(0, text);
    else if (found > 0)
        FItems.Move(found, 0);
    if (ItemIndex() != 0 || Text() != FItems.Strings(0))
        SetItemIndex(0);
}

void THistoryBox::DeleteEntry()
{
    int index = ItemIndex();
    if (index < 0)
        index = FItems.IndexOf(Text());
    if (index >= 0) {
        FItems.Delete(index);
        if (index == FItems.Count())
            --index;
    }
    SetItemIndex(index);
}

void THistoryBox::ClearHistory()
{
    FItems.Clear();
    SetItemIndex(-1);
}

bool THistoryBox::HasFocus() const
{
    return FBox->hasFocus() || FBox->lineEdit()->hasFocus() || (FBox->view() && FBox->view()->hasFocus());
}

bool THistoryBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && OnEnter)
            OnEnter();
    }
    return QObject::eventFilter(watched, event);
}

void THistoryBox::TextEdited(const QString& text)
{
    QLineEdit* edit = FBox->lineEdit();
    int unmappable = 0;
    const TCodePageId cp = CodePage();
    const std::string bytes = Encoded(cp, text, &unmappable);
    if (unmappable > 0) {
        const int cursor = static_cast<int>(Shown(cp, Encoded(cp, text.left(edit->cursorPosition()))).size());
        ReplaceEditText(Shown(cp, bytes), cursor);
        if (OnUnmappable)
            OnUnmappable(unmappable);
    }
    const int index = FBox->currentIndex();
    if (index >= 0 && FBox->currentText() != FBox->itemText(index))
        ReplaceEditText(FBox->currentText(), edit->cursorPosition());
    if (OnChange)
        OnChange();
}

// Sets the field's text without selecting an entry and without reporting a
// user change.
void THistoryBox::ReplaceEditText(const QString& text, int cursor)
{
    FBox->setCurrentIndex(-1);
    FBox->setEditText(text);
    FBox->lineEdit()->setCursorPosition(cursor);
}
