// TSearchDialogBox: what the find and the replace dialog boxes share. It
// builds and owns a modeless, always-on-top window with a search text and its
// history, the case option, the two history options, the direction and the
// Find Next, Cancel, Delete and Clear buttons, and reports the user's actions
// through events with the component as sender; it searches nothing itself.
#pragma once

#include "platform/CodePage.h"
#include "platform/SysUtils.h"
#include "search/DialogLayout.h"
#include "search/DialogWindow.h"

#include <QObject>
#include <QPoint>
#include <QSize>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TComboStrings;
class THistoryBox;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// The window's caption and client area and the base bounds of the shared
// controls; each dialog box places them differently.
struct TSearchDialogForm {
    const char* WindowName;
    const char* Caption; // UTF-8
    QSize ClientBase;
    DialogLayout::TBaseBounds FindLabel, FindBox, CaseBox, EnterBox, FindNextBox, DirectionGroup, FindNextButton,
        CancelButton, DeleteButton, ClearButton;
};

class TSearchDialogBox : public QObject, public TObject {
public:
    // The window goes with the component: its controls report to it.
    ~TSearchDialogBox() override;

    // ---- properties (texts are byte strings of the code page) ----
    std::string Title() const;
    void SetTitle(const std::string& value);
    std::string FindText() const;
    // The history does not change.
    void SetFindText(const std::string& value);
    int FindItemIndex() const;
    void SetFindItemIndex(int value);
    // True for "下へ" (toward the end). Setting raises OnChangeDirection.
    bool Direction() const;
    void SetDirection(bool value);
    // True when upper and lower case differ. Setting raises OnChangeDivision.
    bool Division() const;
    void SetDivision(bool value);
    // Enter in a text box adds its text to that box's history.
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
    TNotifyEvent OnChangeFindText;
    TNotifyEvent OnChangeDirection;
    TNotifyEvent OnChangeDivision;
    TNotifyEvent OnShow;
    TCloseEvent OnClose;
    // Characters typed into a text box that its code page cannot hold, now "?".
    std::function<void(TObject* Sender, int count)> OnUnmappable;

    // The code page of the texts and histories (Shift-JIS until set);
    // another one converts them.
    virtual void SetCodePage(TCodePageId cp);

    // The find history, index 0 the most recent.
    TComboStrings& FindList() const;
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

protected:
    explicit TSearchDialogBox(QObject* AOwner);

    // Builds the window and connects its controls. The derived constructor
    // calls it, so that the hooks below reach the derived class.
    void Build(const TSearchDialogForm& form);
    // Controls of the derived class, created at their place in the tab
    // order: text boxes after the find box, command buttons after Find Next.
    virtual void AddTextBoxes() {}
    virtual void AddCommandButtons() {}
    // The box that Delete and Clear work on.
    virtual THistoryBox& EditedBox() const;

    template <class Widget>
    Widget* Place(Widget* widget, DialogLayout::TBaseBounds bounds)
    {
        FLayout.emplace_back(widget, bounds);
        return widget;
    }
    QPushButton* MakeButton(const char* name, const char* caption, DialogLayout::TBaseBounds bounds);
    // A label and, behind it, an editable combo box with a history.
    std::unique_ptr<THistoryBox> MakeHistoryBox(const char* labelName, const char* caption,
                                                DialogLayout::TBaseBounds labelBounds, const char* boxName,
                                                DialogLayout::TBaseBounds boxBounds);
    THistoryBox& FindBox() const { return *FFindBox; }

    // Calls the handler, if one is assigned, with the component as sender.
    void Raise(const TNotifyEvent& event);
    virtual void DoFind();
    virtual void DoChangeFindText();
    virtual void DoChangeDirection();
    virtual void DoChangeDivision();
    virtual void DoShow();
    virtual void DoClose(TCloseAction& action);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildOptions(const TSearchDialogForm& form);
    void BuildDirectionGroup(const TSearchDialogForm& form);
    void ArrangeControls();
    void ConnectEvents();
    QCheckBox* MakeCheckBox(const char* name, const char* caption, DialogLayout::TBaseBounds bounds);
    void FindBoxEnter();
    void FindNextClick();

    QSize FClientBase;
    std::unique_ptr<TDialogWindow> FWindow;
    std::unique_ptr<THistoryBox> FFindBox;
    QCheckBox* FCaseBox = nullptr;
    QCheckBox* FEnterBox = nullptr;
    QCheckBox* FFindNextBox = nullptr;
    QRadioButton* FUpButton = nullptr;
    QRadioButton* FDownButton = nullptr;
    QPushButton* FFindNextButton = nullptr;
    QPushButton* FCancelButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FClearButton = nullptr;
    bool FEOption = false;
    bool FFOption = false;
    // Every control with its base bounds, for ArrangeControls.
    std::vector<std::pair<QWidget*, DialogLayout::TBaseBounds>> FLayout;
};
