// The window of a find or replace dialog box: modeless, always on top, of
// fixed size, and a top-level window of its own, so that the main window's
// menu shortcuts (window context) never fire while it has the focus. It
// reports its showing and closing to the component that built it; the
// Escape key does not close it, since these windows have no cancel button.
#pragma once

#include <QDialog>

#include <functional>

class QCloseEvent;
class QKeyEvent;
class QShowEvent;

// What happens to a window that is being closed; an OnClose handler may
// change it.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TDialogWindow : public QDialog {
public:
    TDialogWindow();

    std::function<void()> OnShowWindow;
    std::function<void(TCloseAction& action)> OnCloseWindow;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
