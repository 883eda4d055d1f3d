/*
 * Gets the user's guide on screen, through the desktop's opener or in a window of the editor. Open
 * finds or makes the helper of a window, and OpenFrom takes the first readable location, asks
 * xdg-mime for the default text program and goes on to StartOpener or ShowHere. The outside
 * programs run without blocking, so their outcome comes back in QProcess signals. An opener that
 * fails leads to ShowHere, and a guide that cannot be read leads to ReportMissing.
 */
#include "editor/HelpGuide.h"

#include "config/SettingsLocation.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const char* const GuideName = "ReadmeK.txt";
const char* const Opener = "xdg-open";
// What xdg-open asks for the program that opens a file type, and the
// program's own launcher as the answer names it.
const char* const MimeQuery = "xdg-mime";
const char* const LauncherName = "kobaru.desktop";

} // namespace

QStringList HelpGuideLocations(const QString& executableFolder)
{
    // cleanPath folds the ".." as text: for /usr/bin the two places are /usr/bin/ReadmeK.txt and
    // /usr/share/kobaru/ReadmeK.txt.
    return {QDir::cleanPath(executableFolder + "/" + GuideName),
            QDir::cleanPath(executableFolder + "/../share/kobaru/" + GuideName)};
}

// Qt::Window makes this a top-level window although it has a parent, which still owns it. Closing
// only hides it, as delete-on-close is not set, so ShowGuide can bring the same window back.
THelpGuideWindow::THelpGuideWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("HelpGuideWindow");
    setWindowTitle(U("Kobaru - 使い方"));
    FNote = new QLabel(this);
    FNote->setWordWrap(true);
    FNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FText = new QPlainTextEdit(this);
    FText->setReadOnly(true);
    // The guide lines up its tables in half- and full-width characters.
    FText->setFont(QFont(U("ＭＳ ゴシック"), 10));
    FText->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* close = new QPushButton(U("閉じる"), this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FNote);
    layout->addWidget(FText, 1);
    layout->addLayout(buttons);
    resize(720, 540);
}

void THelpGuideWindow::ShowGuide(const QString& path, const QString& text, const QString& note)
{
    FNote->setText(note + "\n" + U("ﾌｧｲﾙ: ") + path);
    // Setting the text again would throw the reader back to the top, so text the view already
    // holds is left alone.
    if (FText->toPlainText() != text)
        FText->setPlainText(text);
    // show does nothing for a window that is already visible, perhaps behind others; raise and
    // activateWindow ask for it to come forward.
    show();
    raise();
    activateWindow();
    FText->setFocus();
}

void THelpGuideWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void THelpGuide::Open(QWidget* window)
{
    // The empty name matches any helper, and the search stops at direct children so that one
    // belonging to a nested widget is not taken. Reusing the helper also reuses its guide window.
    auto* helper = window->findChild<THelpGuide*>(QString(), Qt::FindDirectChildrenOnly);
    if (!helper)
        helper = new THelpGuide(window);
    helper->OpenFrom(HelpGuideLocations(QFileInfo(QString::fromStdString(ExecutablePath())).absolutePath()));
}

THelpGuide::THelpGuide(QWidget* window) : QObject(window), FWindow(window) {}

THelpGuide::~THelpGuide()
{
    // An opener still running has started a program that shows the guide
    // and waits for it; that program stays when the opener goes with the
    // window (QProcess would warn and do the same).
    for (QProcess* process : findChildren<QProcess*>()) {
        // Cut off before the kill: the kill makes the process emit its signals, and the handlers
        // would call ShowHere on a helper that is being destroyed.
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // The wait is limited to a second so that a stubborn process cannot hold up the
            // closing of the window.
            process->waitForFinished(1000);
        }
    }
}

