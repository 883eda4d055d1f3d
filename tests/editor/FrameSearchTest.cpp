// Find and replace as a user drives them: keys go to the focused widget of
// the shown main window, the dialogs are worked through their own boxes and
// buttons, and the document is a file of several blocks, saved and compared
// byte for byte.
#include "FrameFixture.h"
#include "HexBytes.h"
#include "config/Param.h"
#include "config/SettingsLocation.h"
#include "editor/Frame.h"
#include "editor/Key.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FileUtils.h"
#include "platform/RichEdit.h"
#include "search/ComboStrings.h"
#include "search/FindDialog.h"
#include "search/ReplaceDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QStatusBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Sjis(const char* utf8)
{
    return CodePage::FromQString(QString::fromUtf8(utf8));
}

// One line of the document, 32 bytes with its CR LF, so that blocks of 1 KB
// hold whole lines. Each double-byte character in it has a second byte that
// a byte-wise search takes for something else: katakana A ends in 'A', hyou,
// so and nou in '\', and katakana U ("\x83\x45") is katakana TE ("\x83\x65")
// with its second byte in upper case. `a`, `backslash` and `te` (UTF-8) are
// the only real letter A, backslash and katakana TE of the line.
struct TLine {
    const char* a = "A";
    const char* backslash = "\\";
    const char* te = "テ";
};

std::string LineText(int number, const TLine& parts)
{
    std::string line = std::to_string(1000 + number % 1000).substr(1) + " ";
    for (const char* piece : {"ア", parts.a, "表ソ能", parts.backslash, " ウ", parts.te})
        line += Sjis(piece);
    // The padding is that of the line as the file first holds it.
    const size_t plainSize = 4 + 2 + 1 + 6 + 1 + 1 + 2 + 2;
    line.append(30 - plainSize, '.');
    return line + "\r\n";
}

constexpr int LineCount = 100; // 4 blocks of 1 KB: 32, 32, 32 and 4 lines
constexpr int LinesPerBlock = 32;
constexpr int32_t TeColumn = 17; // the offset of the real TE in a line

// The document with the parts of the lines from `from` to `to` (excluded) replaced.
std::string Document(const TLine& changed = {}, int from = 0, int to = LineCount)
{
    std::string text;
    for (int i = 0; i < LineCount; ++i)
        text += LineText(i, i >= from && i < to ? changed : TLine{});
    return text;
}

// Typed characters as key events carrying their text, one event for each.
void Type(const QString& text)
{
    for (const QChar c : text) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(nullptr, w);
        if (c.unicode() < 0x80) {
            QTest::keyClick(w, static_cast<char>(c.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// The block shown and the selection in it.
struct TPlace {
    int32_t block, start, length;
    bool operator==(const TPlace&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TPlace& p)
{
    return os << "block " << p.block << " selection " << p.start << "+" << p.length;
}

class FrameSearch : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        TDialogs::SetCurrent(&FDialogs);
        RemoveSavedSettings();
    }
    void TearDown() override
    {
        FFrame.reset();
        TDialogs::SetCurrent(nullptr);
        EXPECT_TRUE(FDialogs.Asked.empty()) << FDialogs.Asked.front().Text.toStdString();
    }

    std::string File(const std::string& bytes)
    {
        const std::string name = FDir.filePath(QStringLiteral("doc.txt")).toStdString();
        std::ofstream(name, std::ios::binary) << bytes;
        return name;
    }

    // The window as the command line opens it, in blocks of 1 KB, shown and active.
    TFrameForm& Start(const std::string& bytes, std::vector<std::string> extra = {})
    {
        FFrame.reset();
        FName = File(bytes);
        // Each test is a program started anew: its first activation is the
        // one at its start.
        if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance()))
            app->Tag = 0;
        extra.insert(extra.begin(), {"/N-1", "/S1"});
        extra.push_back(FName);
        FFrame = std::make_unique<TFrameForm>();
        FFrame->SetArguments(extra);
        ActivateMain();
        return *FFrame;
    }

    void ActivateMain()
    {
        ShowActive(*FFrame);
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        FocusKey(key, modifiers);
        QApplication::processEvents();
    }

    // From the start of block 0 to the start of the given block, by the keys
    // that leave a block at its end.
    void GoToBlock(int32_t index)
    {
        Key(Qt::Key_Home, Qt::ControlModifier);
        for (int32_t i = 0; i < index; ++i) {
            Key(Qt::Key_End, Qt::ControlModifier);
            Key(Qt::Key_Down);
        }
        ASSERT_EQ(index, FFrame->Document().BlockIndex());
        ASSERT_EQ(0, FFrame->Editor().SelStart());
    }

    // Opens a dialog with its key and waits until it has the keyboard.
    void OpenDialog(int key, TSearchDialogBox& dialog)
    {
        Key(key, Qt::ControlModifier);
        ASSERT_TRUE(dialog.Window()->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.Window()));
    }

    // Replaces what the focused text box holds with the typed text.
    void Fill(const char* utf8)
    {
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_Delete);
        Type(QString::fromUtf8(utf8));
    }

    void Click(TSearchDialogBox& dialog, const char* name)
    {
        auto* button = dialog.Window()->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(nullptr, button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }

    // Back in the main window after the dialog's Cancel button.
    void CloseDialog(TSearchDialogBox& dialog)
    {
        Click(dialog, "CancelButton");
        ActivateMain();
    }

    std::string Saved()
    {
        Action(*FFrame, "SaveAction")->trigger();
        return ReadFileBytes(FName);
    }

    // A status panel's text in UTF-8.
    std::string Panel(int i) const { return FFrame->StatusPanel(i).text().toStdString(); }

    TPlace Place() const
    {
        return {FFrame->Document().BlockIndex(), FFrame->Editor().SelStart(), FFrame->Editor().SelLength()};
    }

    // Presses the key until the walk is done; a failure (a step of block -1)
    // shows the notice and leaves the selection as it was.
    void Follow(int key, Qt::KeyboardModifiers modifiers, const std::vector<TPlace>& walk, size_t from)
    {
        for (size_t i = from; i < walk.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const TPlace before = Place();
            Key(key, modifiers);
            if (walk[i].block < 0) {
                ASSERT_EQ(before, Place()) << "nothing more up to the document's edge";
                ASSERT_EQ("文字列が見つかりません。", Panel(8));
            } else {
                ASSERT_EQ(walk[i], Place());
            }
        }
    }

    QTemporaryDir FDir;
    // Nothing the tests do asks a question.
    TScriptedDialogs FDialogs {TScriptedDialogs::Failure};
    std::unique_ptr<TFrameForm> FFrame;
    std::string FName;
};

} // namespace

// ---------------------------------------------------------------------------
// Replace all over the whole document, from the first block and from a later one.

