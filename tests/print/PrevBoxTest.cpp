// The preview component on a PDF printer at 600 pixels per inch (A4, 5 mm
// unprintable strips): property validation, the page table against the direct
// printing layout, the page images and their grid, mouse events in client
// coordinates, and printing read back with poppler.
#include "platform/Fonts.h"
#include "platform/Printer.h"
#include "platform/SysUtils.h"
#include "print/PrevBox.h"
#include "print/PrintTxt.h"
#include "NamedRows.h"
#include "print/PdfReadBack.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Used to set up the printer and to turn poppler's points back into printer pixels: 72 points are
// one inch, so x points are x / 72 * 600 pixels.
constexpr int32_t Dpi = 600;

// Widgets need an application object and a process can have only one, so one that already exists
// is used as it is.
void EnsureApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    // QApplication keeps references to argc and argv for as long as it lives, so they are static
    // and not locals that vanish on return.
    static int argc = 1;
    static char name[] = "print_tests";
    static char* argv[] = {name, nullptr};
    // Not deleted here: it has to outlast the widgets and printers of the suites that follow.
    new QApplication(argc, argv);
    RegisterJapaneseFonts();
}

// The 5 mm margins come to about 118 pixels at this resolution. They are what the box later
// reports as the unprintable strips, so the expected minimum margins depend on them.
std::unique_ptr<QPrinter> PdfPrinter(const QString& file)
{
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setResolution(Dpi);
    p->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 5, 5),
                                 QPageLayout::Millimeter));
    p->setOutputFileName(file);
    return p;
}

struct TWord {
    double X0 = 0; // points from the paper's left edge
    QString Text;
};

// pdftotext writes one word element per word with its box. Only the left edge and the text are
// kept, and the text stays as the markup has it, with entities not decoded. Pages count from 1,
// and passing the same number as first and last limits the output to one page.
std::vector<TWord> PageWords(const QString& pdf, int page)
{
    const QString n = QString::number(page);
    const QString html = Run("pdftotext", {"-bbox", "-f", n, "-l", n, pdf, "-"});
    static const QRegularExpression word("<word xMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>");
    std::vector<TWord> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(1).toDouble(), m.captured(2)});
    }
    return words;
}

// The first word of each paper page that starts with prefix, in page order.
QStringList FirstWords(const QString& pdf, const QString& prefix)
{
    // A page without a matching word adds an empty string, so the list has one entry per page and
    // its length shows the page count too. When PdfPageCount finds no number it returns -1, and
    // the list stays empty.
    QStringList found;
    for (int page = 1; page <= PdfPageCount(pdf); ++page) {
        QString first;
        for (const TWord& w : PageWords(pdf, page))
            if (w.Text.startsWith(prefix)) {
                first = w.Text;
                break;
            }
        found << first;
    }
    return found;
}

// Lines "P01L01" .. : page p's lines name it, so a printed or shown page can
// be told by its words.
std::string PageLines(int32_t pages, int32_t rowsPerPage)
{
    // While page and row have two digits, a line is 8 bytes: six characters and the line break.
    // The check of PageSize relies on this.
    std::string text;
    for (int32_t p = 1; p <= pages; ++p)
        for (int32_t l = 1; l <= rowsPerPage; ++l)
            text += Format("P%02dL%02d\r\n", p, l);
    return text;
}

// Page p's lines are 2p "X"s wide, so the ink width of a column in an image
// tells which page stands there.
std::string WideningPages(int32_t pages, int32_t rowsPerPage)
{
    // Page 3 has six "X"s in a line, page 7 fourteen. The widest line must still fit into a
    // column, or wrapped rows would shift the pages.
    std::string text;
    for (int32_t p = 1; p <= pages; ++p)
        for (int32_t l = 1; l <= rowsPerPage; ++l)
            text += std::string(static_cast<size_t>(2 * p), 'X') + "\r\n";
    return text;
}

enum class TEffect { None, ShowPages, Layout };

// Gives words to compare, so a failed check shows names and not enumerator numbers.
const char* EffectName(TEffect e)
{
    return e == TEffect::None ? "none" : e == TEffect::ShowPages ? "ShowPages" : "Layout";
}

} // namespace

// Gives each test its own folder, a PDF printer that writes into it and a box without a parent on
// that printer. The box's OnPreview is tied to a counter, from which the tests tell whether an
// assignment made the box work at all.
class PreviewBoxTest : public testing::Test {
protected:
    // Runs before the first fixture of the suite is built, since the box made in SetUp is a widget
    // and needs the application.
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // The box is given a bare pointer to the printer, so the printer is made first and the
        // fixture stays its owner.
        Printer = PdfPrinter(Pdf());
        Box = std::make_unique<TPreviewBox>(nullptr, Printer.get());
        Box->OnPreview = [this](TObject*) { ++Previews; };
    }
    QString Pdf(const QString& name = "out.pdf") const { return Dir.path() + "/" + name; }

    // Rows on one page of the box's current layout rectangle.
    int32_t RowsPerPage() const
    {
        // Measures the body font at the printer's vertical resolution, and the division drops a
        // row that fits only in part: a height of 1000 pixels with rows of 90 gives 11. It reads
        // the box as it is now, so a test sets font, margins and partition before asking.
        TPrintCanvas canvas(Box->PaperInfo().LogPixelsY);
        canvas.SetFont(Box->Font());
        return (Box->PartitionHeight() + 1) / canvas.TextHeight();
    }
    // What an assignment did: nothing, rebuilt the images from StartPage (which
    // it keeps), or laid out again (which sets StartPage back to 1).
    TEffect EffectOf(const std::function<void()>& assign)
    {
        // Moves off page 1 so that a return to it can be seen, which needs a text of at least
        // three pages. The counter is read only afterwards, so the event of this call is not taken
        // for the assignment's.
        Box->SetStartPage(3);
        const int before = Previews;
        assign();
        if (Previews == before)
            return TEffect::None;
        // The start page alone tells the two apart, so an assignment that itself moves to page 1
        // would be taken for a layout.
        return Box->StartPage() == 1 ? TEffect::Layout : TEffect::ShowPages;
    }

    // Members are destroyed in reverse order: the box goes first, then the printer it uses, then
    // the folder with the files.
    QTemporaryDir Dir;
    std::unique_ptr<QPrinter> Printer;
    std::unique_ptr<TPreviewBox> Box;
    int Previews = 0;
};

