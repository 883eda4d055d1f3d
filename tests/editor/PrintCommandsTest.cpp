// The print, preview and paper information commands of the main window on
// the offscreen platform: real documents on disk, the session's printer
// writing PDF files that poppler reads back, the modal questions and the
// print dialog answered by a script.
#include "FrameFixture.h"
#include "print/PdfReadBack.h"
#include "editor/Frame.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/RichEdit.h"
#include "print/PrevBox.h"
#include "print/Preview.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// What the print dialog script answers: OK with a range, or Cancel.
struct TPrintAnswer {
    // Ok comes first so that a case can write {false} for Cancel and {true} for OK with all pages
    // and one copy. The cases list their values in the order of these fields, so a field put in
    // between would shift them.
    bool Ok = true;
    TPrintRange Range = prAllPages;
    int From = 1;
    // The range numbers are copied into the dialog state whatever Range is. The cases leave them
    // at 1 and -1 unless they ask for prPageNums.
    int To = -1;
    int Copies = 1;
};

// Answers the questions and dialogs from queues and records what was asked.
// The preview window is shown without a nested event loop: the script shows
// it, lets the idle handler prepare it, hands it to the test, and closes it.
class TPrintDialogs : public TScriptedDialogs {
public:
    // Each run of the print dialog takes one answer from the front. Tests assign the whole queue
    // again for each case, because an answer stays in it when the command ends before its dialog.
    std::deque<TPrintAnswer> Prints;
    // The offered ranges at each run of the print dialog.
    std::vector<std::pair<bool, bool>> Offered;
    QString PdfFolder;
    // A path is entered when the dialog is answered with OK, before the job runs. An entry
    // therefore does not prove that a file was written, and the tests for refused or cancelled
    // jobs ask for the file itself.
    std::vector<QString> Printed;
    int PageSetups = 0;
    // Counts every window handed to ShowModal, also one that closes itself while it is being
    // prepared. The real and the scripted print dialog do not pass through it.
    int Modals = 0;
    // Runs on when a test clears Printed, so no job reuses the file name of an earlier one and an
    // old PDF cannot pass for the output of a later case.
    int Jobs = 0;
    std::function<void()> Idle;
    std::function<void(QDialog&)> WhileShown;
    // Runs the window in its own event loop, as the program does.
    bool RealLoop = false;

    // The last page the range could name, at each run of the print dialog.
    std::vector<int> LastPages;

    bool PrintDialog(QWidget*, QPrinter& printer, TPrintDialogState& state) override
    {
        // What was offered is recorded before the answer is looked at, so a cancelled run still
        // leaves its entry. Several tests cancel the dialog just to read the page count from
        // LastPages.
        Offered.emplace_back(state.AllowPageNums, state.AllowSelection);
        LastPages.push_back(state.LastPage);
        // An empty queue counts as Cancel: a print dialog that a test did not plan for prints
        // nothing, yet shows up in Offered and LastPages.
        const TPrintAnswer a = Prints.empty() ? TPrintAnswer{false} : Prints.front();
        if (!Prints.empty())
            Prints.pop_front();
        if (!a.Ok)
            return false;
        // As a user who prints to a file: each job its own PDF.
        Printed.push_back(PdfFolder + QStringLiteral("/job%1.pdf").arg(++Jobs));
        // The output file is set on the printer passed in, so each accepted run redirects the
        // printer to a new PDF before the command goes on to print.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Printed.back());
        state.PrintRange = a.Range;
        state.FromPage = a.From;
        state.ToPage = a.To;
        state.Copies = a.Copies;
        return true;
    }
    bool PageSetupDialog(QWidget*, QPrinter&) override
    {
        ++PageSetups;
        return true;
    }
    int ShowModal(QDialog& dialog) override
    {
        ++Modals;
        // The base class blocks here until the window closes. With RealLoop set, neither Idle nor
        // WhileShown is called, so the test needs timers of its own to act on the window and to
        // close it.
        if (RealLoop)
            return TDialogs::ShowModal(dialog);
        dialog.show();
        // Handling the pending events shows the window but does not prepare the preview; that
        // takes the call to Idle below. A test that sets Idle to null gets to see the window as it
        // is before its preparation.
        QApplication::processEvents();
        if (Idle)
            Idle();
        // Preparation may already have closed the window, for instance after Cancel in the
        // question about the blocks. WhileShown is then skipped, and the tests take that silence
        // as the sign that no preview was open.
        if (WhileShown && dialog.isVisible())
            WhileShown(dialog);
        // Closes only a window that is still open, so that the result set by a button the test
        // clicked is not replaced by a rejection.
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }
};

QString PdfText(const QString& pdf)
{
    // The -layout option keeps text where it stands on the paper, and the final "-" sends the text
    // to standard output. Pages are separated by form feeds, which PageFooters splits at.
    return Run("pdftotext", {"-layout", pdf, "-"});
}

// The page numbers printed under the pages, in the order of the paper pages.
QStringList PageFooters(const QString& pdf)
{
    QStringList footers;
    // Matches anywhere in a page's text, not only at its foot: "-7-" gives "7". The printed
    // document must hold no number between hyphens of its own, and the texts from Lines hold none.
    // A sheet with several pages gives several numbers, and a second copy repeats the whole row of
    // them.
    const QRegularExpression footer("-(\\d+)-");
    for (const QString& paper : PdfText(pdf).split('\f', Qt::SkipEmptyParts)) {
        auto it = footer.globalMatch(paper);
        while (it.hasNext())
            footers << it.next().captured(1);
    }
    return footers;
}

std::string Lines(int count, const std::string& prefix = "line ")
{
    std::string s;
    for (int i = 1; i <= count; ++i)
        s += prefix + std::to_string(i) + "\r\n";
    return s;
}

class PrintCommands : public testing::Test {
protected:
    void SetUp() override
    {
        dir = NewTestFolder("kobaru-printcmd");
        dialogs.PdfFolder = QString::fromStdString(dir.string());
        // The lambda looks up frame when it is called, so it keeps working after StartWindow has
        // replaced the window.
        dialogs.Idle = [this] { frame->AppIdle(); };
        // The script is installed before the first window is made, so a question asked during the
        // start is answered by it instead of waiting for a person.
        TDialogs::SetCurrent(&dialogs);
        // One block, whatever rules a settings file left.
        StartWindow({"/N0"});
    }
    // The window as the program starts it with this command line.
    void StartWindow(std::vector<std::string> args = {})
    {
        // The old window is destroyed before the new one is built. Assigning alone would construct
        // the second window while the first still exists.
        frame.reset();
        frame = std::make_unique<TFrameForm>();
        frame->SetArguments(std::move(args));
        frame->show();
        QApplication::processEvents();
        // The same paper whatever printer the machine has.
        QPrinter& printer = frame->CurrentPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(600);
        printer.setPageSize(QPageSize(QPageSize::A4));
        // Jobs that go through the scripted dialog get a file name of their own. This name is used
        // when the real print dialog runs and leaves the printer's file as it is.
        printer.setOutputFileName(dialogs.PdfFolder + "/unused.pdf");
    }
    void TearDown() override
    {
        // The window goes first, while the dialogs it may call are still installed. The pointer to
        // them is cleared next, since they die with this fixture, and the folder is removed when
        // no window can have a document of it open.
        frame.reset();
        TDialogs::SetCurrent(nullptr);
        std::filesystem::remove_all(dir);
    }

    // Values are shared between windows: tests set them before Open starts a new window for a
    // block size, and count on them in that window.
    void Setting(const char* name, int32_t value) { SetSharedInteger(*frame, name, value); }