namespace {

struct TReplaceAllCase {
    const char* name;
    const char* find;        // UTF-8, typed into the dialog
    const char* replacement; // UTF-8
    bool matchCase;
    TLine changed;
    int32_t block; // where the user stands
};

void PrintTo(const TReplaceAllCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameReplaceAll : public FrameSearch, public testing::WithParamInterface<TReplaceAllCase> {};

} // namespace

TEST_P(FrameReplaceAll, ChangesOnlyWholeCharacters)
{
    const TReplaceAllCase& c = GetParam();
    TFrameForm& f = Start(Document());
    ASSERT_EQ(4, f.Document().BlockCount());
    if (!c.matchCase) {
        // The case option as an earlier find left it; the replace dialog takes it over.
        OpenDialog(Qt::Key_F, f.FindDialog());
        Fill(c.find);
        Click(f.FindDialog(), "CaseBox");
        Click(f.FindDialog(), "FindNextButton");
        CloseDialog(f.FindDialog());
    }
    GoToBlock(c.block);
    Key(Qt::Key_Right);
    OpenDialog(Qt::Key_H, f.ReplaceDialog());
    ASSERT_EQ(c.matchCase, f.ReplaceDialog().Division());
    Fill(c.find);
    Key(Qt::Key_Tab);
    Fill(c.replacement);
    Click(f.ReplaceDialog(), "ReplaceAllButton");

    EXPECT_EQ(std::to_string(LineCount) + " ｹ置換", Panel(4)) << "one real hit in each line";
    EXPECT_EQ(c.block, f.Document().BlockIndex());
    EXPECT_EQ(1, f.Editor().SelStart()) << "the caret stays";
    CloseDialog(f.ReplaceDialog());
    EXPECT_TRUE(Saved() == Document(c.changed)) << "only the real hits are replaced, every character else stays";
}

const TReplaceAllCase ReplaceAllCases[] = {
    {"LetterA_FromBlock0", "A", "B", true, {"B"}, 0},
    {"LetterA_FromBlock2", "A", "B", true, {"B"}, 2},
    {"Backslash_FromBlock0", "\\", "/", true, {"A", "/"}, 0},
    {"Backslash_FromLastBlock", "\\", "/", true, {"A", "/"}, 3},
    {"NoCase_LowerA_FromBlock1", "a", "b", false, {"b"}, 1},
    {"NoCase_KatakanaTe_FromBlock0", "テ", "t", false, {"A", "\\", "t"}, 0},
    {"NoCase_KatakanaTe_FromBlock3", "テ", "t", false, {"A", "\\", "t"}, 3},
};

INSTANTIATE_TEST_SUITE_P(FrameSearch, FrameReplaceAll, testing::ValuesIn(ReplaceAllCases),
                         [](const testing::TestParamInfo<TReplaceAllCase>& info) { return info.param.name; });

// After replace all, the status bar shows the document as it now is.
TEST_F(FrameSearch, ReplaceAllShowsTheNewState)
{
    TFrameForm& f = Start(Document());
    GoToBlock(2);
    Key(Qt::Key_Down);
    Key(Qt::Key_End);
    const QStringList before = QString::fromStdString(Panel(0)).split(',');
    ASSERT_EQ(2, before.size());
    ASSERT_EQ("31", before[1]);
    const int line = before[0].toInt();
    ASSERT_EQ("3 KB", Panel(6));
    ASSERT_EQ("", Panel(2));
    OpenDialog(Qt::Key_H, f.ReplaceDialog());
    Fill("A");
    Key(Qt::Key_Tab);
    Fill("0123456789012345678901234567890123456789");
    Click(f.ReplaceDialog(), "ReplaceAllButton");
    EXPECT_EQ(std::to_string(line - 1) + ",63", Panel(0))
        << "the caret keeps its offset, which now lies in the block's first line";
    EXPECT_EQ("6 KB", Panel(6));
    EXPECT_EQ("変更あり", Panel(2));
    CloseDialog(f.ReplaceDialog());
    EXPECT_TRUE(Saved() == Document({"0123456789012345678901234567890123456789"}));
}

// Replace all that changes some blocks only: the shown block and the line
// numbers are those of the new document, as a window that opens it anew
// shows and counts them, whichever blocks changed and whichever is shown.
TEST_F(FrameSearch, ReplaceAllShowsAndCountsTheChangedBlocks)
{
    // A replacement long enough to wrap its line several times in the Text
    // view, and to add dump lines.
    const std::string longText(300, 'w');
    struct TCase {
        const char* name;
        const char* find; // only in the line numbers: "000 " to "099 "; lines 32 to 63 are block 1
        int hits;
        int32_t block; // shown
        bool dump;
    } cases[] = {
        {"blocks 0 and 1 change, block 2 shown", "04", 11, 2, false},
        {"blocks 0 and 1 change, block 1 shown", "04", 11, 1, false},
        {"blocks 0, 2 and 3 change, block 1 shown", "09", 11, 1, false},
        {"block 0 changes, block 3 shown", "00", 10, 3, false},
        {"blocks 0 and 1 change, block 1 shown in the Dump view", "04", 11, 1, true},
        {"block 0 changes, block 3 shown in the Dump view", "00", 10, 3, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFrameForm& f = Start(Document());
        ASSERT_TRUE(f.Editor().WordWrap());
        GoToBlock(c.block);
        if (c.dump)
            Action(f, "DumpViewAction")->trigger();
        Key(Qt::Key_Down);
        const std::vector<int32_t> before = f.Document().LineCounts();
        OpenDialog(Qt::Key_H, f.ReplaceDialog());
        Fill(c.find);
        Key(Qt::Key_Tab);
        Fill(longText.c_str());
        Click(f.ReplaceDialog(), "ReplaceAllButton");
        EXPECT_EQ(std::to_string(c.hits) + " ｹ置換", Panel(4));
        CloseDialog(f.ReplaceDialog());
        ASSERT_EQ(c.block, f.Document().BlockIndex());
        EXPECT_NE(before, f.Document().LineCounts()) << "the case changes line counts";
        EXPECT_EQ(f.Document().BlockText(c.block, f.View()), f.Editor().Text()) << "the view shows what the block holds";
        const std::vector<int32_t> counts = f.Document().LineCounts();
        const std::string place = Panel(0);
        // Word wrap off and on again counts every block anew.
        Action(f, "WordWrapAction")->trigger();
        Action(f, "WordWrapAction")->trigger();
        ASSERT_TRUE(f.Editor().WordWrap());
        EXPECT_EQ(f.Document().LineCounts(), counts);
        EXPECT_EQ(Panel(0), place) << "the caret's line in the document";

        std::string expected = Document();
        for (size_t at = 0; (at = expected.find(c.find, at)) != std::string::npos; at += longText.size())
            expected.replace(at, 2, longText);
        EXPECT_TRUE(Saved() == expected) << "every hit is replaced, nothing else";
    }
}


// Replace all where blocks are shown in the binary notation: the search and
// the replacement mean bytes as the notation reads them, and a hit never
// falls inside a "~hex~" group or on one tilde of a "~~". The rules of the
// notation are the search unit's (DocumentSearchTest); these are the paths
// through the window: the Text and the Dump view, and a document that the
// binary bytes of a later block put in the notation.
TEST_F(FrameSearch, ReplaceAllNeverRewritesTheBytesANotationStandsFor)
{
    // Text first, so that block 0 holds no binary byte of its own: the
    // binary bytes of the last block put the whole document in the notation.
    const std::string text = "path C:~41~ and ~~ tilde\r\n" + std::string(1100, 'w') + "\r\n";
    struct TCase {
        const char* name;
        std::string bytes;
        const char* find;
        const char* replacement;
        int hits;
        std::string expected;
        bool dump;
    } cases[] = {
        {"a tilde typed as one", std::string("ab~cd\x00\x01" "ef", 9), "~", "-", 1, std::string("ab-cd\x00\x01" "ef", 9), false},
        {"a digit beside a group, Dump view", std::string("ab0\x00" "0cd", 7), "0", "1", 2, std::string("ab1\x00" "1cd", 7), true},
        {"tildes of text in a document with binary bytes", text + std::string("\x00\x01", 2),
         "~", "-", 4, "path C:-41- and -- tilde\r\n" + std::string(1100, 'w') + "\r\n" + std::string("\x00\x01", 2), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFrameForm& f = Start(c.bytes);
        if (c.dump)
            Action(f, "DumpViewAction")->trigger();
        OpenDialog(Qt::Key_H, f.ReplaceDialog());
        Fill(c.find);
        Key(Qt::Key_Tab);
        Fill(c.replacement);
        Click(f.ReplaceDialog(), "ReplaceAllButton");
        EXPECT_EQ(std::to_string(c.hits) + " ｹ置換", Panel(4));
        CloseDialog(f.ReplaceDialog());
        EXPECT_EQ(Hex(c.expected), Hex(Saved()));
    }
}

// Replace all in a selection of a block shown in the binary notation: only
// the whole characters and groups inside the selection are searched, as the
// bytes they stand for (where a selection may begin and end is the
// search unit's table), and the block is shown anew from its bytes.
TEST_F(FrameSearch, ReplaceAllInASelectionOfNotationKeepsTheGroupsBytes)
{
    const std::string bytes("x\x00" "0\x00" "y0", 6); // shown as x~00~0~00~y0
    struct TCase {
        const char* name;
        int right; // the selection starts this many characters in and runs to the line's end
        int hits;
        std::string expected;
        int32_t selStart, selLength; // the replaced units as the block shows them anew
    } cases[] = {
        {"the whole line", 0, 2, std::string("x\x00" "1\x00" "y1", 6), 0, 12},
        {"from inside the second group", 7, 1, std::string("x\x00" "0\x00" "y1", 6), 10, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFrameForm& f = Start(bytes);
        ASSERT_EQ("x~00~0~00~y0", f.Editor().Text());
        Key(Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < c.right; ++i)
            Key(Qt::Key_Right);
        Key(Qt::Key_End, Qt::ShiftModifier);
        OpenDialog(Qt::Key_H, f.ReplaceDialog());
        Fill("0");
        Key(Qt::Key_Tab);
        Fill("1");
        Click(f.ReplaceDialog(), "ReplaceAllButton");
        EXPECT_EQ(std::to_string(c.hits) + " ｹ置換", Panel(4));
        EXPECT_EQ((TPlace{0, c.selStart, c.selLength}), Place()) << "the replaced units stay selected";
        CloseDialog(f.ReplaceDialog());
        EXPECT_EQ(Hex(c.expected), Hex(Saved()));
    }
}

// A search goes on from the caret through the blocks after it to the first
// hit, wherever the caret stood; a failure searched up to the document's
// edge, so the same search again reads nothing and the notice stays.
TEST_F(FrameSearch, FindGoesOnThroughTheBlocksToTheFirstHit)
{
    std::string filler;
    while (filler.size() < 2100)
        filler += "filler line\r\n";
    for (const int right : {0, 3}) {
        SCOPED_TRACE("caret " + std::to_string(right) + " characters in");
        TFrameForm& f = Start(filler + "needle\r\n" + filler);
        ASSERT_GE(f.Document().BlockCount(), 4);
        for (int i = 0; i < right; ++i)
            Key(Qt::Key_Right);
        OpenDialog(Qt::Key_F, f.FindDialog());
        Fill("needle");
        Key(Qt::Key_Return);
        CloseDialog(f.FindDialog());
        EXPECT_EQ(2, f.Document().BlockIndex()) << "blocks 0 and 1 searched on the way";
        EXPECT_EQ("needle", f.Editor().SelText());
        const TPlace hit = Place();
        Key(Qt::Key_F3);
        EXPECT_EQ(hit, Place());
        EXPECT_EQ("文字列が見つかりません。", Panel(8));
        EXPECT_EQ(2u, FDialogs.Progressed.size()) << "both searches went on over blocks";
        Key(Qt::Key_F3);
        EXPECT_EQ(hit, Place());
        EXPECT_EQ("文字列が見つかりません。", Panel(8)) << "the notice stays";
        EXPECT_EQ(2u, FDialogs.Progressed.size()) << "the repeat read nothing";
        FDialogs.Progressed.clear();
    }
}

// A file of 64 MB: F3 from block 0 goes through every block to the one hit
// in the last, with the progress window, and Shift+F3 from there back to the
// hit near the start; nothing on the way is shown or changed.
TEST_F(FrameSearch, F3ReachesTheLastBlockOfABigFile)
{
    const std::string name = FDir.filePath(QStringLiteral("big.txt")).toStdString();
    std::string chunk;
    while (chunk.size() < (1u << 20))
        chunk += "filler line of the big file\r\n";
    const int64_t nearStartAt = static_cast<int64_t>(std::string("first lines\r\n").size() + chunk.size() + 2);
    {
        std::ofstream out(name, std::ios::binary);
        out << "first lines\r\n" << chunk << "a needle near the start\r\n";
        for (int i = 0; i < 64; ++i)
            out << chunk;
        out << "the needle at the end\r\n";
    }
    const int64_t size = static_cast<int64_t>(std::filesystem::file_size(name));
    ASSERT_GT(size, 64 << 20);
    FFrame = std::make_unique<TFrameForm>();
    FFrame->SetArguments({name});
    ActivateMain();
    TFrameForm& f = *FFrame;
    const int32_t last = f.Document().BlockCount() - 1;
    ASSERT_GT(last, 100);
    const int64_t lastStart = f.Document().BlockStart(last);
    const int32_t endHit = static_cast<int32_t>(size - lastStart) - static_cast<int32_t>(std::string("needle at the end\r\n").size());

    int32_t nearStart = 0;
    while (f.Document().BlockStart(nearStart + 1) <= nearStartAt)
        ++nearStart;
    ASSERT_GT(nearStart, 0);
    const TPlace nearStartHit{nearStart, static_cast<int32_t>(nearStartAt - f.Document().BlockStart(nearStart)), 6};

    OpenDialog(Qt::Key_F, f.FindDialog());
    Fill("needle");
    Click(f.FindDialog(), "FindNextButton");
    CloseDialog(f.FindDialog());
    EXPECT_EQ(nearStartHit, Place()) << "from block 0 to the first hit";
    FDialogs.Progressed.clear();
    Key(Qt::Key_F3);
    EXPECT_EQ((TPlace{last, endHit, 6}), Place());
    EXPECT_EQ("needle", f.Editor().SelText());
    EXPECT_EQ(std::vector<QString>{QString::fromUtf8("検索")}, FDialogs.Progressed);
    EXPECT_EQ("", Panel(2)) << "nothing changed";

    Key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(nearStartHit, Place()) << "back to the hit near the start";
}

// A click puts the caret after the press the status bar is updated for: a
// search from there that finds nothing says so at the first F3.
TEST_F(FrameSearch, AFailureRightAfterAClickIsTold)
{
    TFrameForm& f = Start("needle\r\nsome text after the needle\r\nand more\r\n");
    OpenDialog(Qt::Key_F, f.FindDialog());
    Fill("needle");
    Click(f.FindDialog(), "FindNextButton");
    CloseDialog(f.FindDialog());
    ASSERT_EQ((TPlace{0, 0, 6}), Place());
    QWidget* viewport = f.Editor().viewport();
    const QRect last = f.Editor().cursorRect(QTextCursor(f.Editor().document()->findBlockByNumber(2)));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, last.center());
    QApplication::processEvents();
    ASSERT_GT(f.Editor().SelStart(), 30) << "the click put the caret into the last line";
    Key(Qt::Key_F3);
    EXPECT_EQ("文字列が見つかりません。", Panel(8));
}

// A search stopped with キャンセル leaves the window where it was and is no
// failure: the same search again searches anew.
TEST_F(FrameSearch, ACancelledSearchLeavesTheWindowWhereItWas)
{
    for (const bool down : {true, false}) {
        SCOPED_TRACE(down ? "down from block 1" : "up from block 2");
        TLine needle;
        needle.a = "N";
        TFrameForm& f = Start(Document(needle, down ? 99 : 0, down ? 100 : 1));
        GoToBlock(down ? 1 : 2);
        Key(Qt::Key_Down);
        Key(Qt::Key_Right);
        const TPlace before = Place();
        const std::string panel = Panel(8);
        OpenDialog(Qt::Key_F, f.FindDialog());
        Fill("N");
        if (!down)
            Click(f.FindDialog(), "UpButton");
        FDialogs.CancelAfterSteps = 0;
        FDialogs.Steps = 0;
        Click(f.FindDialog(), "FindNextButton");
        CloseDialog(f.FindDialog());
        EXPECT_EQ(before, Place());
        EXPECT_EQ(panel, Panel(8)) << "no failure is told";
        EXPECT_EQ(1, FDialogs.Steps) << "stopped before the first block after the shown one";
        FDialogs.CancelAfterSteps = -1;
        Key(Qt::Key_F3, down ? Qt::NoModifier : Qt::ShiftModifier);
        EXPECT_EQ((TPlace{down ? 3 : 0, down ? 3 * 32 + 6 : 6, 1}), Place()) << "searched again to the hit";
        FDialogs.Progressed.clear();
    }
}

// Replace all stopped with キャンセル: before the first block nothing
// changes; later the blocks replaced so far stay replaced, each whole, and
// the rest stays as it was, in the window and in the file saved.
TEST_F(FrameSearch, ACancelledReplaceAllKeepsWholeBlocks)
{
    for (const int blocksDone : {0, 2}) {
        SCOPED_TRACE(std::to_string(blocksDone) + " blocks replaced before the cancel");
        TFrameForm& f = Start(Document());
        GoToBlock(2);
        OpenDialog(Qt::Key_H, f.ReplaceDialog());
        Fill("A");
        Key(Qt::Key_Tab);
        Fill("#");
        FDialogs.CancelAfterSteps = blocksDone;
        FDialogs.Steps = 0;
        Click(f.ReplaceDialog(), "ReplaceAllButton");
        FDialogs.CancelAfterSteps = -1;
        EXPECT_EQ(std::to_string(blocksDone * LinesPerBlock) + " ｹ置換", Panel(4));
        CloseDialog(f.ReplaceDialog());
        EXPECT_EQ(blocksDone > 0 ? "変更あり" : "", Panel(2));
        EXPECT_EQ(2, f.Document().BlockIndex());
        EXPECT_EQ(f.Document().BlockText(2, f.View()), f.Editor().Text());
        EXPECT_TRUE(Saved() == Document({"#"}, 0, blocksDone * LinesPerBlock));
        FDialogs.Progressed.clear();
    }
}

// Ctrl+F and Ctrl+H on a dialog that is open already: the keys typed next
// go into its find box, wherever the focus was left in it.
TEST_F(FrameSearch, OpeningAnOpenDialogAgainPutsTheKeysInItsFindBox)
{
    TFrameForm& f = Start("alpha beta\r\n");
    for (const auto& [key, dialog] : {std::pair{Qt::Key_F, static_cast<TSearchDialogBox*>(&f.FindDialog())},
                                      std::pair{Qt::Key_H, static_cast<TSearchDialogBox*>(&f.ReplaceDialog())}}) {
        SCOPED_TRACE(key == Qt::Key_F ? "find" : "replace");
        OpenDialog(key, *dialog);
        Fill("alpha");
        Click(*dialog, "FindNextButton");
        ActivateMain();
        OpenDialog(key, *dialog);
        Type(QStringLiteral("zz"));
        EXPECT_EQ("alphazz", dialog->FindText());
        CloseDialog(*dialog);
    }
}

// Replace all in a selection made with the keys in a later block.
TEST_F(FrameSearch, ReplaceAllInASelection)
{
    struct TCase {
        const char* name;
        const char* find;
        const char* replacement;
        TLine changed;
    } cases[] = {
        {"letter A", "A", "B", {"B"}},
        {"backslash", "\\", "/", {"A", "/"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFrameForm& f = Start(Document());
        GoToBlock(1);
        for (int i = 0; i < 3; ++i)
            Key(Qt::Key_Down, Qt::ShiftModifier);
        ASSERT_EQ(3 * 32, f.Editor().SelLength());
        OpenDialog(Qt::Key_H, f.ReplaceDialog());
        Fill(c.find);
        Key(Qt::Key_Tab);
        Fill(c.replacement);
        Click(f.ReplaceDialog(), "ReplaceAllButton");
        EXPECT_EQ("3 ｹ置換", Panel(4));
        EXPECT_EQ((TPlace{1, 0, 3 * 32}), Place()) << "the rewritten lines stay selected";
        EXPECT_EQ("変更あり", Panel(2));
        CloseDialog(f.ReplaceDialog());
        EXPECT_TRUE(Saved() == Document(c.changed, LinesPerBlock, LinesPerBlock + 3));
    }
}

// The case option holds for the very action it is changed for.
TEST_F(FrameSearch, TheCaseOptionCountsAtOnce)
{
    TFrameForm& f = Start(Document());
    GoToBlock(1);
    OpenDialog(Qt::Key_F, f.FindDialog());
    Fill("a");
    Click(f.FindDialog(), "CaseBox");
    Click(f.FindDialog(), "FindNextButton");
    EXPECT_EQ((TPlace{1, 6, 1}), Place()) << "the letter A found without case";
    CloseDialog(f.FindDialog());

    TFrameForm& g = Start(Document());
    GoToBlock(2);
    OpenDialog(Qt::Key_H, g.ReplaceDialog());
    Fill("a");
    Key(Qt::Key_Tab);
    Fill("b");
    Click(g.ReplaceDialog(), "CaseBox");
    ASSERT_FALSE(g.ReplaceDialog().Division());
    Click(g.ReplaceDialog(), "ReplaceAllButton");
    EXPECT_EQ(std::to_string(LineCount) + " ｹ置換", Panel(4));
    CloseDialog(g.ReplaceDialog());
    EXPECT_TRUE(Saved() == Document({"b"}));
}

// ---------------------------------------------------------------------------
// Find, F3 and Shift+F3.

namespace {

// The selections that F3 (or Shift+F3) goes through for a search text that
// occurs once in each line at `column`, from the block the user stands in
// on to the last (first) block, each press going on into the next block
// when its own has no more, with one failure at the document's edge.
std::vector<TPlace> Walk(int32_t firstBlock, int32_t column, int32_t length, bool down)
{
    std::vector<TPlace> places;
    auto block = [&](int32_t b) {
        const int lines = b == 3 ? LineCount - 3 * LinesPerBlock : LinesPerBlock;
        std::vector<TPlace> own;
        for (int i = 0; i < lines; ++i)
            own.push_back({b, i * 32 + column, length});
        if (!down)
            std::reverse(own.begin(), own.end());
        places.insert(places.end(), own.begin(), own.end());
    };
    if (down) {
        for (int32_t b = firstBlock; b < 4; ++b)
            block(b);
    } else {
        for (int32_t b = firstBlock; b >= 0; --b)
            block(b);
    }
    places.push_back({-1, -1, -1}); // the failure
    return places;
}

struct TFindCase {
    const char* name;
    const char* find;
    bool matchCase;
    int32_t column, length;
    int32_t block;
};

void PrintTo(const TFindCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameFind : public FrameSearch, public testing::WithParamInterface<TFindCase> {
protected:
    // The case's text found from the dialog in the view from its block, then
    // every hit after it with F3 and back from the last block with Shift+F3.
    void StepThrough(const TFindCase& c, TViewMode view)
    {
        TFrameForm& f = Start(Document());
        if (view == vmBinary)
            Action(f, "BinaryViewAction")->trigger();
        ASSERT_EQ(view, f.View());
        GoToBlock(c.block);
        OpenDialog(Qt::Key_F, f.FindDialog());
        Fill(c.find);
        if (!c.matchCase)
            Click(f.FindDialog(), "CaseBox");
        Click(f.FindDialog(), "FindNextButton");
        const std::vector<TPlace> down = Walk(c.block, c.column, c.length, true);
        EXPECT_EQ(down.front(), Place()) << "the first real hit";
        CloseDialog(f.FindDialog());
        Follow(Qt::Key_F3, Qt::NoModifier, down, 1);
        Follow(Qt::Key_F3, Qt::ShiftModifier, Walk(3, c.column, c.length, false), 1);
    }
};

} // namespace

TEST_P(FrameFind, StepsOverDoubleByteCharacters)
{
    StepThrough(GetParam(), vmText);
    EXPECT_TRUE(Saved() == Document()) << "searching changes nothing";
}

// The Binary view of a text is its bytes: F3 reads them as they are, and the
// hits are those of the Text view.
TEST_P(FrameFind, StepsOverDoubleByteCharactersInTheBinaryView)
{
    StepThrough(GetParam(), vmBinary);
}

const TFindCase FindCases[] = {
    {"NoCase_KatakanaTe_FromBlock0", "テ", false, TeColumn, 2, 0},
    {"NoCase_KatakanaTe_FromBlock3", "テ", false, TeColumn, 2, 3},
};

INSTANTIATE_TEST_SUITE_P(FrameSearch, FrameFind, testing::ValuesIn(FindCases),
                         [](const testing::TestParamInfo<TFindCase>& info) { return info.param.name; });

// A search text that ends in the first byte of a double-byte character (the
// command line can give one) is never found inside that character.
TEST_F(FrameSearch, ASearchTextEndingInALeadByteSplitsNoCharacter)
{
    const std::string xa = Sjis("xア"), text = Sjis("xア xア\r\nxア\r\n");
    TFrameForm& f = Start(text, {"/Fx\x83"});
    ASSERT_EQ("x\x83", f.FindStr());
    Key(Qt::Key_F3);
    EXPECT_EQ((TPlace{0, 0, 0}), Place());
    EXPECT_EQ("文字列が見つかりません。", Panel(8));
    Key(Qt::Key_End, Qt::ControlModifier);
    const TPlace end = Place();
    Key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(end, Place());
    EXPECT_EQ("文字列が見つかりません。", Panel(8));
}

// The search text that Ctrl+F takes from a word longer than 64 bytes ends
// with a whole character, so that the search finds the word it came from.
TEST_F(FrameSearch, TheSearchTextFromTheCaretEndsWithAWholeCharacter)
{
    const std::string word = std::string(63, 'w') + Sjis("あい");
    TFrameForm& f = Start("x " + word + "\r\n" + word + "\r\n");
    GoToBlock(0);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    OpenDialog(Qt::Key_F, f.FindDialog());
    EXPECT_EQ(std::string(63, 'w'), f.FindDialog().FindText()) << "the first byte of あ is not taken alone";
    Click(f.FindDialog(), "FindNextButton");
    EXPECT_EQ((TPlace{0, 2, 63}), Place());
    Click(f.FindDialog(), "FindNextButton");
    EXPECT_EQ((TPlace{0, 2 + static_cast<int32_t>(word.size()) + 2, 63}), Place());
    CloseDialog(f.FindDialog());
}

// ---------------------------------------------------------------------------
// Replace and find next.

TEST_P(FrameFind, ReplaceAndFindNextReplacesOnlyRealHits)
{
    const TFindCase& c = GetParam();
    TFrameForm& f = Start(Document());
    GoToBlock(c.block);
    OpenDialog(Qt::Key_H, f.ReplaceDialog());
    Fill(c.find);
    Key(Qt::Key_Tab);
    Fill("#");
    if (!c.matchCase)
        Click(f.ReplaceDialog(), "CaseBox");
    // The first press finds the first hit; each further press replaces the
    // selected one and finds the next.
    Click(f.ReplaceDialog(), "ReplaceFindButton");
    EXPECT_EQ((TPlace{c.block, c.column, c.length}), Place());
    Click(f.ReplaceDialog(), "ReplaceFindButton");
    Click(f.ReplaceDialog(), "ReplaceFindButton");
    const int32_t shorter = c.length - 1;
    EXPECT_EQ((TPlace{c.block, 2 * 32 + c.column - 2 * shorter, c.length}), Place());
    CloseDialog(f.ReplaceDialog());

    TLine changed;
    changed.te = "#";
    const int first = c.block * LinesPerBlock;
    EXPECT_TRUE(Saved() == Document(changed, first, first + 2));
}

// ---------------------------------------------------------------------------
// Enter in the boxes of the dialogs, typed as a user types it.

TEST_F(FrameSearch, EnterInTheSearchBoxesAddsToTheHistoryThenSearches)
{
    TFrameForm& f = Start(Document());
    GoToBlock(1);
    OpenDialog(Qt::Key_F, f.FindDialog());
    Click(f.FindDialog(), "EnterBox");
    ASSERT_TRUE(f.FindDialog().EOption());
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    Fill("テ");
    Key(Qt::Key_Return);
    EXPECT_EQ((TPlace{1, TeColumn, 2}), Place());
    EXPECT_EQ(std::vector<std::string>{Sjis("テ")}, f.FindDialog().FindList().ToVector());
    Key(Qt::Key_Enter); // the keypad's
    EXPECT_EQ((TPlace{1, 32 + TeColumn, 2}), Place());
    EXPECT_EQ(std::vector<std::string>{Sjis("テ")}, f.FindDialog().FindList().ToVector());
    CloseDialog(f.FindDialog());

    OpenDialog(Qt::Key_H, f.ReplaceDialog());
    Click(f.ReplaceDialog(), "EnterBox");
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_Tab, Qt::ShiftModifier);
    Fill("ア");
    Key(Qt::Key_Enter);
    EXPECT_EQ((TPlace{1, 2 * 32 + 4, 2}), Place());
    EXPECT_EQ(Sjis("ア"), f.ReplaceDialog().FindList().Strings(0));
    Key(Qt::Key_Tab);
    Fill("x");
    Key(Qt::Key_Return);
    EXPECT_EQ(std::vector<std::string>{"x"}, f.ReplaceDialog().ReplaceList().ToVector());
    EXPECT_EQ((TPlace{1, 2 * 32 + 4, 2}), Place()) << "Enter in the replace box searches nothing";
    CloseDialog(f.ReplaceDialog());
    EXPECT_TRUE(Saved() == Document());
}

// ---------------------------------------------------------------------------
// The key command window handles its own keys: none reaches the main
// window's menu.

TEST_F(FrameSearch, KeysInTheKeyCommandWindowFireNoMenuItem)
{
    TFrameForm& f = Start(Document(), {"/Fテ"});
    Key(Qt::Key_F2);
    ASSERT_TRUE(KeyCommandsWindow(f)->isVisible());
    EXPECT_EQ(&f.Editor(), QApplication::focusWidget()) << "typing goes on in the editor";
    EXPECT_EQ((TPlace{0, 0, 0}), Place());

    // The user clicks into the window. A tool window counts as active
    // while its main window is, so only the window system's focus tells.
    KeyCommandsWindow(f)->windowHandle()->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == KeyCommandsWindow(f)->windowHandle(); }));
    QTest::mouseClick(KeyCommandsWindow(f)->findChild<QLabel*>(QStringLiteral("KeyList")), Qt::LeftButton);
    ASSERT_NE(nullptr, QApplication::focusWidget());
    EXPECT_EQ(KeyCommandsWindow(f), QApplication::focusWidget()->window());
    for (const auto& [key, modifiers] : std::vector<std::pair<int, Qt::KeyboardModifiers>>{
             {Qt::Key_F, Qt::ControlModifier},
             {Qt::Key_H, Qt::ControlModifier},
             {Qt::Key_F3, Qt::NoModifier},
             {Qt::Key_A, Qt::ControlModifier},
             {Qt::Key_D, Qt::ControlModifier}}) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        Key(key, modifiers);
        EXPECT_FALSE(f.FindDialog().Window()->isVisible());
        EXPECT_FALSE(f.ReplaceDialog().Window()->isVisible());
        EXPECT_EQ((TPlace{0, 0, 0}), Place());
        EXPECT_EQ(vmText, f.ViewState().Mode);
        EXPECT_TRUE(KeyCommandsWindow(f)->isVisible());
    }
    Key(Qt::Key_F2);
    EXPECT_FALSE(KeyCommandsWindow(f)->isVisible()) << "F2 in the window hides it";
}

// All fifteen lines show whole in the window's font.
TEST_F(FrameSearch, TheKeyCommandWindowShowsItsWholeText)
{
    TFrameForm& f = Start(Document());
    Key(Qt::Key_F2);
    ASSERT_TRUE(KeyCommandsWindow(f)->isVisible());
    QLabel* label = KeyCommandsWindow(f)->findChild<QLabel*>(QStringLiteral("KeyList"));
    ASSERT_NE(nullptr, label);
    const QStringList lines = label->text().split('\n');
    ASSERT_EQ(15, lines.size());
    EXPECT_EQ(QString::fromUtf8("このフォームの表示/非表示  F2"), lines.back());
    const QFontMetrics fm(label->font());
    EXPECT_LE(fm.lineSpacing() * 15, label->height());
    for (const QString& line : lines)
        EXPECT_LE(fm.horizontalAdvance(line), label->width()) << line.toStdString();
    EXPECT_TRUE(KeyCommandsWindow(f)->rect().contains(label->geometry()))
        << "label " << label->geometry().bottom() << " below the window's " << KeyCommandsWindow(f)->height();
    EXPECT_LE(212, KeyCommandsWindow(f)->width());
    EXPECT_LE(191, KeyCommandsWindow(f)->height());
    Key(Qt::Key_F2);
}

// ---------------------------------------------------------------------------
// Leaving the program with a search dialog open.

TEST_F(FrameSearch, ExitingClosesTheOpenDialogAndEndsTheProgram)
{
    struct TCase {
        const char* name;
        int dialogKey;
        bool byMenu; // the exit command, else the window's close button
    } cases[] = {{"find_dialog_exit_command", Qt::Key_F, true}, {"replace_dialog_close_button", Qt::Key_H, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFrameForm& f = Start(Document());
        TSearchDialogBox& dialog = c.dialogKey == Qt::Key_F ? static_cast<TSearchDialogBox&>(f.FindDialog())
                                                            : static_cast<TSearchDialogBox&>(f.ReplaceDialog());
        OpenDialog(c.dialogKey, dialog);
        ActivateMain();
        // The program's own event loop, as the program runs it: it ends when
        // the last window goes; a window left open keeps it running until
        // the guard ends it with another code.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
        guard.start(10000);
        QTimer::singleShot(0, &f, [&f, byMenu = c.byMenu] {
            if (byMenu)
                Action(f, "ExitAction")->trigger();
            else
                f.close();
        });
        EXPECT_EQ(0, QApplication::exec()) << "the program ends with its main window";
        EXPECT_FALSE(f.isVisible());
        EXPECT_FALSE(dialog.Window()->isVisible());
    }
}

// ---------------------------------------------------------------------------
// Two copies of the program over one settings file. The window system tells
// the copy switched to that it is active at about the time it tells the
// copy left that it is not: the copy switched to may read the file first.

namespace {

std::string FindStrOnFile()
{
    TParameter file;
    file.SetDir(SettingsFolder());
    file.SetFileName(SettingsFileName());
    file.Load();
    return file.ReadString("FindStr");
}

} // namespace

TEST_F(FrameSearch, TheSearchTextPassesBetweenTwoCopiesOnADirectSwitch)
{
    TFrameForm& a = Start(Document());
    auto b = std::make_unique<TFrameForm>();
    b->SetArguments({"/N-1", "/S1", FName});
    ShowActive(*b);
    if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance()))
        app->Tag = 1; // both copies are past their first activation
    auto search = [&](TFrameForm& f, const char* text) {
        OpenDialog(Qt::Key_F, f.FindDialog());
        Fill(text);
        Click(f.FindDialog(), "FindNextButton");
        Click(f.FindDialog(), "CancelButton");
        ShowActive(f);
    };
    auto place = [](TFrameForm& f) {
        return TPlace{f.Document().BlockIndex(), f.Editor().SelStart(), f.Editor().SelLength()};
    };
    // The copy switched to hears of it first, the one left after it.
    auto switchTo = [&](TFrameForm& to) {
        to.AppActivate();
        ShowActive(to);
    };