// --- construction and properties -----------------------------------------------

TEST_F(PreviewBoxTest, StartsWithDefaultsAndNoPages)
{
    EXPECT_EQ(Box->Text(), "");
    EXPECT_EQ(Box->PageCount(), 0);
    EXPECT_EQ(Box->Column(), 2);
    EXPECT_EQ(Box->Row(), 1);
    EXPECT_EQ(Box->StartPage(), 1);
    EXPECT_EQ(Box->ImageCount(), 0);
    EXPECT_EQ(Box->Ratio(), 20);
    EXPECT_EQ(Box->Font().family(), QString::fromUtf8("ＭＳ ゴシック"));
    EXPECT_EQ(Box->Font().pointSize(), 12);
    EXPECT_FALSE(Box->Font().bold() || Box->Font().italic() || Box->Font().underline());
    EXPECT_EQ(Box->OptionFont().family(), QString::fromUtf8("ＭＳ ゴシック"));
    EXPECT_EQ(Box->OptionFont().pointSize(), 12);
    EXPECT_EQ(Box->PrintOption(), 4);
    EXPECT_EQ(Box->FileName(), "");
    EXPECT_EQ(Box->TabSize(), 8);
    EXPECT_TRUE(Box->DefaultExt());
    EXPECT_EQ(Box->LineNumber(), 0);
    EXPECT_EQ(Box->LineCount(), 0);
    EXPECT_EQ(Box->PILeftMargin(), 76);
    EXPECT_EQ(Box->PITopMargin(), 76);
    EXPECT_EQ(Box->PIRightMargin(), 76);
    EXPECT_EQ(Box->PIBottomMargin(), 92);
    EXPECT_EQ(Box->Partition(), 1);
    EXPECT_EQ(Box->PartitionGap(), 32);
    EXPECT_EQ(Box->PaperCount(), 0);
    EXPECT_EQ(Box->PageSize(), 0);
    EXPECT_EQ(Previews, 0) << "no layout runs until a property asks for one";
    // A4 at 600 dpi with 5 mm strips.
    EXPECT_EQ(Box->PaperInfo().MinTopMargin, 20);
}

// A setter and a getter as functions, so that one test body serves every property. Effect is what
// EffectOf should report for the assignment.
struct TPropertyCase {
    const char* Name;
    std::function<void(TPreviewBox&)> Assign;
    std::function<int32_t(const TPreviewBox&)> Read;
    int32_t Expected;
    TEffect Effect;
};

class PreviewBoxPropertyTest : public PreviewBoxTest, public testing::WithParamInterface<TPropertyCase> {};

TEST_P(PreviewBoxPropertyTest, ValidatesAndReacts)
{
    // Four pages make the 3 in EffectOf a valid start page, leave 4 as the last one and 5 as the
    // first that is refused.
    Box->SetText(PageLines(4, RowsPerPage()));
    ASSERT_EQ(Box->PageCount(), 4);
    const TPropertyCase& c = GetParam();
    const TEffect effect = EffectOf([&] { c.Assign(*Box); });
    EXPECT_EQ(c.Read(*Box), c.Expected);
    EXPECT_STREQ(EffectName(effect), EffectName(c.Effect));
}

// Builds a row from the bare names of setter, getter and effect. The lambdas capture nothing, so
// the rows can be made before any box exists.
#define PROP(name, setter, getter, value, expected, effect)                                                            \
    TPropertyCase                                                                                                      \
    {                                                                                                                  \
        name, [](TPreviewBox& b) { b.setter(value); }, [](const TPreviewBox& b) { return b.getter(); }, expected,     \
            TEffect::effect                                                                                            \
    }

// Most rows stand in pairs around a limit, one value just refused and one just taken. A refused
// value leaves the old one, but margins are brought into range: 0 becomes 20 and 500 becomes 300.
// The StartPage rows expect 3 where the value is ignored, because EffectOf has put it there.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewBoxPropertyTest,
    testing::Values(
        PROP("Column_0_ignored", SetColumn, Column, 0, 2, None),
        PROP("Column_17_ignored", SetColumn, Column, 17, 2, None),
        PROP("Column_2_equal_does_nothing", SetColumn, Column, 2, 2, None),
        PROP("Column_16_shows", SetColumn, Column, 16, 16, ShowPages),
        PROP("Row_0_ignored", SetRow, Row, 0, 1, None), PROP("Row_17_ignored", SetRow, Row, 17, 1, None),
        PROP("Row_16_shows", SetRow, Row, 16, 16, ShowPages),
        PROP("Ratio_5_ignored", SetRatio, Ratio, 5, 20, None),
        PROP("Ratio_110_ignored", SetRatio, Ratio, 110, 20, None),
        PROP("Ratio_9_ignored", SetRatio, Ratio, 9, 20, None),
        PROP("Ratio_10_shows", SetRatio, Ratio, 10, 10, ShowPages),
        PROP("Ratio_100_shows", SetRatio, Ratio, 100, 100, ShowPages),
        PROP("PrintOption_8_ignored", SetPrintOption, PrintOption, 8, 4, None),
        PROP("PrintOption_minus1_ignored", SetPrintOption, PrintOption, -1, 4, None),
        PROP("PrintOption_7_shows", SetPrintOption, PrintOption, 7, 7, ShowPages),
        PROP("PrintOption_0_shows", SetPrintOption, PrintOption, 0, 0, ShowPages),
        PROP("LineNumber_9_ignored", SetLineNumber, LineNumber, 9, 0, None),
        PROP("LineNumber_minus9_ignored", SetLineNumber, LineNumber, -9, 0, None),
        PROP("LineNumber_minus8_lays_out", SetLineNumber, LineNumber, -8, -8, Layout),
        PROP("LineNumber_8_lays_out", SetLineNumber, LineNumber, 8, 8, Layout),
        PROP("Partition_0_ignored", SetPartition, Partition, 0, 1, None),
        PROP("Partition_257_ignored", SetPartition, Partition, 257, 1, None),
        PROP("Partition_256_lays_out", SetPartition, Partition, 256, 256, Layout),
        PROP("Gap_minus1_ignored", SetPartitionGap, PartitionGap, -1, 32, None),
        PROP("Gap_1025_ignored", SetPartitionGap, PartitionGap, 1025, 32, None),
        PROP("Gap_32_equal_does_nothing", SetPartitionGap, PartitionGap, 32, 32, None),
        PROP("Gap_0_lays_out", SetPartitionGap, PartitionGap, 0, 0, Layout),
        PROP("Gap_1024_lays_out", SetPartitionGap, PartitionGap, 1024, 1024, Layout),
        PROP("StartPage_past_last_ignored", SetStartPage, StartPage, 5, 3, None),
        PROP("StartPage_0_ignored", SetStartPage, StartPage, 0, 3, None),
        PROP("StartPage_4_shows", SetStartPage, StartPage, 4, 4, ShowPages),
        PROP("TabSize_3_ignored_while_DefaultExt", SetTabSize, TabSize, 3, 8, None),
        PROP("TopMargin_0_stores_minimum", SetPITopMargin, PITopMargin, 0, 20, Layout),
        PROP("LeftMargin_500_stores_300", SetPILeftMargin, PILeftMargin, 500, 300, Layout),
        PROP("RightMargin_150_stored", SetPIRightMargin, PIRightMargin, 150, 150, Layout),
        PROP("BottomMargin_92_equal_does_nothing", SetPIBottomMargin, PIBottomMargin, 92, 92, None),
        PROP("BottomMargin_19_stores_minimum", SetPIBottomMargin, PIBottomMargin, 19, 20, Layout)),
    TRowName());