    // Opens bytes as a document; blockSize > 0 cuts it into blocks of that
    // size, in a window started anew with the command line's block rules.
    void Open(const std::string& bytes, int32_t blockSize = 0)
    {
        const std::string p = (dir / "doc.txt").string();
        std::ofstream(p, std::ios::binary) << bytes;
        // The block rules come from the command line, so a block size needs a new window, and any
        // pointer into the old one is dead after this call. With blockSize 0 the document opens in
        // the present window, under the rules that window was started with.
        if (blockSize > 0)
            StartWindow(BlockRuleSwitches(-1, blockSize));
        frame->OpenFile(p);
        frame->UpdateStatus();
    }

    // Runs the preview command; check sees the prepared window.
    void Preview(const std::function<void(TPreviewForm&)>& check)
    {
        // Stays false when the window closes during its preparation. Without it the expectations
        // inside check would be skipped and the test would pass having compared nothing.
        bool seen = false;
        dialogs.WhileShown = [&](QDialog& d) {
            seen = true;
            // The cast is unchecked. It holds because WhileShown is set only around the preview
            // command, whose window is a TPreviewForm.
            check(static_cast<TPreviewForm&>(d));
        };
        frame->PreviewClick();
        // The lambda refers to locals of this method, so it must not outlive the call.
        dialogs.WhileShown = nullptr;
        ASSERT_TRUE(seen) << "the preview window was not open after its preparation";
    }

    // The print command as the keys give it: Alt+F opens the file menu, P
    // picks "印刷(&P)...".
    void MenuPrint()
    {
        // The keys go to the widget with the focus, so the window has to be the active one before
        // they are sent.
        if (!frame->isActiveWindow())
            ShowActive(*frame);
        FocusMenu(Qt::Key_F, 'P');
    }
    // The preview command's key, Ctrl+P, to the widget that has the focus.
    void KeyPreview()
    {
        if (!frame->isActiveWindow())
            ShowActive(*frame);
        FocusKey(Qt::Key_P, Qt::ControlModifier);
        QApplication::processEvents();
    }

    // Rows of one page in the settings' layout: lines this short take one row.
    int RowsPerPage()
    {
        // 400 lines are meant to be more than one page, as page 2 has to exist. The call leaves
        // this text open, so tests open their own afterwards. Some set Partition or PrintOption
        // only after measuring and count on the number of rows to a page staying the same.
        Open(Lines(400));
        int rows = 0;
        Preview([&](TPreviewForm& p) { rows = p.PreviewBox->GetPageLine(2) - 1; });
        return rows;
    }

    std::filesystem::path dir;
    TPrintDialogs dialogs;
    // Declared after dialogs, so that it is destroyed before them when the fixture goes.
    std::unique_ptr<TFrameForm> frame;
};

} // namespace

// ---- the preview window -------------------------------------------------------

TEST_F(PrintCommands, PreviewWindowDesign)
{
    Open("abc\r\n");
    Preview([&](TPreviewForm& p) {
        struct Control {
            QWidget* widget;
            const char* caption;
            const char* hint;
            QRect place;
        } controls[] = {
            {p.PrintButton, "印刷", "印刷を開始します。", {8, 10, 49, 25}},
            {p.CloseButton, "閉じる", "ﾌﾟﾚﾋﾞｭｰを閉じます。", {64, 10, 49, 25}},
            {p.PreviousSheetButton, "<---", "前の紙ﾍﾟｰｼﾞへ", {120, 10, 33, 25}},
            {p.NextSheetButton, "--->", "次の紙ﾍﾟｰｼﾞへ", {152, 10, 33, 25}},
            {p.ColumnsPanel, "列数 = 3", "右ｸﾘｯｸで + 左ｸﾘｯｸで -", {192, 9, 57, 26}},
            {p.RowsPanel, "行数 = 2", "右ｸﾘｯｸで + 左ｸﾘｯｸで -", {256, 9, 57, 26}},
            {p.AllPagesButton, "全ﾍﾟｰｼﾞを印刷", "", {320, 6, 97, 15}},
            {p.ShownPagesButton, "表示ﾍﾟｰｼﾞのみ印刷", "", {320, 24, 121, 15}},
        };
        for (const Control& c : controls) {
            // The table mixes push buttons, radio buttons and label panels. They share no base
            // class with a text() method, so the caption is read as a Qt property.
            const QString caption = c.widget->property("text").toString();
            EXPECT_EQ(U(c.caption), caption);
            EXPECT_EQ(U(c.hint), c.widget->toolTip()) << c.caption;
            EXPECT_EQ(c.place, c.widget->geometry()) << c.caption;
        }
        EXPECT_EQ(U("右ｸﾘｯｸで拡大、左ｸﾘｯｸで縮小"), p.PreviewBox->toolTip());
        EXPECT_EQ(44, p.PreviewBox->geometry().top());
        // Sized for the design's 3 x 2 images at zoom 20.
        const TPreviewBox& box = *p.PreviewBox;
        EXPECT_EQ(QSize(box.ImageWidth() * 3 + 5, box.ImageHeight() * 2 + 50), p.size());
        EXPECT_EQ(7, box.PrintOption());
        EXPECT_EQ(20, box.Ratio());
    });
}

TEST_F(PrintCommands, PreviewCaptionCountsPagesAndSheets)
{
    const int rows = RowsPerPage();
    ASSERT_GT(rows, 10);
    // Sheets are pages divided by Partition, rounded up: 12 pages by 2 give 6 sheets, 7 by 2 give
    // 4, and 1 by 1 gives 1.
    struct Case {
        const char* name;
        int pages;
        int partition;
        const char* caption;
    } cases[] = {
        {"12 pages on sheets of 2", 12, 2, "印刷ﾌﾟﾚﾋﾞｭｰ : 12 Pages ( 6 枚 )"},
        {"one page takes no plural s", 1, 1, "印刷ﾌﾟﾚﾋﾞｭｰ : 1 Page ( 1 枚 )"},
        {"a half-filled last sheet counts", 7, 2, "印刷ﾌﾟﾚﾋﾞｭｰ : 7 Pages ( 4 枚 )"},
    };
    for (const Case& c : cases) {
        Setting("Partition", c.partition);
        // Fills the pages exactly. The expected counts also show that the line break after the
        // last row does not begin a page of its own.
        Open(Lines(rows * c.pages));
        Preview([&](TPreviewForm& p) {
            EXPECT_EQ(U(c.caption), p.windowTitle()) << c.name;
            EXPECT_EQ(c.partition, p.PreviewBox->Partition()) << c.name;
        });
    }
}

TEST_F(PrintCommands, PreparedByTheIdleHandlerOnce)
{
    Open("abc\r\n");
    // Without the idle step of the script the check receives the window before its preparation and
    // makes the idle calls itself.
    dialogs.Idle = nullptr;
    Preview([&](TPreviewForm& p) {
        EXPECT_TRUE(frame->Printing().PreviewPending) << "FormShow asks for the deferred build";
        EXPECT_EQ(0, p.PreviewBox->PageCount());
        frame->AppIdle();
        EXPECT_FALSE(frame->Printing().PreviewPending);
        EXPECT_EQ(1, p.PreviewBox->PageCount());
        EXPECT_EQ("abc\r\n", p.PreviewBox->Text());
        // A prepared window stands at zoom 20. Moving it to 30 makes a second preparation visible,
        // as that would set the zoom back.
        p.PreviewBox->SetRatio(30);
        frame->AppIdle();
        EXPECT_EQ(30, p.PreviewBox->Ratio()) << "a later idle moment prepares nothing";
    });
    EXPECT_EQ(nullptr, frame->Printing().Preview);
}

