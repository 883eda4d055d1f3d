// The main window on the offscreen platform: real files, real key events,
// the modal questions answered by a script.
#include "DocumentBytes.h"
#include "FrameFixture.h"
#include "config/SettingKeys.h"
#include "config/SettingsLocation.h"
#include "editor/Frame.h"
#include "editor/Key.h"
#include "search/FindDialog.h"
#include "search/ReplaceDialog.h"
#include "search/ToolBox.h"
#include "lists/Representation.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/FileUtils.h"
#include "platform/RichEdit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ReadAll(const std::string& name)
{
    return ReadFileBytes(name);
}

// Tests drive one window at a time through the inherited frame pointer. Modal questions are
// answered from queues in dialogs, so an answer has to be pushed before the call that asks.
class Frame : public TFrameTest<> {
protected:
    Frame() : TFrameTest("kobaru-frame") {}

    // Binary mode keeps line breaks and odd bytes exactly as given. The stream is a temporary and
    // closes at the end of its statement, so the file is complete before its path is returned. An
    // existing file of that name is overwritten.
    std::string File(const std::string& name, const std::string& bytes)
    {
        const std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    // A shown window with the given command line and block rules.
    TTestFrame& Start(std::vector<std::string> args = {})
    {
        // The new window is built before the assignment destroys the old one. A reference returned
        // by an earlier call dangles from here on, so tests that open a second document bind a new
        // name and leave the old one alone.
        frame = std::make_unique<TTestFrame>();
        // The arguments are set before the window is shown, and the event loop then runs once, so
        // work the start-up has queued is done when the caller gets the window.
        frame->SetArguments(std::move(args));
        frame->show();
        QApplication::processEvents();
        return *frame;
    }

    // The block rule goes in as command line switches, while the file is opened by a separate
    // call. The status is refreshed last so that Panel reads the state of the new file.
    TTestFrame& Open(const std::string& name, int32_t bcount = 0, int32_t bsize = 16384)
    {
        TTestFrame& f = Start(BlockRuleSwitches(bcount, bsize));
        f.OpenFile(name);
        f.UpdateStatus();
        return f;
    }

    QString Panel(int i) const { return frame->StatusPanel(i).text(); }

};

// Numbers run from 1 and each line ends in CR LF, the last one too: Lines(2, "a") gives
// "a1\r\na2\r\n". An editor therefore shows one more, empty line after the text.
std::string Lines(int count, const std::string& prefix)
{
    std::string s;
    for (int i = 1; i <= count; ++i)
        s += prefix + std::to_string(i) + "\r\n";
    return s;
}

} // namespace

TEST_F(Frame, StartsUntitledWithTheCaption)
{
    Start();
    EXPECT_EQ(QString::fromUtf8("Kobaru  Version 4.0 - 無題"), frame->windowTitle());
    EXPECT_EQ(QString::fromUtf8("ﾃｷｽﾄﾓｰﾄﾞ"), Panel(4));
    EXPECT_EQ("0 KB", Panel(6));
    EXPECT_EQ(QString::fromUtf8("連続"), Panel(7));
    EXPECT_EQ(1, frame->Document().BlockCount());
}

TEST_F(Frame, LineNumbersRunAcrossBlocksAndJump)
{
    // Three blocks of 100, 80 and 50 lines: each block ends on a line break,
    // so its last line is the empty one after it.
    const std::string b0 = Lines(98, "a") + std::string(16384 - Lines(98, "a").size() - 2, 'p') + "\r\n";
    // The filler line brings the block to exactly 16384 bytes. Here the 78 short lines take 381
    // bytes, so 16001 letters and a break follow: 78 + 1 + 1 empty line make 80.
    const std::string b1 = Lines(78, "b") + std::string(16384 - Lines(78, "b").size() - 2, 'q') + "\r\n";
    const std::string b2 = Lines(49, "c") + "end";
    const std::string name = File("three.txt", b0 + b1 + b2);
    TTestFrame& f = Open(name, -1);
    // With word wrap on, the long filler lines would be split on screen and the line counts below
    // would no longer be those of the file.
    f.Editor().SetWordWrap(false);
    f.ShowBlock(0);
    ASSERT_EQ(3, f.Document().BlockCount());
    EXPECT_EQ(std::vector<int32_t>({100, 80, 50}), f.Document().LineCounts());
    EXPECT_EQ("1/3", Panel(7));

    GoToBlock(f, 1);
    f.Editor().SetSelStart(f.Editor().LineIndex(4));
    f.UpdateStatus();
    EXPECT_EQ("105,1", Panel(0));

    struct Case {
        const char* typed;
        int32_t block, topLine;
    } cases[] = {{"181", 2, 1}, {"999", 2, 50}, {"0", 0, 1}, {"abc", 0, 1}, {"150", 1, 50}};
    for (const Case& c : cases) {
        dialogs.Inputs.push_back(c.typed);
        f.JumpClick();
        EXPECT_EQ(c.block, f.Document().BlockIndex()) << c.typed;
        EXPECT_EQ(c.topLine, f.CaretLine()) << c.typed;
    }
}

TEST_F(Frame, EdgeKeysMoveBetweenBlocks)
{
    // The 5000 lines make 48893 bytes, just under three blocks of 16384, so there is a block on
    // both sides of a middle one.
    const std::string name = File("edges.txt", Lines(5000, "line"));
    TTestFrame& f = Open(name, -1);
    ASSERT_GT(f.Document().BlockCount(), 2);
    f.Editor().setFocus();
    // The caret is put on the last line of block 0, where Down has no line left in the editor and
    // has to load the next block.
    f.Editor().SetSelStart(f.Editor().LineIndex(f.EditorLineCount() - 1));
    FocusKey(Qt::Key_Down);
    EXPECT_EQ(1, f.Document().BlockIndex());
    EXPECT_EQ(0, f.Editor().CaretPos());
    FocusKey(Qt::Key_Up);
    EXPECT_EQ(0, f.Document().BlockIndex());
    EXPECT_EQ(f.EditorLineCount(), f.CaretLine()) << "caret on the last line";
    EXPECT_EQ(f.Editor().LineIndex(f.EditorLineCount() - 1), f.Editor().CaretPos());
    f.Editor().SetSelStart(0);
    FocusKey(Qt::Key_Up);
    EXPECT_EQ(0, f.Document().BlockIndex()) << "nothing before the first block";
}

