// The help command (F1) on a system as a new user has it: the desktop's
// opener present and working, present and failing, or missing from the
// path, and the guide beside the program, where an installed program keeps
// it, or nowhere. The opener is a script on PATH; the guide is the real one,
// copied beside this test program by the build.
#include "FrameFixture.h"
#include "NamedRows.h"
#include "config/SettingsLocation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ::PrintTo;

// Set in a copy of this program that a test starts in a folder of its own
// (where the guide's presence is the test's to decide): the folder the copy
// writes what it saw into.
const char* const CopyRecordVariable = "KOBARU_HELP_TEST_RECORD";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteScript(const fs::path& path, const std::string& body)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// The guide windows on screen.
std::vector<QWidget*> GuideWindows()
{
    std::vector<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "HelpGuideWindow" && w->isVisible())
            windows.push_back(w);
    return windows;
}

// The window, on screen, takes the keys: the active window, not only the
// child of one (which QTest::qWaitForWindowActive already counts).
bool BecomesActive(QWidget* window)
{
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 5000);
}

class Help : public TFrameTest<> {
protected:
    Help() : TFrameTest("kobaru-help") {}

    // PATH is a folder of the test's own: only the opener the test puts
    // there can be found.
    void SetUp() override
    {
        TFrameTest::SetUp();
        if (const char* path = std::getenv("PATH"))
            FSavedPath = path;
        bin = dir / "path";
        fs::create_directories(bin);
        ::setenv("PATH", bin.c_str(), 1);
    }
    void TearDown() override
    {
        for (QWidget* w : GuideWindows())
            w->close();
        ::setenv("PATH", FSavedPath.c_str(), 1);
        TFrameTest::TearDown();
    }

    // An opener that writes its arguments, one a line, to the file record
    // and succeeds.
    void RecordingOpener(const fs::path& record)
    {
        WriteScript(bin / "xdg-open", "printf '%s\\n' \"$@\" > '" + record.string() + ".part'\n/bin/mv '" +
                                          record.string() + ".part' '" + record.string() + "'\nexit 0");
    }

    void PressF1()
    {
        ShowActive(*frame);
        FocusKey(Qt::Key_F1);
    }

    fs::path bin;

private:
    std::string FSavedPath;
};

// The guide of the build, the one this program finds beside itself.
fs::path BuiltGuide()
{
    return fs::canonical(fs::path(ExecutablePath()).parent_path() / "ReadmeK.txt");
}

struct TOpenerCase {
    const char* Name;
    // The scripts of the opener and of its query for the program that
    // takes text files; nullptr: there is none.
    const char* Opener;
    const char* MimeQuery;
    // What the window's note says of it.
    const char* Note;
};

const TOpenerCase OpenerCases[] = {
    {"NoOpenerOnThePath", nullptr, nullptr, "xdg-utils"},
    // What xdg-open does on a system with no program for text files.
    {"OpenerFindsNoProgramForText", "echo 'xdg-open: no method available for opening' >&2\nexit 3",
     "echo ''", "xdg-open で使い方を開けなかった"},
    {"OpenerIsKilled", "kill -9 $$", nullptr, "xdg-open で使い方を開けなかった"},
    // On a system with no other editor, this one takes text files, and
    // would show the UTF-8 guide as Shift-JIS.
    {"TextFilesOpenInThisEditor", "exit 0", "echo kobaru.desktop", "Kobaru 自身"},
};

class HelpWithoutOpener : public Help, public testing::WithParamInterface<TOpenerCase> {};

TEST_P(HelpWithoutOpener, ShowsTheGuideInAViewOnlyWindowOfItsOwn)
{
    const TOpenerCase& c = GetParam();
    if (c.Opener)
        WriteScript(bin / "xdg-open", c.Opener);
    if (c.MimeQuery)
        WriteScript(bin / "xdg-mime", c.MimeQuery);
    Start();
    PressF1();
    ASSERT_TRUE(QTest::qWaitFor([] { return !GuideWindows().empty(); }, 10000)) << "no guide window";
    QWidget* window = GuideWindows().front();
    ASSERT_TRUE(BecomesActive(window));

    auto* text = window->findChild<QPlainTextEdit*>();
    ASSERT_NE(nullptr, text);
    const QString guide = QString::fromUtf8(ReadAll(fs::path(KOBARU_TEST_DATA) / ".." / "ReadmeK.txt"));
    ASSERT_FALSE(guide.isEmpty());
    EXPECT_EQ(guide.toStdString(), text->toPlainText().toStdString());
    bool notes = false, names = false;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        notes = notes || label->text().contains(QString::fromUtf8(c.Note));
        names = names || label->text().contains(QString::fromStdString(BuiltGuide().string()));
    }
    EXPECT_TRUE(notes) << "the window does not say why it shows the guide";
    EXPECT_TRUE(names) << "the window does not name the guide's file";
    EXPECT_TRUE(dialogs.Asked.empty());

    // View only: typing changes nothing.
    FocusType("abc");
    FocusKey(Qt::Key_Return);
    EXPECT_EQ(guide.toStdString(), text->toPlainText().toStdString());

    // F1 again brings the same window back, not a second one.
    PressF1();
    ASSERT_TRUE(BecomesActive(window));
    EXPECT_EQ(1u, GuideWindows().size());

    FocusKey(Qt::Key_Escape);
    EXPECT_TRUE(GuideWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, HelpWithoutOpener, testing::ValuesIn(OpenerCases), TRowName());

