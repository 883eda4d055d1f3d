#include "search/DialogWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShowEvent>

TDialogWindow::TDialogWindow()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                           | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setModal(false);
    setSizeGripEnabled(false);
    // The program ends with its main window, whatever dialog is open.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void TDialogWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt also sends a show event when a minimised window comes back; only
    // the window becoming visible counts.
    if (!event->spontaneous() && OnShowWindow)
        OnShowWindow();
}

void TDialogWindow::closeEvent(QCloseEvent* event)
{
    TCloseAction action = TCloseAction::caHide;
    if (OnCloseWindow)
        OnCloseWindow(action);
    switch (action) {
    case TCloseAction::caNone:
        event->ignore();
        return;
    case TCloseAction::caMinimize:
        event->ignore();
        showMinimized();
        return;
    case TCloseAction::caHide:
    case TCloseAction::caFree:
        // The component keeps using its window, so freeing it here would
        // leave the component with a dangling window: it is hidden instead.
        hide();
        event->accept();
        return;
    }
}

void TDialogWindow::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject (hide) on Escape and press a default button on
    // Enter; neither key means anything to these windows.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