    ShowActive(a);
    search(a, "テ");
    ASSERT_EQ((TPlace{0, TeColumn, 2}), place(a));
    switchTo(*b);
    Key(Qt::Key_F3);
    EXPECT_EQ((TPlace{0, TeColumn, 2}), place(*b)) << "F3 in the copy switched to finds what the other found";
    a.AppDeactivate();
    EXPECT_EQ(Sjis("テ"), FindStrOnFile());

    search(*b, "ア");
    switchTo(a);
    Key(Qt::Key_F3);
    EXPECT_EQ((TPlace{0, 32 + 4, 2}), place(a));
    // The user searches again before the copy left has saved.
    search(a, "ウ");
    b->AppDeactivate();
    EXPECT_EQ(Sjis("ウ"), FindStrOnFile()) << "the copy left keeps the newer text";
    switchTo(*b);
    Key(Qt::Key_F3);
    EXPECT_EQ((TPlace{0, 32 + 15, 2}), place(*b));
    a.AppDeactivate();

    switchTo(a);
    b->AppDeactivate();
    search(a, "表");
    b->close();
    EXPECT_EQ(Sjis("表"), FindStrOnFile()) << "a copy closed behind the other keeps the other's text";
    a.close();
    EXPECT_EQ(Sjis("表"), FindStrOnFile());
}