TEST_F(Frame, StatusPanels)
{
    // Sizes are cut down to whole kilobytes, so 2047 bytes still show as 1 KB. A file that is not
    // empty shows at least 1, and only 0 bytes show 0.
    struct Size {
        int bytes;
        const char* panel;
    } sizes[] = {{0, "0 KB"}, {1, "1 KB"}, {2047, "1 KB"}, {2048, "2 KB"}, {3071, "2 KB"}};
    for (const Size& s : sizes) {
        Open(File("size.bin", std::string(static_cast<size_t>(s.bytes), 'a')));
        EXPECT_EQ(s.panel, Panel(6)) << s.bytes;
    }
    // The literal is split because the A would otherwise be read as a further hex digit of the
    // escape before it.
    Open(File("chars.txt", "\x82\xA0" "A\r\n"));
    // Positions count bytes: the double-byte character fills 0 and 1, the letter is at 2, CR at 3,
    // and 5 is the end of the text, where there is no code to show. A control character shows its
    // code but a blank in place of its glyph.
    struct Char {
        int pos;
        const char* panel;
    } chars[] = {{0, "あ: 82A0"}, {2, " A: 41"}, {3, "  : 0D"}, {5, "  : "}};
    for (const Char& c : chars) {
        frame->Editor().SetSelStart(c.pos);
        frame->UpdateStatus();
        EXPECT_EQ(QString::fromUtf8(c.panel), Panel(1)) << c.pos;
    }
    frame->FindNext("none such", true);
    frame->UpdateStatus();
    EXPECT_EQ(QString::fromUtf8("文字列が見つかりません。"), Panel(8)) << "stays while the caret stays";
    // The loop left the caret at 5, so going to 0 is a real move, and that is what clears the
    // message at the next status update.
    frame->Editor().SetSelStart(0);
    frame->UpdateStatus();
    EXPECT_EQ("", Panel(8));
    EXPECT_EQ(QString::fromUtf8("ﾃｷｽﾄﾃﾞｰﾀ"), Panel(5));
    frame->Editor().setFocus();
    FocusType("x");
    frame->UpdateStatus();
    EXPECT_EQ(QString::fromUtf8("変更あり"), Panel(2));
}

TEST_F(Frame, ModesShowTheirViewsAndKeepThePlace)
{
    // The explicit length keeps the zero byte, which a plain literal would end at. These two bytes
    // make the file count as binary data.
    std::string bytes = Lines(400, "text ") + std::string("\x00\x01", 2);
    const std::string name = File("modes.bin", bytes);
    TTestFrame& f = Open(name);
    EXPECT_EQ(QString::fromUtf8("ﾊﾞｲﾅﾘﾃﾞｰﾀ"), Panel(5));
    EXPECT_TRUE(f.Document().BinaryOperation());
    // The array is indexed by the mode itself further down, so its order has to follow the values
    // of the enumerators: text, crystal, dump, binary.
    const std::string views[4] = {f.Document().BlockText(0, vmText), f.Document().BlockText(0, vmCrystal),
                                  f.Document().BlockText(0, vmDump), f.Document().BlockText(0, vmBinary)};
    // The round ends in Text mode, which the scrolling check below starts from. Crystal and binary
    // are the views that cannot be edited.
    for (TViewMode mode : {vmDump, vmCrystal, vmBinary, vmText}) {
        f.SetMode(mode);
        EXPECT_EQ(views[mode], f.Editor().Text()) << mode;
        EXPECT_EQ(mode == vmCrystal || mode == vmBinary, f.Editor().ViewOnly()) << mode;
    }
    f.SetTopLine(200);
    const int64_t top = f.TopCharIndex();
    const int64_t length = f.Editor().TextLength();
    ASSERT_GT(top, 0);
    f.SetMode(vmDump);
    // The place is kept as a share of the text length: a top character a quarter of the way into
    // the text should come out about a quarter of the way into the much longer dump.
    const int64_t expected = top * f.Editor().TextLength() / length;
    EXPECT_NEAR(static_cast<double>(expected), f.TopCharIndex(), 80.0) << "about the same data at the top";
    // The handler of the menu brings the actions up to date, so it has to run before their state
    // is read. The current mode is checked and cannot be chosen again.
    f.OptionMenuShow();
    EXPECT_TRUE(Action(f, "DumpViewAction")->isChecked());
    EXPECT_FALSE(Action(f, "DumpViewAction")->isEnabled());
    EXPECT_TRUE(Action(f, "TextViewAction")->isEnabled());
}

TEST_F(Frame, OpenedAndSavedFilesStayIdentical)
{
    // The fixed seed gives the same files on every run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(21);
    // The pieces mix the hard cases: lone CR and LF, the tilde used by the notation for
    // unprintable bytes, a whole double-byte character, a lead byte by itself and one followed by
    // a blank.
    const char* pieces[] = {"abc", "\r\n", "\n", "\r", "~", "\x82\xA0", "\x81", "\x87\x90", "\x81\x20", "\xFF", "\t"};
    for (int round = 0; round < 24; ++round) {
        std::string bytes;
        const size_t n = rng() % 40000;
        // About one piece in five is a single random byte. The others come from the table, so the
        // file may end a byte or two past n.
        while (bytes.size() < n)
            bytes += rng() % 5 == 0 ? std::string(1, static_cast<char>(rng())) : pieces[rng() % 11];
        const std::string name = File("same.bin", bytes);
        // The three block counts take turns, eight rounds each, and the block size varies from
        // 1024 to 16384 in steps of 1024.
        const int32_t bcount = std::array<int32_t, 3>{0, -1, 2}[round % 3];
        TTestFrame& f = Open(name, bcount, 1024 * (1 + static_cast<int32_t>(rng() % 16)));
        // Nothing is typed here. Switching the mode and leaving a block must not change the bytes,
        // even where the text shown is not the file's own text.
        for (TViewMode mode : {vmText, vmCrystal, vmDump, vmBinary}) {
            f.SetMode(mode);
            f.NextBlock();
        }
        f.DocumentStartClick();
        f.DocumentEndClick();
        f.SaveClick();
        // The comparison is made inside EXPECT_TRUE so that a failure does not print tens of
        // kilobytes of binary data.
        EXPECT_TRUE(ReadAll(name) == bytes) << "round " << round;
    }
}