TEST_F(PrintCommands, ModalLoopPreparesAndClosesWithTheCloseButton)
{
    Open("abc\r\n");
    dialogs.RealLoop = true;
    int pages = -1;
    // Timers of this test only, so that none fires after it.
    QTimer user, safety;
    user.setSingleShot(true);
    QObject::connect(&user, &QTimer::timeout, [&] {
        TPreviewForm* p = frame->Printing().Preview;
        pages = p->PreviewBox->PageCount();
        QTest::mouseClick(p->CloseButton, Qt::LeftButton);
    });
    // Ends the modal loop if the click on the close button did not, so that a failure cannot hang
    // the run. The null check covers a window that is already gone.
    QObject::connect(&safety, &QTimer::timeout, [&] {
        if (frame->Printing().Preview != nullptr)
            frame->Printing().Preview->reject();
    });
    // The 200 milliseconds give the running loop time to become idle and prepare the window. If it
    // had not done so, the page count read at the click would be 0 instead of 1.
    user.start(200);
    safety.start(10000);
    frame->PreviewClick();
    EXPECT_EQ(1, pages) << "the idle handler of the running loop prepared the window";
    EXPECT_FALSE(frame->Printing().PreviewPending);
    EXPECT_EQ(nullptr, frame->Printing().Preview);
    EXPECT_TRUE(frame->Printing().Dialog.AllowPageNums && frame->Printing().Dialog.AllowSelection);
}

TEST_F(PrintCommands, NavigationAndPrintChoice)
{
    const int rows = RowsPerPage();
    // One page to a sheet, so a step by one sheet is a step by one page and the numbers in the
    // table can be read as pages.
    Setting("Partition", 1);
    struct State {
        int start;
        int images;
        // prev and next are the enabled states of the two sheet buttons; choice is that of both
        // radio buttons, which are enabled together.
        bool prev, next, choice;
    };
    // The window shows 3 x 2 images. Six pages fit at once, so there is nowhere to go and no
    // choice of pages to print. With seven, the first view holds pages 1 to 6 and one step gives 2
    // to 7, where --->, at the last page, is disabled and <--- enabled.
    struct Case {
        const char* name;
        int pages;
        State first;
        bool clickNext;
        State after;
    } cases[] = {
        {"6 pages all shown", 6, {1, 6, false, false, false}, false, {}},
        {"7 pages, next moves one sheet", 7, {1, 6, false, true, true}, true, {2, 6, true, false, true}},
    };
    for (const Case& c : cases) {
        Open(Lines(rows * c.pages));
        auto check = [&](TPreviewForm& p, const State& s, const char* when) {
            EXPECT_EQ(s.start, p.PreviewBox->StartPage()) << c.name << when;
            EXPECT_EQ(s.images, p.PreviewBox->ImageCount()) << c.name << when;
            EXPECT_EQ(s.prev, p.PreviousSheetButton->isEnabled()) << c.name << when;
            EXPECT_EQ(s.next, p.NextSheetButton->isEnabled()) << c.name << when;
            EXPECT_EQ(s.choice, p.AllPagesButton->isEnabled()) << c.name << when;
            EXPECT_EQ(s.choice, p.ShownPagesButton->isEnabled()) << c.name << when;
        };
        Preview([&](TPreviewForm& p) {
            p.ShownPagesButton->setChecked(c.first.choice);
            check(p, c.first, " at first");
            if (!c.first.choice) {
                EXPECT_TRUE(p.AllPagesButton->isChecked()) << c.name << ": all pages is the only choice";
            }
            if (!c.clickNext)
                return;
            QTest::mouseClick(p.NextSheetButton, Qt::LeftButton);
            check(p, c.after, " after --->");
            QTest::mouseClick(p.PreviousSheetButton, Qt::LeftButton);
            check(p, c.first, " after <---");
        });
    }
}

TEST_F(PrintCommands, ColumnAndRowPanels)
{
    Open("abc\r\n");
    // Every case gets a new preview, which starts at 3 columns and 2 rows. The click counts go
    // past the limits: 3 + 20 stops at 16, 3 - 5 at 1, 2 + 15 at 16 and 2 - 4 at 1.
    struct Case {
        const char* name;
        bool columns;
        Qt::MouseButton button;
        int clicks;
        int value;
        const char* caption;
    } cases[] = {
        {"right clicks add columns up to 16", true, Qt::RightButton, 20, 16, "列数 = 16"},
        {"left clicks take columns down to 1", true, Qt::LeftButton, 5, 1, "列数 = 1"},
        {"the middle button changes nothing", true, Qt::MiddleButton, 3, 3, "列数 = 3"},
        {"right clicks add rows up to 16", false, Qt::RightButton, 15, 16, "行数 = 16"},
        {"left clicks take rows down to 1", false, Qt::LeftButton, 4, 1, "行数 = 1"},
    };
    for (const Case& c : cases) {
        Preview([&](TPreviewForm& p) {
            QLabel* panel = c.columns ? p.ColumnsPanel : p.RowsPanel;
            for (int i = 0; i < c.clicks; ++i)
                QTest::mouseClick(panel, c.button);
            EXPECT_EQ(c.value, c.columns ? p.PreviewBox->Column() : p.PreviewBox->Row()) << c.name;
            EXPECT_EQ(U(c.caption), panel->text()) << c.name;
        });
    }
}

TEST_F(PrintCommands, ZoomByClicksOnThePage)
{
    Open("abc\r\n");
    Preview([&](TPreviewForm& p) {
        TPreviewBox& box = *p.PreviewBox;
        std::vector<int> ratios;
        auto click = [&](Qt::MouseButton button) {
            // A failed assertion leaves only this lambda, which is enough to keep front() from
            // being called on an empty list.
            ASSERT_FALSE(box.Images().empty());
            // The image is fetched again for every click, because a change of zoom rebuilds the
            // images and a kept pointer could refer to one that is gone.
            QTest::mouseClick(box.Images().front(), button, {}, QPoint(20, 20));
            ratios.push_back(box.Ratio());
        };
        // From 20, eight clicks of 10 reach 100, and the ninth shows that the zoom stays there.
        // The left clicks below start from 100: nine reach 10, and the tenth changes nothing.
        for (int i = 0; i < 9; ++i)
            click(Qt::RightButton);
        EXPECT_EQ((std::vector<int>{30, 40, 50, 60, 70, 80, 90, 100, 100}), ratios);
        ratios.clear();
        for (int i = 0; i < 10; ++i)
            click(Qt::LeftButton);
        EXPECT_EQ((std::vector<int>{90, 80, 70, 60, 50, 40, 30, 20, 10, 10}), ratios);
        EXPECT_EQ(box.ImageWidth(), box.Images().front()->width()) << "the image is rebuilt at the new zoom";
    });
}

TEST_F(PrintCommands, PrintFromThePreview)
{
    const int rows = RowsPerPage();
    Setting("Partition", 1);
    Setting("PrintOption", 4);
    Open(Lines(rows * 10));
    struct Case {
        const char* name;
        bool shownOnly;
        int copies;
        QStringList footers;
    } cases[] = {
        {"all pages", false, 1, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"the pages shown from page 7", true, 1, {"7", "8", "9", "10"}},
        {"the pages shown, two copies collated", true, 2, {"7", "8", "9", "10", "7", "8", "9", "10"}},
    };
    for (const Case& c : cases) {
        Preview([&](TPreviewForm& p) {
            // Calls the handler directly, not through the button, which NavigationAndPrintChoice
            // shows disabled once the last page is in view. Six steps of one page lead from page 1
            // to page 7, leaving pages 7 to 10 as the four images.
            for (int i = 0; i < 6; ++i)
                p.NextSheetClick();
            ASSERT_EQ(7, p.PreviewBox->StartPage()) << c.name;
            EXPECT_EQ(4, p.PreviewBox->ImageCount()) << c.name;
            (c.shownOnly ? p.ShownPagesButton : p.AllPagesButton)->setChecked(true);
            // The dialog answers prAllPages in every case. Which pages are printed is decided by
            // the radio button of the preview alone.
            dialogs.Prints.push_back({true, prAllPages, 1, -1, c.copies});
            QTest::mouseClick(p.PrintButton, Qt::LeftButton);
            ASSERT_FALSE(dialogs.Printed.empty());
            EXPECT_EQ(c.footers, PageFooters(dialogs.Printed.back())) << c.name;
            EXPECT_EQ(std::make_pair(false, false), dialogs.Offered.back()) << c.name << ": no ranges in the preview";
        });
    }
    EXPECT_TRUE(frame->Printing().Dialog.AllowPageNums && frame->Printing().Dialog.AllowSelection)
        << "the ranges come back when the preview closes";

    const size_t jobs = dialogs.Printed.size();
    Preview([&](TPreviewForm& p) {
        dialogs.Prints.push_back({false});
        p.PrintClick();
    });
    EXPECT_EQ(jobs, dialogs.Printed.size()) << "a cancelled print dialog prints nothing";
}

