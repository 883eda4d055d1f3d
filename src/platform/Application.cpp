#include "platform/Application.h"

#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

#include <QAbstractEventDispatcher>
#include <QWidget>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        // aboutToBlock comes when the queue is empty; the idle handler may
        // post work of its own, so it runs once per wait.
        if (FIdlePending)
            return;
        FIdlePending = true;
        emit Idle();
        FIdlePending = false;
    });
    connect(this, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            emit Activated();
        else if (state == Qt::ApplicationInactive)
            emit Deactivated();
    });
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(e);
    }
    return false;
}

void TApplication::ShowException(const std::exception& e)
{
    if (dynamic_cast<const EAbort*>(&e))
        return;
    const auto* known = dynamic_cast<const Exception*>(&e);
    // Messages of the program are Shift-JIS where they quote a file's text;
    // the fixed ones are plain ASCII, so UTF-8 reading suits both poorly only
    // for quoted bytes, which come as they are.
    const QString text = QString::fromUtf8(known ? known->Message().c_str() : e.what());
    QWidget* parent = activeWindow();
    TDialogs::Current().MessageBox(parent, text, applicationName(), mtError, mbOK);
}