// ---------------------------------------------------------------------------
// The case option: only single-byte letters fold, and a change of the box
// holds for the next search, whichever command runs it.

TEST_F(FrameSearch, WithoutCaseOnlySingleByteLettersFoldFromTheNextSearchOn)
{
    // Full-width "Ａｂ", "ａＢ", then "Ab" and "aB".
    TFrameForm& f = Start(Sjis("Ａｂ ａＢ Ab aB\r\n"));
    OpenDialog(Qt::Key_F, f.FindDialog());
    Fill("ab");
    Click(f.FindDialog(), "FindNextButton");
    EXPECT_EQ((TPlace{0, 0, 0}), Place()) << "with case nothing matches";
    Click(f.FindDialog(), "CaseBox");
    CloseDialog(f.FindDialog());
    Key(Qt::Key_F3);
    EXPECT_EQ((TPlace{0, 10, 2}), Place()) << "the first F3 after the box was unticked";
    Key(Qt::Key_F3);
    EXPECT_EQ((TPlace{0, 13, 2}), Place());
    Key(Qt::Key_F3);
    EXPECT_EQ((TPlace{0, 13, 2}), Place()) << "full-width letters do not fold";
    EXPECT_EQ("文字列が見つかりません。", Panel(8));

    Key(Qt::Key_Home, Qt::ControlModifier);
    OpenDialog(Qt::Key_F, f.FindDialog());
    ASSERT_FALSE(f.FindDialog().Division());
    Fill("ａｂ");
    Click(f.FindDialog(), "FindNextButton");
    EXPECT_EQ((TPlace{0, 0, 0}), Place()) << "ａｂ is neither Ａｂ nor ａＢ";
    Click(f.FindDialog(), "CaseBox");
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    Fill("Ａｂ");
    Click(f.FindDialog(), "FindNextButton");
    EXPECT_EQ((TPlace{0, 0, 4}), Place());
    CloseDialog(f.FindDialog());
    Key(Qt::Key_Home, Qt::ControlModifier);
    Key(Qt::Key_F3);
    EXPECT_EQ((TPlace{0, 0, 4}), Place());
}

