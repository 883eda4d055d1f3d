// The window over files far larger than a block: the first block at once,
// every block reachable, the commands that need the whole file's count
// waiting for it (and cancelled), the status bar telling where the block is,
// a save that keeps every byte, and the user's block rules left alone.
#include "FrameFixture.h"

#include "config/Setting.h"
#include "platform/RichEdit.h"

#include <QLabel>
#include <QSpinBox>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Line n (from 0) of the numbered text: fifteen digits and an LF, so that
// line n starts at byte 16 n and a block of 256 KB holds 16384 whole lines.
std::string NumberedLine(int64_t n)
{
    char line[32];
    std::snprintf(line, sizeof line, "%015lld\n", static_cast<long long>(n));
    return line;
}

constexpr int64_t LineBytes = 16;
constexpr int64_t LargeBlock = 262144;
constexpr int64_t LinesPerBlock = LargeBlock / LineBytes;
// As the edit control shows a block that ends with a line break: its lines
// and the empty one after the last.
constexpr int64_t ShownLinesPerBlock = LinesPerBlock + 1;

// The bytes from..from+count of a file.
std::string ReadPart(const std::string& path, int64_t from, int64_t count)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(from);
    std::string bytes(static_cast<size_t>(count), '\0');
    in.read(bytes.data(), count);
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The first place where two files differ, read in chunks; -1 when they are
// the same, their size when one is the other's start.
int64_t FirstDifference(const std::string& a, const std::string& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    int64_t offset = 0;
    for (;;) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        const int64_t m = x.gcount(), n = y.gcount();
        for (int64_t i = 0; i < std::min(m, n); ++i)
            if (p[static_cast<size_t>(i)] != q[static_cast<size_t>(i)])
                return offset + i;
        if (m != n)
            return offset + std::min(m, n);
        if (m == 0)
            return -1;
        offset += m;
    }
}

// The scripted questions, and the settings dialog handled by the test as
// the user would handle it while it is shown.
class TBigFileDialogs : public TScriptedDialogs {
public:
    std::function<int(QDialog&)> Modal;
    int ShowModal(QDialog& dialog) override { return Modal ? Modal(dialog) : mrCancel; }
};

class BigFile : public TFrameTest<TBigFileDialogs> {
protected:
    BigFile() : TFrameTest("kobaru-bigfile") {}