TEST_F(PrintCommands, WhatThePreviewShows)
{
    const std::string blocks = Lines(300, "block text ");
    struct Case {
        const char* name;
        bool select;
        int answer;
        bool asked;
        bool open;
    } cases[] = {
        {"a selection alone, without the question", true, mrAll, false, true},
        {"OK: the block shown", false, mrOk, true, true},
        {"All: the whole document", false, mrAll, true, true},
        {"Cancel closes the window", false, mrCancel, true, false},
    };
    for (const Case& c : cases) {
        Open(blocks, 1024);
        ASSERT_GT(frame->Document().BlockCount(), 2) << c.name;
        // Moves to the second block, so that the block shown differs from both the start and the
        // whole of the document and the three kinds of expected text cannot be confused.
        ASSERT_TRUE(frame->NextBlock()) << c.name;
        // The arguments are a start and a length, which is why the expected text is substr(10, 30)
        // of what the editor shows.
        if (c.select)
            frame->Editor().Select(10, 30);
        const std::string shown = frame->Editor().Text();
        dialogs.Asked.clear();
        // Queued in every case, also for the selection, where no question may come. Asked tells
        // whether the answer was used.
        dialogs.Answers = {c.answer};
        // Remains as it is when WhileShown does not run, which is the expected outcome of Cancel.
        std::string previewed = "(not prepared)";
        bool open = false;
        dialogs.WhileShown = [&](QDialog& d) {
            open = true;
            previewed = static_cast<TPreviewForm&>(d).PreviewBox->Text();
        };
        frame->PreviewClick();
        dialogs.WhileShown = nullptr;
        EXPECT_EQ(c.asked, !dialogs.Asked.empty()) << c.name;
        EXPECT_EQ(c.open, open) << c.name;
        const std::string expected = c.select ? shown.substr(10, 30)
                                     : c.answer == mrOk ? shown
                                     : c.answer == mrAll ? blocks
                                                         : "(not prepared)";
        EXPECT_EQ(expected, previewed) << c.name;
        // With a selection no question is asked, so Choice says nothing about this case.
        if (!c.select) {
            EXPECT_EQ(c.answer, frame->Printing().Choice) << c.name;
        }
        EXPECT_EQ(1, frame->Document().BlockIndex()) << c.name;
    }
}

TEST_F(PrintCommands, NoPreviewOfAnEmptyEditor)
{
    // SetUp opens no document, so the editor is still empty. Both commands have to stop before
    // they show a window.
    frame->PreviewClick();
    EXPECT_EQ(0, dialogs.Modals);
    frame->PrintClick();
    EXPECT_TRUE(dialogs.Offered.empty()) << "no print dialog for an empty editor";
}

// ---- the paper information report ---------------------------------------------

namespace {

// A fixed A4 sheet, so that the report can be compared digit by digit whatever printer is there.
// The printable size is the paper less an offset of 100 at both sides: 4960 - 200 = 4760 and 7016
// - 200 = 6816. In millimetres, 4960 / 600 * 25.4 = 209.97.
TPaperInfo A4At600()
{
    TDeviceCaps caps;
    caps.HorzRes = 4760;
    caps.VertRes = 6816;
    caps.PhysicalWidth = 4960;
    caps.PhysicalHeight = 7016;
    caps.LogPixelsX = 600;
    caps.LogPixelsY = 600;
    caps.PhysicalOffsetX = 100;
    caps.PhysicalOffsetY = 100;
    return PaperInfoOf(caps);
}

std::vector<std::string> SplitLines(const std::string& text, bool& lastBroken)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    // The rest after the last CR LF is always added, even when empty, so the list is never empty.
    // "a\r\nb" gives two lines and lastBroken false; "a\r\n" gives "a" and an empty line, and
    // lastBroken true.
    lines.push_back(text.substr(from));
    lastBroken = lines.back().empty();
    return lines;
}

} // namespace

TEST(PaperInfoReport, Lines)
{
    TPaperInfoSample s;
    // Margins are in hundredths of an inch from the paper's edge: 100 is 600 pixels at 600 dpi, 50
    // is 300, 76 is 456 and 92 is 552. The printed area's right and bottom edges follow from the
    // paper size: 4960 - 456 = 4504 and 7016 - 552 = 6464.
    s.PILeftMargin = 100;
    s.PITopMargin = 50;
    s.PIRightMargin = 76;
    s.PIBottomMargin = 92;
    // 12 points are 12 / 72 inch, which at 600 dpi makes the 100.00 pixels and 4.23 mm of the
    // report. FontHeight is given separately and printed unchanged, so the two need not agree.
    s.Font = QFont(U("ＭＳ ゴシック"), 12);
    s.FontHeight = -16;
    s.LatinWidth = 500;
    s.LatinHeight = 100;
    s.KanjiWidth = 600;
    s.KanjiHeight = 100;
    bool lastBroken = true;
    const std::vector<std::string> lines = SplitLines(PaperInfoText(A4At600(), s), lastBroken);
    // The count must be right before the loop below indexes all 36 lines.
    ASSERT_EQ(36u, lines.size());
    EXPECT_FALSE(lastBroken) << "no line break after the last line";
    const char* const expected[36] = {
        "印刷可能領域のサイズ",
        "  4760×6816 pixel",
        "  201.51×288.54 mm",
        "DPI",
        "  600×600 dot per inch",
        "スケールファクタ",
        "  100 %",
        "紙サイズ",
        "  4960×7016 pixel",
        "  209.97×297.01 mm",
        "左余白, 上余白",
        "  600, 300 pixel",
        "  25.40, 12.70 mm",
        "右余白, 下余白",
        "  456, 552 pixel",
        "  19.30, 23.37 mm",
        "紙上での実際の印刷領域(Left, Top, Right, Bottom)",
        "  (600, 300, 4504, 6464) pixel",
        "  (25.40, 12.70, 190.67, 273.64) mm",
        "フォント名",
        "  ＭＳ ゴシック",
        "フォントサイズ",
        "  12 point",
        "  100.00 pixel",
        "  4.23 mm",
        "フォントの高さ",
        "  -16",
        "テキストの高さ( 例 :「ABCDEFGHIJ」,「漢字の練習」)",
        "  100, 100 pixel",
        "  4.23, 4.23 mm",
        "テキストの幅( 例 :「ABCDEFGHIJ」,「漢字の練習」)",
        "  500, 600 pixel",
        "  21.17, 25.40 mm",
        "参考",
        "  1 point = 1/72 inch",
        "  1 inch = 25.4 mm",
    };
    for (size_t i = 0; i < 36; ++i)
        EXPECT_EQ(U(expected[i]), CodePage::ToQString(lines[i])) << "line " << i + 1;
}