TEST_F(Frame, SaveAsProposalsAndTheOverwriteQuestion)
{
    const std::string existing = File("exists.bin", "old");
    // The filter follows the extension without regard to case. No path is queued in these rounds,
    // so only the proposal itself is looked at.
    struct Case {
        const char* name;
        const char* file;
        int filter;
    } cases[] = {{"a.TXT proposes text documents", "a.TXT", 1}, {"a.dat proposes all files", "a.dat", 2}};
    for (const Case& c : cases) {
        Open(File(c.file, "x"));
        frame->SaveAsClick();
        EXPECT_EQ(c.filter, dialogs.ProposedFilter) << c.name;
        EXPECT_EQ(QString(c.file), dialogs.ProposedName) << c.name;
    }

    Start();
    // The script first names the existing file and then answers No to the question whether to
    // overwrite it. Both have to be queued before the click.
    dialogs.Files.push_back(QString::fromStdString(existing));
    dialogs.Answers.push_back(mrNo);
    frame->SaveAsClick();
    EXPECT_EQ(QString::fromUtf8("無題.bin"), dialogs.ProposedName);
    ASSERT_FALSE(dialogs.Asked.empty());
    EXPECT_EQ(QString::fromStdString(existing) + QString::fromUtf8(" は既に存在します。\r\n\r\n上書きしますか ?"),
              dialogs.Asked.back().Text);
    EXPECT_EQ("old", ReadAll(existing)) << "No keeps the file";

    frame->Editor().setFocus();
    FocusType("new");
    dialogs.Files.push_back(QString::fromStdString((dir / "x.").string()));
    frame->SaveAsClick();
    EXPECT_EQ("new", ReadAll((dir / "x").string())) << "a name ending in a point saves without it";
    EXPECT_EQ((dir / "x").string(), frame->Document().FileName());
    EXPECT_FALSE(frame->Document().Modified());
}

TEST_F(Frame, SavingIsSafe)
{
    const std::string name = File("doc.txt", "original");
    TTestFrame& f = Open(name);
    f.Editor().setFocus();
    f.Editor().SetSelStart(0);
    FocusType("X");

    // Someone else writes the file: the program asks before overwriting.
    File("doc.txt", "changed elsewhere, and longer");
    // With No the save ends in EAbort, so a caller such as a close cannot go on as if the text
    // were stored. The file and the modified mark both stay as they are.
    dialogs.Answers.push_back(mrNo);
    EXPECT_THROW(f.SaveClick(), EAbort);
    EXPECT_EQ("changed elsewhere, and longer", ReadAll(name));
    EXPECT_TRUE(f.Document().Modified()) << "the changes are still to be saved";
    // The refused save settled nothing, so the second attempt asks again and needs its own answer.
    dialogs.Answers.push_back(mrYes);
    f.SaveClick();
    EXPECT_EQ("Xoriginal", ReadAll(name));

    // A link stays a link, hard links stay together.
    const std::string target = File("target.txt", "t");
    const std::string link = (dir / "link.txt").string();
    std::filesystem::create_symlink(target, link);
    const std::string hard = (dir / "hard.txt").string();
    std::filesystem::create_hard_link(target, hard);
    // Saving by renaming a new file over the name would turn the link into a plain file and leave
    // the hard link with the old text. Reading all three names shows that the target itself
    // received the bytes.
    TTestFrame& g = Open(link);
    g.Editor().setFocus();
    FocusType("L");
    g.SaveClick();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ("Lt", ReadAll(target));
    EXPECT_EQ("Lt", ReadAll(hard));

    // A disk that fills up: the old file stays whole, the error names it.
    const std::filesystem::path small = dir / "small";
    std::filesystem::create_directory(small);
    // Mounting needs privileges that a normal run may lack. The skip comes after the checks above,
    // so those have already been made by then.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string full = (small / "full.bin").string();
    // The file system holds 65536 bytes. The old 20000 and the new 50000 bytes do not fit
    // together, although the new text alone would.
    SaveFileSafely(full, std::string(20000, 'o'));
    TTestFrame& h = Open(full);
    h.Editor().setFocus();
    h.Editor().selectAll();
    h.Editor().SetSelText(std::string(50000, 'n'));
    // The failure may come as any of the program's exceptions, but its message has to name the
    // file. ADD_FAILURE does not leave the test, so the checks on the old contents are made either
    // way.
    try {
        h.SaveClick();
        ADD_FAILURE() << "a full disk must fail the save";
    } catch (const Exception& e) {
        EXPECT_NE(std::string::npos, e.Message().find(full)) << e.Message();
    }
    EXPECT_EQ(std::string(20000, 'o'), ReadAll(full));
    // The edit may still be in the editor or already be committed to the document when the save
    // fails, so either mark will do.
    EXPECT_TRUE(h.Document().Modified() || h.Editor().Modified());
    // The window goes before the unmount, so that nothing it may hold open keeps the file system
    // busy. The reference h is dead after this.
    frame.reset();
    ::umount(small.c_str());
}