TEST_F(Help, AWorkingOpenerGetsTheGuideAndNothingElseShows)
{
    const fs::path record = dir / "opened";
    RecordingOpener(record);
    WriteScript(bin / "xdg-mime", "[ \"$*\" = 'query default text/plain' ] && echo org.gnome.TextEditor.desktop");
    Start();
    PressF1();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(record); }, 10000)) << "the opener was not started";
    EXPECT_EQ(BuiltGuide().string() + "\n", ReadAll(record));
    // Time for the opener's end to be seen.
    QTest::qWait(300);
    EXPECT_TRUE(GuideWindows().empty());
    EXPECT_TRUE(dialogs.Asked.empty());
}

// Where the guide is, in a copy of this program installed as PREFIX/bin/.
struct TLayoutCase {
    const char* Name;
    bool Beside;
    bool InShare;
};

const TLayoutCase LayoutCases[] = {
    {"InstalledProgramFindsItInShare", false, true},
    {"ABuildFindsItBesideItself", true, true},
    {"NoGuideAnywhereSaysWhereItBelongs", false, false},
};

class HelpGuideLayout : public Help, public testing::WithParamInterface<TLayoutCase> {};

TEST_P(HelpGuideLayout, IsFoundWhereTheProgramKeepsIt)
{
    const TLayoutCase& c = GetParam();
    if (const char* records = std::getenv(CopyRecordVariable); records && *records) {
        // The copy: F1 with a recording opener, and what it saw written to
        // the record folder.
        const fs::path opened = fs::path(records) / "opened";
        RecordingOpener(opened);
        Start();
        PressF1();
        EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(opened) || !dialogs.Asked.empty(); }, 10000));
        std::ofstream questions(fs::path(records) / "questions", std::ios::binary);
        for (const QString& q : dialogs.Texts())
            questions << q.toStdString() << "\n";
        std::ofstream(fs::path(records) / "windows") << GuideWindows().size();
        return;
    }

    const fs::path prefix = dir / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "kobaru");
    const fs::path program = prefix / "bin" / "kobaru-help-test";
    fs::copy_file(ExecutablePath(), program);
    const fs::path beside = prefix / "bin" / "ReadmeK.txt";
    const fs::path inShare = prefix / "share" / "kobaru" / "ReadmeK.txt";
    if (c.Beside)
        fs::copy_file(BuiltGuide(), beside);
    if (c.InShare)
        fs::copy_file(BuiltGuide(), inShare);
    const fs::path records = dir / "records";
    fs::create_directories(records);

    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(CopyRecordVariable, QString::fromStdString(records.string()));
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QString::fromStdString(program.string()),
               {QString("--gtest_filter=Cases/HelpGuideLayout.IsFoundWhereTheProgramKeepsIt/") + c.Name});
    ASSERT_TRUE(copy.waitForFinished(60000));
    const std::string output = copy.readAll().toStdString();
    ASSERT_EQ(0, copy.exitCode()) << output;
    ASSERT_TRUE(fs::exists(records / "windows")) << "the copy ran no test:\n" << output;

    const std::string questions = ReadAll(records / "questions");
    if (c.Beside || c.InShare) {
        EXPECT_EQ(fs::canonical(c.Beside ? beside : inShare).string() + "\n", ReadAll(records / "opened"));
        EXPECT_EQ("", questions);
    } else {
        EXPECT_FALSE(fs::exists(records / "opened")) << "the opener was started without a guide";
        EXPECT_NE(std::string::npos, questions.find(beside.string())) << questions;
        EXPECT_NE(std::string::npos, questions.find(inShare.string())) << questions;
    }
    EXPECT_EQ("0", ReadAll(records / "windows"));
}

INSTANTIATE_TEST_SUITE_P(Cases, HelpGuideLayout, testing::ValuesIn(LayoutCases), TRowName());

} // namespace
