// TReplaceDialogBox: the replace counterpart of TFindDialogBox. Its window
// also collects a replacement text with a history of its own and has two
// more commands, replace-and-next and replace-all; it replaces nothing
// itself. Everything else is shared with the find dialog box in
// TSearchDialogBox.
#pragma once

#include "search/SearchDialogBox.h"

#include <QObject>

#include <memory>
#include <string>

class QPushButton;
class TComboStrings;
class THistoryBox;

class TReplaceDialogBox : public TSearchDialogBox {
public:
    explicit TReplaceDialogBox(QObject* AOwner = nullptr);
    ~TReplaceDialogBox() override;

    std::string ReplaceText() const;
    // The history does not change.
    void SetReplaceText(const std::string& value);
    int ReplaceItemIndex() const;
    void SetReplaceItemIndex(int value);

    TNotifyEvent OnReplaceFind;
    TNotifyEvent OnReplaceAll;
    TNotifyEvent OnChangeReplaceText;

    // The replacement history, index 0 the most recent.
    TComboStrings& ReplaceList() const;

    void AddReplaceHistory();
    void SetCodePage(TCodePageId cp) override;

protected:
    void AddTextBoxes() override;
    void AddCommandButtons() override;
    // The replace box while it has the keyboard focus, else the find box.
    THistoryBox& EditedBox() const override;

    virtual void DoReplaceFind();
    virtual void DoReplaceAll();
    virtual void DoChangeReplaceText();

private:
    void ConnectEvents();
    void ReplaceBoxEnter();

    std::unique_ptr<THistoryBox> FReplaceBox;
    QPushButton* FReplaceFindButton = nullptr;
    QPushButton* FReplaceAllButton = nullptr;
};