// ---------------------------------------------------------------------------
// The status bar shows each panel's whole text in the window's font, and
// no panel is narrower than its base width.

TEST_F(FrameSearch, StatusPanelsFitTheirTexts)
{
    TFrameForm& f = Start(Document(), {"/Fnone such"});
    Key(Qt::Key_F3);
    ASSERT_EQ("文字列が見つかりません。", Panel(8));
    const int base[9] = {70, 62, 58, 46, 72, 72, 70, 62, 50};
    for (int i = 0; i < 9; ++i) {
        QLabel* p = &f.StatusPanel(i);
        SCOPED_TRACE("panel " + std::to_string(i) + " \"" + p->text().toStdString() + "\"");
        EXPECT_LE(base[i], p->width());
        EXPECT_LE(p->fontMetrics().horizontalAdvance(p->text()), p->contentsRect().width());
        EXPECT_LE(p->geometry().right(), f.statusBar()->width()) << "inside the status bar";
    }
    // The widest texts the panels show.
    Key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ("ﾀﾞﾝﾌﾟﾓｰﾄﾞ", Panel(4));
    QLabel* mode = &f.StatusPanel(4);
    EXPECT_LE(mode->fontMetrics().horizontalAdvance(mode->text()), mode->contentsRect().width());
}

// ---------------------------------------------------------------------------
// Find and replace in a document of another code page: the dialogs take
// characters, the document is searched for them in its own code page, hits
// begin and end with its characters, and only ASCII letters fold.