#undef PROP

struct TTabCase {
    const char* Name;
    bool DefaultExt;
    const char* FileName;
    int32_t TabSize;
    TEffect Effect;
};

class PreviewBoxTabTest : public PreviewBoxTest, public testing::WithParamInterface<TTabCase> {};

// A file name makes the box show its pages again in every row, and lay them out again only where
// the name changes the tab size. With .txt the size stays at 8, so the pages are kept.
TEST_P(PreviewBoxTabTest, FileNameSetsTabSize)
{
    const TTabCase& c = GetParam();
    // Set before the effect is measured, because switching it on applies the current name and
    // could start a layout of its own.
    Box->SetDefaultExt(c.DefaultExt);
    Box->SetText(PageLines(4, RowsPerPage()));
    const TEffect effect = EffectOf([&] { Box->SetFileName(c.FileName); });
    EXPECT_EQ(Box->TabSize(), c.TabSize);
    EXPECT_EQ(Box->FileName(), c.FileName);
    EXPECT_STREQ(EffectName(effect), EffectName(c.Effect));
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewBoxTabTest,
                         testing::Values(TTabCase{"upper_CPP_gives_4", true, "/src/MAIN.CPP", 4, TEffect::Layout},
                                         TTabCase{"pas_gives_2", true, "unit.pas", 2, TEffect::Layout},
                                         TTabCase{"txt_same_8_only_shows", true, "a.txt", 8, TEffect::ShowPages},
                                         TTabCase{"no_extension_8", true, "/tmp/README", 8, TEffect::ShowPages},
                                         TTabCase{"off_pas_keeps_8", false, "unit.pas", 8, TEffect::ShowPages}),
                         TRowName());

// While DefaultExt is on the name decides the tab size, and while it is off SetTabSize does. The
// value goes from 3, set by hand, past a refused 33, to 2 from the .pas name, and the 5 tried at
// the end changes nothing.
TEST_F(PreviewBoxTest, DefaultExtOnAppliesTheNameAndTabSizeWaitsForOff)
{
    Box->SetDefaultExt(false);
    Box->SetFileName("unit.pas");
    Box->SetTabSize(3);
    EXPECT_EQ(Box->TabSize(), 3);
    Box->SetTabSize(33);
    EXPECT_EQ(Box->TabSize(), 3);
    // Read after the refused 33, so the difference belongs to the equal assignment alone.
    const int before = Previews;
    Box->SetTabSize(3);
    EXPECT_EQ(Previews, before + 1) << "an equal tab size lays out all the same";
    Box->SetDefaultExt(true);
    EXPECT_EQ(Box->TabSize(), 2) << "switching DefaultExt on applies the current name";
    Box->SetTabSize(5);
    EXPECT_EQ(Box->TabSize(), 2);
}

TEST_F(PreviewBoxTest, FontsAreCopiedNotShared)
{
    QFont big(QString::fromUtf8("ＭＳ ゴシック"), 24);
    const int before = Previews;
    Box->SetFont(nullptr);
    // The box is handed its own font, which must count as no change, just like the null pointers
    // around it.
    Box->SetFont(&Box->Font());
    Box->SetOptionFont(nullptr);
    EXPECT_EQ(Previews, before);
    Box->SetFont(&big);
    // The caller's font changes after the assignment. A box that kept the pointer would now report
    // 30.
    big.setPointSize(30);
    EXPECT_EQ(Box->Font().pointSize(), 24);
    EXPECT_EQ(Previews, before + 1);
    Box->SetOptionFont(&big);
    EXPECT_EQ(Box->OptionFont().pointSize(), 30);
}

// --- the page table -------------------------------------------------------------

TEST_F(PreviewBoxTest, EmptyTextHasNoPagesAndRangeErrors)
{
    Box->SetText("");
    EXPECT_EQ(Box->PageCount(), 0);
    EXPECT_EQ(Box->PaperCount(), 0);
    EXPECT_EQ(Box->LineCount(), 0);
    EXPECT_EQ(Box->ImageCount(), 0);
    EXPECT_TRUE(Box->Images().empty());
    try {
        Box->GetPageText(1);
        ADD_FAILURE() << "no range error";
    } catch (const ERangeError& e) {
        // The upper bound in the message is the page count, so with no pages the range is written
        // as 1..0 and no number can lie in it.
        EXPECT_EQ(e.Message(), "1 is not within the valid range of 1..0");
    }
    EXPECT_THROW(Box->GetPageLine(0), ERangeError);
}