void THelpGuide::OpenFrom(const QStringList& locations)
{
    // Kept because ShowHere may need the list for its message long after this call has returned.
    FLocations = locations;
    QString guide;
    for (const QString& location : locations) {
        const QFileInfo info(location);
        if (info.isFile() && info.isReadable()) {
            // The canonical path is absolute and has its links resolved, and it is empty for a
            // file that does not exist, so an empty guide means that nothing was found.
            guide = info.canonicalFilePath();
            break;
        }
    }
    if (guide.isEmpty()) {
        ReportMissing(locations);
        return;
    }

    const QString opener = QStandardPaths::findExecutable(Opener);
    if (opener.isEmpty()) {
        ShowHere(guide, U("ﾃﾞｽｸﾄｯﾌﾟのｱﾌﾟﾘで開くための xdg-open (ﾊﾟｯｹｰｼﾞ xdg-utils) が見つからないので、"
                          "使い方をここに表示します。"));
        return;
    }
    // The guide is UTF-8; where the program for text files is this editor
    // (its launcher takes text/plain, and on a system with no other editor
    // it is the default), xdg-open would start a copy that shows the guide
    // as Shift-JIS, unreadable.
    const QString mime = QStandardPaths::findExecutable(MimeQuery);
    // Without xdg-mime there is no way to ask for the default program, so the opener is simply
    // tried.
    if (mime.isEmpty()) {
        StartOpener(opener, guide);
        return;
    }
    auto* query = new QProcess(this);
    query->setProgram(mime);
    query->setArguments({"query", "default", "text/plain"});
    query->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    query->setStandardInputFile(QProcess::nullDevice());
    // A process that fails to start never emits finished, so that case is handled here. Other
    // errors, such as a crash, are followed by finished; acting on them here too would open the
    // guide twice.
    connect(query, &QProcess::errorOccurred, this, [this, query, opener, guide](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        query->deleteLater();
        StartOpener(opener, guide);
    });
    // The exit code is not looked at: a failed query gives no matching name and so goes to the
    // opener. trimmed drops the line end, so "kobaru.desktop\n" matches LauncherName.
    connect(query, &QProcess::finished, this, [this, query, opener, guide](int, QProcess::ExitStatus) {
        query->deleteLater();
        if (QString::fromUtf8(query->readAllStandardOutput()).trimmed() == LauncherName)
            ShowHere(guide, U("ﾃｷｽﾄﾌｧｲﾙを開く既定のｱﾌﾟﾘが Kobaru 自身なので、使い方をここに表示します。"));
        else
            StartOpener(opener, guide);
    });
    query->start();
}

void THelpGuide::StartOpener(const QString& opener, const QString& guide)
{
    // The process is a child of the helper, which is how the destructor finds it. Its handlers
    // delete it with deleteLater because it is still emitting the signal at that moment.
    auto* process = new QProcess(this);
    process->setProgram(opener);
    process->setArguments({guide});
    // Its complaints are the user's to read, on the program's own
    // standard error.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    const QString failed = U("xdg-open で使い方を開けなかったので、ここに表示します。");
    connect(process, &QProcess::errorOccurred, this, [this, process, guide, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        ShowHere(guide, failed);
    });
    connect(process, &QProcess::finished, this,
            [this, process, guide, failed](int exitCode, QProcess::ExitStatus status) {
                process->deleteLater();
                if (status != QProcess::NormalExit || exitCode != 0)
                    ShowHere(guide, failed);
            });
    process->start();
}

void THelpGuide::ShowHere(const QString& path, const QString& note)
{
    // The file was readable when OpenFrom chose it but may have gone while the outside programs
    // ran, so the open is checked again.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ReportMissing(FLocations);
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    // FGuideWindow is a QPointer and turns null when the window is destroyed, so a new one is made
    // just when none is left.
    if (!FGuideWindow)
        FGuideWindow = new THelpGuideWindow(FWindow);
    FGuideWindow->ShowGuide(path, text, note);
}

void THelpGuide::ReportMissing(const QStringList& locations)
{
    TDialogs::Current().MessageBox(FWindow,
                                   U("使い方のﾌｧｲﾙ ReadmeK.txt が見つからないか、読めません。\r\n\r\n"
                                     "次の場所にあるはずです:\r\n") +
                                       locations.join("\r\n"),
                                   U("Kobaru"), mtWarning, mbOK);
}