TEST_F(PrintCommands, PaperInformationWindow)
{
    Setting("TabSize", 3);
    Setting("PILeftMargin", 100);
    Setting("PITopMargin", 150);
    // No document is opened in this test. The window must come up over an empty editor, and seen
    // proves that the expectations in the lambda were reached.
    bool seen = false;
    dialogs.WhileShown = [&](QDialog& d) {
        seen = true;
        auto& p = static_cast<TPreviewForm&>(d);
        const TPreviewBox& box = *p.PreviewBox;
        EXPECT_EQ(U("紙情報"), p.windowTitle()) << "the caption stays as the main window set it";
        EXPECT_EQ(U("紙情報を閉じます。"), p.CloseButton->toolTip());
        EXPECT_EQ(40, box.Ratio());
        EXPECT_EQ(1, box.PrintOption()) << "only the file name heads the sheets";
        EXPECT_EQ(U("紙情報"), QString::fromStdString(box.FileName()));
        EXPECT_EQ(3, box.TabSize());
        EXPECT_EQ(0, box.LineNumber());
        EXPECT_EQ(1, box.Partition());
        EXPECT_EQ(100, box.PILeftMargin());
        EXPECT_EQ(150, box.PITopMargin());
        bool lastBroken = true;
        const std::vector<std::string> lines = SplitLines(box.Text(), lastBroken);
        ASSERT_EQ(36u, lines.size());
        const TPaperInfo& info = box.PaperInfo();
        EXPECT_EQ(QStringLiteral("  %1%2%3 pixel").arg(info.HorzRes).arg(U("×")).arg(info.VertRes),
                  CodePage::ToQString(lines[1]));
        // The margins set above are 1 inch at the left and 1.5 inches at the top, hence the factor
        // 3 / 2: at 600 dpi, 600 and 900 pixels.
        EXPECT_EQ(QStringLiteral("  %1, %2 pixel").arg(info.LogPixelsX).arg(info.LogPixelsY * 3 / 2),
                  CodePage::ToQString(lines[11]));
        EXPECT_EQ(QStringLiteral("  ") + frame->PrintFont().family(), CodePage::ToQString(lines[20]));
        EXPECT_GT(box.PageCount(), 0);
    };
    frame->PaperInfoClick();
    EXPECT_TRUE(seen) << "the paper information needs no text in the editor";
    EXPECT_EQ(nullptr, frame->Printing().Preview);
}

// ---- the print command ------------------------------------------------------------

TEST_F(PrintCommands, PrintRanges)
{
    const int rows = RowsPerPage();
    Setting("Partition", 1);
    Setting("PrintOption", 4);
    struct Case {
        const char* name;
        TPrintAnswer print;
        bool select;
        // Counts the sheets in one PDF. Copies are written into the same file, so 5 pages twice
        // make 10.
        int pdfPages; // -1: nothing printed
    } cases[] = {
        {"all pages", {true, prAllPages, 1, -1, 1}, false, 5},
        {"pages 2 to 3", {true, prPageNums, 2, 3, 1}, false, 2},
        {"all pages, two copies", {true, prAllPages, 1, -1, 2}, false, 10},
        {"the selection", {true, prSelection, 1, -1, 1}, true, 1},
        {"the selection range with nothing selected", {true, prSelection, 1, -1, 1}, false, -1},
        {"cancelled print dialog", {false}, false, -1},
    };
    for (const Case& c : cases) {
        Open(Lines(rows * 5));
        if (c.select)
            frame->Editor().Select(0, 20);
        dialogs.Prints = {c.print};
        dialogs.Printed.clear();
        frame->PrintClick();
        EXPECT_TRUE(dialogs.Asked.empty()) << c.name << ": a one-block document asks nothing";
        if (c.pdfPages < 0) {
            // In the case with nothing selected the dialog is answered with OK and a file name is
            // recorded, so an empty Printed cannot be asked for. No file may exist under any
            // recorded name.
            for (const QString& pdf : dialogs.Printed)
                EXPECT_FALSE(QFileInfo::exists(pdf)) << c.name;
            continue;
        }
        ASSERT_EQ(1u, dialogs.Printed.size()) << c.name;
        EXPECT_EQ(c.pdfPages, PdfPageCount(dialogs.Printed.back())) << c.name;
        EXPECT_TRUE(dialogs.Offered.back().first && dialogs.Offered.back().second) << c.name;
    }
}

TEST_F(PrintCommands, PrintOfABlockOrTheWholeDocument)
{
    Setting("Partition", 1);
    // The rows come to 2892 bytes, which blocks of 1024 cut into three. The middle one, shown
    // below, holds neither row 1 nor row 120, so finding these two rows tells a print of the whole
    // document from a print of the block.
    std::string bytes;
    for (int i = 1; i <= 120; ++i)
        bytes += "row " + std::to_string(i) + " of the document\r\n";
    struct Case {
        const char* name;
        int answer;
        bool printed;
        bool firstRow, lastRow;
    } cases[] = {
        {"OK prints the block shown", mrOk, true, false, false},
        {"All prints every block", mrAll, true, true, true},
        {"Cancel prints nothing", mrCancel, false, false, false},
    };
    for (const Case& c : cases) {
        Open(bytes, 1024);
        ASSERT_EQ(3, frame->Document().BlockCount()) << c.name;
        ASSERT_TRUE(frame->NextBlock()) << c.name;
        frame->SetTopLine(5);
        frame->Editor().SetSelStart(200);
        // Read after the caret is placed, as placing it can scroll the text. The view is later
        // compared with what it was just before the command.
        const int32_t top = frame->TopLine();
        ASSERT_EQ(200, frame->Editor().CaretPos()) << c.name;
        const std::string shown = frame->Editor().Text();
        dialogs.Answers = {c.answer};
        dialogs.Asked.clear();
        dialogs.Printed.clear();
        dialogs.Prints = {{true}};
        frame->PrintClick();
        EXPECT_EQ(1u, dialogs.Asked.size()) << c.name;
        EXPECT_EQ(c.answer, frame->Printing().Choice) << c.name;
        EXPECT_EQ(c.printed, !dialogs.Printed.empty() && QFileInfo::exists(dialogs.Printed.back())) << c.name;
        if (c.printed) {
            const QString text = PdfText(dialogs.Printed.back());
            // The blank after the 1 keeps rows such as 11 or 100 from matching.
            EXPECT_EQ(c.firstRow, text.contains(QRegularExpression("\\brow 1 of"))) << c.name;
            EXPECT_EQ(c.lastRow, text.contains("row 120 of")) << c.name;
            // The first line of the shown block must be on paper in both printing cases, also when
            // the other blocks are printed with it.
            EXPECT_TRUE(text.contains(QString::fromStdString(shown.substr(0, shown.find('\r'))))) << c.name;
        }
        // Printing every block must not leave another one in the editor: block, text, caret and
        // scroll position are all as before.
        EXPECT_EQ(1, frame->Document().BlockIndex()) << c.name;
        EXPECT_EQ(3, frame->Document().BlockCount()) << c.name;
        EXPECT_EQ(shown, frame->Editor().Text()) << c.name;
        EXPECT_EQ(200, frame->Editor().CaretPos()) << c.name;
        EXPECT_EQ(top, frame->TopLine()) << c.name;
    }
}