// Root writes anywhere: CTest runs this one again as an unprivileged user
// (frame_tests_unprivileged).
TEST_F(Frame, SavingIntoAFolderTheUserCannotWrite)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root can write into any folder";
    const std::filesystem::path locked = dir / "locked";
    std::filesystem::create_directory(locked);
    const std::string name = (locked / "doc.txt").string();
    // The file has to be written while the folder still allows it; the next step takes the write
    // permission away.
    SaveFileSafely(name, "old");
    // Read and execute let the file be found and opened, but without write permission no new file
    // can be created beside it.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    TTestFrame& f = Open(name);
    f.Editor().setFocus();
    f.Editor().SetSelStart(0);
    FocusType("new ");
    try {
        f.SaveClick();
        ADD_FAILURE() << "the save must fail";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string::npos, e.Message().find(name)) << e.Message();
    }
    EXPECT_EQ("old", ReadAll(name));
    EXPECT_TRUE(f.Document().Modified()) << "the changes are still to be saved";
    // The permission is given back because the contents of a folder without it cannot be deleted.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// Crystal and binary views cannot be turned back into the bytes of the file, so typing and Delete
// have to leave both the text and the modified mark untouched.
TEST_F(Frame, ViewsThatCannotBeStoredTakeNoTyping)
{
    TTestFrame& f = Open(File("view.bin", std::string("ab\0cd", 5)));
    for (TViewMode mode : {vmCrystal, vmBinary}) {
        f.SetMode(mode);
        const std::string before = f.Editor().Text();
        f.Editor().setFocus();
        FocusType("zz");
        FocusKey(Qt::Key_Delete);
        EXPECT_EQ(before, f.Editor().Text()) << mode;
        EXPECT_FALSE(f.Editor().Modified());
    }
}

TEST_F(Frame, ABrokenNotationIsNotStoredUnasked)
{
    // The explicit length keeps the zero byte in the middle. In Text mode it is shown as its hex
    // code between two tildes.
    const std::string bytes("a\0b", 3);
    TTestFrame& f = Open(File("notation.bin", bytes));
    ASSERT_EQ("a~00~b", f.Editor().Text());
    f.Editor().setFocus();
    // Position 5 is just behind the closing tilde of a~00~b, so Backspace removes that sign and
    // leaves a notation that is opened but not closed.
    f.Editor().SetSelStart(5);
    FocusKey(Qt::Key_Backspace);
    ASSERT_EQ("a~00b", f.Editor().Text());
    dialogs.Answers.push_back(mrNo);
    EXPECT_THROW(f.CommitBlock(), EAbort);
    EXPECT_EQ("a~00b", f.Editor().Text()) << "back to editing";
    EXPECT_EQ(bytes, f.Document().BlockBytes(0).substr(0, 3));
    // After Yes the broken notation is taken literally: the five characters a~00b are stored as
    // five bytes, and the zero byte is gone.
    dialogs.Answers.push_back(mrYes);
    EXPECT_TRUE(f.CommitBlock());
    EXPECT_EQ("a~00b", f.Document().BlockBytes(0));
}

TEST_F(Frame, ABrokenDumpIsNotCutUnasked)
{
    // A dump line holds 16 bytes, so 40 bytes make lines of 16, 16 and 8. A fault in the second
    // line leaves only the first one readable.
    const std::string bytes(40, 'A');
    TTestFrame& f = Open(File("dump.bin", bytes));
    f.SetMode(vmDump);
    std::string text = f.Editor().Text();
    const size_t second = text.find("\r\n") + 2;
    // The first hex pair of a line starts at column 10. G is no hex digit, so reading stops at the
    // very start of this line's data.
    text.replace(second + 10, 2, "4G"); // the first pair of the second line
    f.Editor().selectAll();
    f.Editor().SetSelText(text);
    dialogs.Answers.push_back(mrNo);
    EXPECT_THROW(f.CommitBlock(), EAbort);
    EXPECT_EQ(static_cast<int>(second), f.Editor().CaretPos()) << "the caret on the line that cannot be read";
    EXPECT_EQ(1u, dialogs.Asked.size());
    EXPECT_EQ(40, f.Document().BlockLength(0)) << "nothing stored yet";
    // Yes accepts the cut: the 16 bytes of the first line are stored and the other 24 are dropped.
    dialogs.Answers.push_back(mrYes);
    f.CommitBlock();
    EXPECT_EQ(16, f.Document().BlockLength(0)) << "the bytes read so far";

    TTestFrame& g = Open(File("dump2.bin", bytes));
    g.SetMode(vmDump);
    std::string edited = g.Editor().Text();
    // The pair 42 is the letter B, so a proper edit of the first byte turns AAAA... into BAAA....
    edited.replace(10, 2, "42");
    g.Editor().selectAll();
    g.Editor().SetSelText(edited);
    // The list of questions keeps growing through the test, so the count before the commit is
    // compared instead of expecting an empty list.
    const size_t asked = dialogs.Asked.size();
    g.CommitBlock();
    EXPECT_EQ(asked, dialogs.Asked.size()) << "a dump that reads to its end is stored without a question";
    EXPECT_EQ("B" + std::string(39, 'A'), g.Document().BlockBytes(0).substr(0, 40));
}

TEST_F(Frame, CommandLineSwitchesAndExtraFiles)
{
    const std::string one = File("one.txt", "1");
    const std::string two = File("two.txt", "2");
    // The size is given in kilobytes, so 256 becomes 262144 bytes. The first file opens here; the
    // second goes to another program together with the view mode and the search text, but without
    // the block rule.
    TTestFrame& f = Start({"/D", "/Fneedle", "/N2", "/S256", one, two});
    EXPECT_EQ(vmDump, f.ViewState().Mode);
    EXPECT_EQ("needle", f.FindStr());
    EXPECT_EQ(2, f.Document().BCount());
    EXPECT_EQ(262144, f.Document().BSize());
    EXPECT_EQ(one, f.Document().FileName());
    ASSERT_EQ(1u, f.Launched.size());
    EXPECT_EQ(std::vector<std::string>({"/D", two, "/Fneedle"}), f.Launched[0]);
    // A switch that cannot be used leaves the defaults, 0 and 16384, and does not stop the start.
    // A dash works like a slash, and -1 is a valid count. For the size, 256 is still accepted
    // while 0 and 257 are not.
    struct Case {
        const char* arg;
        int32_t bcount, bsize;
    } cases[] = {{"/n5000", 0, 16384}, {"/Nabc", 0, 16384}, {"/N", 0, 16384}, {"/S0", 0, 16384},
                 {"/S257", 0, 16384}, {"/Sx", 0, 16384}, {"-N-1", -1, 16384}, {"/x", 0, 16384}};
    for (const Case& c : cases) {
        TTestFrame& g = Start({c.arg});
        EXPECT_EQ(c.bcount, g.Document().BCount()) << c.arg;
        EXPECT_EQ(c.bsize, g.Document().BSize()) << c.arg;
    }
}

