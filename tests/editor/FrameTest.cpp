// The main window on the offscreen platform: real files, real key events,
// the modal questions answered by a script.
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
#include "platform/Dialogs.h"
#include "platform/FileUtils.h"
#include "platform/RichEdit.h"

#include <gtest/gtest.h>

#include <QClipboard>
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

class Frame : public TFrameTest<> {
protected:
    Frame() : TFrameTest("kobaru-frame") {}

    std::string File(const std::string& name, const std::string& bytes)
    {
        const std::string p = (dir / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    // A shown window with the given command line and block rules.
    TTestFrame& Start(std::vector<std::string> args = {})
    {
        frame = std::make_unique<TTestFrame>();
        frame->SetArguments(std::move(args));
        frame->show();
        QApplication::processEvents();
        return *frame;
    }

    TTestFrame& Open(const std::string& name, int32_t bcount = 0, int32_t bsize = 16384)
    {
        TTestFrame& f = Start();
        f.FBCount = bcount;
        f.FBSize = bsize;
        f.OpenFile(name);
        f.UpdateStatus();
        return f;
    }

    std::vector<int32_t> BlockSizes() const
    {
        std::vector<int32_t> sizes;
        for (int32_t i = 0; i < frame->InfoList1.Count(); ++i) {
            TInfoBlock b;
            frame->InfoList1.GetItem(i, b);
            sizes.push_back(b.Size);
        }
        return sizes;
    }

    QString Panel(int i) const { return frame->Panels[i]->text(); }

};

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
    EXPECT_EQ(1, frame->InfoList1.Count());
}

TEST_F(Frame, BlockBoundaryRule)
{
    std::string data(40000, 'x');
    struct Case {
        const char* name;
        int32_t bcount;
        int at;
        std::string bytes;
        std::vector<int32_t> sizes;
        bool whole;
    } cases[] = {
        {"three blocks", -1, 0, "", {16384, 16384, 7232}, true},
        {"CR LF at the boundary stays whole", -1, 16383, "\r\n", {16385, 16384, 7231}, true},
        {"CR before other text ends the block", -1, 16383, "\r", {16384, 16384, 7232}, true},
        {"CR before a character leaves the character whole", -1, 16383, "\r\x95\x5c", {16384, 16384, 7232}, true},
        {"lead byte at the boundary takes its trail", -1, 16383, "\x82", {16385, 16384, 7231}, true},
        {"one block", 0, 0, "", {40000}, true},
        {"at most two blocks", 2, 0, "", {16384, 16384}, false},
    };
    for (const Case& c : cases) {
        std::string bytes = data;
        if (!c.bytes.empty())
            bytes.replace(static_cast<size_t>(c.at), c.bytes.size(), c.bytes);
        const std::string name = File("blocks.bin", bytes);
        Open(name, c.bcount);
        EXPECT_EQ(c.sizes, BlockSizes()) << c.name;
        EXPECT_EQ(c.whole, frame->FWholeFile) << c.name;
        EXPECT_EQ(static_cast<int32_t>(c.sizes.size()), frame->FBlockCount) << c.name;
        frame->SaveClick();
        EXPECT_TRUE(ReadAll(name) == bytes) << c.name << ": saving keeps every byte, also of a partly loaded file";
    }
}

TEST_F(Frame, LargeFileRule)
{
    std::mt19937 rng(3);
    std::string bytes(1048576 + 5000, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng());
    const std::string name = File("large.bin", bytes);
    Open(name, 0);
    EXPECT_EQ(4, frame->FBCount);
    EXPECT_EQ(262144, frame->FBSize);
    EXPECT_EQ(4, frame->FBlockCount);
    EXPECT_FALSE(frame->FWholeFile);
    EXPECT_LE(frame->InfoList1.Size(), 1048576 + 3);
    frame->DocumentEndClick();
    frame->FEditor->setFocus();
    frame->FEditor->SetSelStart(0);
    QTest::keyClicks(frame->FEditor, "Z");
    frame->SaveClick();
    std::string expected = bytes;
    const int32_t lastStart = frame->InfoList1.GetOffset(3);
    TInfoBlock last;
    frame->InfoList1.GetItem(3, last);
    EXPECT_EQ('Z', last.Data[0]);
    expected.insert(static_cast<size_t>(lastStart), "Z");
    EXPECT_TRUE(ReadAll(name) == expected) << "the part that was never loaded is written after the blocks";
}

// After a save the file holds the unloaded part right after the blocks: the
// next save must take it from there, also when the blocks changed size.
TEST_F(Frame, APartlyLoadedFileSurvivesRepeatedSaves)
{
    std::mt19937 rng(11);
    std::string bytes(1048576 + 70000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = i % 80 == 79 ? '\n' : static_cast<char>('a' + rng() % 26);
    const std::string name = File("partial.txt", bytes);
    TTestFrame& f = Open(name, 0);
    ASSERT_FALSE(f.FWholeFile);
    std::string expected = bytes;
    for (const char* typed : {"ONE", "TWO"}) {
        f.FEditor->setFocus();
        f.FEditor->SetSelStart(0);
        QTest::keyClicks(f.FEditor, typed);
        expected.insert(static_cast<size_t>(f.InfoList1.GetOffset(f.FBlockIndex)), typed);
        f.SaveClick();
        EXPECT_TRUE(ReadAll(name) == expected) << "after saving " << typed;
    }
    const std::string copy = (dir / "copy.txt").string();
    dialogs.Files.push_back(QString::fromStdString(copy));
    f.SaveAsClick();
    EXPECT_TRUE(ReadAll(copy) == expected) << "Save As writes the whole document";
    f.FEditor->SetSelStart(0);
    QTest::keyClicks(f.FEditor, "3");
    expected.insert(static_cast<size_t>(f.InfoList1.GetOffset(f.FBlockIndex)), "3");
    f.SaveClick();
    EXPECT_TRUE(ReadAll(copy) == expected) << "and a save after it still holds the part never loaded";
    EXPECT_FALSE(f.FWholeFile) << "the blocks still hold only a part";
}

TEST_F(Frame, LineNumbersRunAcrossBlocksAndJump)
{
    // Three blocks of 100, 80 and 50 lines: each block ends on a line break,
    // so its last line is the empty one after it.
    const std::string b0 = Lines(98, "a") + std::string(16384 - Lines(98, "a").size() - 2, 'p') + "\r\n";
    const std::string b1 = Lines(78, "b") + std::string(16384 - Lines(78, "b").size() - 2, 'q') + "\r\n";
    const std::string b2 = Lines(49, "c") + "end";
    const std::string name = File("three.txt", b0 + b1 + b2);
    TTestFrame& f = Open(name, -1);
    f.FEditor->SetWordWrap(false);
    f.ShowBlock(0);
    ASSERT_EQ(3, f.FBlockCount);
    EXPECT_EQ(std::vector<int32_t>({100, 80, 50}), f.FLineCounts);
    EXPECT_EQ("1/3", Panel(7));

    f.FBlockIndex = 1;
    f.RenderBlock(1);
    f.FEditor->SetSelStart(f.FEditor->LineIndex(4));
    f.UpdateStatus();
    EXPECT_EQ("105,1", Panel(0));

    struct Case {
        const char* typed;
        int32_t block, topLine;
    } cases[] = {{"181", 2, 1}, {"999", 2, 50}, {"0", 0, 1}, {"abc", 0, 1}, {"150", 1, 50}};
    for (const Case& c : cases) {
        dialogs.Inputs.push_back(c.typed);
        f.JumpClick();
        EXPECT_EQ(c.block, f.FBlockIndex) << c.typed;
        EXPECT_EQ(c.topLine, f.CaretLine()) << c.typed;
    }
}

TEST_F(Frame, EdgeKeysMoveBetweenBlocks)
{
    const std::string name = File("edges.txt", Lines(5000, "line"));
    TTestFrame& f = Open(name, -1);
    ASSERT_GT(f.FBlockCount, 2);
    f.FEditor->setFocus();
    f.FEditor->SetSelStart(f.FEditor->LineIndex(f.EditorLineCount() - 1));
    QTest::keyClick(f.FEditor, Qt::Key_Down);
    EXPECT_EQ(1, f.FBlockIndex);
    EXPECT_EQ(0, f.FEditor->CaretPos());
    QTest::keyClick(f.FEditor, Qt::Key_Up);
    EXPECT_EQ(0, f.FBlockIndex);
    EXPECT_EQ(f.EditorLineCount(), f.CaretLine()) << "caret on the last line";
    EXPECT_EQ(f.FEditor->LineIndex(f.EditorLineCount() - 1), f.FEditor->CaretPos());
    f.FEditor->SetSelStart(0);
    QTest::keyClick(f.FEditor, Qt::Key_Up);
    EXPECT_EQ(0, f.FBlockIndex) << "nothing before the first block";
}

TEST_F(Frame, StatusPanels)
{
    struct Size {
        int bytes;
        const char* panel;
    } sizes[] = {{0, "0 KB"}, {1, "1 KB"}, {2047, "1 KB"}, {2048, "2 KB"}, {3071, "2 KB"}};
    for (const Size& s : sizes) {
        Open(File("size.bin", std::string(static_cast<size_t>(s.bytes), 'a')));
        EXPECT_EQ(s.panel, Panel(6)) << s.bytes;
    }
    Open(File("chars.txt", "\x82\xA0" "A\r\n"));
    struct Char {
        int pos;
        const char* panel;
    } chars[] = {{0, "あ: 82A0"}, {2, " A: 41"}, {3, "  : 0D"}, {5, "  : "}};
    for (const Char& c : chars) {
        frame->FEditor->SetSelStart(c.pos);
        frame->UpdateStatus();
        EXPECT_EQ(QString::fromUtf8(c.panel), Panel(1)) << c.pos;
    }
    frame->FindNext("none such", true);
    frame->UpdateStatus();
    EXPECT_EQ(QString::fromUtf8("文字列が見つかりません。"), Panel(8)) << "stays while the caret stays";
    frame->FEditor->SetSelStart(0);
    frame->UpdateStatus();
    EXPECT_EQ("", Panel(8));
    EXPECT_EQ(QString::fromUtf8("ﾃｷｽﾄﾃﾞｰﾀ"), Panel(5));
    frame->FEditor->setFocus();
    QTest::keyClicks(frame->FEditor, "x");
    frame->UpdateStatus();
    EXPECT_EQ(QString::fromUtf8("変更あり"), Panel(2));
}

TEST_F(Frame, ModesShowTheirViewsAndKeepThePlace)
{
    std::string bytes = Lines(400, "text ") + std::string("\x00\x01", 2);
    const std::string name = File("modes.bin", bytes);
    TTestFrame& f = Open(name);
    EXPECT_EQ(QString::fromUtf8("ﾊﾞｲﾅﾘﾃﾞｰﾀ"), Panel(5));
    EXPECT_TRUE(f.InfoList1.BinaryOperation());
    const std::string views[4] = {f.InfoList1.GetItemText(0), f.InfoList1.GetItemCrystal(0),
                                  f.InfoList1.GetItemDump(0), f.InfoList1.GetItemBinary(0)};
    for (int mode : {2, 1, 3, 0}) {
        f.SetMode(mode);
        EXPECT_EQ(views[mode], f.FEditor->Text()) << mode;
        EXPECT_EQ(mode == 1 || mode == 3, f.FEditor->ViewOnly()) << mode;
    }
    f.SetTopLine(200);
    const int64_t top = f.TopCharIndex();
    const int64_t length = f.FEditor->TextLength();
    ASSERT_GT(top, 0);
    f.SetMode(2);
    const int64_t expected = top * f.FEditor->TextLength() / length;
    EXPECT_NEAR(static_cast<double>(expected), f.TopCharIndex(), 80.0) << "about the same data at the top";
    f.OptionMenuShow();
    EXPECT_TRUE(f.DumpViewAction->isChecked());
    EXPECT_FALSE(f.DumpViewAction->isEnabled());
    EXPECT_TRUE(f.TextViewAction->isEnabled());
}

TEST_F(Frame, OpenedAndSavedFilesStayIdentical)
{
    std::mt19937 rng(21);
    const char* pieces[] = {"abc", "\r\n", "\n", "\r", "~", "\x82\xA0", "\x81", "\x87\x90", "\x81\x20", "\xFF", "\t"};
    for (int round = 0; round < 24; ++round) {
        std::string bytes;
        const size_t n = rng() % 40000;
        while (bytes.size() < n)
            bytes += rng() % 5 == 0 ? std::string(1, static_cast<char>(rng())) : pieces[rng() % 11];
        const std::string name = File("same.bin", bytes);
        const int32_t bcount = std::array<int32_t, 3>{0, -1, 2}[round % 3];
        TTestFrame& f = Open(name, bcount, 1024 * (1 + static_cast<int32_t>(rng() % 16)));
        for (int mode : {0, 1, 2, 3}) {
            f.SetMode(mode);
            f.NextBlock();
        }
        f.DocumentStartClick();
        f.DocumentEndClick();
        f.SaveClick();
        EXPECT_TRUE(ReadAll(name) == bytes) << "round " << round;
    }
}

TEST_F(Frame, SaveAsProposalsAndTheOverwriteQuestion)
{
    const std::string existing = File("exists.bin", "old");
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
    dialogs.Files.push_back(QString::fromStdString(existing));
    dialogs.Answers.push_back(mrNo);
    frame->SaveAsClick();
    EXPECT_EQ(QString::fromUtf8("無題.bin"), dialogs.ProposedName);
    ASSERT_FALSE(dialogs.Asked.empty());
    EXPECT_EQ(QString::fromStdString(existing) + QString::fromUtf8(" は既に存在します。\r\n\r\n上書きしますか ?"),
              dialogs.Asked.back().Text);
    EXPECT_EQ("old", ReadAll(existing)) << "No keeps the file";

    frame->FEditor->setFocus();
    QTest::keyClicks(frame->FEditor, "new");
    dialogs.Files.push_back(QString::fromStdString((dir / "x.").string()));
    frame->SaveAsClick();
    EXPECT_EQ("new", ReadAll((dir / "x").string())) << "a name ending in a point saves without it";
    EXPECT_EQ((dir / "x").string(), frame->InfoList1.TagStr());
    EXPECT_FALSE(frame->FModified);
}

TEST_F(Frame, SavingIsSafe)
{
    const std::string name = File("doc.txt", "original");
    TTestFrame& f = Open(name);
    f.FEditor->setFocus();
    f.FEditor->SetSelStart(0);
    QTest::keyClicks(f.FEditor, "X");

    // Someone else writes the file: the program asks before overwriting.
    File("doc.txt", "changed elsewhere, and longer");
    dialogs.Answers.push_back(mrNo);
    EXPECT_THROW(f.SaveClick(), EAbort);
    EXPECT_EQ("changed elsewhere, and longer", ReadAll(name));
    EXPECT_TRUE(f.FModified) << "the changes are still to be saved";
    dialogs.Answers.push_back(mrYes);
    f.SaveClick();
    EXPECT_EQ("Xoriginal", ReadAll(name));

    // A link stays a link, hard links stay together.
    const std::string target = File("target.txt", "t");
    const std::string link = (dir / "link.txt").string();
    std::filesystem::create_symlink(target, link);
    const std::string hard = (dir / "hard.txt").string();
    std::filesystem::create_hard_link(target, hard);
    TTestFrame& g = Open(link);
    g.FEditor->setFocus();
    QTest::keyClicks(g.FEditor, "L");
    g.SaveClick();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ("Lt", ReadAll(target));
    EXPECT_EQ("Lt", ReadAll(hard));

    // A disk that fills up: the old file stays whole, the error names it.
    const std::filesystem::path small = dir / "small";
    std::filesystem::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string full = (small / "full.bin").string();
    SaveFileSafely(full, std::string(20000, 'o'));
    TTestFrame& h = Open(full);
    h.FEditor->setFocus();
    h.FEditor->selectAll();
    h.FEditor->SetSelText(std::string(50000, 'n'));
    try {
        h.SaveClick();
        ADD_FAILURE() << "a full disk must fail the save";
    } catch (const Exception& e) {
        EXPECT_NE(std::string::npos, e.Message().find(full)) << e.Message();
    }
    EXPECT_EQ(std::string(20000, 'o'), ReadAll(full));
    EXPECT_TRUE(h.FModified || h.FEditor->Modified());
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
    SaveFileSafely(name, "old");
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    TTestFrame& f = Open(name);
    f.FEditor->setFocus();
    f.FEditor->SetSelStart(0);
    QTest::keyClicks(f.FEditor, "new ");
    try {
        f.SaveClick();
        ADD_FAILURE() << "the save must fail";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string::npos, e.Message().find(name)) << e.Message();
    }
    EXPECT_EQ("old", ReadAll(name));
    EXPECT_TRUE(f.FModified) << "the changes are still to be saved";
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST_F(Frame, ViewsThatCannotBeStoredTakeNoTyping)
{
    TTestFrame& f = Open(File("view.bin", std::string("ab\0cd", 5)));
    for (int mode : {1, 3}) {
        f.SetMode(mode);
        const std::string before = f.FEditor->Text();
        f.FEditor->setFocus();
        QTest::keyClicks(f.FEditor, "zz");
        QTest::keyClick(f.FEditor, Qt::Key_Delete);
        EXPECT_EQ(before, f.FEditor->Text()) << mode;
        EXPECT_FALSE(f.FEditor->Modified());
    }
}

TEST_F(Frame, ABrokenNotationIsNotStoredUnasked)
{
    const std::string bytes("a\0b", 3);
    TTestFrame& f = Open(File("notation.bin", bytes));
    ASSERT_EQ("a~00~b", f.FEditor->Text());
    f.FEditor->setFocus();
    f.FEditor->SetSelStart(5);
    QTest::keyClick(f.FEditor, Qt::Key_Backspace);
    ASSERT_EQ("a~00b", f.FEditor->Text());
    dialogs.Answers.push_back(mrNo);
    EXPECT_THROW(f.CommitBlock(), EAbort);
    EXPECT_EQ("a~00b", f.FEditor->Text()) << "back to editing";
    TInfoBlock block;
    f.InfoList1.GetItem(0, block);
    EXPECT_EQ(bytes, std::string(block.Data, 3));
    dialogs.Answers.push_back(mrYes);
    EXPECT_TRUE(f.CommitBlock());
    f.InfoList1.GetItem(0, block);
    EXPECT_EQ("a~00b", std::string(block.Data, static_cast<size_t>(block.Size)));
}

TEST_F(Frame, ABrokenDumpIsNotCutUnasked)
{
    const std::string bytes(40, 'A');
    TTestFrame& f = Open(File("dump.bin", bytes));
    f.SetMode(2);
    std::string text = f.FEditor->Text();
    const size_t second = text.find("\r\n") + 2;
    text.replace(second + 10, 2, "4G"); // the first pair of the second line
    f.FEditor->selectAll();
    f.FEditor->SetSelText(text);
    dialogs.Answers.push_back(mrNo);
    EXPECT_THROW(f.CommitBlock(), EAbort);
    EXPECT_EQ(static_cast<int>(second), f.FEditor->CaretPos()) << "the caret on the line that cannot be read";
    EXPECT_EQ(1u, dialogs.Asked.size());
    TInfoBlock block;
    f.InfoList1.GetItem(0, block);
    EXPECT_EQ(40, block.Size) << "nothing stored yet";
    dialogs.Answers.push_back(mrYes);
    f.CommitBlock();
    f.InfoList1.GetItem(0, block);
    EXPECT_EQ(16, block.Size) << "the bytes read so far";

    TTestFrame& g = Open(File("dump2.bin", bytes));
    g.SetMode(2);
    std::string edited = g.FEditor->Text();
    edited.replace(10, 2, "42");
    g.FEditor->selectAll();
    g.FEditor->SetSelText(edited);
    const size_t asked = dialogs.Asked.size();
    g.CommitBlock();
    EXPECT_EQ(asked, dialogs.Asked.size()) << "a dump that reads to its end is stored without a question";
    g.InfoList1.GetItem(0, block);
    EXPECT_EQ("B" + std::string(39, 'A'), std::string(block.Data, 40));
}

TEST_F(Frame, CommandLineSwitchesAndExtraFiles)
{
    const std::string one = File("one.txt", "1");
    const std::string two = File("two.txt", "2");
    TTestFrame& f = Start({"/D", "/Fneedle", "/N2", "/S256", one, two});
    EXPECT_EQ(2, f.FMode);
    EXPECT_EQ("needle", f.FindStr());
    EXPECT_EQ(2, f.FBCount);
    EXPECT_EQ(262144, f.FBSize);
    EXPECT_EQ(one, f.InfoList1.TagStr());
    ASSERT_EQ(1u, f.Launched.size());
    EXPECT_EQ(std::vector<std::string>({"/D", two, "/Fneedle"}), f.Launched[0]);
    struct Case {
        const char* arg;
        int32_t bcount, bsize;
    } cases[] = {{"/n5000", 0, 16384}, {"/Nabc", 0, 16384}, {"/N", 0, 16384}, {"/S0", 0, 16384},
                 {"/S257", 0, 16384}, {"/Sx", 0, 16384}, {"-N-1", -1, 16384}, {"/x", 0, 16384}};
    for (const Case& c : cases) {
        TTestFrame& g = Start({c.arg});
        EXPECT_EQ(c.bcount, g.FBCount) << c.arg;
        EXPECT_EQ(c.bsize, g.FBSize) << c.arg;
    }
}

namespace {

std::string SettingsPath()
{
    return SettingsFolder() + "/" + SettingsFileName();
}

std::vector<std::string> SettingsLines()
{
    std::vector<std::string> lines;
    const std::string all = ReadFileBytes(SettingsPath());
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = all.find("\r\n", start);
        lines.push_back(all.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return lines;
}

} // namespace

TEST_F(Frame, FirstStartWritesTheBannerAndEveryKey)
{
    std::filesystem::remove(SettingsPath());
    Start();
    frame->close();
    const std::vector<std::string> lines = SettingsLines();
    ASSERT_EQ(36u, lines.size());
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
    all.replace(all.find("WordWrap=True"), 13, "WordWrap=maybe");
    const size_t tab = all.find("TabSize=");
    all.erase(tab, all.find("\r\n", tab) + 2 - tab);
    SaveFileSafely(SettingsPath(), all);
    const std::string name = File("after.txt", "opened");
    dialogs.Asked.clear();
    Start({name});
    EXPECT_EQ(name, frame->InfoList1.TagStr()) << "the file named on the command line still opens";
    EXPECT_EQ("opened", frame->FEditor->Text());
    ASSERT_EQ(1u, dialogs.Asked.size()) << "the user is told once";
    EXPECT_TRUE(dialogs.Asked[0].Text.contains(QString::fromUtf8("WordWrap : 'maybe' は True でも False でもありません")))
        << dialogs.Asked[0].Text.toStdString();
    EXPECT_TRUE(dialogs.Asked[0].Text.contains(QString::fromUtf8("TabSize : 項目がありません")));
    EXPECT_TRUE(frame->FEditor->WordWrap()) << "the first-start value";
    EXPECT_EQ("True", frame->Parameter1.ReadString("WordWrap"));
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
    frame->SetTopLine(982);
    const int32_t top = frame->TopLine();
    frame->close();
    lines = SettingsLines();
    EXPECT_EQ("LastViewTop=" + std::to_string(top * 100 / 491), lines[26]);
    Start({"/D", name});
    EXPECT_NEAR(top, frame->TopLine(), 5) << "reopened at about the same line";
}

TEST_F(Frame, DroppedFiles)
{
    const std::string a = File("a.txt", "A"), b = File("b.txt", "B"), c = File("c.txt", "C");
    TTestFrame& f = Start();
    f.DropFiles({a, b, c});
    EXPECT_EQ(a, f.InfoList1.TagStr());
    EXPECT_EQ("A", f.FEditor->Text());
    ASSERT_EQ(1u, f.Launched.size());
    EXPECT_EQ(std::vector<std::string>({"/T", b, c, "/F" + f.FindStr()}), f.Launched[0]);
    f.DropFiles({c});
    EXPECT_EQ(a, f.InfoList1.TagStr()) << "a window that holds a document keeps it";
    EXPECT_EQ(2u, f.Launched.size());
}

TEST_F(Frame, LineKeyCommandsAndTheirUndo)
{
    TTestFrame& f = Open(File("keys.txt", "one\r\ntwo three\r\nlast"));
    f.FEditor->setFocus();
    f.FEditor->SetSelStart(f.FEditor->LineIndex(2) + 2);
    QTest::keyClick(f.FEditor, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ("one\r\ntwo three\r\n", f.FEditor->Text()) << "the last line without a break goes to the end";
    f.UndoClick();
    EXPECT_EQ("one\r\ntwo three\r\nlast", f.FEditor->Text());
    EXPECT_EQ(f.FEditor->LineIndex(2) + 2, f.FEditor->CaretPos()) << "the caret where it was";

    f.FEditor->SetSelStart(f.FEditor->LineIndex(1) + 4);
    QTest::keyClick(f.FEditor, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ("one\r\nthree\r\nlast", f.FEditor->Text());
    QTest::keyClicks(f.FEditor, "X");
    EXPECT_EQ("one\r\nXthree\r\nlast", f.FEditor->Text());
    f.UndoClick();
    EXPECT_EQ("one\r\ntwo three\r\nlast", f.FEditor->Text()) << "the letter goes, the deleted text comes back";

    f.FEditor->SetSelStart(f.FEditor->LineIndex(1) + 3);
    QTest::keyClick(f.FEditor, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ("one\r\ntwo\r\nlast", f.FEditor->Text());
    QTest::keyClick(f.FEditor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(f.FEditor->LineIndex(1), f.FEditor->CaretPos());
    QTest::keyClick(f.FEditor, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(f.FEditor->LineIndex(1) + 3, f.FEditor->CaretPos()) << "after the last character at a hard line end";
    f.FEditor->SetSelStart(f.FEditor->LineIndex(2));
    QTest::keyClick(f.FEditor, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(f.FEditor->LineIndex(2) + 3, f.FEditor->CaretPos()) << "one earlier on a last line without a break";
    const std::string before = f.FEditor->Text();
    f.FEditor->SetSelStart(f.FEditor->LineIndex(2));
    QTest::keyClick(f.FEditor, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(before, f.FEditor->Text()) << "nothing to delete";
}

TEST_F(Frame, EnterKeepsTheIndentation)
{
    struct Case {
        const char* name;
        int mode;
        bool indent;
        std::string expected;
    } cases[] = {
        {"text mode, indent on", 0, true, "  \tab\r\n  \tcd"},
        {"indent off", 0, false, "  \tab\r\ncd"},
    };
    for (const Case& c : cases) {
        TTestFrame& f = Open(File("indent.txt", "  \tabcd"));
        f.FIndent = c.indent;
        f.FEditor->setFocus();
        f.FEditor->SetSelStart(5);
        QTest::keyClick(f.FEditor, Qt::Key_Return);
        EXPECT_EQ(c.expected, f.FEditor->Text()) << c.name;
    }
    TTestFrame& g = Open(File("indent.bin", "  \tabcd"));
    g.SetMode(2);
    const std::string dump = g.FEditor->Text();
    g.FEditor->setFocus();
    g.FEditor->SetSelStart(0);
    QTest::keyClick(g.FEditor, Qt::Key_Return);
    EXPECT_EQ("\r\n" + dump, g.FEditor->Text()) << "no indentation in Dump mode";
}

TEST_F(Frame, TabsAndBlanksOverTheWholeDocument)
{
    const std::string bytes = std::string(20000, 'a') + "\tb\r\n" + std::string(20000, 'c') + "\td";
    const std::string name = File("tabs.txt", bytes);
    TTestFrame& f = Open(name, -1);
    ASSERT_GT(f.FBlockCount, 1);
    f.FTabSize = 4;
    f.TabsToBlanksClick();
    EXPECT_EQ(-1, f.FBCount);
    EXPECT_TRUE(f.FModified);
    f.SaveClick();
    EXPECT_EQ(std::string(20000, 'a') + "    b\r\n" + std::string(20000, 'c') + "    d", ReadAll(name));
    f.BlanksToTabsClick();
    f.SaveClick();
    EXPECT_EQ(std::string(20000, 'a') + "\tb\r\n" + std::string(20000, 'c') + "\td", ReadAll(name));

    f.FTabSize = 0;
    f.TabsToBlanksClick();
    EXPECT_EQ(bytes, std::string(f.InfoList1.Data(), static_cast<size_t>(f.InfoList1.Size())))
        << "a tab size of 0 changes nothing";
    EXPECT_FALSE(Panel(8).isEmpty()) << "and says so";
}

TEST_F(Frame, ViewsTakeNoKeyCommandDeletionsOrPaste)
{
    TTestFrame& f = Open(File("views.bin", std::string("line\0one\r\nline two", 18)));
    f.SetMode(3);
    const std::string shown = f.FEditor->Text();
    f.FEditor->setFocus();
    for (Qt::Key key : {Qt::Key_Y, Qt::Key_U, Qt::Key_W})
        QTest::keyClick(f.FEditor, key, Qt::ControlModifier);
    QApplication::clipboard()->setText("pasted");
    f.PasteClick();
    f.DateTimeClick();
    EXPECT_EQ(shown, f.FEditor->Text());
    EXPECT_FALSE(f.FUndoReady);
}

TEST_F(Frame, WordWrapKeepsTheEditedText)
{
    TTestFrame& f = Open(File("wrap.txt", std::string(500, 'w')));
    f.FEditor->setFocus();
    f.FEditor->SetSelStart(0);
    QTest::keyClicks(f.FEditor, "edit");
    const int32_t wrapped = f.EditorLineCount();
    f.WordWrapClick();
    EXPECT_EQ("edit" + std::string(500, 'w'), f.FEditor->Text());
    EXPECT_EQ(1, f.EditorLineCount());
    EXPECT_GT(wrapped, 1);
    EXPECT_EQ("False", f.Parameter1.ReadString("WordWrap"));
    f.WordWrapClick();
    EXPECT_EQ(wrapped, f.EditorLineCount());
}

TEST_F(Frame, FindNextSkipsTrailBytesAndMovesOnAfterARepeatedFailure)
{
    // "\x83\x41" is one character; a search for "A" must not hit its second byte.
    TTestFrame& f = Open(File("trail.txt", "\x83\x41xAy"));
    f.FEditor->SetSelStart(0);
    f.FindNext("A", true);
    EXPECT_EQ(3, f.FEditor->SelStart());

    const std::string block = Lines(1400, "filler ");
    const std::string name = File("find3.txt", block.substr(0, 16384) + block.substr(0, 16000) + "needle\r\n" +
                                               block.substr(0, 16384) + "needle");
    TTestFrame& g = Open(name, -1);
    ASSERT_EQ(3, g.FBlockCount);
    g.FindNext("needle", true);
    EXPECT_EQ(0, g.FBlockIndex);
    EXPECT_EQ(QString::fromUtf8("文字列が見つかりません。"), Panel(8));
    g.FindDownClick();
    EXPECT_EQ(1, g.FBlockIndex) << "the repeated search moves on";
    EXPECT_EQ("needle", g.FEditor->SelText());
    g.FindDownClick();
    EXPECT_EQ(1, g.FBlockIndex) << "a failure in block 2 first";
    g.FindDownClick();
    EXPECT_EQ(2, g.FBlockIndex);
    EXPECT_EQ("needle", g.FEditor->SelText());
    g.FindDownClick();
    g.FindDownClick();
    EXPECT_EQ(2, g.FBlockIndex) << "nothing after the last block";

    g.FindUpClick();
    g.FindUpClick();
    EXPECT_EQ(1, g.FBlockIndex) << "up after a failure: the previous block, from its last line";
    EXPECT_EQ("needle", g.FEditor->SelText());

    g.FFindDialog->SetFindText("needle");
    g.FindNext("needle", true);
    ASSERT_EQ(QString::fromUtf8("文字列が見つかりません。"), Panel(8)) << "nothing more in block 2";
    g.FFindDialog->OnChangeDirection(g.FFindDialog);
    const int32_t before = g.FBlockIndex;
    g.FindNext("needle", true);
    EXPECT_EQ(before, g.FBlockIndex) << "after a change in the dialog the current block is searched again";
}

TEST_F(Frame, TakingTheSearchTextFromTheCaret)
{
    TTestFrame& f = Open(File("take.txt", "abc def \x82\xA0\x82\xA2."));
    f.FindNext("old", true);
    f.FEditor->SetSelStart(0);
    f.TakeFindText();
    EXPECT_EQ("abc", f.FindStr());
    f.FEditor->SetSelStart(3);
    f.TakeFindText();
    EXPECT_EQ("abc", f.FindStr()) << "in front of a blank it stays";
    f.FEditor->SetSelStart(8);
    f.TakeFindText();
    EXPECT_EQ("\x82\xA0\x82\xA2", f.FindStr());
    f.SetFindOption(false);
    f.FEditor->SetSelStart(4);
    f.TakeFindText();
    EXPECT_EQ("\x82\xA0\x82\xA2", f.FindStr());
}

TEST_F(Frame, ReplaceAtTheCaretInTheSelectionAndEverywhere)
{
    TTestFrame& f = Open(File("replace.txt", "cat dog cat"));
    f.FReplaceDialog->SetFindText("cat");
    f.FReplaceDialog->SetReplaceText("cow");
    f.FEditor->SetSelStart(0);
    f.ReplaceDialogReplaceFind();
    EXPECT_EQ("cow dog cat", f.FEditor->Text()) << "the text at the very start is replaced";
    EXPECT_EQ(8, f.FEditor->SelStart()) << "and the next one found";
    f.FEditor->Select(0, 7);
    f.FReplaceDialog->SetFindText("o");
    f.FReplaceDialog->SetReplaceText("0");
    f.ReplaceDialogReplaceAll();
    EXPECT_EQ("c0w d0g cat", f.FEditor->Text());
    EXPECT_EQ(QString::fromUtf8("2 ｹ置換"), Panel(4));

    const std::string block = Lines(1400, "x");
    const std::string name = File("replace3.txt", block + block + block);
    TTestFrame& g = Open(name, -1);
    ASSERT_GT(g.FBlockCount, 1);
    g.SetMode(2);
    g.FReplaceDialog->SetFindText("x1");
    g.FReplaceDialog->SetReplaceText("y");
    g.FEditor->SetSelStart(0);
    g.ReplaceDialogReplaceAll();
    EXPECT_TRUE(Panel(4).endsWith(QString::fromUtf8(" ｹ置換")));
    EXPECT_EQ(g.InfoList1.GetItemDump(g.FBlockIndex), g.FEditor->Text()) << "shown again in Dump mode";
    g.SaveClick();
    std::string expected = block + block + block;
    StrReplaceAll(expected, "x1", "y", true);
    EXPECT_TRUE(ReadAll(name) == expected);

    g.FReplaceDialog->SetFindText("y");
    g.FReplaceDialog->SetReplaceText("z");
    g.FEditor->SetSelStart(0);
    const std::string dump = g.FEditor->Text();
    g.ReplaceDialogReplaceFind();
    EXPECT_EQ(dump, g.FEditor->Text()) << "outside Text mode nothing is replaced at the caret";
}

TEST_F(Frame, KeyCommandWindow)
{
    TTestFrame& f = Start();
    f.FEditor->setFocus();
    f.KeyCommandsClick();
    EXPECT_TRUE(f.KeyForm->isVisible());
    EXPECT_EQ(15, TKeyForm::KeyText().split("\r\n").size());
    f.HelpMenuShow();
    EXPECT_TRUE(f.KeyCommandsAction->isChecked());
    QTest::keyClick(f.KeyForm, Qt::Key_F2);
    EXPECT_FALSE(f.KeyForm->isVisible()) << "F2 in the window hides it";
    f.HelpMenuShow();
    EXPECT_FALSE(f.KeyCommandsAction->isChecked());
}

TEST_F(Frame, TabSizeFromTheFileName)
{
    struct Case {
        const char* name;
        int32_t size;
    } cases[] = {{"Makefile", 8}, {"a.txt", 8}, {"a.PAS2", 8}, {"A.PAS", 2}, {"x.Hpp", 4}, {"dir.c/file", 8}};
    for (const Case& c : cases)
        EXPECT_EQ(c.size, TFrameForm::TabSizeFor(c.name)) << c.name;
}
