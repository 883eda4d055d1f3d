// Committing edited text, re-splitting and the whole-document commands, each
// through the way a user takes: the real main window shown and active, keys
// sent to the widget that has the focus, menu commands as their actions, the
// questions answered by a script that records their text and default button,
// files written to disk and compared byte for byte.
#include "DocumentBytes.h"
#include "FrameFixture.h"
#include "config/Setting.h"
#include "editor/Frame.h"
#include "lists/Representation.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FileUtils.h"
#include "platform/RichEdit.h"
#include "print/PdfReadBack.h"
#include "print/Preview.h"
#include "print/PrevBox.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QPrinter>
#include <QSpinBox>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString PdfText(const QString& pdf)
{
    return Run("pdftotext", {"-layout", pdf, "-"});
}

// Every question needs a scripted answer. The print dialog prints to a PDF
// file of its own for each job.
class TBlockDialogs : public TScriptedDialogs {
public:
    TBlockDialogs() : TScriptedDialogs(Failure) {}

    QString PdfFolder;
    std::vector<QString> Printed;
    std::string Previewed = "(no preview)";
    // What the user does in a window shown modally.
    std::function<void(QDialog&)> WhileShown;

    bool PrintDialog(QWidget*, QPrinter& printer, TPrintDialogState& state) override
    {
        Printed.push_back(PdfFolder + QStringLiteral("/job%1.pdf").arg(Printed.size() + 1));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(600);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(Printed.back());
        state.PrintRange = prAllPages;
        state.Copies = 1;
        return true;
    }
    // The preview is prepared by the idle handler, as in the program.
    int ShowModal(QDialog& dialog) override
    {
        dialog.show();
        QApplication::processEvents();
        if (auto* form = qobject_cast<TFrameForm*>(dialog.parentWidget()))
            form->AppIdle();
        if (auto* preview = dynamic_cast<TPreviewForm*>(&dialog); preview && preview->isVisible())
            Previewed = preview->PreviewBox->Text();
        if (WhileShown)
            WhileShown(dialog);
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }
};

class FrameBlocks : public TFrameTest<TBlockDialogs> {
protected:
    FrameBlocks() : TFrameTest("kobaru-blocks") {}

    void SetUp() override
    {
        TFrameTest::SetUp();
        dialogs.PdfFolder = QString::fromStdString(dir.string());
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    std::string File(const std::string& name, const std::string& bytes)
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }

    // The window as the program starts it from a command line, shown and
    // active, with the focus where the program put it.
    TTestFrame& Start(std::vector<std::string> args)
    {
        frame.reset();
        frame = std::make_unique<TTestFrame>();
        frame->NoLaunch = true;
        frame->SetArguments(std::move(args));
        Activate();
        return *frame;
    }
    void Activate()
    {
        ShowActive(*frame);
        EXPECT_EQ(&frame->Editor(), QApplication::focusWidget()) << "the edit control has the focus";
    }
    // Long documents compared by size first, so that a failure stays readable.
    static void ExpectSameBytes(const std::string& expected, const std::string& actual)
    {
        EXPECT_EQ(expected.size(), actual.size());
        if (expected.size() == actual.size()) {
            EXPECT_EQ(expected, actual);
        }
    }

    static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1)
    {
        FocusKey(key, modifiers, times);
    }
    static void Type(const char* text) { FocusType(text); }
    // A menu command, as a click on its item delivers it.
    void Command(QAction* action)
    {
        RunCommand([&] { action->trigger(); });
        QApplication::processEvents();
    }

    // Down on the last line or Up on the first line of each block until the
    // block with that index shows.
    void GoToBlock(int32_t index)
    {
        for (int32_t steps = frame->Document().BlockCount(); steps > 0 && frame->Document().BlockIndex() != index; --steps) {
            const bool down = frame->Document().BlockIndex() < index;
            Key(down ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
            Key(down ? Qt::Key_Down : Qt::Key_Up);
        }
        ASSERT_EQ(index, frame->Document().BlockIndex());
    }
    // The caret to a character position of the shown block, by keys.
    void CaretTo(int32_t pos)
    {
        Key(Qt::Key_Home, Qt::ControlModifier);
        const int32_t line = frame->Editor().LineFromChar(pos);
        Key(Qt::Key_Down, Qt::NoModifier, line);
        Key(Qt::Key_Right, Qt::NoModifier, pos - frame->Editor().LineIndex(line));
        ASSERT_EQ(pos, frame->Editor().CaretPos());
    }

    QString Panel(int i) const { return frame->StatusPanel(i).text(); }

    // The status bar's place of the caret, counted as the user sees it.
    QString Place(int64_t documentLine, int32_t column) const
    {
        return QString("%1,%2").arg(documentLine).arg(column);
    }
    int64_t LinesBefore(int32_t block) const
    {
        int64_t lines = 0;
        for (int32_t i = 0; i < block; ++i)
            lines += frame->Document().LineCounts()[static_cast<size_t>(i)];
        return lines;
    }

};

