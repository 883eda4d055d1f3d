// An editable combo box of a search dialog with its history: the text the
// user types, the earlier texts newest first, and the history rules that
// the find and replace dialogs share.
//
// The selected entry is always the one shown: typing into the box, or
// setting a text other than the selected entry's, leaves no entry selected.
// A character typed or pasted that the code page cannot hold turns into "?"
// at once, so the box never shows a text that differs from the one searched.
// OnChange and OnEnter report the user's actions only, never a change made
// through this interface.
#pragma once

#include "search/ComboStrings.h"

#include <QObject>

#include <functional>
#include <string>

class QComboBox;

class THistoryBox : public QObject {
public:
    explicit THistoryBox(QComboBox* box);

    QComboBox* Box() const { return FBox; }
    TComboStrings& Items() { return FItems; }

    // The code page of the texts (Shift-JIS until set). Setting another one
    // converts the text and the history; a character of the text that it
    // cannot hold becomes "?", as if typed.
    TCodePageId CodePage() const { return FItems.CodePage(); }
    void SetCodePage(TCodePageId cp);

    std::string Text() const;
    void SetText(const std::string& text);
    int ItemIndex() const;
    // -1 selects nothing and empties the text; other values outside the list
    // are ignored.
    void SetItemIndex(int index);

    // The text moves to the top of the history (or is added there) and is
    // selected. An entry that matches but for letter case keeps its bytes
    // and is shown instead of the typed text.
    void AddHistory();
    // Removes the selected entry, or the one equal to the text; the entry
    // that takes its place is selected.
    void DeleteEntry();
    void ClearHistory();

    // The keyboard focus is in the edit field or the drop-down list.
    bool HasFocus() const;

    std::function<void()> OnChange;
    std::function<void()> OnEnter;
    // Typed or pasted characters the code page cannot hold, turned into "?".
    std::function<void(int count)> OnUnmappable;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TextEdited(const QString& text);
    void ReplaceEditText(const QString& text, int cursor);

    QComboBox* FBox;
    TComboStrings FItems;
    // The bytes last set or selected and the text they showed as, so that a
    // text read back unchanged keeps its exact bytes.
    std::string FBytes;
    QString FShown;
};