namespace {

std::string SettingsPath()
{
    return SettingsFolder() + "/" + SettingsFileName();
}

// Splits the file at CR LF and leaves the breaks out. A break at the very end adds no empty line,
// so the number of entries is the number of lines written.
std::vector<std::string> SettingsLines()
{
    std::vector<std::string> lines;
    const std::string all = ReadFileBytes(SettingsPath());
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = all.find("\r\n", start);
        lines.push_back(all.substr(start, end - start));
        // Without this exit the search result npos plus 2 would wrap round to 1 and the loop would
        // start over without end.
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return lines;
}

} // namespace

TEST_F(Frame, FirstStartWritesTheBannerAndEveryKey)
{
    // Without a settings file the window starts as on a first start, and closing it writes the
    // file the checks below read.
    std::filesystem::remove(SettingsPath());
    Start();
    frame->close();
    const std::vector<std::string> lines = SettingsLines();
    ASSERT_EQ(SettingKeys.size() + 1, lines.size());
    EXPECT_EQ(std::string(SettingsBanner), lines[0]);
    for (size_t k = 0; k < SettingKeys.size(); ++k) {
        const std::string& line = lines[k + 1];
        EXPECT_EQ(std::string(SettingKeys[k].Name), line.substr(0, line.find('='))) << k;
    }
    EXPECT_EQ("ClientWidth=693", lines[2]);
    EXPECT_EQ("ClientHeight=446", lines[3]);
    EXPECT_EQ("LastFileName=\x1A", lines[24]) << "no file name: the position keys stay as they were";
}

TEST_F(Frame, BadSettingsDoNotStopTheStartUp)
{
    std::filesystem::remove(SettingsPath());
    Start();
    frame->close();
    std::string all = ReadFileBytes(SettingsPath());
    // WordWrap=True is 13 characters long. If the line were missing, find would give npos and
    // replace would throw, so the test cannot pass without the damage being done.
    all.replace(all.find("WordWrap=True"), 13, "WordWrap=maybe");
    const size_t tab = all.find("TabSize=");
    // The whole line goes, its break included, so the key is missing rather than empty.
    all.erase(tab, all.find("\r\n", tab) + 2 - tab);
    SaveFileSafely(SettingsPath(), all);
    const std::string name = File("after.txt", "opened");
    // Earlier questions are dropped so that the count below covers this start only. Both faults,
    // the bad value and the missing key, have to arrive in a single message.
    dialogs.Asked.clear();
    Start({name});
    EXPECT_EQ(name, frame->Document().FileName()) << "the file named on the command line still opens";
    EXPECT_EQ("opened", frame->Editor().Text());
    ASSERT_EQ(1u, dialogs.Asked.size()) << "the user is told once";
    EXPECT_TRUE(dialogs.Asked[0].Text.contains(QString::fromUtf8("WordWrap : 'maybe' は True でも False でもありません")))
        << dialogs.Asked[0].Text.toStdString();
    EXPECT_TRUE(dialogs.Asked[0].Text.contains(QString::fromUtf8("TabSize : 項目がありません")));
    EXPECT_TRUE(frame->Editor().WordWrap()) << "the first-start value";
    EXPECT_EQ("True", frame->Settings().ReadString("WordWrap"));
}

TEST_F(Frame, CloseWritesThePlaceOfTheDocument)
{
    std::filesystem::remove(SettingsPath());
    const std::string name = File("place.txt", Lines(3000, "line "));
    Start({"/D", name});
    frame->close();
    std::vector<std::string> lines = SettingsLines();
    EXPECT_EQ("LastFileName=" + name, lines[24]);
    EXPECT_EQ("LastViewTop=1", lines[26]) << "Dump mode, line 1: 1 * 100 / 491 is raised to 1";
    EXPECT_EQ("BCount=0", lines[10]);

    Start({"/D", name});
    // 982 is twice 491, so a top line of exactly 982 is stored as 200. The line really reached is
    // read back, since scrolling need not stop at the one asked for.
    frame->SetTopLine(982);
    const int32_t top = frame->TopLine();
    frame->close();
    lines = SettingsLines();
    EXPECT_EQ("LastViewTop=" + std::to_string(top * 100 / 491), lines[26]);
    Start({"/D", name});
    // The stored figure is a whole number and one step of it is worth 4.91 lines, so the place can
    // only come back to within about 5 lines.
    EXPECT_NEAR(top, frame->TopLine(), 5) << "reopened at about the same line";
}