    // A real file of numbered lines, whole blocks of 256 KB.
    std::string NumberedFile(const std::string& name, int64_t blocks) const
    {
        const std::string path = (dir / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::string chunk;
        for (int64_t n = 0; n < blocks * LinesPerBlock; ++n) {
            chunk += NumberedLine(n);
            if (chunk.size() >= (1u << 20)) {
                out << chunk;
                chunk.clear();
            }
        }
        out << chunk;
        return path;
    }

    TTestFrame& OpenFile(const std::string& path, std::vector<std::string> switches = {})
    {
        switches.push_back(path);
        TTestFrame& f = Start(std::move(switches));
        f.Editor().setFocus();
        return f;
    }
    void SetWordWrap(bool on) const
    {
        if (frame->Editor().WordWrap() != on)
            FocusMenu(Qt::Key_E, 'W');
        ASSERT_EQ(on, frame->Editor().WordWrap());
    }

    std::string Panel(int i) const { return frame->StatusPanel(i).text().toStdString(); }
    std::string ShownText() const { return frame->Editor().Text(); }
    // The text of the caret's line, without its line break.
    std::string CaretLineText() const
    {
        TRichEdit& e = frame->Editor();
        const int32_t start = e.LineIndex(e.LineFromChar(e.SelStart()));
        const std::string& text = e.Text();
        const size_t end = text.find_first_of("\r\n", static_cast<size_t>(start));
        return text.substr(static_cast<size_t>(start), end == std::string::npos ? std::string::npos
                                                                                 : end - static_cast<size_t>(start));
    }
    // The block shown is what the file holds there.
    void ExpectShownBlockIsTheFiles(const std::string& path) const
    {
        const TDocument& d = frame->Document();
        const int32_t k = d.BlockIndex();
        EXPECT_EQ(ReadPart(path, d.BlockStart(k), d.BlockLength(k)), ShownText()) << "block " << k;
    }
    // Waits (the test's own time, not the window's) until the scan is done.
    void WaitForScan() const
    {
        for (int i = 0; i < 6000 && !frame->Document().ScanProgress().Finished; ++i)
            QTest::qWait(10);
        ASSERT_TRUE(frame->Document().ScanProgress().Finished) << "the scan did not end within a minute";
        QTest::qWait(300);
    }
    void Jump(const char* line)
    {
        dialogs.Inputs.push_back(line);
        FocusKey(Qt::Key_F5);
    }
};

// A 64 MB file: the document end is the last block of the file, typed into
// there and saved it is the file with that letter, byte for byte; the
// status bar says where the block is in the whole file.
TEST_F(BigFile, TheDocumentEndOfA64MBFileIsEditedAndSavedWhole)
{
    const int64_t blocks = 256;
    const std::string path = NumberedFile("big.txt", blocks);
    const std::string expected = NumberedFile("expected.txt", blocks);
    {
        std::ofstream(expected, std::ios::binary | std::ios::app) << "x";
    }
    TTestFrame& f = OpenFile(path);
    SetWordWrap(false);
    ExpectShownBlockIsTheFiles(path);
    EXPECT_EQ("64 MB", Panel(6));
    FocusMenu(Qt::Key_S, 'D');
    ASSERT_EQ(blocks - 1, f.Document().BlockIndex()) << "the document end is the file's last block";
    ExpectShownBlockIsTheFiles(path);
    EXPECT_EQ("256/256 100%", Panel(7));
    EXPECT_EQ(std::to_string(blocks * ShownLinesPerBlock) + ",1", Panel(0)) << "the caret after the last line break";
    EXPECT_EQ("", Panel(8)) << "no count runs any more";
    FocusType("x");
    FocusMenu(Qt::Key_F, 'S');
    EXPECT_EQ(std::vector<std::string>{}, dialogs.TakeAsked());
    EXPECT_EQ(-1, FirstDifference(expected, path));
    EXPECT_EQ(fs::file_size(expected), fs::file_size(path));
}

// Jumps beyond the first block land on the file's line, by the line
// numbers of the whole document; the edge keys move on block by block from
// a later block, each block read from the file as it is shown.
TEST_F(BigFile, JumpsAndBlockMovesOverTheWholeFile)
{
    const int64_t blocks = 64;
    const std::string path = NumberedFile("lines.txt", blocks);
    TTestFrame& f = OpenFile(path);
    SetWordWrap(false);
    WaitForScan();
    struct TCase {
        const char* name;
        int64_t block, lineInBlock; // the line from 1
    } cases[] = {
        {"into a middle block", 40, 1000},
        {"the first line of a later block", 7, 1},
        {"the last file line of the last block", blocks - 1, LinesPerBlock},
        {"back into the first block", 0, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t line = c.block * ShownLinesPerBlock + c.lineInBlock;
        Jump(std::to_string(line).c_str());
        EXPECT_EQ(c.block, f.Document().BlockIndex());
        EXPECT_EQ(NumberedLine(c.block * LinesPerBlock + c.lineInBlock - 1).substr(0, 15), CaretLineText());
        EXPECT_EQ(std::to_string(line) + ",1", Panel(0));
        ExpectShownBlockIsTheFiles(path);
    }
    EXPECT_EQ(std::vector<QString>{}, dialogs.Progressed) << "nothing to wait for after the scan";

    Jump(std::to_string(30 * ShownLinesPerBlock + 1).c_str());
    ASSERT_EQ(30, f.Document().BlockIndex());
    // Down on the last line shows the next block at its start, Up on its
    // first line the block before at the start of its last line.
    f.Editor().SetSelStart(f.Editor().LineIndex(f.EditorLineCount() - 1));
    FocusKey(Qt::Key_Down);
    EXPECT_EQ(31, f.Document().BlockIndex());
    EXPECT_EQ(0, f.Editor().CaretPos());
    ExpectShownBlockIsTheFiles(path);
    EXPECT_EQ(std::to_string(31 * ShownLinesPerBlock + 1) + ",1", Panel(0));
    FocusKey(Qt::Key_Up);
    EXPECT_EQ(30, f.Document().BlockIndex());
    EXPECT_EQ(f.EditorLineCount(), f.CaretLine());
    ExpectShownBlockIsTheFiles(path);
    FocusKey(Qt::Key_PageDown, Qt::NoModifier, 1);
    FocusMenu(Qt::Key_S, 'D');
    f.Editor().SetSelStart(f.Editor().TextLength());
    FocusKey(Qt::Key_Down);
    EXPECT_EQ(blocks - 1, f.Document().BlockIndex()) << "nothing after the last block";
    f.Editor().SetSelStart(0);
    FocusKey(Qt::Key_Up);
    EXPECT_EQ(blocks - 2, f.Document().BlockIndex());
    ExpectShownBlockIsTheFiles(path);

    // The Dump view of the same block at once, its lines counted anew for
    // that view.
    FocusKey(Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(vmDump, f.View());
    EXPECT_EQ(blocks - 2, f.Document().BlockIndex());
    char address[16];
    std::snprintf(address, sizeof address, "%08llX", static_cast<unsigned long long>((blocks - 2) * LargeBlock));
    EXPECT_EQ(address, ShownText().substr(0, 8));
    WaitForScan();
    const int64_t dumpLines = f.EditorLineCount();
    f.Editor().SetSelStart(0);
    FocusKey(Qt::Key_Right);
    EXPECT_EQ(std::to_string((blocks - 2) * dumpLines + 1) + ",2", Panel(0)) << "lines of the Dump view";
}

// With word wrap on, the jump counts the wrapped lines of the blocks before
// the line itself: the scan's counts are those without wrap.
TEST_F(BigFile, WithWordWrapTheJumpCountsWrappedLines)
{
    // Lines of 255 characters and an LF, 1024 to a block, so that every
    // line wraps alike and no line runs over a block's edge.
    const std::string path = (dir / "long.txt").string();
    {
        std::ofstream out(path, std::ios::binary);
        for (int64_t n = 0; n < 12 * 1024; ++n)
            out << std::string(15, 'a') << NumberedLine(n).substr(0, 15) << std::string(225, 'b') << '\n';
    }
    TTestFrame& f = OpenFile(path);
    SetWordWrap(true);
    WaitForScan();
    const int64_t shown = f.EditorLineCount();
    const int64_t rows = (shown - 1) / 1024;
    ASSERT_GT(rows, 1) << "the lines do not wrap";
    ASSERT_EQ(1024 * rows + 1, shown);
    // Past the first block, the line is not known before the blocks
    // before it are counted wrapped.
    FocusMenu(Qt::Key_S, 'D');
    EXPECT_EQ(11, f.Document().BlockIndex());
    EXPECT_EQ('?', Panel(0).front()) << Panel(0);
    // The first row of file line 5 of block 9.
    const int64_t line = 9 * shown + 4 * rows + 1;
    Jump(std::to_string(line).c_str());
    EXPECT_EQ(1u, dialogs.Progressed.size()) << "the jump counts with a progress window";
    EXPECT_EQ(9, f.Document().BlockIndex());
    EXPECT_EQ(std::to_string(line) + ",1", Panel(0));
    EXPECT_EQ(std::string(15, 'a') + NumberedLine(9 * 1024 + 4).substr(0, 15),
              ShownText().substr(static_cast<size_t>(f.Editor().SelStart()), 30));
}

// A 5 GB sparse file: the first block is there at once while the rest is
// still counted; the jump and the document end wait for the count, and
// キャンセル leaves the window as it was; typed into at its end and saved,
// it is the same file with that letter.
TEST_F(BigFile, CommandsWaitForTheCountAndCancelLeavesTheWindowAsItWas)
{
    const std::string path = (dir / "sparse.bin").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << "start\n";
    }
    fs::resize_file(path, int64_t{5} << 30);
    TTestFrame& f = OpenFile(path, {"/B"});
    SetWordWrap(false);
    ASSERT_FALSE(f.Document().ScanProgress().Finished) << "the count of 5 GB ended before the test could jump";
    EXPECT_EQ("1/20480 0%", Panel(7));
    EXPECT_EQ("5120 MB", Panel(6));
    EXPECT_EQ("ﾊﾞｲﾅﾘﾃﾞｰﾀ", Panel(5)) << "the zeros of the block shown";
    QTest::qWait(600);
    EXPECT_EQ(0u, Panel(8).find("行数を数えています ")) << Panel(8);
    // "start" and the zeros after it, shown as dots; no line break after.
    ASSERT_EQ(2, f.EditorLineCount());
    f.Editor().SetSelStart(f.Editor().LineIndex(1));
    FocusKey(Qt::Key_Right, Qt::NoModifier, 2);
    const int32_t caret = f.Editor().SelStart();
    const std::string status = Panel(0);
    EXPECT_EQ("2,3", status);

    struct TCommand {
        const char* name;
        std::function<void()> run;
    } commands[] = {
        {"jump", [&] { Jump("20000000"); }},
        {"document end", [&] { FocusMenu(Qt::Key_S, 'D'); }},
    };
    for (const TCommand& c : commands) {
        SCOPED_TRACE(c.name);
        dialogs.Progressed.clear();
        dialogs.Steps = 0;
        dialogs.CancelAfterSteps = 1;
        c.run();
        EXPECT_EQ(1u, dialogs.Progressed.size()) << "the command waits with a progress window";
        EXPECT_EQ(0, f.Document().BlockIndex());
        EXPECT_EQ(caret, f.Editor().SelStart());
        EXPECT_EQ(status, Panel(0));
        EXPECT_FALSE(f.Document().ScanProgress().Finished) << "the count goes on after the cancel";
    }

    // Every block after the first is one line of dots.
    dialogs.CancelAfterSteps = -1;
    Jump("10000");
    EXPECT_TRUE(f.Document().ScanProgress().Finished);
    EXPECT_EQ(9998, f.Document().BlockIndex());
    EXPECT_EQ("10000,1", Panel(0));
    FocusMenu(Qt::Key_S, 'D');
    EXPECT_EQ(20479, f.Document().BlockIndex());
    EXPECT_EQ("20480/20480 100%", Panel(7));
    EXPECT_EQ("20481,262145", Panel(0)) << "after the last line of dots";
    EXPECT_EQ("", Panel(8));

    // A letter typed at the end of the last block's Text view is the
    // file's last byte once saved; the rest stays as it was.
    FocusKey(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(20479, f.Document().BlockIndex());
    f.Editor().SetSelStart(f.Editor().TextLength());
    FocusType("x");
    FocusMenu(Qt::Key_F, 'S');
    EXPECT_EQ(std::vector<std::string>{}, dialogs.TakeAsked());
    EXPECT_EQ((int64_t{5} << 30) + 1, static_cast<int64_t>(fs::file_size(path)));
    EXPECT_EQ(std::string("start\n") + std::string(10, '\0'), ReadPart(path, 0, 16));
    EXPECT_EQ(std::string(15, '\0') + "x", ReadPart(path, (int64_t{5} << 30) - 15, 16));
    EXPECT_EQ(std::string(4096, '\0'), ReadPart(path, int64_t{3} << 30, 4096));
}

// The size panel keeps to four digits in KB, MB or GB, and the block panel
// of a large file says how far into it the block shown ends.
TEST_F(BigFile, SizeAndBlockPanelsOfLargeFiles)
{
    constexpr int64_t KB = 1024, MB = KB * 1024;
    struct TCase {
        const char* name;
        int64_t size;
        const char* sizePanel;
        const char* blockPanel; // on the first block
    } cases[] = {
        {"just over 1 MB", MB + 1, "1024 KB", "1/5 24%"},
        {"the last size in KB", 10000 * KB - 1, "9999 KB", "1/40 2%"},
        {"the first size in MB", 10000 * KB, "9 MB", "1/40 2%"},
        {"the last size in MB", 10000 * MB - 1, "9999 MB", "1/40000 0%"},
        {"the first size in GB", 10000 * MB, "9 GB", "1/40000 0%"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "sized.bin").string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "x";
        fs::resize_file(path, c.size);
        OpenFile(path, {"/D"});
        EXPECT_EQ(c.sizePanel, Panel(6));
        EXPECT_EQ(c.blockPanel, Panel(7));
        frame.reset();
    }
}

// New block rules from the settings dialog leave a large document's
// 256 KB blocks as they are: the block shown, the caret and the text at the
// top stay, and the rules are the user's from then on.
TEST_F(BigFile, TheSettingsDialogsBlockRulesKeepTheLargeDocumentsPlace)
{
    const std::string path = NumberedFile("settings.txt", 64);
    TTestFrame& f = OpenFile(path);
    SetWordWrap(false);
    WaitForScan();
    Jump(std::to_string(50 * ShownLinesPerBlock + 200).c_str());
    ASSERT_EQ(50, f.Document().BlockIndex());
    const int32_t caret = f.Editor().SelStart();
    const int32_t top = f.TopLine();
    dialogs.Modal = [](QDialog& dialog) {
        auto& form = dynamic_cast<TSettingForm&>(dialog);
        form.FormShow();
        form.BlockCountBox->setValue(-1);
        form.BlockSizeBox->setValue(4);
        form.OkClick();
        return mrOk;
    };
    FocusMenu(Qt::Key_O, 'S');
    EXPECT_EQ(50, f.Document().BlockIndex());
    EXPECT_EQ(64, f.Document().BlockCount());
    EXPECT_EQ(LargeBlock, f.Document().BlockLength(50));
    EXPECT_EQ(caret, f.Editor().SelStart());
    EXPECT_EQ(top, f.TopLine());
    ExpectShownBlockIsTheFiles(path);
    EXPECT_EQ(-1, f.CurrentSettings().BCount);
    EXPECT_EQ(4, f.CurrentSettings().BlockKilobytes);
}

// Another program rewrites the large file in place while it is open: a
// block not read yet cannot be shown, and the window stays on the block it
// shows, with that block's text; a save asks first, and after yes fails
// without touching the file.
TEST_F(BigFile, AFileRewrittenUnderTheDocumentIsNeverMixedUpOrOverwrittenUnasked)
{
    const std::string path = NumberedFile("rewritten.txt", 12);
    TTestFrame& f = OpenFile(path);
    SetWordWrap(false);
    WaitForScan();
    const std::string block0 = ShownText();
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(5 * LargeBlock);
        out << std::string(100, 'Z');
    }
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(10));
    const std::string onDisk = ReadPart(path, 0, 12 * LargeBlock);

    f.Editor().SetSelStart(f.Editor().LineIndex(f.EditorLineCount() - 1));
    FocusKey(Qt::Key_Down);
    std::vector<std::string> asked = dialogs.TakeAsked();
    ASSERT_EQ(1u, asked.size()) << "the failed read is told";
    EXPECT_NE(std::string::npos, asked[0].find("書き換えられた")) << asked[0];
    EXPECT_EQ(0, f.Document().BlockIndex());
    EXPECT_EQ(block0, ShownText()) << "the block shown stays with its own text";

    f.Editor().SetSelStart(0);
    FocusType("q");
    struct TAnswer {
        const char* name;
        int answer;
        size_t questions; // the overwrite question, then what the save says
    } answers[] = {{"no", mrNo, 1}, {"yes", mrYes, 2}};
    for (const TAnswer& a : answers) {
        SCOPED_TRACE(a.name);
        dialogs.Answers.push_back(a.answer);
        FocusMenu(Qt::Key_F, 'S');
        asked = dialogs.TakeAsked();
        ASSERT_EQ(a.questions, asked.size());
        EXPECT_NE(std::string::npos, asked[0].find("他のプログラムによって変更されています")) << asked[0];
        EXPECT_EQ(onDisk, ReadPart(path, 0, 12 * LargeBlock)) << "the file is as the other program left it";
        EXPECT_EQ(0, f.Document().BlockIndex());
    }
}

// Opening a large file and closing leaves the user's block rules in the
// settings file; the settings dialog shows them too, and the next file
// opened is cut by them.
TEST_F(BigFile, TheUsersBlockRulesOutliveALargeFile)
{
    WriteSettings({{"BCount", "-1"}, {"BSize", "32"}});
    const std::string path = NumberedFile("rules.txt", 8);
    TTestFrame& f = OpenFile(path);
    EXPECT_EQ(-1, f.CurrentSettings().BCount);
    EXPECT_EQ(32, f.CurrentSettings().BlockKilobytes);
    EXPECT_EQ(LargeBlock, f.Document().BlockLength(0)) << "a large file is cut into 256 KB blocks";
    f.close();
    TParameter saved;
    saved.SetDir(SettingsFolder());
    saved.SetFileName(SettingsFileName());
    saved.Load();
    EXPECT_EQ(-1, saved.ReadInteger("BCount"));
    EXPECT_EQ(32, saved.ReadInteger("BSize"));

    const std::string small = (dir / "small.txt").string();
    std::ofstream(small, std::ios::binary) << std::string(100000, 'a');
    TTestFrame& g = OpenFile(small);
    EXPECT_EQ(32768, g.Document().BlockLength(0));
    EXPECT_EQ(4, g.Document().BlockCount());
}

} // namespace
