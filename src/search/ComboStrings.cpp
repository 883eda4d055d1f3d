/*
 * Presents the items of a combo box as byte strings: each item carries its shown text and, under a
 * data role, the exact bytes that lookups and reads work from. Every change to the list passes
 * through KeepingText, to which the caller hands the selected item's index as it will be after the
 * change. Comparison walks two strings a whole character at a time and folds case only where the
 * bytes differ. The code page in effect decides how bytes are split, compared and shown, so it
 * must be set before items are filled in for it.
 */
#include "search/ComboStrings.h"

#include "platform/CodePage.h"
#include "platform/SysUtils.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

constexpr int BytesRole = Qt::UserRole;

QByteArray ToBytes(const std::string& text)
{
    // The explicit length keeps NUL bytes inside the text.
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// One character of a byte string: its bytes, by the lead-byte rule.
std::string_view NextChar(std::string_view text, size_t& pos)
{
    // A lead byte at the end of the text, or one without a valid trail byte after it, counts as a
    // single byte, so pos always advances and never passes the end.
    const size_t length = pos + 1 < text.size() && CodePage::IsLeadByte(static_cast<unsigned char>(text[pos]))
                                  && CodePage::IsTrailByte(static_cast<unsigned char>(text[pos + 1]))
                              ? 2
                              : 1;
    std::string_view c = text.substr(pos, length);
    pos += length;
    return c;
}

char32_t Decoded(std::string_view c)
{
    return c.size() == 2 ? CodePage::DecodePair(static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]))
                         : CodePage::DecodeSingle(static_cast<unsigned char>(c[0]));
}

char32_t Folded(char32_t c)
{
    return QChar::toCaseFolded(c);
}

// Shift-JIS keeps the forms without a code page, which follow the lead
// bytes in effect.
QString Shown(TCodePageId cp, std::string_view bytes)
{
    return cp == TCodePageId::ShiftJis ? CodePage::ToQString(bytes) : CodePage::ToQString(cp, bytes);
}

std::string_view NextChar(TCodePageId cp, std::string_view text, size_t& pos)
{
    // A length of 0 or less is taken as one byte, so that the comparing loops always move on.
    const int length = CodePage::CharLength(cp, text, pos);
    std::string_view c = text.substr(pos, length > 0 ? static_cast<size_t>(length) : 1);
    pos += c.size();
    return c;
}

} // namespace

int TComboStrings::Count() const
{
    return FBox->count();
}

void TComboStrings::CheckIndex(int index, int high) const
{
    // high is inclusive; for an empty list the callers that need an existing item pass -1, and
    // every index is refused.
    if (index < 0 || index > high)
        RaiseRangeError(index, 0, high);
}

std::string TComboStrings::Strings(int index) const
{
    CheckIndex(index, Count() - 1);
    return FBox->itemData(index, BytesRole).toByteArray().toStdString();
}

bool TComboStrings::SameText(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const std::string_view ca = NextChar(a, i);
        const std::string_view cb = NextChar(b, j);
        if (ca == cb)
            continue;
        // Different codes of one character (CP932's duplicate rows) stay
        // different; only letters that differ in case are the same.
        const char32_t ua = Decoded(ca), ub = Decoded(cb);
        if (ua == ub || Folded(ua) != Folded(ub))
            return false;
    }
    // Both strings must be used up: "ab" against "ABC" stops with i at 2 of 2 but j at 2 of 3, so
    // they differ.
    return i == a.size() && j == b.size();
}

bool TComboStrings::SameText(std::string_view a, std::string_view b, TCodePageId cp)
{
    if (cp == TCodePageId::ShiftJis)
        return SameText(a, b);
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const std::string_view ca = NextChar(cp, a, i);
        const std::string_view cb = NextChar(cp, b, j);
        if (ca == cb)
            continue;
        const char32_t ua = CodePage::Decode(cp, ca), ub = CodePage::Decode(cp, cb);
        if (ua == ub || Folded(ua) != Folded(ub))
            return false;
    }
    return i == a.size() && j == b.size();
}

