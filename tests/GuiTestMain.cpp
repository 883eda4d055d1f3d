// The main of the widget tests: the application object on the offscreen
// platform, a settings folder of its own, and the 12-pixel Japanese font the
// dialogs' base sizes are drawn for. Listing the tests (CTest's discovery)
// runs the program without the test environment, so the defaults are set
// here too.
#include "platform/Application.h"

#include <gtest/gtest.h>

#include <QFont>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KOBARU_CONFIG_DIR")) {
        std::string t = (std::filesystem::temp_directory_path() / "kobaru-config-XXXXXX").string();
        qputenv("KOBARU_CONFIG_DIR", ::mkdtemp(t.data()));
    }
    TApplication app(argc, argv);
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
