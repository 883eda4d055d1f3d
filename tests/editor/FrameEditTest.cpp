// Editing commands as the user gives them: the real main window shown and
// active, keys to the widget that has the focus, files on disk.
#include "FrameFixture.h"
#include "editor/Frame.h"
#include "platform/FileUtils.h"
#include "platform/RichEdit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

class FrameEdit : public TFrameTest<> {
protected:
    FrameEdit() : TFrameTest("kobaru-edit") { noLaunch = true; }

    static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1)
    {
        FocusKey(key, modifiers, times);
        QApplication::processEvents();
    }

    // Down on the last line of each block until the block with that index
    // shows.
    void GoToBlock(int32_t index)
    {
        for (int32_t steps = frame->Document().BlockCount(); steps > 0 && frame->Document().BlockIndex() < index; --steps) {
            Key(Qt::Key_End, Qt::ControlModifier);
            Key(Qt::Key_Down);
        }
        ASSERT_EQ(index, frame->Document().BlockIndex());
    }

    std::string Panel(int i) const { return frame->StatusPanel(i).text().toStdString(); }
};

// Environment variables set for one scope and put back after it.
class TEnvironment {
public:
    void Set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        FOld.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value, 1);
    }
    ~TEnvironment()
    {
        for (auto it = FOld.rbegin(); it != FOld.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        ::tzset();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FOld;
};

} // namespace

// Enter on an indented line puts the line break and the indentation in; one
// Undo takes both back and leaves the block as it was, also unmodified, on
// the first block and on a later one.
TEST_F(FrameEdit, EnterWithItsIndentationIsOneUndoStep)
{
    // A first block of exactly 1 KB: the second one starts with the lines
    // the cases edit.
    const std::string filler = std::string(1022, 'x') + "\r\n";
    struct TCase {
        const char* name;
        std::string lines;
        int32_t block;
        int32_t enterAt; // in the block
        int32_t selected; // characters selected from there on
        std::string entered;
    } cases[] = {
        {"blanks and a tab, CR LF", "  \tab\r\ncd", 0, 5, 0, "  \tab\r\n  \t\r\ncd"},
        {"blanks, LF only", "    ab\ncd\n", 0, 6, 0, "    ab\r\n    \ncd\n"},
        {"in the middle of the line", "\tabc", 0, 2, 0, "\ta\r\n\tbc"},
        // The selection's line end becomes the new one and stays between
        // the two edits.
        {"over a selection up to the line end", "  ab\ncd", 0, 3, 2, "  a\n  cd"},
        {"no indentation", "ab\r\ncd", 0, 2, 0, "ab\r\n\r\ncd"},
        {"blanks and a tab, later block", "  \tab\r\ncd", 1, 5, 0, "  \tab\r\n  \t\r\ncd"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool later = c.block > 0;
        const std::string name =
            later ? File("indent.txt", filler + c.lines) : File("indent.txt", c.lines);
        Start(later ? std::vector<std::string>{"/N-1", "/S1", name} : std::vector<std::string>{name});
        ASSERT_TRUE(frame->ViewState().Indent) << "indentation is on at the first start";
        GoToBlock(c.block);
        Key(Qt::Key_Home, Qt::ControlModifier);
        Key(Qt::Key_Right, Qt::NoModifier, c.enterAt);
        ASSERT_EQ(c.enterAt, frame->Editor().CaretPos());
        if (c.selected > 0)
            Key(Qt::Key_Right, Qt::ShiftModifier, c.selected);
        const std::string before = frame->Editor().Text();
        Key(Qt::Key_Return);
        EXPECT_EQ(c.entered, frame->Editor().Text());
        EXPECT_EQ("変更あり", Panel(2));
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(before, frame->Editor().Text()) << "one Undo takes back the Enter with its indentation";
        EXPECT_EQ(c.enterAt + c.selected, frame->Editor().CaretPos()) << "after what was put back";
        EXPECT_EQ("", Panel(2)) << "the block is as it was";
        EXPECT_FALSE(frame->Document().Modified());
    }
}

// Undo of a paste, which the block stores at once: what is saved, and what
// the Dump view shows, is the text as Undo left it.
TEST_F(FrameEdit, UndoOfAPasteIsWhatTheBlockHolds)
{
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "later block" : "block 0");
        const std::string lines = "\tab\rcd";
        const std::string bytes = later ? std::string(1023, 'x') + "\r" + lines : lines;
        const std::string name = File("paste.txt", bytes);
        Start(later ? std::vector<std::string>{"/N-1", "/S1", name} : std::vector<std::string>{name});
        GoToBlock(later ? 1 : 0);
        Key(Qt::Key_Home, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(QStringLiteral(" "));
        Key(Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(" " + lines, frame->Editor().Text());
        Key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(lines, frame->Editor().Text());
        Key(Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(std::string::npos, frame->Editor().Text().find("20 09")) << frame->Editor().Text();
        Key(Qt::Key_T, Qt::ControlModifier);
        FocusMenu(Qt::Key_F, 'S');
        EXPECT_EQ(bytes, ReadFileBytes(name));
    }
}

// F4 writes the date and time in the program's Japanese form, whatever
// locale the system and the process are set to.
TEST_F(FrameEdit, DateAndTimeAreWrittenInTheJapaneseFormInEveryLocale)
{
    struct TCase {
        const char* name;
        const char* locale;
    } cases[] = {{"C locale", "C"}, {"Japanese locale", "ja_JP.UTF-8"}, {"English locale", "en_US.UTF-8"}};
    const std::string processLocale = std::setlocale(LC_ALL, nullptr);
    const QRegularExpression form("^(\\d{4})/(\\d{2})/(\\d{2}) (\\d{1,2}):(\\d{2}):(\\d{2})$");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEnvironment environment;
        for (const char* name : {"LC_ALL", "LC_TIME", "LANG"})
            environment.Set(name, c.locale);
        // The stamp read back as universal time, to compare with the clock.
        environment.Set("TZ", "UTC0");
        ::tzset();
        std::setlocale(LC_ALL, "");
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        Start({File("date.txt", "[]")});
        Key(Qt::Key_Right);
        const std::time_t before = std::time(nullptr);
        Key(Qt::Key_F4);
        const std::time_t after = std::time(nullptr);
        const std::string text = frame->Editor().Text();
        std::setlocale(LC_ALL, processLocale.c_str());
        QLocale::setDefault(QLocale::system());
        ASSERT_TRUE(text.size() > 2 && text.front() == '[' && text.back() == ']') << text;
        const std::string stamp = text.substr(1, text.size() - 2);
        const QRegularExpressionMatch m = form.match(QString::fromStdString(stamp));
        ASSERT_TRUE(m.hasMatch()) << stamp;
        std::tm t {};
        t.tm_year = m.captured(1).toInt() - 1900;
        t.tm_mon = m.captured(2).toInt() - 1;
        t.tm_mday = m.captured(3).toInt();
        t.tm_hour = m.captured(4).toInt();
        t.tm_min = m.captured(5).toInt();
        t.tm_sec = m.captured(6).toInt();
        const std::time_t written = ::timegm(&t);
        EXPECT_TRUE(before <= written && written <= after) << stamp << " is not the time F4 was pressed";
        EXPECT_EQ(m.captured(4).size() == 2, t.tm_hour >= 10) << stamp << ": the hour has no leading zero";
    }
}
