// TReplaceDialogBox: the replace counterpart of TReplaceDialogBox. Its window
// also collects a replacement text with a history of its own and has two
// more commands, replace-and-next and replace-all; it replaces nothing
// itself. Everything else works as in the find dialog box.
#pragma once

#include "search/FindDialog.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TComboStrings;
class THistoryBox;

class TReplaceDialogBox : public QObject, public TObject {
public:
    explicit TReplaceDialogBox(QObject* AOwner = nullptr);
    // The window goes with the component: its controls report to it.
    ~TReplaceDialogBox() override;

    // ---- properties (texts are byte strings of the code page) ----
    std::string Title() const;
    void SetTitle(const std::string& value);
    std::string FindText() const;
    // The history does not change.
    void SetFindText(const std::string& value);
    int FindItemIndex() const;
    void SetFindItemIndex(int value);
    std::string ReplaceText() const;
    // The history does not change.
    void SetReplaceText(const std::string& value);
    int ReplaceItemIndex() const;
    void SetReplaceItemIndex(int value);
    // True for "下へ" (toward the end). Setting raises OnChangeDirection.
    bool Direction() const;
    void SetDirection(bool value);
    // True when upper and lower case differ. Setting raises OnChangeDivision.
    bool Division() const;
    void SetDivision(bool value);
    // Enter in the find box or the replace box adds its text to that box's
    // history.
    bool EOption() const { return FEOption; }
    void SetEOption(bool value);
    // Find Next adds the text to the history.
    bool FOption() const { return FFOption; }
    void SetFOption(bool value);
    // The window font's character height in pixels; 10..20 only, other
    // values are ignored.
    int Size() const;
    void SetSize(int value);

    TNotifyEvent OnFind;
    TNotifyEvent OnReplaceFind;
    TNotifyEvent OnReplaceAll;
    TNotifyEvent OnChangeFindText;
    TNotifyEvent OnChangeReplaceText;
    TNotifyEvent OnChangeDirection;
    TNotifyEvent OnChangeDivision;
    TNotifyEvent OnShow;
    TCloseEvent OnClose;

    // The find history, index 0 the most recent.
    TComboStrings& FindList() const;
    // The replacement history, index 0 the most recent.
    TComboStrings& ReplaceList() const;
    // Moves the window's top-left corner to a point of the screen.
    void SetPosition(const QPoint& point);
    QWidget* Window() const;

    virtual void Close();
    virtual void Hide();
    virtual void Show();
    virtual void Execute();

    // Adds the find box's text to the history as the Enter key and Find Next
    // do.
    void AddFindHistory();
    void AddReplaceHistory();

protected:
    virtual void DoFind();
    virtual void DoReplaceFind();
    virtual void DoReplaceAll();
    virtual void DoChangeFindText();
    virtual void DoChangeReplaceText();
    virtual void DoChangeDirection();
    virtual void DoChangeDivision();
    virtual void DoShow();
    virtual void DoClose(TCloseAction& action);

private:
    void BuildForm();
    void ArrangeControls();
    void ConnectEvents();
    template <class Widget>
    Widget* Place(Widget* widget, DialogLayout::TBaseBounds bounds);
    QPushButton* MakeButton(const char* name, const QString& caption, DialogLayout::TBaseBounds bounds);
    QCheckBox* MakeCheckBox(const char* name, const QString& caption, DialogLayout::TBaseBounds bounds);
    void FindBoxEnter();
    void ReplaceBoxEnter();
    void FindNextClick();
    // The box that Delete and Clear work on: the replace box while it has
    // the keyboard focus, else the find box.
    THistoryBox& FocusedBox() const;

    std::unique_ptr<TDialogWindow> FWindow;
    std::unique_ptr<THistoryBox> FFindBox;
    std::unique_ptr<THistoryBox> FReplaceBox;
    QCheckBox* FCaseBox = nullptr;
    QCheckBox* FEnterBox = nullptr;
    QCheckBox* FFindNextBox = nullptr;
    QGroupBox* FDirectionGroup = nullptr;
    QRadioButton* FUpButton = nullptr;
    QRadioButton* FDownButton = nullptr;
    QPushButton* FFindNextButton = nullptr;
    QPushButton* FReplaceFindButton = nullptr;
    QPushButton* FReplaceAllButton = nullptr;
    QPushButton* FCancelButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FClearButton = nullptr;
    bool FEOption = false;
    bool FFOption = false;
    // Every control with its base bounds, for ArrangeControls.
    std::vector<std::pair<QWidget*, DialogLayout::TBaseBounds>> FLayout;
};
