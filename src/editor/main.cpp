#include "editor/Converter.h"
#include "editor/Frame.h"
#include "editor/PrintCommand.h"
#include "platform/Application.h"
#include "platform/Fonts.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (IsPrintPdfCall(args))
        return RunPrintPdf(args, argc, argv);
    if (IsConverterCall(args))
        return RunConverter(args);

    // The arguments are the program's own (switches and file names): Qt is
    // given none of them, so that a file named like one of Qt's options
    // ("-reverse", "-platform") opens as a file and changes nothing else.
    // Qt's settings come from its environment variables instead.
    int qtArgc = 1;
    TApplication app(qtArgc, argv);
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