// A page too small for one character would print the header alone (or show
// it alone) and lose the text: the command says why before anything is
// printed, and no print dialog opens.
TEST_F(PrintCommands, APageTooSmallForOneCharacterIsRefused)
{
    struct Case {
        const char* name;
        int32_t partition, lineNumber;
        bool preview;
        const char* says;
    } cases[] = {
        {"print, sixty columns", 60, 0, false, "1段の幅"},
        {"print, thirty columns and 8-digit line numbers", 30, 8, false, "行番号"},
        {"preview, sixty columns", 60, 0, true, "1段の幅"},
        {"preview, thirty columns and 8-digit line numbers", 30, 8, true, "行番号"},
    };
    Open(Lines(50));
    for (const Case& c : cases) {
        Setting("Partition", c.partition);
        Setting("LineNumber", c.lineNumber);
        dialogs.Asked.clear();
        dialogs.Offered.clear();
        dialogs.Printed.clear();
        // An OK is queued although no dialog should open: if one did, the job would be recorded in
        // Printed and not pass unnoticed.
        dialogs.Prints = {{true}};
        bool shown = false;
        dialogs.WhileShown = [&](QDialog&) { shown = true; };
        if (c.preview)
            KeyPreview();
        else
            MenuPrint();
        dialogs.WhileShown = nullptr;
        ASSERT_EQ(1u, dialogs.Asked.size()) << c.name;
        const std::string message = dialogs.Asked.front().Text.toStdString();
        EXPECT_NE(std::string::npos, message.find(c.says)) << c.name << ": " << message;
        EXPECT_NE(std::string::npos, message.find("印刷できません")) << c.name << ": " << message;
        EXPECT_EQ(mtError, dialogs.Asked.front().Kind) << c.name;
        EXPECT_TRUE(dialogs.Offered.empty()) << c.name << ": no print dialog";
        EXPECT_TRUE(dialogs.Printed.empty()) << c.name << ": nothing printed";
        EXPECT_FALSE(shown) << c.name << ": the preview closes instead of showing empty sheets";
        EXPECT_EQ(nullptr, frame->Printing().Preview) << c.name;
    }
    // With room for a character again, the same commands work.
    Setting("Partition", 30);
    Setting("LineNumber", 0);
    dialogs.Asked.clear();
    dialogs.Prints = {{true}};
    MenuPrint();
    EXPECT_TRUE(dialogs.Asked.empty());
    ASSERT_EQ(1u, dialogs.Printed.size());
    EXPECT_GT(PdfPageCount(dialogs.Printed.back()), 0);
}

// The print dialog's page range reaches the last page of the text to print
// and no further; a range past it prints what there is, never empty paper.
TEST_F(PrintCommands, PageRangeEndsAtTheLastPage)
{
    const int rows = RowsPerPage();
    Setting("Partition", 1);
    Setting("PrintOption", 4);
    Open(Lines(rows * 3));
    struct Case {
        const char* name;
        int from, to;
        QStringList footers; // empty: nothing printed
    } cases[] = {
        {"pages 2 to 99999 of 3", 2, 99999, {"2", "3"}},
        {"pages 3 to 5 of 3", 3, 5, {"3"}},
        {"pages 4 to 6 of 3", 4, 6, {}},
    };
    for (const Case& c : cases) {
        dialogs.Asked.clear();
        dialogs.Printed.clear();
        dialogs.LastPages.clear();
        dialogs.Prints = {{true, prPageNums, c.from, c.to, 1}};
        MenuPrint();
        // The last page offered comes from the document, here 3, and does not depend on the range
        // the script answers with.
        EXPECT_EQ(std::vector<int>{3}, dialogs.LastPages) << c.name;
        ASSERT_EQ(1u, dialogs.Printed.size()) << c.name;
        if (c.footers.isEmpty()) {
            // The script records a file name even for pages 4 to 6, but no PDF may come into being
            // under it.
            EXPECT_FALSE(QFileInfo::exists(dialogs.Printed.back())) << c.name;
            ASSERT_EQ(1u, dialogs.Asked.size()) << c.name << ": the user is told that nothing was printed";
            EXPECT_TRUE(dialogs.Asked.front().Text.contains(U("3 ページまで"))) << dialogs.Asked.front().Text.toStdString();
            continue;
        }
        EXPECT_TRUE(dialogs.Asked.empty()) << c.name;
        EXPECT_EQ(c.footers, PageFooters(dialogs.Printed.back())) << c.name;
    }
}

// In a document of several blocks the question comes first, so that the
// dialog offers the pages of the block shown, or of the whole document.
TEST_F(PrintCommands, PageRangeOfABlockOrOfTheWholeDocument)
{
    const int rows = RowsPerPage();
    Setting("Partition", 1);
    const std::string bytes = Lines(rows * 3, "whole document line ");
    struct Case {
        const char* name;
        int answer;
    } cases[] = {{"OK: the block shown", mrOk}, {"All: the whole document", mrAll}};
    for (const Case& c : cases) {
        Open(bytes, 1024);
        ASSERT_GT(frame->Document().BlockCount(), 2) << c.name;
        ASSERT_TRUE(frame->NextBlock()) << c.name;
        const std::string shown = frame->Editor().Text();
        // Lines this short take a row each.
        int blockRows = 0;
        // Counts one row for each line ended by CR LF and one more for a rest without a line
        // break, so "a\r\nb" counts 2. The increment in the loop header runs after either case.
        for (size_t at = 0; at < shown.size(); ++blockRows) {
            const size_t end = shown.find("\r\n", at);
            at = end == std::string::npos ? shown.size() : end + 2;
        }
        // Rounds up: with 60 rows to a page, 45 rows make (45 + 59) / 60 = 1 page and 61 rows make
        // 2.
        const int blockPages = (blockRows + rows - 1) / rows;
        dialogs.Answers = {c.answer};
        dialogs.Asked.clear();
        dialogs.LastPages.clear();
        // The dialog is cancelled, as only the last page it was offered matters here.
        dialogs.Prints = {{false}};
        MenuPrint();
        ASSERT_EQ(1u, dialogs.Asked.size()) << c.name;
        EXPECT_EQ(std::vector<int>{c.answer == mrAll ? 3 : blockPages}, dialogs.LastPages) << c.name;
        EXPECT_EQ(1, frame->Document().BlockIndex()) << c.name;
        EXPECT_EQ(shown, frame->Editor().Text()) << c.name;
    }
    // The document of several blocks from the last case is still open, so the question comes up
    // again and is now answered with Cancel.
    dialogs.Answers = {mrCancel};
    dialogs.LastPages.clear();
    MenuPrint();
    EXPECT_TRUE(dialogs.LastPages.empty()) << "Cancel in the question opens no print dialog";
}

namespace {

// The real print dialog, with the user's hand played by a timer of the test.
class TRealPrintDialog : public TPrintDialogs {
public:
    // Called once with the open dialog. It has to accept or reject it, since the command waits in
    // the dialog's own loop until then.
    std::function<void(QDialog&)> User;
    bool PrintDialog(QWidget* parent, QPrinter& printer, TPrintDialogState& state) override
    {
        LastPages.push_back(state.LastPage);
        // Looks for the dialog until it is up; gives up, closing it, after
        // ten seconds, so that no run waits for a person.
        QTimer user;
        // 200 looks at intervals of 50 milliseconds make the ten seconds.
        int tries = 0;
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr) {
                // Stopped before User runs, so that the timer cannot call it a second time if
                // events are handled while it works.
                user.stop();
                User(*dialog);
            } else if (++tries == 200) {
                user.stop();
                ADD_FAILURE() << "the print dialog did not come up";
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QPrintDialog*>(w))
                        d->reject();
            }
        });
        // Has to run before the next call, which does not return until the dialog is closed.
        user.start(50);
        return TDialogs::PrintDialog(parent, printer, state);
    }
};

} // namespace

