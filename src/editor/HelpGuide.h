// The help command: the user's guide (ReadmeK.txt) opened with the
// desktop's program for it, and shown by the editor itself where that does
// not work.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

// Where the guide of an executable in folder is looked for, in this order: a
// build keeps it beside the executable, an installed program (bin/kobaru) in
// share/kobaru/.
QStringList HelpGuideLocations(const QString& executableFolder);

// The guide as a window of its own: its text, view only, and a line that
// says why it is shown here and which file it is.
class THelpGuideWindow : public QWidget {
    Q_OBJECT

public:
    explicit THelpGuideWindow(QWidget* parent);

    // Shows text (the guide read from path) with the note above it.
    void ShowGuide(const QString& path, const QString& text, const QString& note);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QLabel* FNote = nullptr;
    QPlainTextEdit* FText = nullptr;
};

// The help command of one main window. The guide goes to xdg-open; when
// there is none on the path, or it fails (it ends with an error when no
// program on the system takes text files), or the program it would start
// is this editor, the guide is shown in a THelpGuideWindow instead, and
// when the guide itself cannot be read a message says where it belongs.
//
// xdg-open is run here and watched rather than handed to QDesktopServices:
// on Linux, QDesktopServices::openUrl of a file only reports a missing
// launcher (false, and "Unable to detect a launcher" on standard error);
// once a launcher has started it answers true, whatever the launcher then
// finds, so a system with xdg-open and nothing to open text with would
// show nothing at all.
class THelpGuide : public QObject {
    Q_OBJECT

public:
    // The help command for window: the one helper the window owns opens
    // the guide of this executable.
    static void Open(QWidget* window);

    explicit THelpGuide(QWidget* window);
    ~THelpGuide() override;

    // Opens the guide found first in locations.
    void OpenFrom(const QStringList& locations);

private:
    void StartOpener(const QString& opener, const QString& guide);
    void ShowHere(const QString& path, const QString& note);
    void ReportMissing(const QStringList& locations);

    QWidget* FWindow;
    QPointer<THelpGuideWindow> FGuideWindow;
    QStringList FLocations;
};
