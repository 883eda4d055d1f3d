// The application object: QApplication with the idle, activation and
// deactivation events the main window listens to, and the one place where
// an exception that a command lets out is caught and shown. Qt does not
// carry exceptions through its event loop, so no exception may leave a slot
// any other way.
#pragma once

#include <QApplication>

#include <exception>

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the standard error box for an exception (EAbort shows nothing).
    void ShowException(const std::exception& e);

    // The application's general-purpose integer (first activation passed).
    int Tag = 0;

signals:
    // The event queue ran empty.
    void Idle();
    void Activated();
    void Deactivated();

private:
    bool FIdlePending = false;
};

// Runs a command and shows what it throws, for code outside an event.
template <class Command>
void RunCommand(Command command)
{
    try {
        command();
    } catch (const std::exception& e) {
        if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance()))
            app->ShowException(e);
        else
            throw;
    }
}