TEST_F(PrintCommands, RealPrintDialogSpinBoxesStopAtTheLastPage)
{
    const int rows = RowsPerPage();
    Setting("Partition", 1);
    Setting("PrintOption", 4);
    Open(Lines(rows * 3));
    TRealPrintDialog real;
    real.Idle = dialogs.Idle;
    // The real dialog script replaces the fixture's for this one command. The fixture's is put
    // back right after it, before the local object goes out of scope.
    TDialogs::SetCurrent(&real);
    int fromMax = -1, toMax = -1, to = -1;
    real.User = [&](QDialog& d) {
        // These are the names of the controls inside Qt's own dialog, not of this program. If they
        // are not found, the test fails and closes the dialog instead of using a null pointer.
        auto* from = d.findChild<QSpinBox*>("from");
        auto* last = d.findChild<QSpinBox*>("to");
        auto* range = d.findChild<QRadioButton*>("printRange");
        if (from == nullptr || last == nullptr || range == nullptr) {
            ADD_FAILURE() << "no page range in the print dialog";
            d.reject();
            return;
        }
        fromMax = from->maximum();
        toMax = last->maximum();
        range->setChecked(true);
        from->setValue(2);
        // A spin box limits a value to its maximum, so 99999 becomes 3. The value is read back
        // before the dialog is accepted, while the control still exists.
        last->setValue(99999);
        to = last->value();
        d.accept();
    };
    MenuPrint();
    TDialogs::SetCurrent(&dialogs);
    EXPECT_EQ(std::vector<int>{3}, real.LastPages);
    EXPECT_EQ(3, fromMax);
    EXPECT_EQ(3, toMax);
    EXPECT_EQ(3, to);
    // This script gives the printer no file of its own, so the job goes to the one that
    // StartWindow set.
    const QString pdf = dialogs.PdfFolder + "/unused.pdf";
    ASSERT_TRUE(QFileInfo::exists(pdf)) << "the dialog printed to the printer's file";
    EXPECT_EQ((QStringList{"2", "3"}), PageFooters(pdf));
}

TEST_F(PrintCommands, MenuCommands)
{
    Open("abc\r\n");
    // The counts are running totals over the whole test, so the order of the rows matters: page
    // setup brings the first to 1, then preview and paper information bring the second to 1 and 2.
    struct Case {
        QAction* action;
        int pageSetups, modals;
    } cases[] = {
        {Action(*frame, "PageSetupAction"), 1, 0},
        {Action(*frame, "PreviewAction"), 1, 1},
        {Action(*frame, "PaperInfoAction"), 1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.action->isEnabled()) << c.action->objectName().toStdString();
        c.action->trigger();
        EXPECT_EQ(c.pageSetups, dialogs.PageSetups) << c.action->objectName().toStdString();
        EXPECT_EQ(c.modals, dialogs.Modals) << c.action->objectName().toStdString();
    }
    EXPECT_TRUE(Action(*frame, "PrintAction")->isEnabled());
    // No answer is queued, so the dialog is cancelled. One entry in Offered is enough to show that
    // the command opened it.
    Action(*frame, "PrintAction")->trigger();
    EXPECT_EQ(1u, dialogs.Offered.size());
}

// ---- how it looks -------------------------------------------------------------------

// The grid stands as the page images' places say, and the grabbed window
// shows six gray shadows; KOBARU_GRAB_DIR keeps the pictures for a look.
TEST_F(PrintCommands, GrabbedWindows)
{
    const int rows = RowsPerPage();
    Setting("Partition", 2);
    // Twelve pages, two to a sheet, make six sheets and fill the 3 x 2 grid exactly.
    Open(Lines(rows * 12));
    const QString folder = qEnvironmentVariable("KOBARU_GRAB_DIR");
    Preview([&](TPreviewForm& p) {
        const TPreviewBox& box = *p.PreviewBox;
        ASSERT_EQ(6, box.ImageCount());
        const int w = box.Images()[0]->width(), h = box.Images()[0]->height();
        // Images run from left to right and then down: image 4 is in column 1 of row 1, at (w, h).
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(QPoint(w * (i % 3), h * (i / 3)), box.Images()[static_cast<size_t>(i)]->pos()) << "image " << i;
        const QImage shot = p.grab().toImage();
        // The shadow shows as a thin gray strip right of the white paper.
        int shadows = 0;
        for (int i = 0; i < 6; ++i) {
            const QLabel* image = box.Images()[static_cast<size_t>(i)];
            // Places in an image are converted to places in the window, because the picture was
            // taken of the whole window. They are used as pixel positions directly, which holds at
            // a device pixel ratio of 1.
            const QPoint corner = image->mapTo(&p, QPoint(0, 0));
            int white = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    white += shot.pixelColor(corner + QPoint(x, y)) == QColor(Qt::white) ? 1 : 0;
            // The rest, up to a quarter, is left for the text, the border and the shadow.
            EXPECT_GT(white, w * h * 3 / 4) << "image " << i << " shows a white sheet";
            bool gray = false;
            // Looks at the last 8 columns at half height. One pixel of the exact gray is enough,
            // so the width of the shadow is not fixed by the test.
            for (int x = w - 8; x < w; ++x)
                gray = gray || shot.pixelColor(image->mapTo(&p, QPoint(x, h / 2))) == QColor(128, 128, 128);
            shadows += gray ? 1 : 0;
        }
        EXPECT_EQ(6, shadows);
        if (!folder.isEmpty())
            shot.save(folder + "/preview.png");
    });
    if (folder.isEmpty())
        return;
    dialogs.WhileShown = [&](QDialog& d) { d.grab().save(folder + "/paperinfo.png"); };
    frame->PaperInfoClick();
}

// ---- a document of many blocks --------------------------------------------------

namespace {

// The peak resident memory of this process so far, in kilobytes.
long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this value in kilobytes. It is a peak and never falls, so the figures before and
    // after the jobs can show growth but no release; they are printed for information and not
    // compared.
    return usage.ru_maxrss;
}

} // namespace

// Hundreds of blocks print and preview as one text: the rows are numbered on
// across the blocks, the pages are counted and printed with a progress window,
// and the shown block stays. Only the last pages go to paper, so the run
// stays short while the layout passes every block.
TEST_F(PrintCommands, ADocumentOfManyBlocksPrintsAndPreviewsWhole)
{
    Setting("Partition", 1);
    Setting("LineNumber", 6);
    const int lines = 30000;
    // About 319,000 bytes, which blocks of 1024 cut into some 311, just above the number asserted
    // below.
    const std::string bytes = Lines(lines, "row ");
    const std::string last = "row " + std::to_string(lines);
    // Started once from the first block and once from one in the middle, since the result must not
    // depend on which block is shown.
    for (const int startBlock : {0, 150}) {
        Open(bytes, 1024);
        ASSERT_GT(frame->Document().BlockCount(), 300);
        GoToBlock(*frame, startBlock);
        ASSERT_EQ(startBlock, frame->Document().BlockIndex());
        const std::string shown = frame->Editor().Text();
        const long before = PeakRssKb();

        // The page count first (the dialog cancelled), then the last two pages.
        dialogs.Progressed.clear();
        dialogs.LastPages.clear();
        dialogs.Answers = {mrAll};
        dialogs.Prints = {{false}};
        MenuPrint();
        ASSERT_EQ(1u, dialogs.LastPages.size());
        // The cancelled dialog still recorded the last page it was offered. The next job takes its
        // range from it.
        const int pages = dialogs.LastPages.back();
        ASSERT_GT(pages, 300) << "every block's rows are counted";
        EXPECT_FALSE(dialogs.Progressed.empty()) << "counting the pages of many blocks shows progress";
        dialogs.Answers = {mrAll};
        dialogs.Prints = {{true, prPageNums, pages - 1, pages}};
        MenuPrint();
        ASSERT_FALSE(dialogs.Printed.empty());
        const QString printed = PdfText(dialogs.Printed.back());
        // Finds rows such as "29999: row 29999". As the text of each line names its own number,
        // comparing the two captures shows at once whether the numbering began again at a block.
        const QRegularExpression labelled("(\\d+): row (\\d+)");
        int rows = 0, lastLabel = 0;
        for (auto it = labelled.globalMatch(printed); it.hasNext(); ++rows) {
            const auto m = it.next();
            EXPECT_EQ(m.captured(2), m.captured(1)) << "startBlock " << startBlock << ": a row's number is its line's";
            lastLabel = m.captured(1).toInt();
        }
        EXPECT_GT(rows, 20) << printed.left(200).toStdString();
        EXPECT_EQ(lines, lastLabel) << "the numbers run on across the blocks to the document's last line";
        EXPECT_EQ(2, PdfPageCount(dialogs.Printed.back()));

        // The preview of the whole document: its last page ends the document.
        dialogs.Progressed.clear();
        dialogs.Answers = {mrAll};
        int previewPages = 0;
        std::string lastPage;
        int64_t lastPageLine = 0;
        dialogs.WhileShown = [&](QDialog& d) {
            TPreviewBox& box = *static_cast<TPreviewForm&>(d).PreviewBox;
            previewPages = box.PageCount();
            lastPage = box.GetPageText(previewPages);
            lastPageLine = box.GetPageLine(previewPages);
        };
        KeyPreview();
        dialogs.WhileShown = nullptr;
        EXPECT_EQ(pages, previewPages);
        EXPECT_EQ(last + "\r\n", lastPage.substr(lastPage.rfind("row ")));
        // A last page with n line breaks begins n - 1 lines before the end: with 40 of them, 30000
        // - 40 + 1 = 29961.
        EXPECT_EQ(lines - std::count(lastPage.begin(), lastPage.end(), '\n') + 1, lastPageLine);
        EXPECT_FALSE(dialogs.Progressed.empty()) << "the preview's page count shows progress";

        EXPECT_EQ(startBlock, frame->Document().BlockIndex());
        EXPECT_EQ(shown, frame->Editor().Text());
        std::printf("[ measured ] %d blocks, %d pages: peak RSS %ld kB before, %ld kB after the jobs\n",
                    frame->Document().BlockCount(), pages, before, PeakRssKb());
    }
}