TEST_F(PreviewBoxTest, PagesCarryTheirTextAndFirstRow)
{
    const int32_t rows = RowsPerPage();
    // Three full pages and a last line without a line break, which has to land alone on page 4.
    const std::string text = PageLines(3, rows) + "tail";
    Box->SetText(text);
    ASSERT_EQ(Box->PageCount(), 4);
    // The text of two pages with the first page cut off its front is the text of page 2.
    EXPECT_EQ(Box->GetPageText(2), PageLines(2, rows).substr(PageLines(1, rows).size()));
    EXPECT_EQ(Box->GetPageText(4), "tail");
    // Rows count from 1 through the whole text. With 50 rows on a page, page 2 would start at row
    // 51 and page 4 at row 151, which is also the last row.
    EXPECT_EQ(Box->GetPageLine(2), rows + 1);
    EXPECT_EQ(Box->GetPageLine(4), 3 * rows + 1);
    EXPECT_EQ(Box->LineCount(), 3 * rows + 1);
    EXPECT_EQ(Box->PageSize(), rows * 8) << "line breaks count";
    EXPECT_THROW(Box->GetPageText(5), ERangeError);
}

TEST_F(PreviewBoxTest, NulEndsTheLayoutWithAnEmptyPage)
{
    // The length is given because the text holds a NUL, where a plain literal would end: five
    // bytes up to the line break, the NUL and three letters make 9.
    Box->SetText(std::string("abc\r\n\0def", 9));
    // The NUL stands at the start of a new row, so the layout closes with a second page that holds
    // nothing. The letters after it reach no page and add no row.
    ASSERT_EQ(Box->PageCount(), 2);
    EXPECT_EQ(Box->GetPageText(1), "abc\r\n");
    EXPECT_EQ(Box->GetPageText(2), "");
    EXPECT_EQ(Box->LineCount(), 1);
}

TEST_F(PreviewBoxTest, WrappedRowsTakeLineNumbers)
{
    Box->SetPartition(4); // narrow pages: a long line wraps
    const int32_t rows = RowsPerPage();
    TPrintCanvas canvas(Box->PaperInfo().LogPixelsY);
    canvas.SetFont(Box->Font());
    // Whole characters in a row, so that three times as many letters fill exactly three rows.
    const int32_t perRow = (Box->PartitionWidth() + 1) / canvas.TextWidth(std::string_view("a"));
    std::string text(static_cast<size_t>(3 * perRow), 'a');
    text += "\r\n";
    for (int32_t i = 0; i < rows; ++i)
        text += "b\r\n";
    Box->SetText(text);
    // The text takes rows + 3 rows in all: three of letters and one for each "b" line. Page 1
    // holds the three and rows - 3 of the short lines, and the last three go to page 2.
    ASSERT_EQ(Box->PageCount(), 2);
    EXPECT_EQ(Box->GetPageLine(2), rows + 1) << "the three rows of the first line took three numbers";
    EXPECT_EQ(Box->LineCount(), rows + 3);
}

struct TPaperCase {
    const char* Name;
    int32_t TextPages; // pages of text for a page of the default width
    int32_t Partition;
    int32_t Pages;
    int32_t Papers;
};

class PreviewBoxPaperTest : public PreviewBoxTest, public testing::WithParamInterface<TPaperCase> {};

// A sheet holds Partition pages and a sheet begun counts whole: 5 pages by 2 make 3 sheets, and 7
// by 3 also make 3. In the row with 256 columns the layout stops at one empty page, and that page
// still takes a sheet.
TEST_P(PreviewBoxPaperTest, PaperCountRoundsUp)
{
    // Set before the text, so that the text is laid out once, at the final column width.
    Box->SetPartition(GetParam().Partition);
    Box->SetText(PageLines(GetParam().TextPages, RowsPerPage()));
    EXPECT_EQ(Box->PageCount(), GetParam().Pages);
    EXPECT_EQ(Box->PaperCount(), GetParam().Papers);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewBoxPaperTest,
                         testing::Values(TPaperCase{"one_page_one_sheet", 1, 1, 1, 1},
                                         TPaperCase{"five_pages_by_two", 5, 2, 5, 3},
                                         TPaperCase{"four_pages_by_two", 4, 2, 4, 2},
                                         TPaperCase{"seven_pages_by_three", 7, 3, 7, 3},
                                         TPaperCase{"too_narrow_for_a_kanji_one_empty_page", 2, 256, 1, 1}),
                         TRowName());

// The layout asks for a sheet at a time so the images can appear; its pages
// must be the direct printing layout's, with and without line labels.
struct TTableCase {
    const char* Name;
    int32_t LineNumber;
    int32_t Partition;
    int32_t Row, Column;
};

class PreviewBoxTableTest : public PreviewBoxTest, public testing::WithParamInterface<TTableCase> {};