void TComboStrings::SetCodePage(TCodePageId cp)
{
    if (cp == FCodePage)
        return;
    // The items are converted while FCodePage still names their old code page, and gathered apart
    // because Assign clears the box.
    std::vector<std::string> items;
    for (int i = 0; i < Count(); ++i) {
        int unmappable = 0;
        std::string bytes = CodePage::FromUnicode(cp, CodePage::ToUnicode(FCodePage, Strings(i)), &unmappable);
        if (unmappable == 0)
            items.push_back(std::move(bytes));
    }
    // Set before Assign, which decodes the new bytes for display by FCodePage.
    FCodePage = cp;
    Assign(items);
}

int TComboStrings::IndexOf(std::string_view text) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(FBox->itemData(i, BytesRole).toByteArray().toStdString(), text, FCodePage))
            return i;
    return -1;
}

// QComboBox puts the current item's text into its edit field whenever the
// current item changes, and moves the current item to a neighbour when it is
// removed; a list change must do neither. current is where the selected item
// is after the change, -1 when it is gone.
template <class Change>
void TComboStrings::KeepingText(int current, Change change)
{
    const QString text = FBox->currentText();
    QLineEdit* edit = FBox->lineEdit();
    const int cursor = edit ? edit->cursorPosition() : 0;
    change();
    // QComboBox selects the first item put into an empty list by itself; this takes that back when
    // current is -1.
    if (FBox->currentIndex() != current)
        FBox->setCurrentIndex(current);
    // Must follow the index change, which overwrites the edit field. Setting the text moves the
    // cursor to the end, hence its restoring.
    if (FBox->currentText() != text) {
        FBox->setEditText(text);
        if (edit)
            edit->setCursorPosition(cursor);
    }
}

int TComboStrings::Add(const std::string& text)
{
    Insert(Count(), text);
    return Count() - 1;
}

void TComboStrings::Insert(int index, const std::string& text)
{
    // Count() itself is allowed and appends.
    CheckIndex(index, Count());
    const int current = FBox->currentIndex();
    // With item 2 selected, an insertion at 2 pushes it to 3, while one at 3 leaves it at 2.
    KeepingText(current >= index ? current + 1 : current,
                [&] { FBox->insertItem(index, Shown(FCodePage, text), ToBytes(text)); });
}

void TComboStrings::Delete(int index)
{
    CheckIndex(index, Count() - 1);
    const int current = FBox->currentIndex();
    KeepingText(current == index ? -1 : current > index ? current - 1 : current,
                [&] { FBox->removeItem(index); });
}

void TComboStrings::Move(int from, int to)
{
    CheckIndex(from, Count() - 1);
    CheckIndex(to, Count() - 1);
    if (from == to)
        return;
    // Follows the selected item through the removal and then the insertion. With item 2 selected,
    // moving 0 to 3 gives 1, which stays as it is below 3; moving 4 to 1 leaves 2 at first, then
    // makes it 3.
    int current = FBox->currentIndex();
    if (current == from)
        current = to;
    else if (current >= 0) {
        if (current > from)
            --current;
        if (current >= to)
            ++current;
    }
    // Text and bytes are read before the removal discards them. to is the index in the finished
    // list, so it needs no correction after the removal.
    KeepingText(current, [&] {
        const QString shown = FBox->itemText(from);
        const QVariant bytes = FBox->itemData(from, BytesRole);
        FBox->removeItem(from);
        FBox->insertItem(to, shown, bytes);
    });
}

void TComboStrings::Clear()
{
    KeepingText(-1, [&] { FBox->clear(); });
}

void TComboStrings::Assign(const std::vector<std::string>& items)
{
    // No item is selected afterwards, even if the previously selected one is among the new items;
    // the edit field keeps its text.
    KeepingText(-1, [&] {
        FBox->clear();
        for (const std::string& item : items)
            FBox->addItem(Shown(FCodePage, item), ToBytes(item));
    });
}

std::vector<std::string> TComboStrings::ToVector() const
{
    std::vector<std::string> items;
    items.reserve(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i)
        items.push_back(Strings(i));
    return items;
}
