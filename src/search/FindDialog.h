// TFindDialogBox: a component that builds and owns a modeless, always-on-top
// find window. The window collects a search text with its history, the case
// option and the direction, and reports the user's actions through events
// with the component as sender; it searches nothing itself.
#pragma once

#include "platform/SysUtils.h"
#include "search/DialogLayout.h"
#include "search/DialogWindow.h"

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

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TFindDialogBox : public QObject, public TObject {
public:
    explicit TFindDialogBox(QObject* AOwner = nullptr);
    // The window goes with the component: its controls report to it.
    ~TFindDialogBox() override;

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
    // Enter in the find box adds its text to the history.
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
    virtual void DoFind();
    virtual void DoChangeFindText();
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
    void FindNextClick();

    std::unique_ptr<TDialogWindow> FWindow;
    std::unique_ptr<THistoryBox> FFindBox;
    QCheckBox* FCaseBox = nullptr;
    QCheckBox* FEnterBox = nullptr;
    QCheckBox* FFindNextBox = nullptr;
    QGroupBox* FDirectionGroup = nullptr;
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