// Rows "row 001 " to "row NNN " with a literal tilde and a run of binary
// bytes each, so that the Text view holds "~~" and a "~hex~" group on every
// line: "row 001 ~~~007FFF~ end".
std::string NotationRow(int number, std::string_view rest)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", number);
    std::string row(rest);
    row.replace(row.find("NNN"), 3, digits);
    return row;
}

const std::string Binary("\x00\x7f\xff", 3);

std::string NotationRows(int count)
{
    std::string s;
    for (int i = 1; i <= count; ++i)
        s += NotationRow(i, "row NNN ~" + Binary + " end\r\n");
    return s;
}

std::string TextRows(int count, const std::string& indent)
{
    std::string s;
    for (int i = 1; i <= count; ++i)
        s += indent + "row" + std::to_string(i) + "\r\n";
    return s;
}

} // namespace

// A tilde too few or too many costs only the characters around it: the
// groups before and after keep their bytes, the characters of the broken
// part are stored as typed, and the question says so, going back to editing
// unless the user says otherwise.
TEST_F(FrameBlocks, ABrokenNotationKeepsEveryIntactGroup)
{
    const std::string bytes = NotationRows(200); // 18 bytes a row: 4 blocks of 1 KB
    struct Case {
        const char* name;
        int32_t block;
        // The edit on the third line of the block, "row NNN ~~~007FFF~ end":
        // the column where the caret goes, the keys, what the row's bytes
        // become, and the column where the broken part starts.
        int32_t column;
        bool backspace;
        const char* typed;
        std::string storedRow;
        int32_t brokenColumn;
    } cases[] = {
        {"closing tilde deleted, block 0", 0, 18, true, "", "row NNN ~~007FFF end", 10},
        {"closing tilde deleted, block 2", 2, 18, true, "", "row NNN ~~007FFF end", 10},
        {"~4~ typed after the row, block 0", 0, 22, false, "~4~", "row NNN ~" + Binary + " end~4~", 22},
        {"~4~ typed after the row, block 1", 1, 22, false, "~4~", "row NNN ~" + Binary + " end~4~", 22},
        {"a lone tilde typed in the text, block 3", 3, 3, false, "~", "row~ NNN ~" + Binary + " end", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = File("notation.bin", bytes);
        TTestFrame& f = Start({"/N-1", "/S1", name});
        ASSERT_EQ(4, f.Document().BlockCount());
        GoToBlock(c.block);
        const int32_t rowStart = f.Editor().LineIndex(2);
        const std::string shownRow = f.Editor().Text().substr(static_cast<size_t>(rowStart), 22);
        ASSERT_EQ("row ", shownRow.substr(0, 4));
        ASSERT_EQ(" ~~~007FFF~ end", shownRow.substr(7));
        const int number = std::stoi(shownRow.substr(4, 3));
        CaretTo(rowStart + c.column);
        if (c.backspace)
            Key(Qt::Key_Backspace);
        Type(c.typed);

        std::string expected = bytes;
        const std::string oldRow = NotationRow(number, "row NNN ~" + Binary + " end");
        expected.replace(expected.find(oldRow), oldRow.size(), NotationRow(number, c.storedRow));

        dialogs.Asked.clear();
        dialogs.Answers = {mrNo};
        Command(Action(f, "SaveAction"));
        ASSERT_EQ(1u, dialogs.Asked.size());
        const TQuestion q = dialogs.Asked[0];
        EXPECT_EQ(mrNo, q.Default) << "the default button goes back to editing";
        EXPECT_EQ(mbYesNoDefaultNo, q.Buttons);
        EXPECT_TRUE(q.Text.contains(U("崩れていない ~16進数~ はそのバイトに戻し"))) << q.Text.toStdString();
        EXPECT_TRUE(q.Text.contains(U("崩れている所の文字だけを入力されたとおりの文字として保存")))
            << q.Text.toStdString();
        const int64_t line = LinesBefore(c.block) + 3;
        EXPECT_TRUE(q.Text.contains(QString("%1 ").arg(line) + U("行目"))) << q.Text.toStdString();
        EXPECT_EQ(bytes, ReadFileBytes(name)) << "nothing saved while going back";
        EXPECT_EQ(rowStart + c.brokenColumn, f.Editor().CaretPos()) << "the caret on the broken part";
        EXPECT_EQ(Place(line, c.brokenColumn + 1), Panel(0));
        EXPECT_EQ(U("変更あり"), Panel(2));

        dialogs.Asked.clear();
        dialogs.Answers = {mrYes};
        Command(Action(f, "SaveAction"));
        EXPECT_EQ(1u, dialogs.Asked.size());
        EXPECT_EQ(expected, ReadFileBytes(name));
        EXPECT_EQ(f.Document().BlockText(f.Document().BlockIndex(), vmText), f.Editor().Text())
            << "the window shows what the block holds now";
        EXPECT_EQ(c.block, f.Document().BlockIndex());
    }
}

// A dump that stops reading in the middle: going back puts the caret on the
// line that stops and the status bar with it; storing keeps the bytes read
// and shows the block again from them.
TEST_F(FrameBlocks, ABrokenDumpIsShownAgainFromItsBytes)
{
    std::string bytes;
    for (int i = 0; i < 3 * 1024; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    for (const int32_t block : {0, 1, 2}) {
        SCOPED_TRACE("block " + std::to_string(block));
        const std::string name = File("dump.bin", bytes);
        TTestFrame& f = Start({"/N-1", "/S1", "/D", name});
        ASSERT_EQ(3, f.Document().BlockCount());
        ASSERT_EQ(vmDump, f.ViewState().Mode);
        GoToBlock(block);
        const int32_t third = f.Editor().LineIndex(2);
        CaretTo(third + 13); // the second pair of the third line
        Key(Qt::Key_Delete, Qt::NoModifier, 2);
        Type("4G");

        dialogs.Asked.clear();
        dialogs.Answers = {mrNo};
        Command(Action(f, "SaveAction"));
        ASSERT_EQ(1u, dialogs.Asked.size());
        EXPECT_EQ(mrNo, dialogs.Asked[0].Default) << "the default button goes back to editing";
        const int64_t line = LinesBefore(block) + 3;
        EXPECT_TRUE(dialogs.Asked[0].Text.contains(QString("%1 ").arg(line) + U("行目")))
            << dialogs.Asked[0].Text.toStdString();
        EXPECT_EQ(bytes, ReadFileBytes(name));
        EXPECT_EQ(third, f.Editor().CaretPos()) << "the caret at the start of the line that stops";
        EXPECT_EQ(Place(line, 1), Panel(0));
        EXPECT_EQ(U("変更あり"), Panel(2));

        dialogs.Answers = {mrYes};
        Command(Action(f, "SaveAction"));
        // Two whole lines and the first pair of the third were read.
        std::string expected = bytes;
        expected.erase(static_cast<size_t>(block) * 1024 + 33, 1024 - 33);
        EXPECT_EQ(expected, ReadFileBytes(name));
        EXPECT_EQ(f.Document().BlockText(block, vmDump), f.Editor().Text()) << "the window shows the stored bytes";
        EXPECT_EQ(3, f.EditorLineCount());
        EXPECT_EQ(3, f.Document().LineCounts()[static_cast<size_t>(block)]);
        EXPECT_EQ(QString(), Panel(2)) << "saved";
        const int caret = f.Editor().CaretPos();
        const int caretLine = f.Editor().LineFromChar(caret);
        EXPECT_EQ(Place(LinesBefore(block) + caretLine + 1, caret - f.Editor().LineIndex(caretLine) + 1), Panel(0))
            << "the status shows the caret in the text shown anew";
    }
}

// The block rules hold fewer bytes than the document: a re-split keeps the
// rest after the blocks, untitled or named, and later saves write it once.
TEST_F(FrameBlocks, AResplitNeverDropsBytes)
{
    std::string pasted;
    for (int i = 0; pasted.size() < 40 * 1024; ++i)
        pasted += "pasted line " + std::to_string(i) + "\r\n";
    enum TResplit { CtrlR, Settings };
    struct Case {
        const char* name;
        bool named;
        TResplit how;
        int resplits;
        int32_t block;
    } cases[] = {
        {"untitled, one Ctrl+R", false, CtrlR, 1, 0},
        {"untitled, Ctrl+R twice", false, CtrlR, 2, 0},
        {"untitled, Ctrl+R from the second block", false, CtrlR, 2, 1},
        {"untitled, block rules changed in the settings", false, Settings, 1, 0},
        {"untitled, settings, then Ctrl+R from the second block", false, Settings, 2, 1},
        {"named, Ctrl+R twice", true, CtrlR, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        if (c.how == CtrlR)
            args = {"/N2", "/S16"};
        if (c.named)
            args.push_back(File("named.txt", ""));
        TTestFrame& f = Start(args);
        QApplication::clipboard()->setText(QString::fromLatin1(pasted.data(), static_cast<qsizetype>(pasted.size())));
        Key(Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(pasted.size(), f.Editor().Text().size());
        for (int i = 0; i < c.resplits; ++i) {
            if (c.how == Settings && i == 0) {
                dialogs.WhileShown = [](QDialog& d) {
                    auto& settings = dynamic_cast<TSettingForm&>(d);
                    settings.BlockCountBox->setValue(2);
                    settings.BlockSizeBox->setValue(16);
                    settings.OkClick();
                };
                Command(Action(f, "SettingsAction"));
                dialogs.WhileShown = nullptr;
                // The desktop gives the activation back to the window.
                Activate();
            } else {
                Key(Qt::Key_R, Qt::ControlModifier);
            }
            if (i == 0)
                GoToBlock(c.block);
        }
        ASSERT_EQ(3, f.Document().BlockCount()) << "blocks of 16 KB cover it all, whatever number is held";
        ASSERT_EQ(pasted, BlocksJoined(f.Document()));
        const size_t blockStart = c.block == 0 ? 0 : static_cast<size_t>(f.Document().BlockLength(0));

        const std::string target = Path("saved.txt");
        std::filesystem::remove(target);
        dialogs.Files = {QString::fromStdString(target)};
        Command(Action(f, "SaveAsAction"));
        ExpectSameBytes(pasted, ReadFileBytes(target));

        // Typed at the start of the shown block, then saved again under its name.
        Key(Qt::Key_Home, Qt::ControlModifier);
        Type("X");
        Command(Action(f, "SaveAction"));
        std::string typed = pasted;
        typed.insert(blockStart, "X");
        ExpectSameBytes(typed, ReadFileBytes(target));
    }
}

// Tabs to blanks, blanks to tabs and printing or previewing the whole
// document work on all blocks from whichever block is shown, take in what was
// typed there, and leave that block shown.
TEST_F(FrameBlocks, WholeDocumentCommandsFromEveryBlock)
{
    enum TCommand { TabsToBlanks, BlanksToTabs, PrintAll, PreviewAll };
    const char* const names[] = {"tabs to blanks", "blanks to tabs", "print all", "preview all"};
    for (const TCommand command : {TabsToBlanks, BlanksToTabs, PrintAll, PreviewAll}) {
        for (const int32_t block : {0, 1, 2}) {
            SCOPED_TRACE(std::string(names[command]) + ", block " + std::to_string(block));
            // .c files have a tab size of 4.
            const std::string tab = "\t", blanks = "    ";
            const std::string before = TextRows(300, command == BlanksToTabs ? blanks : tab);
            const std::string name = File("rows.c", before);
            TTestFrame& f = Start({"/N-1", "/S1", name});
            ASSERT_EQ(4, f.ViewState().TabSize);
            ASSERT_GE(f.Document().BlockCount(), 3);
            GoToBlock(block);
            CaretTo(f.Editor().LineIndex(2));
            Key(Qt::Key_End);
            Type("typed");
            int64_t offset = f.Editor().CaretPos() - 5;
            for (int32_t i = 0; i < block; ++i)
                offset += static_cast<int64_t>(f.Document().BlockText(i, vmText).size());
            std::string edited = before;
            edited.insert(static_cast<size_t>(offset), "typed");

            std::string expected = edited;
            switch (command) {
            case TabsToBlanks:
                Command(Action(f, "TabsToBlanksAction"));
                for (size_t p = 0; (p = expected.find(tab, p)) != std::string::npos;)
                    expected.replace(p, 1, blanks);
                break;
            case BlanksToTabs:
                Command(Action(f, "BlanksToTabsAction"));
                for (size_t p = 0; (p = expected.find(blanks, p)) != std::string::npos;)
                    expected.replace(p, 4, tab);
                break;
            case PrintAll: {
                dialogs.Answers = {mrAll};
                Command(Action(f, "PrintAction"));
                ASSERT_EQ(1u, dialogs.Printed.size());
                const QString printed = PdfText(dialogs.Printed.back());
                EXPECT_TRUE(printed.contains("typed")) << "the typed text is printed";
                EXPECT_TRUE(printed.contains(QRegularExpression("\\brow1\\s*$", QRegularExpression::MultilineOption)))
                    << "the first block is printed";
                EXPECT_TRUE(printed.contains("row300")) << "the last block is printed";
                dialogs.Printed.clear();
                break;
            }
            case PreviewAll:
                dialogs.Answers = {mrAll};
                Key(Qt::Key_P, Qt::ControlModifier);
                EXPECT_EQ(edited, dialogs.Previewed);
                break;
            }
            EXPECT_TRUE(dialogs.Answers.empty()) << "the partial-print question was asked";
            EXPECT_EQ(block, f.Document().BlockIndex()) << "the same block is shown";
            EXPECT_EQ(f.Document().BlockCount(), static_cast<int32_t>(f.Document().LineCounts().size()));
            EXPECT_EQ(QString("%1/%2").arg(block + 1).arg(f.Document().BlockCount()), Panel(7));
            Command(Action(f, "SaveAction"));
            EXPECT_EQ(expected, ReadFileBytes(name));
        }
    }
}