TEST_P(PreviewBoxTableTest, SameAsLayoutPages)
{
    const TTableCase& c = GetParam();
    std::string text;
    for (int i = 1; i <= 900; ++i)
        text += std::string(static_cast<size_t>(i * 37 % 230), static_cast<char>('a' + i % 26)) + "\t|\r\n";
    Box->SetRow(c.Row);
    Box->SetColumn(c.Column);
    Box->SetPartition(c.Partition);
    Box->SetLineNumber(c.LineNumber);
    Box->SetText(text);

    TPrintCanvas canvas(Box->PaperInfo().LogPixelsY);
    canvas.SetFont(Box->Font());
    // The numbers are the box's default margins and gap, which StartsWithDefaultsAndNoPages pins.
    // If a default changes, they must change here and in the other calls of SheetGeometry. The tab
    // size of 8 passed below is a default too.
    TSheetGeometry g = SheetGeometry(Box->PaperInfo(), 76, 76, 76, 92, c.Partition, 32);
    const TPageTable expected = LayoutPages(canvas, text, g.LayoutRect(), c.LineNumber, 8);
    ASSERT_EQ(Box->PageCount(), expected.PageCount());
    // No row puts more than three pages on a sheet, so over six pages means that the comparison
    // covers at least three sheets.
    ASSERT_GT(expected.PageCount(), 6);
    for (int32_t i = 1; i <= expected.PageCount(); ++i) {
        // Page i runs from PageStart[i - 1] up to PageStart[i], so the last page reads the entry
        // behind it. The last entry of PageLine is one more than the number of rows.
        const size_t k = static_cast<size_t>(i);
        EXPECT_EQ(Box->GetPageLine(i), expected.PageLine[k - 1]) << "page " << i;
        EXPECT_EQ(Box->GetPageText(i).size(), static_cast<size_t>(expected.PageStart[k] - expected.PageStart[k - 1]))
            << "page " << i;
    }
    EXPECT_EQ(Box->LineCount(), expected.PageLine.back() - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewBoxTableTest,
                         testing::Values(TTableCase{"no_labels_one_image", 0, 1, 1, 1},
                                         TTableCase{"no_labels_six_images_by_three", 0, 3, 2, 3},
                                         TTableCase{"labels_4_six_images", 4, 1, 2, 3},
                                         TTableCase{"zero_padded_labels_by_two", -3, 2, 1, 2}),
                         TRowName());

// --- page images ------------------------------------------------------------------

TEST_F(PreviewBoxTest, ImageSizeFollowsRatio)
{
    Box->SetText(PageLines(2, RowsPerPage()));
    const TPaperInfo& info = Box->PaperInfo();
    const int32_t dpi = Box->ScreenLogPixelsX();
    // Whole-number steps, so their order matters. With a paper 4960 pixels wide and a 96 dpi
    // screen, 5110 * 96 / 600 is 817 and 817 * 20 / 100 is 163. The 150 is the room around the
    // paper, in printer pixels.
    EXPECT_EQ(Box->ImageWidth(), (info.PaperWidth + 150) * dpi / 600 * 20 / 100);
    // Both pages get an image because the default grid is two columns by one row.
    ASSERT_EQ(Box->ImageCount(), 2);
    EXPECT_EQ(Box->Images()[0]->size(), QSize(Box->ImageWidth(), Box->ImageHeight()));
    Box->SetRatio(100);
    EXPECT_EQ(Box->ImageWidth(), (info.PaperWidth + 150) * dpi / 600) << "the paper at its real size";
    EXPECT_EQ(Box->Images()[1]->size(), QSize(Box->ImageWidth(), Box->ImageHeight()));
    EXPECT_EQ(Box->Images()[1]->pos(), QPoint(Box->ImageWidth(), 0)) << "the grid uses the new size";
}

TEST_F(PreviewBoxTest, ImagesStandInAGrid)
{
    Box->SetRow(2);
    Box->SetColumn(3);
    // Twenty pages are more than the grid can show, so the number of images is set by the grid and
    // not by the text.
    Box->SetText(PageLines(20, RowsPerPage()));
    ASSERT_EQ(Box->ImageCount(), 6);
    ASSERT_EQ(Box->Images().size(), 6u);
    const int w = Box->ImageWidth();
    const int h = Box->ImageHeight();
    // Rows fill from the left: index i stands in column i % 3 and row i / 3, so index 4 is at (w,
    // h).
    const std::vector<QPoint> expected = {{0, 0}, {w, 0}, {2 * w, 0}, {0, h}, {w, h}, {2 * w, h}};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Box->Images()[i]->pos(), expected[i]) << "image " << i + 1;
    EXPECT_EQ(Box->PreviewWidth(), 3 * w);
    EXPECT_EQ(Box->PreviewHeight(), 2 * h);
    Box->SetColumn(4);
    EXPECT_EQ(Box->ImageCount(), 8);
    // With four columns the fifth image is the first of the second row, so images already there
    // have to move when the grid changes.
    EXPECT_EQ(Box->Images()[4]->pos(), QPoint(0, h));
    Box->SetText(PageLines(1, 3));
    EXPECT_EQ(Box->ImageCount(), 1);
    EXPECT_EQ(Box->Images().size(), 1u) << "images past ImageCount are freed";
    // Only the columns in use count towards the width, though the grid still allows four.
    EXPECT_EQ(Box->PreviewWidth(), w);
}

TEST_F(PreviewBoxTest, FirstImageAppearsBeforeTheLayoutEnds)
{
    // Takes the page count each time a child is added to the box's widget. If the layout ran to
    // its end before making images, every entry would be 30.
    std::vector<int32_t> pagesAtImage;
    struct TWatch : QObject {
        std::function<void()> Seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::ChildAdded)
                Seen();
            // Returning false lets the event go on to the widget, which still has to handle its
            // new child.
            return false;
        }
    } watch;
    // Assigned before the filter is installed, because calling an empty std::function throws.
    watch.Seen = [&] { pagesAtImage.push_back(Box->PageCount()); };
    Box->widget()->installEventFilter(&watch);
    Box->SetRow(2); // four images
    Box->SetPartition(2);
    // Two rows with the default two columns give four images, and each sheet holds two pages, so
    // an image is due after pages 2, 4, 6 and 8. The other 22 pages follow without one.
    Box->SetText(PageLines(30, RowsPerPage()));
    EXPECT_EQ(pagesAtImage, (std::vector<int32_t>{2, 4, 6, 8})) << "each sheet's image right after its pages";
    EXPECT_EQ(Box->PageCount(), 30);
}