// The settings file holds Shift-JIS text. A file name goes in as Shift-JIS
// and is known again when that file is opened anew; a name Shift-JIS cannot
// hold is not written, nor is its place, so the name written before keeps
// its own place.
TEST_F(Frame, TheLastFileNameIsWrittenInShiftJisOrNotAtAll)
{
    // Picks the settings lines that start with Last; rfind with position 0 tests the start of the
    // line only. Comparing the whole list covers the name and its place together.
    const auto lastKeys = [] {
        std::vector<std::string> keys;
        for (const std::string& line : SettingsLines())
            if (line.rfind("Last", 0) == 0)
                keys.push_back(line);
        return keys;
    };
    const struct {
        const char* name;
        const char* fileName; // UTF-8, as the system names it
        bool written;
    } cases[] = {
        {"Japanese name", "名前 あ.txt", true},
        {"a name Shift-JIS cannot hold", "emoji\xF0\x9F\x98\x80\xC3\xBC.txt", false},
        {"bytes that are not UTF-8", "raw\x82\xA0.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh settings file that first gets the name and place of
        // before.txt, so there is an earlier entry that must survive an unwritable name.
        std::filesystem::remove(SettingsPath());
        const std::string before = File("before.txt", Lines(3000, "line "));
        Start({before});
        frame->SetTopLine(1000);
        frame->close();
        const std::vector<std::string> keysBefore = lastKeys();
        ASSERT_EQ("LastFileName=" + before, keysBefore.at(0));

        const std::string name = File(c.fileName, Lines(3000, "line "));
        Start({name});
        // This line differs from the 1000 used for before.txt, so a place mixed up between the two
        // files would show.
        frame->SetTopLine(600);
        const int32_t top = frame->TopLine();
        frame->close();
        if (!c.written) {
            EXPECT_EQ(keysBefore, lastKeys());
            continue;
        }
        // The name on disk is bytes. It is decoded the way the system names files and then
        // converted, so the expected line holds Shift-JIS rather than UTF-8.
        const std::string inShiftJis = CodePage::FromQString(QFile::decodeName(QByteArray::fromStdString(name)));
        EXPECT_EQ("LastFileName=" + inShiftJis, lastKeys().at(0));
        Start({name});
        EXPECT_NEAR(top, frame->TopLine(), 5) << "reopened where it was";
    }
}

TEST_F(Frame, DroppedFiles)
{
    const std::string a = File("a.txt", "A"), b = File("b.txt", "B"), c = File("c.txt", "C");
    TTestFrame& f = Start();
    // An empty untitled window takes the first file itself. The others go to one further program
    // in a single call, with the current mode and search text.
    f.DropFiles({a, b, c});
    EXPECT_EQ(a, f.Document().FileName());
    EXPECT_EQ("A", f.Editor().Text());
    ASSERT_EQ(1u, f.Launched.size());
    EXPECT_EQ(std::vector<std::string>({"/T", b, c, "/F" + f.FindStr()}), f.Launched[0]);
    // The window now holds a document, so even a single dropped file goes to another program and
    // the number of launches rises to 2.
    f.DropFiles({c});
    EXPECT_EQ(a, f.Document().FileName()) << "a window that holds a document keeps it";
    EXPECT_EQ(2u, f.Launched.size());
}

TEST_F(Frame, LineKeyCommandsAndTheirUndo)
{
    TTestFrame& f = Open(File("keys.txt", "one\r\ntwo three\r\nlast"));
    f.Editor().setFocus();
    // Ctrl+Y deletes the whole line with the caret in it, here the last one, two characters in.
    f.Editor().SetSelStart(f.Editor().LineIndex(2) + 2);
    FocusKey(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ("one\r\ntwo three\r\n", f.Editor().Text()) << "the last line without a break goes to the end";
    f.UndoClick();
    EXPECT_EQ("one\r\ntwo three\r\nlast", f.Editor().Text());
    EXPECT_EQ(f.Editor().LineIndex(2) + 2, f.Editor().CaretPos()) << "the caret where it was";

    // The caret stands before three, so Ctrl+U deletes from the start of the line to the caret and
    // takes away two with its blank.
    f.Editor().SetSelStart(f.Editor().LineIndex(1) + 4);
    FocusKey(Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ("one\r\nthree\r\nlast", f.Editor().Text());
    FocusType("X");
    EXPECT_EQ("one\r\nXthree\r\nlast", f.Editor().Text());
    // One undo has to take back both steps, the typed letter and the deletion before it.
    f.UndoClick();
    EXPECT_EQ("one\r\ntwo three\r\nlast", f.Editor().Text()) << "the letter goes, the deleted text comes back";

    // The caret stands behind two. Ctrl+W deletes from there to the end of the line and keeps the
    // line break.
    f.Editor().SetSelStart(f.Editor().LineIndex(1) + 3);
    FocusKey(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ("one\r\ntwo\r\nlast", f.Editor().Text());
    // Ctrl+S goes to the start of the line and Ctrl+K to its end.
    FocusKey(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(f.Editor().LineIndex(1), f.Editor().CaretPos());
    FocusKey(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(f.Editor().LineIndex(1) + 3, f.Editor().CaretPos()) << "after the last character at a hard line end";
    f.Editor().SetSelStart(f.Editor().LineIndex(2));
    FocusKey(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(f.Editor().LineIndex(2) + 3, f.Editor().CaretPos()) << "one earlier on a last line without a break";
    const std::string before = f.Editor().Text();
    // At the start of a line there is nothing in front of the caret, so Ctrl+U must not touch the
    // break of the line before.
    f.Editor().SetSelStart(f.Editor().LineIndex(2));
    FocusKey(Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(before, f.Editor().Text()) << "nothing to delete";
}

TEST_F(Frame, EnterKeepsTheIndentation)
{
    struct Case {
        const char* name;
        TViewMode mode;
        bool indent;
        std::string expected;
    } cases[] = {
        {"text mode, indent on", vmText, true, "  \tab\r\n  \tcd"},
        {"indent off", vmText, false, "  \tab\r\ncd"},
    };
    for (const Case& c : cases) {
        TTestFrame& f = Open(File("indent.txt", "  \tabcd"));
        // The action toggles, so it is triggered only when the state differs from the one wanted.
        // The test does not depend on what the window starts with.
        if (f.ViewState().Indent != c.indent)
            Action(f, "IndentAction")->trigger();
        f.Editor().setFocus();
        // Position 5 lies between ab and cd, after two blanks, a tab and two letters. The new line
        // gets the same blanks and tab, not a column count turned into blanks.
        f.Editor().SetSelStart(5);
        FocusKey(Qt::Key_Return);
        EXPECT_EQ(c.expected, f.Editor().Text()) << c.name;
    }
    TTestFrame& g = Open(File("indent.bin", "  \tabcd"));
    g.SetMode(vmDump);
    const std::string dump = g.Editor().Text();
    g.Editor().setFocus();
    g.Editor().SetSelStart(0);
    FocusKey(Qt::Key_Return);
    EXPECT_EQ("\r\n" + dump, g.Editor().Text()) << "no indentation in Dump mode";
}

TEST_F(Frame, TabsAndBlanksOverTheWholeDocument)
{
    // With a tab size of 4 and 20000 letters in front, a multiple of 4, each tab is worth exactly
    // four blanks. The text spans several blocks, so the conversion has to reach beyond the one
    // shown.
    const std::string bytes = std::string(20000, 'a') + "\tb\r\n" + std::string(20000, 'c') + "\td";
    const std::string name = File("tabs.txt", bytes);
    // The settings are written before the window is created, so that it starts with this tab size.
    WriteSettings({{"TabSize", "4"}, {"DefaultExt", "False"}});
    TTestFrame& f = Open(name, -1);
    ASSERT_GT(f.Document().BlockCount(), 1);
    f.TabsToBlanksClick();
    // The conversion covers the whole document, yet the block rule the user chose must still be in
    // force afterwards.
    EXPECT_EQ(-1, f.Document().BCount());
    EXPECT_TRUE(f.Document().Modified());
    f.SaveClick();
    EXPECT_EQ(std::string(20000, 'a') + "    b\r\n" + std::string(20000, 'c') + "    d", ReadAll(name));
    // The way back has to give the original bytes again, which the last part of the test also
    // relies on when it compares with them.
    f.BlanksToTabsClick();
    f.SaveClick();
    EXPECT_EQ(std::string(20000, 'a') + "\tb\r\n" + std::string(20000, 'c') + "\td", ReadAll(name));

    WriteSettings({{"TabSize", "0"}, {"DefaultExt", "False"}});
    TTestFrame& g = Open(name, -1);
    g.TabsToBlanksClick();
    EXPECT_EQ(bytes, BlocksJoined(g.Document()))
        << "a tab size of 0 changes nothing";
    EXPECT_FALSE(Panel(8).isEmpty()) << "and says so";
}

TEST_F(Frame, ViewsTakeNoKeyCommandDeletionsOrPaste)
{
    TTestFrame& f = Open(File("views.bin", std::string("line\0one\r\nline two", 18)));
    f.SetMode(vmBinary);
    const std::string shown = f.Editor().Text();
    f.Editor().setFocus();
    for (Qt::Key key : {Qt::Key_Y, Qt::Key_U, Qt::Key_W})
        FocusKey(key, Qt::ControlModifier);
    // The clipboard is filled so that the paste has something to insert; otherwise an unchanged
    // text would prove nothing.
    QApplication::clipboard()->setText("pasted");
    f.PasteClick();
    f.DateTimeClick();
    EXPECT_EQ(shown, f.Editor().Text());
    f.EditMenuShow();
    EXPECT_FALSE(Action(f, "UndoAction")->isEnabled()) << "no deletion to take back";
}

TEST_F(Frame, WordWrapKeepsTheEditedText)
{
    TTestFrame& f = Open(File("wrap.txt", std::string(500, 'w')));
    f.Editor().setFocus();
    f.Editor().SetSelStart(0);
    // Typing first makes sure that switching the wrapping keeps text that is not yet stored, and
    // not just the text of the file.
    FocusType("edit");
    const int32_t wrapped = f.EditorLineCount();
    f.WordWrapClick();
    EXPECT_EQ("edit" + std::string(500, 'w'), f.Editor().Text());
    EXPECT_EQ(1, f.EditorLineCount());
    EXPECT_GT(wrapped, 1);
    // The new choice is in the settings at once, without waiting for the window to close.
    EXPECT_EQ("False", f.Settings().ReadString("WordWrap"));
    f.WordWrapClick();
    EXPECT_EQ(wrapped, f.EditorLineCount());
}

TEST_F(Frame, FindNextSkipsTrailBytesAndGoesOnThroughTheBlocks)
{
    // "\x83\x41" is one character; a search for "A" must not hit its second byte.
    TTestFrame& f = Open(File("trail.txt", "\x83\x41xAy"));
    f.Editor().SetSelStart(0);
    // Bytes 0 and 1 are the double-byte character and byte 2 is the x, so the first real A is at
    // 3.
    f.FindNext("A", true);
    EXPECT_EQ(3, f.Editor().SelStart());

    const std::string block = Lines(1400, "filler ");
    // The first hit starts at byte 32384, inside block 1, and the second ends the file in block 2.
    // Block 0 holds only filler, so the search has to load further blocks by itself.
    const std::string name = File("find3.txt", block.substr(0, 16384) + block.substr(0, 16000) + "needle\r\n" +
                                               block.substr(0, 16384) + "needle");
    TTestFrame& g = Open(name, -1);
    ASSERT_EQ(3, g.Document().BlockCount());
    g.FindNext("needle", true);
    EXPECT_EQ(1, g.Document().BlockIndex()) << "block 0 has none: the search goes on";
    EXPECT_EQ("needle", g.Editor().SelText());
    g.FindDownClick();
    EXPECT_EQ(2, g.Document().BlockIndex());
    EXPECT_EQ("needle", g.Editor().SelText());
    g.FindDownClick();
    EXPECT_EQ(2, g.Document().BlockIndex()) << "nothing after the last block";
    EXPECT_EQ(QString::fromUtf8("文字列が見つかりません。"), Panel(8));

    g.FindUpClick();
    EXPECT_EQ(1, g.Document().BlockIndex()) << "up: the nearest hit before, in the block before";
    EXPECT_EQ("needle", g.Editor().SelText());
    // The caret is on the hit in block 1, and neither the text before it nor block 0 has another.
    // The failed search has to leave the shown block as it was.
    g.FindUpClick();
    EXPECT_EQ(1, g.Document().BlockIndex()) << "nothing before it up to the document's start";
    ASSERT_EQ(QString::fromUtf8("文字列が見つかりません。"), Panel(8));

    // The same search again after a failure reads nothing and tells nothing
    // new; after a change in the dialog it searches again.
    g.StatusPanel(8).clear();
    g.FindUpClick();
    EXPECT_EQ(QString(), Panel(8));
    // Calling the dialog's handler stands for a change of direction made by the user, and this
    // lifts the block on repeating a failed search.
    g.FindDialog().OnChangeDirection(&g.FindDialog());
    g.FindUpClick();
    EXPECT_EQ(QString::fromUtf8("文字列が見つかりません。"), Panel(8));
    EXPECT_EQ(1, g.Document().BlockIndex());
}

TEST_F(Frame, TakingTheSearchTextFromTheCaret)
{
    TTestFrame& f = Open(File("take.txt", "abc def \x82\xA0\x82\xA2."));
    // This search finds nothing; it only gives the search text a known earlier value that the next
    // step has to replace.
    f.FindNext("old", true);
    f.Editor().SetSelStart(0);
    f.TakeFindText();
    EXPECT_EQ("abc", f.FindStr());
    f.Editor().SetSelStart(3);
    f.TakeFindText();
    EXPECT_EQ("abc", f.FindStr()) << "in front of a blank it stays";
    // Byte 8 is the start of the two double-byte characters. They are taken together and the full
    // stop after them is left out.
    f.Editor().SetSelStart(8);
    f.TakeFindText();
    EXPECT_EQ("\x82\xA0\x82\xA2", f.FindStr());
    // With the option off, the word def at the caret is ignored and the earlier search text stays.
    f.SetFindOption(false);
    f.Editor().SetSelStart(4);
    f.TakeFindText();
    EXPECT_EQ("\x82\xA0\x82\xA2", f.FindStr());
}

TEST_F(Frame, ReplaceAtTheCaretInTheSelectionAndEverywhere)
{
    TTestFrame& f = Open(File("replace.txt", "cat dog cat"));
    f.ReplaceDialog().SetFindText("cat");
    f.ReplaceDialog().SetReplaceText("cow");
    f.Editor().SetSelStart(0);
    // The text at the caret is replaced and the search goes on behind it, so the remaining cat is
    // selected at position 8.
    f.ReplaceDialogReplaceFind();
    EXPECT_EQ("cow dog cat", f.Editor().Text()) << "the text at the very start is replaced";
    EXPECT_EQ(8, f.Editor().SelStart()) << "and the next one found";
    // Characters 0 to 7 are cow dog, with one o in each word, which gives the two replacements the
    // panel reports.
    f.Editor().Select(0, 7);
    f.ReplaceDialog().SetFindText("o");
    f.ReplaceDialog().SetReplaceText("0");
    f.ReplaceDialogReplaceAll();
    EXPECT_EQ("c0w d0g cat", f.Editor().Text());
    EXPECT_EQ(QString::fromUtf8("2 ｹ置換"), Panel(4));

    const std::string block = Lines(1400, "x");
    const std::string name = File("replace3.txt", block + block + block);
    TTestFrame& g = Open(name, -1);
    ASSERT_GT(g.Document().BlockCount(), 1);
    // Replacing everything works on the text of the document and not on the dump shown, so the
    // result has to be the same as in Text mode.
    g.SetMode(vmDump);
    g.ReplaceDialog().SetFindText("x1");
    g.ReplaceDialog().SetReplaceText("y");
    g.Editor().SetSelStart(0);
    g.ReplaceDialogReplaceAll();
    EXPECT_TRUE(Panel(4).endsWith(QString::fromUtf8(" ｹ置換")));
    EXPECT_EQ(g.Document().BlockText(g.Document().BlockIndex(), vmDump), g.Editor().Text()) << "shown again in Dump mode";
    g.SaveClick();
    std::string expected = block + block + block;
    // The expected text is made in one pass over the whole file, so a hit missed or changed twice
    // at a block border would make the files differ.
    StrReplaceAll(expected, "x1", "y", true);
    EXPECT_TRUE(ReadAll(name) == expected);

    g.ReplaceDialog().SetFindText("y");
    g.ReplaceDialog().SetReplaceText("z");
    g.Editor().SetSelStart(0);
    // The letter y does occur in the document by now, so an unchanged dump is due to the mode and
    // not to a failed search.
    const std::string dump = g.Editor().Text();
    g.ReplaceDialogReplaceFind();
    EXPECT_EQ(dump, g.Editor().Text()) << "outside Text mode nothing is replaced at the caret";
}

TEST_F(Frame, KeyCommandWindow)
{
    TTestFrame& f = Start();
    f.Editor().setFocus();
    f.KeyCommandsClick();
    EXPECT_TRUE(KeyCommandsWindow(f)->isVisible());
    EXPECT_EQ(15, TKeyForm::KeyText().split("\r\n").size());
    // The check mark is brought up to date by the menu's handler, so it is called again after the
    // window is hidden.
    f.HelpMenuShow();
    EXPECT_TRUE(Action(f, "KeyCommandsAction")->isChecked());
    QTest::keyClick(KeyCommandsWindow(f), Qt::Key_F2);
    EXPECT_FALSE(KeyCommandsWindow(f)->isVisible()) << "F2 in the window hides it";
    f.HelpMenuShow();
    EXPECT_FALSE(Action(f, "KeyCommandsAction")->isChecked());
}

TEST_F(Frame, TabSizeFromTheFileName)
{
    // The extension counts without regard to case but must match as a whole, so A.PAS gives 2 and
    // a.PAS2 the usual 8. A point in a folder name is no extension, hence 8 for dir.c/file.
    struct Case {
        const char* name;
        int32_t size;
    } cases[] = {{"Makefile", 8}, {"a.txt", 8}, {"a.PAS2", 8}, {"A.PAS", 2}, {"x.Hpp", 4}, {"dir.c/file", 8}};
    for (const Case& c : cases)
        EXPECT_EQ(c.size, TFrameForm::TabSizeFor(c.name)) << c.name;
}