// キャンセル in the progress window stops the job where it is: while the
// pages are counted, before the print dialog; while the sheets are sent,
// and the PDF begun is removed. The document is left as it was.
TEST_F(PrintCommands, ACancelledPrintOfManyBlocksLeavesNothing)
{
    Setting("Partition", 1);
    Open(Lines(8000, "row "), 1024);
    const int32_t blocks = frame->Document().BlockCount();
    ASSERT_GT(blocks, 50);
    GoToBlock(*frame, 3);
    const std::string shown = frame->Editor().Text();
    struct Case {
        const char* name;
        // The number of progress steps let through before the cancel.
        int64_t cancelAfter;
        bool dialog;
    } cases[] = {
        {"while the pages are counted", 5, false},
        // The count and the job's layout read every block once each.
        {"while the sheets are sent", 2 * static_cast<int64_t>(blocks) + 3, true},
    };
    for (const Case& c : cases) {
        dialogs.Steps = 0;
        dialogs.CancelAfterSteps = c.cancelAfter;
        dialogs.Offered.clear();
        dialogs.Printed.clear();
        dialogs.Answers = {mrAll};
        dialogs.Prints = {{true}};
        MenuPrint();
        // Turns the cancel off again, so that the script does not stop later work.
        dialogs.CancelAfterSteps = -1;
        EXPECT_EQ(c.dialog, !dialogs.Offered.empty()) << c.name;
        // The step that is answered with the cancel is counted too, hence the 1. A higher number
        // would mean that the work went on after it.
        EXPECT_EQ(c.cancelAfter + 1, dialogs.Steps) << c.name << ": the work stops at the cancel";
        if (c.dialog) {
            ASSERT_EQ(1u, dialogs.Printed.size()) << c.name;
            // The name was recorded when the dialog was accepted, so the file, and not the list,
            // has to be asked for.
            EXPECT_FALSE(QFileInfo::exists(dialogs.Printed.back())) << c.name << ": the PDF begun is removed";
        }
        EXPECT_EQ(3, frame->Document().BlockIndex()) << c.name;
        EXPECT_EQ(shown, frame->Editor().Text()) << c.name;
    }
    // The preview's page count cancelled: the window closes, showing no sheet.
    dialogs.Steps = 0;
    dialogs.CancelAfterSteps = 5;
    dialogs.Answers = {mrAll};
    bool open = false;
    dialogs.WhileShown = [&](QDialog&) { open = true; };
    KeyPreview();
    dialogs.WhileShown = nullptr;
    dialogs.CancelAfterSteps = -1;
    // The print jobs above do not go through ShowModal, so the single count belongs to the
    // preview. The window was shown, then closed during its page count, before WhileShown could
    // run.
    EXPECT_EQ(1, dialogs.Modals) << "the preview was shown";
    EXPECT_FALSE(open) << "the preview closed at the cancel";
    EXPECT_EQ(6, dialogs.Steps);
    EXPECT_EQ(3, frame->Document().BlockIndex());
    EXPECT_EQ(shown, frame->Editor().Text());
}

// A document opens in the code page its bytes suggest, and the print command
// prints in it: the block shown and the whole document, numbered rows whose
// breaks never split a character, read back as iconv reads the file.
TEST_F(PrintCommands, PrintsInTheDocumentsCodePage)
{
    Setting("Partition", 1);
    Setting("LineNumber", 5);
    Setting("PrintOption", 0);
    QString text;
    // Every tenth line gets a second sentence that makes it too long for one row, so that the text
    // has rows broken between characters of several bytes.
    for (int i = 1; i <= 120; ++i)
        text += U("%1 行目: 日本語の文とカタカナ、漢字かな交じりの行。").arg(i) +
                (i % 10 == 0 ? U("長い行は段の幅を越えて次の段に折り返され、その区切りは文字の途中に落ちない。") : QString()) +
                "\n";
    struct Case {
        const char* name;
        TCodePageId cp;
        const char* iconvName;
    } cases[] = {{"UTF-8", TCodePageId::Utf8, "UTF-8"}, {"EUC-JP", TCodePageId::EucJp, "EUC-JP"}};
    for (const Case& c : cases) {
        const std::string bytes = CodePage::FromQString(c.cp, text);
        Open(bytes, 1024);
        ASSERT_EQ(c.cp, frame->Document().CodePage()) << c.name;
        ASSERT_GT(frame->Document().BlockCount(), 5) << c.name;
        GoToBlock(*frame, 2);
        const std::string shown = frame->Editor().Text();
        for (const int answer : {mrOk, mrAll}) {
            dialogs.Answers = {answer};
            dialogs.Prints = {{true}};
            MenuPrint();
            ASSERT_FALSE(dialogs.Printed.empty()) << c.name;
            // The rows joined without their labels are the lines.
            QString joined;
            // Only the text after the label is kept, and a row without a label is dropped. The
            // comparison below can therefore succeed only if the continuation rows of long lines
            // carry a label too.
            const QRegularExpression label("^\\s*\\d+: (.*)$");
            for (const QString& row : ::Run("pdftotext", {dialogs.Printed.back(), "-"}).split('\n')) {
                const auto m = label.match(row);
                if (m.hasMatch())
                    joined += m.captured(1);
            }
            QProcess iconv;
            iconv.start("iconv", {"-f", c.iconvName, "-t", "UTF-8"});
            ASSERT_TRUE(iconv.waitForStarted());
            // iconv decodes the same bytes independently of this program's own conversion, so an
            // error there cannot cancel itself out in the comparison.
            const std::string printedBytes = answer == mrAll ? bytes : shown;
            iconv.write(printedBytes.data(), static_cast<qint64>(printedBytes.size()));
            // Tells iconv that its input has ended. Without it the process would go on waiting for
            // more and the wait below would time out.
            iconv.closeWriteChannel();
            ASSERT_TRUE(iconv.waitForFinished());
            QString expected = QString::fromUtf8(iconv.readAllStandardOutput());
            // The rows were joined without line breaks, so the breaks are taken out of the
            // expected text as well.
            expected.remove('\n');
            EXPECT_EQ(expected.toStdString(), joined.toStdString()) << c.name << (answer == mrAll ? ", all" : ", the block");
        }
        EXPECT_EQ(2, frame->Document().BlockIndex()) << c.name;
    }
}