// Ink widths of the Partition columns of an image, in image pixels; page p's
// lines are 2p characters wide (WideningPages).
class PreviewBoxShowTest : public PreviewBoxTest {
protected:
    // Ratio 100 is the largest the box accepts and gives the ink the most pixels to be measured
    // by. The grid of six leaves room to spare, so a smaller ImageCount comes from the pages that
    // are left.
    void Prepare(int32_t pages, int32_t partition)
    {
        Box->SetRatio(100);
        Box->SetPrintOption(0);
        Box->SetRow(2);
        Box->SetColumn(3);
        Box->SetPartition(partition);
        Box->SetText(WideningPages(pages, RowsPerPage()));
        ASSERT_EQ(Box->PageCount(), pages);
        TPrintCanvas canvas(Box->PaperInfo().LogPixelsY);
        canvas.SetFont(Box->Font());
        // The width of two "X"s in image pixels, which is what each further page number adds to a
        // line: page 3 is three units wide.
        Unit = canvas.TextWidth(std::string_view("XX")) * Scale();
    }
    // Image pixels per printer pixel. The 150 is the same room around the paper as in the image
    // width, so a paper position can be scaled once the offset of 50 is added.
    double Scale() const { return static_cast<double>(Box->ImageWidth()) / (Box->PaperInfo().PaperWidth + 150); }
    // The page shown in each column of image index (1-based), 0 for none.
    std::vector<int> ColumnPages(int index) const
    {
        const QImage image = Box->Images()[static_cast<size_t>(index) - 1]->pixmap().toImage();
        const TSheetGeometry g = SheetGeometry(Box->PaperInfo(), 76, 76, 76, 92, Box->Partition(), 32);
        std::vector<int> pages;
        // The paper begins 50 printer pixels inside the image, and the column's top and bottom
        // count from the paper's edge. The scan stays two image pixels inside both.
        const int top = static_cast<int>((50 + g.T) * Scale()) + 2;
        const int bottom = static_cast<int>((50 + g.T + g.H) * Scale()) - 2;
        for (int c = 0; c < Box->Partition(); ++c) {
            const int left = static_cast<int>((50 + g.L + c * (g.W + 32)) * Scale());
            const int right = static_cast<int>((50 + g.L + c * (g.W + 32) + g.W) * Scale());
            // Stays at -1 in a column without dark pixels, which becomes page 0 below.
            int ink = -1;
            // x only rises, so ink ends as the rightmost dark position. The shadow's grey of 128
            // is not below the limit and does not count.
            for (int x = left; x < right; ++x)
                for (int y = top; y < bottom; ++y)
                    if (qGray(image.pixel(x, y)) < 128)
                        ink = x;
            // Rounds to the nearest page, as the ink of the last letter may end short of its full
            // advance. With left at 100, Unit 40 and ink at 218, 119 / 40 is 2.975, which gives
            // page 3.
            pages.push_back(ink < 0 ? 0 : static_cast<int>((ink - left + 1) / Unit + 0.5));
        }
        return pages;
    }
    double Unit = 1;
};