namespace {

// The parts of a line in each code page, given in UTF-8. Each line is 32
// bytes with its CR LF, as in the Shift-JIS document above, so that Walk
// holds for it. In EUC-JP "ああ" (A4A2 A4A2) holds the bytes of "△" (A2A4)
// across its two characters, and the full-width "ＡＢ" (A3C1 A3C2) differs
// from "ａｂ" (A3E1 A3E2) as Latin-1's "ÁÂ" from "áâ".
const std::vector<const char*> Utf8Parts = {"検索", " ", "KobaRu", " ", "ｋｏ"};
const std::vector<const char*> EucJpParts = {"ああ", "△", " ", "ＡＢ", "ａｂ", " ", "KobaRu"};

const std::vector<const char*>& PartsOf(TCodePageId cp)
{
    return cp == TCodePageId::Utf8 ? Utf8Parts : EucJpParts;
}

std::string InCodePage(TCodePageId cp, const char* utf8)
{
    int unmappable = 0;
    const std::string bytes = CodePage::FromUnicode(cp, QString::fromUtf8(utf8).toStdU32String(), &unmappable);
    EXPECT_EQ(0, unmappable) << utf8;
    return bytes;
}

// The document in the code page, with part `changed` of every line
// replaced by `replacement` (UTF-8) where changed >= 0.
std::string CodePageDocument(TCodePageId cp, int changed = -1, const char* replacement = "")
{
    std::string text;
    for (int i = 0; i < LineCount; ++i) {
        std::string line = std::to_string(1000 + i).substr(1) + " ";
        size_t plainSize = line.size();
        const std::vector<const char*>& parts = PartsOf(cp);
        for (size_t p = 0; p < parts.size(); ++p) {
            const std::string original = InCodePage(cp, parts[p]);
            plainSize += original.size();
            line += static_cast<int>(p) == changed ? InCodePage(cp, replacement) : original;
        }
        // The padding is that of the line as the file first holds it.
        EXPECT_LE(plainSize, 30u);
        line.append(30 - plainSize, '.');
        text += line + "\r\n";
    }
    return text;
}

std::vector<std::string> CodePageSwitch(TCodePageId cp)
{
    return {"/K" + std::string(CodePage::SwitchName(cp))};
}

struct TCodePageFindCase {
    const char* name;
    TCodePageId cp;
    const char* find; // UTF-8, typed into the dialog
    bool matchCase;
    int32_t column, length; // of the one real hit in each line
    int32_t block;          // where the user stands
};

void PrintTo(const TCodePageFindCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameCodePageSearch : public FrameSearch, public testing::WithParamInterface<TCodePageFindCase> {
protected:
    TFrameForm& StartIn(TCodePageId cp)
    {
        TFrameForm& f = Start(CodePageDocument(cp), CodePageSwitch(cp));
        EXPECT_EQ(cp, f.Document().CodePage());
        EXPECT_EQ(4, f.Document().BlockCount());
        return f;
    }
};

} // namespace

// The typed text is found at each of its real places, on through every
// block with F3 and back with Shift+F3, and nowhere its bytes stand across
// two characters or differ from it only in a full-width letter's case.
TEST_P(FrameCodePageSearch, FindStepsThroughEveryBlock)
{
    const TCodePageFindCase& c = GetParam();
    TFrameForm& f = StartIn(c.cp);
    GoToBlock(c.block);
    OpenDialog(Qt::Key_F, f.FindDialog());
    if (!c.matchCase) {
        Click(f.FindDialog(), "CaseBox");
        Key(Qt::Key_Tab, Qt::ShiftModifier);
    }
    Fill(c.find);
    Key(Qt::Key_Return);
    const std::vector<TPlace> down = Walk(c.block, c.column, c.length, true);
    EXPECT_EQ(down.front(), Place()) << "the first real hit";
    EXPECT_EQ(InCodePage(c.cp, c.find).size(), f.Editor().SelText().size());
    CloseDialog(f.FindDialog());
    Follow(Qt::Key_F3, Qt::NoModifier, down, 1);
    Follow(Qt::Key_F3, Qt::ShiftModifier, Walk(3, c.column, c.length, false), 1);
    EXPECT_TRUE(Saved() == CodePageDocument(c.cp)) << "searching changes nothing";
}

// Replace all rewrites the real hits only, and the file holds the
// replacement in the document's code page.
TEST_P(FrameCodePageSearch, ReplaceAllSavesInTheDocumentsCodePage)
{
    const TCodePageFindCase& c = GetParam();
    TFrameForm& f = StartIn(c.cp);
    GoToBlock(c.block);
    Key(Qt::Key_Right);
    OpenDialog(Qt::Key_H, f.ReplaceDialog());
    Fill(c.find);
    Key(Qt::Key_Tab);
    const char* replacement = "置換済";
    Fill(replacement);
    if (c.matchCase != f.ReplaceDialog().Division())
        Click(f.ReplaceDialog(), "CaseBox");
    Click(f.ReplaceDialog(), "ReplaceAllButton");
    EXPECT_EQ(std::to_string(LineCount) + " ｹ置換", Panel(4)) << "one real hit in each line";
    EXPECT_EQ(c.block, f.Document().BlockIndex());
    CloseDialog(f.ReplaceDialog());

    // The part of the line the hit is.
    const std::string line = CodePageDocument(c.cp).substr(0, 32);
    int part = -1;
    size_t at = 4;
    const std::vector<const char*>& parts = PartsOf(c.cp);
    for (size_t p = 0; p < parts.size(); at += InCodePage(c.cp, parts[p]).size(), ++p) {
        if (static_cast<int32_t>(at) == c.column)
            part = static_cast<int>(p);
    }
    ASSERT_LE(0, part);
    EXPECT_EQ(Hex(CodePageDocument(c.cp, part, replacement)), Hex(Saved()));
}

const TCodePageFindCase CodePageFindCases[] = {
    {"Utf8_Japanese_FromBlock0", TCodePageId::Utf8, "検索", true, 4, 6, 0},
    {"Utf8_Japanese_FromBlock2", TCodePageId::Utf8, "検索", true, 4, 6, 2},
    {"Utf8_NoCase_AsciiLetters_FromBlock1", TCodePageId::Utf8, "kobaru", false, 11, 6, 1},
    {"EucJp_BytesAcrossTwoCharactersAreNoHit_FromBlock0", TCodePageId::EucJp, "△", true, 8, 2, 0},
    {"EucJp_BytesAcrossTwoCharactersAreNoHit_FromBlock2", TCodePageId::EucJp, "△", true, 8, 2, 2},
    {"EucJp_NoCase_AsciiLetters_FromBlock3", TCodePageId::EucJp, "kobaru", false, 20, 6, 3},
    {"EucJp_NoCase_FullWidthLettersNeverFold_FromBlock0", TCodePageId::EucJp, "ａｂ", false, 15, 4, 0},
    {"EucJp_NoCase_FullWidthLettersNeverFold_FromBlock1", TCodePageId::EucJp, "ＡＢ", false, 11, 4, 1},
};

INSTANTIATE_TEST_SUITE_P(FrameSearch, FrameCodePageSearch, testing::ValuesIn(CodePageFindCases),
                         [](const testing::TestParamInfo<TCodePageFindCase>& info) { return info.param.name; });

// A stored search text holding a character EUC-JP has not ("①", which
// Shift-JIS has: from /F, the settings or another window) is refused with the
// status bar's notice by F3 and Shift+F3, from any block, and the document
// stays as it was: searching for "?" instead would find other text. Typed
// into the boxes, the character becomes "?" at once, as in the edit control,
// so that the box shows what is searched.
TEST_F(FrameSearch, ACharacterTheCodePageCannotHoldIsRefused)
{
    const std::string refused = "検索文字列を " + std::string(CodePage::DisplayName(TCodePageId::EucJp)) + " で表せません。";
    struct TCase {
        const char* name;
        const char* stored;
        bool up;
        int32_t block;
    } cases[] = {
        {"F3 from block 0", "あ①", false, 0},
        {"F3 from block 2", "①", false, 2},
        {"Shift+F3 from block 3", "①x", true, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string document = CodePageDocument(TCodePageId::EucJp);
        std::vector<std::string> extra = CodePageSwitch(TCodePageId::EucJp);
        extra.push_back("/F" + Sjis(c.stored));
        TFrameForm& f = Start(document, extra);
        ASSERT_EQ(TCodePageId::EucJp, f.Document().CodePage());
        GoToBlock(c.block);
        Key(Qt::Key_Right);
        const TPlace before = Place();
        Key(Qt::Key_F3, c.up ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(refused, Panel(8));
        EXPECT_EQ(before, Place());
        Key(Qt::Key_F3, c.up ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(refused, Panel(8)) << "F3 with the same text";
        EXPECT_EQ(before, Place());
        EXPECT_EQ("", Panel(2)) << "nothing changed";
        Key(Qt::Key_Right);
        EXPECT_EQ("", Panel(8)) << "a move ends the notice";
        EXPECT_EQ(Hex(document), Hex(Saved()));
    }
    // Typed, it is "?" in the box before anything is searched.
    TFrameForm& f = Start(CodePageDocument(TCodePageId::EucJp), CodePageSwitch(TCodePageId::EucJp));
    OpenDialog(Qt::Key_H, f.ReplaceDialog());
    Fill("①");
    EXPECT_EQ("?", f.ReplaceDialog().FindText());
    Key(Qt::Key_Tab);
    Fill("あ①");
    EXPECT_EQ("\xA4\xA2?", f.ReplaceDialog().ReplaceText());
    CloseDialog(f.ReplaceDialog());
}

// The bytes of a search text that stand inside UTF-8 characters, as the
// command line can give them, are no hit there.
TEST_F(FrameSearch, AUtf8CharactersInnerBytesAreNoHit)
{
    // Ideographic space, comma, full stop and brackets: E3 80 80, E3 80 81,
    // E3 80 82, E3 80 8C, E3 80 8D.
    const std::string text = "\xE3\x80\x80\xE3\x80\x81\xE3\x80\x82\r\n\xE3\x80\x8C\xE3\x80\x8D\r\n";
    TFrameForm& f = Start(text, {"/Kutf8", "/F\x80"});
    ASSERT_EQ(TCodePageId::Utf8, f.Document().CodePage());
    Key(Qt::Key_F3);
    EXPECT_EQ((TPlace{0, 0, 0}), Place());
    EXPECT_EQ("文字列が見つかりません。", Panel(8));
    Key(Qt::Key_End, Qt::ControlModifier);
    const TPlace end = Place();
    Key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(end, Place());
    EXPECT_EQ("文字列が見つかりません。", Panel(8));
    EXPECT_EQ(Hex(text), Hex(Saved()));
}

// UTF-8 holds the character EUC-JP refuses: typed, it is found as its own
// three bytes, in the next block past the lines of "②" (E2 91 A1) before it.
TEST_F(FrameSearch, ACharacterUtf8HoldsIsFoundInTheNextBlock)
{
    std::string filler;
    while (filler.size() < 1100)
        filler += "\xE2\x91\xA1 in the fill\r\n";
    const std::string text = filler + "x\xE2\x91\xA0y\r\n";
    TFrameForm& f = Start(text, {"/Kutf8"});
    ASSERT_EQ(2, f.Document().BlockCount());
    const int32_t hit = static_cast<int32_t>(text.size() - f.Document().BlockStart(1)) - 6;
    OpenDialog(Qt::Key_F, f.FindDialog());
    Fill("①");
    Key(Qt::Key_Return);
    EXPECT_EQ((TPlace{1, hit, 3}), Place());
    EXPECT_EQ("\xE2\x91\xA0", f.Editor().SelText());
    CloseDialog(f.FindDialog());
    Key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ((TPlace{1, hit, 3}), Place());
    EXPECT_EQ("文字列が見つかりません。", Panel(8)) << "none before it";
    EXPECT_EQ(Hex(text), Hex(Saved()));
}

// A click puts the caret after the press the status bar is updated for: a
// stored search text refused right after it says why all the same.
TEST_F(FrameSearch, ARefusalRightAfterAClickIsTold)
{
    std::vector<std::string> extra = CodePageSwitch(TCodePageId::EucJp);
    extra.push_back("/F" + Sjis("①"));
    TFrameForm& f = Start(CodePageDocument(TCodePageId::EucJp), extra);
    QWidget* viewport = f.Editor().viewport();
    const QRect third = f.Editor().cursorRect(QTextCursor(f.Editor().document()->findBlockByNumber(2)));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, third.center());
    QApplication::processEvents();
    ASSERT_LE(64, f.Editor().SelStart()) << "the click put the caret into the third line";
    const TPlace before = Place();
    Key(Qt::Key_F3);
    EXPECT_EQ("検索文字列を " + std::string(CodePage::DisplayName(TCodePageId::EucJp)) + " で表せません。", Panel(8));
    EXPECT_EQ(before, Place());
}
