// The main of the widget tests: the application object on the offscreen
// platform, a settings folder of its own, and the 12-pixel Japanese font the
// dialogs' base sizes are drawn for. Listing the tests (CTest's discovery)
// runs the program without the test environment, so the defaults are set
// here too.
#include "platform/Application.h"

#include <gtest/gtest.h>

#include <QFont>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // CTest runs the tests of one program side by side, each as a process of
    // its own: each takes a settings folder of its own below the one it was
    // given, so that no test reads the settings file another is writing.
    std::filesystem::path base = qEnvironmentVariableIsEmpty("KOBARU_CONFIG_DIR")
                                     ? std::filesystem::temp_directory_path()
                                     : std::filesystem::path(qgetenv("KOBARU_CONFIG_DIR").toStdString());
    std::filesystem::create_directories(base);
    std::string t = (base / "run-XXXXXX").string();
    if (::mkdtemp(t.data()) == nullptr) {
        std::perror(t.c_str());
        return 2;
    }
    qputenv("KOBARU_CONFIG_DIR", t.c_str());
    TApplication app(argc, argv);
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(t, ignored);
    return result;
}