// A page's column follows from its number and not from the start page: 2 is the second of its
// three, wherever showing begins. Column 1 therefore stays blank, and the sheets after it do not
// move.
TEST_F(PreviewBoxShowTest, StartPageMidSheetLeavesEarlierColumnsEmpty)
{
    Prepare(7, 3);
    EXPECT_EQ(ColumnPages(1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ColumnPages(3), (std::vector<int>{7, 0, 0}));
    Box->SetStartPage(2);
    EXPECT_EQ(Box->ImageCount(), 3);
    EXPECT_EQ(ColumnPages(1), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(ColumnPages(2), (std::vector<int>{4, 5, 6}));
}

TEST_F(PreviewBoxShowTest, StartPageOnSecondSheetShowsWhatIsLeft)
{
    // Seven pages by three fill sheets 1-3, 4-6 and 7. Starting at page 4 leaves the last two, so
    // the third image of the earlier state has to go.
    Prepare(7, 3);
    Box->SetStartPage(4);
    EXPECT_EQ(Box->ImageCount(), 2) << "even with room for six";
    EXPECT_EQ(Box->Images().size(), 2u);
    EXPECT_EQ(ColumnPages(1), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(ColumnPages(2), (std::vector<int>{7, 0, 0}));
}

TEST_F(PreviewBoxShowTest, OnePagePerSheetFromPageSeven)
{
    // With one column each page is a sheet of its own. From page 7 on, four of the ten are left,
    // and image i shows page 6 + i.
    Prepare(10, 1);
    EXPECT_EQ(Box->ImageCount(), 6);
    Box->SetStartPage(7);
    EXPECT_EQ(Box->ImageCount(), 4);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(ColumnPages(i), (std::vector<int>{6 + i})) << "image " << i;
}

TEST_F(PreviewBoxShowTest, ImageShowsPaperShadowAndPrintableArea)
{
    Prepare(1, 1);
    const QImage image = Box->Images()[0]->pixmap().toImage();
    const TPaperInfo& info = Box->PaperInfo();
    const double s = Scale();
    // Takes positions in printer pixels from the image's corner, so the checks below hold at other
    // screen resolutions.
    auto at = [&](double x, double y) { return image.pixel(static_cast<int>(x * s), static_cast<int>(y * s)); };
    EXPECT_EQ(qAlpha(at(20, 20)), 0) << "outside the paper the box shows through";
    // The paper ends at PaperWidth + 50, so this point lies 25 printer pixels beyond its right
    // edge, halfway down.
    EXPECT_EQ(at(info.PaperWidth + 75, info.PaperHeight / 2), qRgb(128, 128, 128)) << "shadow";
    // Half of OffsetLeft is the middle of the left unprintable strip, between the paper's edge and
    // the dotted frame.
    EXPECT_EQ(at(50 + info.OffsetLeft / 2, 2000), qRgb(255, 255, 255)) << "paper inside the strip";
    int dark = 0; // the dotted frame of the printable area along its left edge
    const int x = static_cast<int>((50 + info.OffsetLeft) * s);
    // Counts dark pixels down one image column over 2000 printer pixels. A solid line would fill
    // the span and a missing one would give none, so the count must lie between a quarter and
    // three quarters of it.
    for (int y = static_cast<int>(1000 * s); y < static_cast<int>(3000 * s); ++y)
        dark += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
    const int span = static_cast<int>(2000 * s);
    EXPECT_GT(dark, span / 4);
    EXPECT_LT(dark, span * 3 / 4) << "dotted, not solid";
}

TEST_F(PreviewBoxTest, LayoutAndShowPagesFireTheirEventsAroundTheWork)
{
    std::vector<std::string> events;
    // Takes the place of the fixture's handler, so Previews stands still in this test.
    Box->OnPreview = [&](TObject* sender) {
        EXPECT_EQ(sender, Box.get());
        events.push_back("preview");
    };
    Box->OnPreviewed = [&](TObject*) { events.push_back(Format("previewed %d %d", Box->PageCount(), Box->ImageCount())); };
    Box->SetText(PageLines(3, RowsPerPage()));
    Box->SetRatio(30);
    Box->Print(1);
    // One pair comes from the layout and one from the new ratio, which only shows the pages again.
    // Print adds no pair. The counts show that pages and images are complete when OnPreviewed
    // runs: three pages, two of them in the default grid.
    EXPECT_EQ(events, (std::vector<std::string>{"preview", "previewed 3 2", "preview", "previewed 3 2"}));
}

TEST_F(PreviewBoxTest, ClearEmptiesTextAndName)
{
    Box->SetDefaultExt(false);
    Box->SetFileName("a.c");
    Box->SetText(PageLines(2, 3));
    // The pages have to go with the text, so the checks look at the page count and the images as
    // well as at the two strings.
    Box->Clear();
    EXPECT_EQ(Box->Text(), "");
    EXPECT_EQ(Box->FileName(), "");
    EXPECT_EQ(Box->PageCount(), 0);
    EXPECT_TRUE(Box->Images().empty());
}

// --- mouse events -----------------------------------------------------------------

TEST_F(PreviewBoxTest, ImageMouseEventsArriveInClientCoordinates)
{
    // Each handler appends what it was told, so the order of the entries is the order of the
    // events. A click carries no position and is recorded with zeros.
    struct TSeen {
        std::string What;
        Qt::MouseButton Button;
        int32_t X, Y;
    };
    std::vector<TSeen> seen;
    Box->OnMouseDown = [&](TObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int32_t x, int32_t y) {
        seen.push_back({"down", b, x, y});
    };
    Box->OnMouseUp = [&](TObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int32_t x, int32_t y) {
        seen.push_back({"up", b, x, y});
    };
    Box->OnClick = [&](TObject*) { seen.push_back({"click", Qt::NoButton, 0, 0}); };
    Box->resize(800, 600);
    Box->show();
    Box->SetText(PageLines(4, RowsPerPage()));
    ASSERT_EQ(Box->ImageCount(), 2);
    // The second image is used because the first stands at the origin, where a position left in
    // image coordinates would look right.
    QLabel* second = Box->Images()[1];
    ASSERT_EQ(second->pos(), QPoint(Box->ImageWidth(), 0));

    QTest::mouseClick(second, Qt::RightButton, Qt::NoModifier, QPoint(10, 20));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].What, "down");
    EXPECT_EQ(seen[0].Button, Qt::RightButton);
    EXPECT_EQ(seen[0].X, 10 + second->x());
    EXPECT_EQ(seen[0].Y, 20 + second->y());
    EXPECT_EQ(seen[1].What, "up") << "a right click is no click";

    seen.clear();
    QTest::mouseClick(Box->Images()[0], Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    // Three events in the order down, click, up: the click comes before the release is reported.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].What, "click");
    EXPECT_EQ(seen[2].X, 5);

    seen.clear();
    // Here the event belongs to the box and not to an image, so the position must arrive without
    // any offset added.
    const QPoint below(7, Box->ImageHeight() + 9); // the box itself, under the images
    QTest::mousePress(Box->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].X, below.x());
    EXPECT_EQ(seen[0].Y, below.y());
    QTest::mouseRelease(Box->viewport(), Qt::LeftButton, Qt::NoModifier, below);
}

// --- printing -------------------------------------------------------------------------

TEST_F(PreviewBoxTest, PrintCollatesCopies)
{
    const int32_t rows = RowsPerPage();
    Box->SetText(PageLines(2, rows));
    Box->Print(2);
    // Copies come out as whole sets, 1 2 1 2. Copying page by page would give 1 1 2 2.
    EXPECT_EQ(FirstWords(Pdf(), "P"), (QStringList{"P01L01", "P02L01", "P01L01", "P02L01"}));
}

TEST_F(PreviewBoxTest, PrintOutOfRangeStartsNoJob)
{
    // The calls cover a box without pages, copies outside 1 to 1000, a range starting at page 0
    // and one that ends before it starts. Each is passed over without an exception, and the
    // missing file shows that no job was begun.
    Box->Print(1); // no pages
    Box->SetText(PageLines(2, 3));
    Box->Print(0);
    Box->Print(1001);
    Box->PrintRange(1, 2, 0);
    Box->PrintRange(0, 1, 1);
    Box->PrintRange(2, 1, 1);
    Box->PrintRange(1, 2, 1001);
    EXPECT_FALSE(QFile::exists(Pdf()));
}

// With three columns, sheet 2 holds pages 4 to 6. The range 4 to 5 therefore takes one paper, and
// page 6 must be missing from it although its column is there.
TEST_F(PreviewBoxTest, PrintRangeDrawsOnlyTheRangeOnItsSheets)
{
    const int32_t rows = RowsPerPage();
    Box->SetPartition(3);
    Box->SetPrintOption(7);
    // Off before the name is given, so that the name is only a name here and does not choose a tab
    // size.
    Box->SetDefaultExt(false);
    Box->SetFileName("/tmp/notes/report.txt");
    Box->SetText(PageLines(7, rows));
    Box->PrintRange(4, 5, 1);
    ASSERT_EQ(PdfPageCount(Pdf()), 1);
    const std::vector<TWord> words = PageWords(Pdf(), 1);
    auto has = [&](const QString& text) {
        // Words are compared whole, so finding "report.txt" proves that the folder part was left
        // off.
        return std::any_of(words.begin(), words.end(), [&](const TWord& w) { return w.Text == text; });
    };
    EXPECT_TRUE(has("P04L01") && has("P05L01"));
    EXPECT_FALSE(has("P06L01")) << "no page after the range";
    EXPECT_TRUE(has("report.txt") && has("-4-") && has("-5-"));
    EXPECT_FALSE(has("-6-") || has("/tmp/notes/report.txt"));

    // A second file, so that what the first job wrote cannot be read as the result of this one.
    Printer->setOutputFileName(Pdf("second.pdf"));
    Box->PrintRange(5, 6, 1);
    const std::vector<TWord> second = PageWords(Pdf("second.pdf"), 1);
    // Stays at -1 when page 5 is not found, and the position check below then fails.
    double x5 = -1;
    bool page4 = false;
    for (const TWord& w : second) {
        if (w.Text == "P05L01")
            x5 = w.X0;
        page4 = page4 || w.Text.startsWith("P04");
    }
    EXPECT_FALSE(page4) << "the first column stays empty";
    const TSheetGeometry g = SheetGeometry(Box->PaperInfo(), 76, 76, 76, 92, 3, 32);
    // The second column starts one column width and one gap of 32 to the right of the first. The
    // allowed 8 pixels are about a third of a millimetre at this resolution.
    EXPECT_NEAR(x5 / 72.0 * Dpi, g.L + g.W + 32, 8) << "page 5 in the second column";
}

// The layout still stops at a page that takes nothing, and says why; its
// sheets, which hold nothing of the text, are never printed. A NUL ends a
// text by rule and is no shortfall.
TEST_F(PreviewBoxTest, PageTooSmallForOneCharacterIsNeverPrinted)
{
    Box->SetText(PageLines(1, 3));
    EXPECT_EQ(Box->Shortfall(), "");
    // So many columns leave none wide enough for a character. The layout ends with one empty page,
    // and Shortfall keeps the reason for Print to act on.
    Box->SetPartition(256);
    ASSERT_EQ(Box->PageCount(), 1);
    EXPECT_EQ(Box->GetPageText(1), "");
    EXPECT_NE(Box->Shortfall().find("1段の幅"), std::string::npos) << Box->Shortfall();
    // Unlike a wrong page or copy number, which is passed over in silence, this raises an error.
    // It does so before the printer opens its file, as the check for the file shows.
    EXPECT_THROW(Box->Print(1), EPageTooSmall);
    EXPECT_THROW(Box->PrintRange(1, 1, 1), EPageTooSmall);
    EXPECT_FALSE(QFile::exists(Pdf()));
    Box->SetPartition(1);
    EXPECT_EQ(Box->Shortfall(), "") << "a layout with room clears it";
    Box->SetText(std::string("abc\r\n\0def", 9));
    EXPECT_EQ(Box->Shortfall(), "");
}

TEST_F(PreviewBoxTest, PrintFailureIsRaised)
{
    Box->SetText(PageLines(1, 3));
    // Naming a file in a folder that does not exist raises nothing yet. The error must come out of
    // Print, when the job cannot be started.
    Printer->setOutputFileName(Dir.path() + "/missing/folder/out.pdf");
    EXPECT_THROW(Box->Print(1), Exception);
}

TEST_F(PreviewBoxTest, PageFourIsTheSecondColumnOfSheetTwo)
{
    Box->SetPartition(2);
    Box->SetPrintOption(0);
    // Five pages by two make the sheets 1-2, 3-4 and 5, so the second paper carries page 3 on the
    // left and page 4 on the right.
    Box->SetText(PageLines(5, RowsPerPage()));
    ASSERT_EQ(Box->PaperCount(), 3);
    Box->Print(1);
    ASSERT_EQ(PdfPageCount(Pdf()), 3);
    const TSheetGeometry g = SheetGeometry(Box->PaperInfo(), 76, 76, 76, 92, 2, 32);
    for (const TWord& w : PageWords(Pdf(), 2)) {
        if (w.Text == "P03L01") {
            EXPECT_NEAR(w.X0 / 72.0 * Dpi, g.L, 8);
        }
        if (w.Text == "P04L01") {
            EXPECT_NEAR(w.X0 / 72.0 * Dpi, g.L + g.W + 32, 8);
        }
    }
    // The first word of each paper comes from its left column, so the list holds the odd pages.
    EXPECT_EQ(FirstWords(Pdf(), "P"), (QStringList{"P01L01", "P03L01", "P05L01"}));
}

// Not a check: writes what a preview looks like for a person to see.
TEST_F(PreviewBoxTest, GrabsAPreviewForTheEye)
{
    // Without the variable the test is skipped, so an ordinary run writes no picture.
    const QString target = qEnvironmentVariable("KOBARU_PREVIEW_PNG");
    if (target.isEmpty())
        GTEST_SKIP() << "set KOBARU_PREVIEW_PNG to a file name";
    // Room for three by two images at the default ratio. The size is taken now, because the ratio
    // of 100 set at the end makes the images far larger.
    Box->resize(3 * Box->ImageWidth() + 40, 2 * Box->ImageHeight() + 40);
    Box->SetColumn(3);
    Box->SetRow(2);
    Box->SetPartition(2);
    Box->SetPrintOption(7);
    Box->SetLineNumber(4);
    Box->SetDefaultExt(false);
    Box->SetFileName("/tmp/見本.txt");
    std::string text;
    // Line i has i * 13 % 70 letters, from none to 69, after its number, and ends in two kanji, so
    // the picture shows both widths of characters.
    for (int i = 1; i <= 700; ++i)
        text += Format("%d: ", i) + std::string(static_cast<size_t>(i * 13 % 70), 'a' + i % 26) +
                "\x8A\xBF\x8E\x9A\r\n"; // 漢字
    Box->SetText(text);
    Box->show();
    EXPECT_TRUE(Box->grab().save(target));
    Box->SetRatio(100); // and the top left of the first sheet at its real size
    // The new ratio rebuilds the images, so the label is fetched again here and not kept from
    // before.
    EXPECT_TRUE(Box->Images()[0]->pixmap().copy(0, 0, 480, 320).save(target + ".page.png"));
}
