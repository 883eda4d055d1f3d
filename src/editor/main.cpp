#include "editor/Converter.h"
#include "editor/Frame.h"
#include "editor/PrintCommand.h"
#include "platform/Application.h"
#include "platform/Fonts.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Qt's own messages (English, for developers) are kept from the user of the
// command line. While the application object meets the window system they
// are held back: when no window system can be reached, Qt's lines and its
// abort would be all the user learns, so the program says it in its own
// words and ends instead; when the start goes through, the held messages go
// on to Qt's handler as they were. The printing command, which needs no
// window system, drops them: what fails there it reports itself.
// Someone who asks Qt for its diagnostics gets them unchanged.
class TQtMessages {
public:
    enum TKeep { Hold, Drop };

    // `failed` is what the user is told when Qt cannot start at all.
    TQtMessages(TKeep keep, const char* failed)
    {
        if (qEnvironmentVariableIsSet("QT_DEBUG_PLUGINS") || qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
            return;
        FKeep = keep;
        FFailed = failed;
        Current = this;
        FQtHandler = qInstallMessageHandler(Take);
    }
    ~TQtMessages() { Release(); }
    TQtMessages(const TQtMessages&) = delete;
    TQtMessages& operator=(const TQtMessages&) = delete;

    // Qt's handler again, and the held messages through it.
    void Release()
    {
        if (Current != this)
            return;
        qInstallMessageHandler(FQtHandler);
        Current = nullptr;
        for (const THeld& m : FHeld) {
            const QMessageLogContext context(m.File.c_str(), m.Line, m.Function.c_str(), m.Category.c_str());
            qt_message_output(m.Type, context, m.Text);
        }
        FHeld.clear();
    }

private:
    struct THeld {
        QtMsgType Type;
        std::string File, Function, Category;
        int Line;
        QString Text;
    };

    static void Take(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtFatalMsg && Current) {
            std::fputs(Current->FFailed, stderr);
            std::_Exit(1);
        }
        if (Current && Current->FKeep == Hold)
            Current->FHeld.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                                      context.category ? context.category : "", context.line, text});
    }

    static inline TQtMessages* Current = nullptr;
    TKeep FKeep = Hold;
    const char* FFailed = "";
    QtMessageHandler FQtHandler = nullptr;
    std::vector<THeld> FHeld;
};

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The arguments are the program's own (switches and file names): Qt is
    // given none of them, so that a file named like one of Qt's options
    // ("-reverse", "-platform") opens or prints as a file and changes nothing
    // else. Qt's settings come from its environment variables instead.
    int qtArgc = 1;
    if (IsPrintPdfCall(args)) {
        const TQtMessages quiet(TQtMessages::Drop,
                                "kobaru: Qt の表示の仕組み (QT_QPA_PLATFORM) を使えないため、印刷できません。\n"
                                "        QT_QPA_PLATFORM を指定しなければ offscreen を使います。\n");
        return RunPrintPdf(args, qtArgc, argv);
    }
    if (IsConverterCall(args))
        return RunConverter(args);

    TQtMessages starting(TQtMessages::Hold,
                         "kobaru: ウィンドウシステムに接続できないため、ウィンドウを開けません。\n"
                         "        環境変数 DISPLAY か WAYLAND_DISPLAY (または QT_QPA_PLATFORM) を確かめてください。\n"
                         "        ウィンドウを開かない変換と印刷は kobaru --help を見てください。\n");
    TApplication app(qtArgc, argv);
    starting.Release();
    app.setApplicationName("Kobaru");
    // Qt's own dialogs and buttons speak Japanese, as the rest of the program.
    QTranslator qtJapanese;
    if (qtJapanese.load(QLocale(QLocale::Japanese), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtJapanese);
    RegisterJapaneseFonts();

    TFrameForm frame;
    frame.SetArguments(args);
    frame.show();
    return app.exec();
}
