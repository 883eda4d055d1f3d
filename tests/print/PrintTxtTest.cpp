// The direct printing routines, measured on a canvas at 600 pixels per inch
// and printed for real to PDF files that poppler reads back: pdftotext for
// the text, its order and the page count, pdftoppm and pdftotext's word boxes
// for positions.
#include "config/TabSize.h"
#include "platform/CodePage.h"
#include "platform/Fonts.h"
#include "platform/Printer.h"
#include "platform/SysUtils.h"
#include "print/PrintTxt.h"
#include "NamedRows.h"
#include "print/PdfReadBack.h"
#include "print/RowReference.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QLocale>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Canvas, PDF printers and rendered pages share this resolution, so a pixel position from one can
// be compared with the others without scaling.
constexpr int32_t Dpi = 600;
// "漢" and "報告.txt" in Shift-JIS / as a file name.
const std::string Kanji = "\x8A\xBF";

// Creates the application on the first call and registers the Japanese fonts with it. If an
// instance exists already, nothing is done, as Qt allows one per process.
void EnsureApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    // Static because QApplication holds on to argc and argv after its constructor returns.
    static int argc = 1;
    static char name[] = "print_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    RegisterJapaneseFonts();
}

QFont BodyFont()
{
    return QFont(QString::fromUtf8("ＭＳ ゴシック"), 12);
}

// The non-empty lines of one page, in reading order.
QStringList PageLines(const QString& pdf, int page)
{
    const QString n = QString::number(page);
    // -f and -l with the same number limit the output to one page, and "-" sends it to standard
    // output. The page number counts paper pages from 1, not the text pages that may share a
    // sheet.
    QStringList lines = Run("pdftotext", {"-f", n, "-l", n, pdf, "-"}).split('\n');
    // pdftotext ends a page with a form feed, which would otherwise count as a line of its own;
    // one attached to a line of text is cut off in the loop below.
    lines.removeIf([](const QString& s) { return s.trimmed().isEmpty() || s == "\f"; });
    for (QString& s : lines)
        s.remove('\f');
    return lines;
}

// Y grows downwards, so a word stands above another when its Y1 is less than the other's Y0.
struct TWord {
    double X0, Y0, X1, Y1; // points from the paper's top left corner
    QString Text;
};

// Reads the word boxes out of the markup that pdftotext -bbox writes, in the order it lists them.
// Text is taken as it stands in the markup, with character entities left as they are, so the tests
// look for words without such characters.
std::vector<TWord> PageWords(const QString& pdf, int page)
{
    const QString n = QString::number(page);
    const QString html = Run("pdftotext", {"-bbox", "-f", n, "-l", n, pdf, "-"});
    static const QRegularExpression word(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    std::vector<TWord> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), m.captured(5)});
    }
    return words;
}

// Returns the first match, or nullptr if there is none. The pointer leads into the caller's
// vector, which has to outlive it and stay unchanged; a temporary vector would leave it dangling.
const TWord* FindWord(const std::vector<TWord>& words, const QString& text)
{
    for (const TWord& w : words)
        if (w.Text == text)
            return &w;
    return nullptr;
}

// A point is 1/72 inch, so 36 points are 300 pixels here.
double ToPixels(double points)
{
    return points / 72.0 * Dpi;
}

// A page rendered by pdftoppm at 600 pixels per inch as gray levels.
struct TPageImage {
    int Width = 0, Height = 0;
    QByteArray Gray;
    // Whether any pixel in columns [x0, x1) is dark.
    bool InkIn(int x0, int x1) const
    {
        // Columns outside the image are cut off, so a range may overlap its edges. Gray runs from
        // 0 for black to 255 for white; without the cast, white would be -1 where char is signed
        // and would count as ink.
        for (int y = 0; y < Height; ++y)
            for (int x = std::max(0, x0); x < std::min(Width, x1); ++x)
                if (static_cast<unsigned char>(Gray[y * Width + x]) < 128)
                    return true;
        return false;
    }
    // Tries the columns from the left, each over the full height; -1 means a blank page.
    int LeftmostInk() const
    {
        for (int x = 0; x < Width; ++x)
            if (InkIn(x, x + 1))
                return x;
        return -1;
    }
};

// Renders one page into folder and reads the file back. The tests use it beside the word boxes,
// which tell where text is placed but not whether something was drawn there.
TPageImage RenderPage(const QString& pdf, int page, const QString& folder)
{
    const QString n = QString::number(page);
    const QString root = folder + "/render" + n;
    // With -singlefile the output is exactly root plus ".pgm"; without it pdftoppm would add the
    // page number to the name.
    Run("pdftoppm", {"-gray", "-r", QString::number(Dpi), "-f", n, "-l", n, "-singlefile", pdf, root});
    QFile f(root + ".pgm");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    // P5, width, height, maximum, each followed by one white space.
    const QList<QByteArray> head = data.left(64).split('\n');
    TPageImage image;
    // value() gives an empty array for a missing entry, so a file that could not be read ends as
    // an image of 0 by 0 instead of an index out of range.
    const QList<QByteArray> size = head.value(1).split(' ');
    image.Width = size.value(0).toInt();
    image.Height = size.value(1).toInt();
    // The pixels are the last Width * Height bytes, one byte each, so the length of the header
    // need not be known.
    image.Gray = data.right(image.Width * image.Height);
    return image;
}

// Both ends are included. Up to 9999 the rows have the same width, such as "L0007", so a row's
// text tells its number and, with the rows per page, its page.
std::string NumberedLines(int from, int to)
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += Format("L%04d\r\n", i);
    return text;
}

} // namespace

// --- the pure routines ----------------------------------------------------------

struct TLineNumberCase {
    const char* Name;
    // The size of LineNumber is the digit count, and its sign picks the padding: blanks for
    // positive, zeros for negative.
    int32_t LineNo, LineNumber;
    const char* Expected;
};

class LineNumberTextTest : public testing::TestWithParam<TLineNumberCase> {};

TEST_P(LineNumberTextTest, Prefix)
{
    EXPECT_EQ(LineNumberText(GetParam().LineNo, GetParam().LineNumber), GetParam().Expected);
}

// A number too long for its digits keeps the low ones, so 123 in two digits is "23: " and 100 is
// "00: ". The prefix is thus digits + 2 characters wide whatever the number. A count of 0, or one
// beyond 8 either way, gives no prefix at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineNumberTextTest,
    testing::Values(TLineNumberCase{"row123_2digits_keeps_low_digits", 123, 2, "23: "},
                    TLineNumberCase{"row12_minus4_zero_padded", 12, -4, "0012: "},
                    TLineNumberCase{"row12_3digits_right_aligned", 12, 3, " 12: "},
                    TLineNumberCase{"row7_1digit", 7, 1, "7: "},
                    TLineNumberCase{"row100_2digits_wraps_to_00", 100, 2, "00: "},
                    TLineNumberCase{"row1_minus8", 1, -8, "00000001: "},
                    TLineNumberCase{"row123456789_8digits", 123456789, 8, "23456789: "},
                    TLineNumberCase{"zero_digits_no_prefix", 5, 0, ""},
                    TLineNumberCase{"nine_digits_no_prefix", 5, 9, ""},
                    TLineNumberCase{"minus_nine_digits_no_prefix", 5, -9, ""}),
    TRowName());

struct TExpandCase {
    const char* Name;
    std::string S;
    int32_t TabSize;
    std::string Expected;
};

class ExpandTabsTest : public testing::TestWithParam<TExpandCase> {};

TEST_P(ExpandTabsTest, Expands)
{
    EXPECT_EQ(ExpandTabs(GetParam().S, GetParam().TabSize), GetParam().Expected);
}

// Stops are counted in half-width columns. With size 4, "a" leaves the tab three blanks, "abcd"
// stands on a stop and gets four, and a double-byte character fills two columns and leaves two. A
// tab at the very end is a single blank whatever the size, and sizes of 0 and below drop tabs.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandTabsTest,
    testing::Values(TExpandCase{"tab_to_next_stop", "a\tb", 4, "a   b"},
                    TExpandCase{"tab_at_stop_adds_full_size", "abcd\tb", 4, "abcd    b"},
                    TExpandCase{"leading_tab", "\tb", 4, "    b"},
                    TExpandCase{"last_tab_is_one_blank", "ab\t", 4, "ab "},
                    TExpandCase{"lone_tab_is_one_blank", "\t", 8, " "},
                    TExpandCase{"double_byte_counts_two_columns", Kanji + "\tx", 4, Kanji + "  x"},
                    TExpandCase{"size0_drops_tabs", "a\t\tb\t", 0, "ab"},
                    TExpandCase{"size1", "a\tb", 1, "a b"},
                    TExpandCase{"size32", "\tb", 32, std::string(32, ' ') + "b"},
                    TExpandCase{"negative_size_drops_tabs", "a\tb", -4, "ab"},
                    TExpandCase{"no_tabs", "abc", 8, "abc"}),
    TRowName());

TEST(LineLengthTest, StopsAtNulCrOrLf)
{
    EXPECT_EQ(LineLength("abc\r\nd"), 3);
    EXPECT_EQ(LineLength("abc\rd"), 3);
    EXPECT_EQ(LineLength("\nd"), 0);
    // The length of 5 is given because a string made from the bare literal would end at the NUL
    // and the case would test nothing.
    EXPECT_EQ(LineLength(std::string("ab\0cd", 5)), 2);
    EXPECT_EQ(LineLength(""), 0);
    EXPECT_EQ(LineLength("abc"), 3);
}

struct TTabSizeCase {
    const char* Name;
    const char* File;
    int32_t Expected;
};

class TabSizeForTest : public testing::TestWithParam<TTabSizeCase> {};

TEST_P(TabSizeForTest, ByExtension)
{
    EXPECT_EQ(TabSizeFor(GetParam().File), GetParam().Expected);
}

// The extension is matched whole and without regard to case: "PAS" gives 2, while "PAS2" falls
// back to 8. A dot in a folder name is not an extension, so "/a.pas/Makefile" gives 8 too.
INSTANTIATE_TEST_SUITE_P(
    Cases, TabSizeForTest,
    testing::Values(TTabSizeCase{"Makefile_no_extension", "Makefile", 8}, TTabSizeCase{"txt", "a.txt", 8},
                    TTabSizeCase{"PAS2_is_not_pas", "a.PAS2", 8}, TTabSizeCase{"upper_PAS", "A.PAS", 2},
                    TTabSizeCase{"mixed_Hpp", "x.Hpp", 4}, TTabSizeCase{"c", "/src/main.c", 4},
                    TTabSizeCase{"h", "k.h", 4}, TTabSizeCase{"CPP", "K.CPP", 4},
                    TTabSizeCase{"dot_in_folder_only", "/a.pas/Makefile", 8}, TTabSizeCase{"empty", "", 8}),
    TRowName());

TEST(PaperInfoTest, DerivesStripsMarginsAndMillimetres)
{
    TDeviceCaps caps;
    caps.HorzRes = 4600;
    caps.VertRes = 6800;
    caps.PhysicalWidth = 4961;
    caps.PhysicalHeight = 7016;
    // The two axes get different resolutions, so a value worked out with the wrong one comes out
    // wrong by a factor of two.
    caps.LogPixelsX = 600;
    caps.LogPixelsY = 300;
    caps.PhysicalOffsetX = 100; // 16.67 hundredths -> 17
    caps.PhysicalOffsetY = 60;  // 20 exactly
    const TPaperInfo info = PaperInfoOf(caps);
    EXPECT_EQ(info.OffsetRight, 4961 - 4600 - 100);
    EXPECT_EQ(info.OffsetBottom, 7016 - 6800 - 60);
    EXPECT_EQ(info.MinLeftMargin, 17);
    EXPECT_EQ(info.MinTopMargin, 20);
    // Margins round up to whole hundredths of an inch, or text could touch the strip: 261 * 100 /
    // 600 is 43.5 and becomes 44, while 156 * 100 / 300 is exactly 52 and gets nothing added.
    EXPECT_EQ(info.MinRightMargin, 261 * 100 / 600 + 1);
    EXPECT_EQ(info.MinBottomMargin, 156 * 100 / 300);
    EXPECT_NEAR(info.PaperWidthMM, 210.0, 0.05);
    EXPECT_NEAR(info.PrintHeightMM, 6800 / 300.0 * 25.4, 1e-9);
    EXPECT_NEAR(info.OffsetTopMM, 60 / 300.0 * 25.4, 1e-9);
    // At a scale of 100 the scaled paper height equals the real one.
    EXPECT_EQ(info.Scale, 100);
    EXPECT_DOUBLE_EQ(info.ScaledPaperHeightMM, info.PaperHeightMM);
    EXPECT_EQ(info.PictureRatioX, 100);
}

// The resolutions are divisors in these sums, so zero has to be caught before dividing.
TEST(PaperInfoTest, ZeroResolutionGivesZeroesNotAFault)
{
    const TPaperInfo info = PaperInfoOf(TDeviceCaps{});
    EXPECT_EQ(info.MinLeftMargin, 0);
    EXPECT_EQ(info.PaperWidthMM, 0.0);
}

struct TClampCase {
    const char* Name;
    // Margin and Expected are in hundredths of an inch, Strip is in pixels.
    int32_t Margin, Strip, Expected;
};

class ClampMarginTest : public testing::TestWithParam<TClampCase> {};

TEST_P(ClampMarginTest, At600Dpi)
{
    EXPECT_EQ(ClampMargin(GetParam().Margin, 600, GetParam().Strip), GetParam().Expected);
}

// A strip of 118 pixels is 19.67 hundredths, so 20 is the least margin allowed. The upper limit of
// 300 gives way to the strip: 2000 pixels are 333.3 hundredths, and the result is 334.
INSTANTIATE_TEST_SUITE_P(Cases, ClampMarginTest,
                         testing::Values(TClampCase{"below_strip_raised_rounded_up", 10, 118, 20},
                                         TClampCase{"zero_raised", 0, 118, 20},
                                         TClampCase{"just_above_strip_kept", 20, 118, 20},
                                         TClampCase{"above_300_lowered", 301, 118, 300},
                                         TClampCase{"300_kept", 300, 118, 300},
                                         TClampCase{"strip_wins_over_300", 301, 2000, 334}),
                         TRowName());

// --- rows and blocks on a measuring canvas ----------------------------------

class RowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    // Runs before each test. The font has to be set first, as the three sizes are measured with
    // it; the tests state widths and heights as multiples of them instead of fixed pixels.
    void SetUp() override
    {
        Canvas.SetFont(BodyFont());
        A = Canvas.TextWidth(std::string_view("a"));
        K = Canvas.TextWidth(std::string_view(Kanji));
        H = Canvas.TextHeight();
    }
    // A rectangle that offers exactly `avail` pixels to a row and `rows` rows.
    TRect Rect(int32_t avail, int32_t rows = 10) const { return {0, 0, avail - 1, rows * H - 1}; }

    TPrintCanvas Canvas{Dpi};
    int32_t A = 0, K = 0, H = 0;
};

// The row cases give their widths in "a" and count a double-byte character as two of them, so they
// hold only while this test passes.
TEST_F(RowTest, FontIsMonospaceAtPrinterResolution)
{
    EXPECT_EQ(Canvas.Font().pixelSize(), 100); // 12 points at 600 pixels per inch
    EXPECT_EQ(K, 2 * A);
}

struct TRowCase {
    const char* Name;
    std::string Text;
    // One double-byte character takes two of these.
    int32_t AvailInA; // pixels offered, in widths of "a"
    int32_t LineNumber, TabSize;
    int32_t Expected;
};

class RowFitTest : public RowTest, public testing::WithParamInterface<TRowCase> {};

TEST_P(RowFitTest, Consumes)
{
    const TRowCase& c = GetParam();
    // The result is the number of bytes the row consumed, line break included, which is where the
    // next row has to start. The last argument is the row's place in the rectangle, counted from
    // 1.
    EXPECT_EQ(DrawTextRow(Canvas, c.Text, Rect(c.AvailInA * A), true, 1, c.LineNumber, c.TabSize, 1), c.Expected);
}

// A break is consumed only with the end of its line: "aaaa" with CR LF in four columns gives 6,
// but six letters give 4 and leave the rest for later rows. A prefix of two digits takes four
// columns, so six columns hold two letters. Offered one column, a row takes nothing even of plain
// letters, because the least width is that of one double-byte character.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowFitTest,
    testing::Values(TRowCase{"fits_exactly_takes_crlf", "aaaa\r\nb", 4, 0, 8, 6},
                    TRowCase{"fits_takes_lone_lf", "aaaa\nb", 4, 0, 8, 5},
                    TRowCase{"fits_takes_lone_cr", "aaaa\rb", 4, 0, 8, 5},
                    TRowCase{"wraps_keeps_break_for_later", "aaaaaa\r\n", 4, 0, 8, 4},
                    TRowCase{"empty_line_takes_its_break", "\r\nb", 4, 0, 8, 2},
                    TRowCase{"nul_takes_nothing", std::string("\0b", 2), 4, 0, 8, 0},
                    TRowCase{"double_byte_moves_whole_to_next_row", "a" + Kanji + "b", 2, 0, 8, 1},
                    TRowCase{"double_byte_that_fits_is_taken", "a" + Kanji + "b", 3, 0, 8, 3},
                    TRowCase{"narrower_than_kanji_takes_nothing", "aaaa", 1, 0, 8, 0},
                    TRowCase{"tab_ending_row_is_one_blank", "aaa\tb", 4, 0, 8, 4},
                    TRowCase{"tab_inside_row_expands", "a\tb", 8, 0, 8, 2},
                    TRowCase{"tab_size_0_drops_tab", "aaa\tb", 4, 0, 0, 5},
                    TRowCase{"prefix_takes_width", "aaaa", 6, 2, 8, 2},
                    TRowCase{"tab_size_33_refused", "aaaa", 8, 0, 33, 0},
                    TRowCase{"tab_size_minus1_refused", "aaaa", 8, 0, -1, 0},
                    TRowCase{"line_number_9_refused", "aaaa", 8, 9, 8, 0},
                    TRowCase{"line_number_minus9_refused", "aaaa", 8, -9, 8, 0}),
    TRowName());

// With room for two rows, places 1 and 2 are valid; 3 lies below the rectangle and 0 above it, and
// both consume nothing.
TEST_F(RowTest, RowBelowTheRectangleTakesNothing)
{
    EXPECT_EQ(DrawTextRow(Canvas, "aaaa", Rect(8 * A, 2), true, 1, 0, 8, 2), 4);
    EXPECT_EQ(DrawTextRow(Canvas, "aaaa", Rect(8 * A, 2), true, 1, 0, 8, 3), 0);
    EXPECT_EQ(DrawTextRow(Canvas, "aaaa", Rect(8 * A, 2), true, 1, 0, 8, 0), 0);
}

TEST_F(RowTest, BlockFillsItsRowsAndCountsThem)
{
    TTextUsed used;
    DrawTextBlock(Canvas, "a\r\nb\r\nc\r\nd", Rect(8 * A, 3), used, true, 1, 0, 8);
    // Three rows of a letter with CR LF are 9 bytes; "d" is left for the next block.
    EXPECT_EQ(used.Chars, 9);
    EXPECT_EQ(used.Rows, 3);
    DrawTextBlock(Canvas, "a\r\nb", Rect(8 * A, 3), used, true, 1, 0, 8);
    // The counts are set afresh by each call and not added to those of the block before, which
    // stood at 9 and 3.
    EXPECT_EQ(used.Chars, 4);
    EXPECT_EQ(used.Rows, 2);
    // A wrapped line takes a row per piece.
    DrawTextBlock(Canvas, std::string(10, 'a'), Rect(4 * A, 5), used, true, 1, 0, 8);
    // Ten letters in four columns make rows of 4, 4 and 2.
    EXPECT_EQ(used.Chars, 10);
    EXPECT_EQ(used.Rows, 3);
    // A refused tab size also resets the rows, which stood at 3.
    DrawTextBlock(Canvas, "aaaa", Rect(8 * A, 3), used, true, 1, 0, 33);
    EXPECT_EQ(used.Rows, 0);
}

// Inputs that must end, each with the whole text laid out (or the layout
// stopped where the rules say).
struct TStressCase {
    const char* Name;
    std::string Text;
    int32_t LineNumber, TabSize;
    int32_t Width; // page width in printer pixels
    int32_t ExpectedPages; // -1: any
    int32_t ExpectedEnd;   // last PageStart entry
};

class LayoutEndsTest : public RowTest, public testing::WithParamInterface<TStressCase> {};

TEST_P(LayoutEndsTest, PageTable)
{
    const TStressCase& c = GetParam();
    // The rectangle includes its edges, so the page is Width + 1 pixels wide.
    const TPageTable t = LayoutPages(Canvas, c.Text, {0, 0, c.Width, 6000}, c.LineNumber, c.TabSize);
    if (c.ExpectedPages >= 0) {
        EXPECT_EQ(t.PageCount(), c.ExpectedPages);
    }
    // The last entry is the offset at which the layout ended, which is the text's length unless a
    // NUL or too narrow a page stopped it.
    EXPECT_EQ(t.PageStart.back(), c.ExpectedEnd);
    // Equal neighbours are allowed, since a page that takes no text ends where it starts.
    for (size_t i = 1; i < t.PageStart.size(); ++i)
        EXPECT_GE(t.PageStart[i], t.PageStart[i - 1]);
}

const std::string MegabyteLine(1 << 20, 'x');
const std::string MegabyteTabs = [] {
    std::string s;
    // 2^18 pieces of 4 bytes make 2^20 bytes, the same length as the line of letters.
    for (int i = 0; i < (1 << 18); ++i)
        s += "ab\tc";
    return s;
}();

// The NUL stands at offset 4, so the layout ends there and "cd" is not reached. Tabs dropped at
// size 0 still count as consumed, so the end is the full 2^20 there too. In the narrow case
// nothing fits, and the layout must stop after one page at offset 0 instead of adding empty pages
// for ever.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutEndsTest,
    testing::Values(TStressCase{"nul_ends_layout_with_empty_page", std::string("ab\r\n\0cd", 7), 0, 8, 4000, 2, 4},
                    TStressCase{"megabyte_line_without_break", MegabyteLine, 0, 8, 4000, -1, 1 << 20},
                    TStressCase{"megabyte_tabs_size_0", MegabyteTabs, 0, 0, 4000, -1, 1 << 20},
                    TStressCase{"megabyte_tabs_size_32", MegabyteTabs, 0, 32, 4000, -1, 1 << 20},
                    TStressCase{"megabyte_line_number_minus8", MegabyteLine, -8, 8, 4000, -1, 1 << 20},
                    TStressCase{"megabyte_line_number_8", MegabyteLine, 8, 8, 4000, -1, 1 << 20},
                    TStressCase{"too_narrow_for_kanji_stops_after_one_page", "abc\r\ndef", 0, 8, 50, 1, 0}),
    TRowName());

// Whatever the font, a row takes the longest run of whole characters whose
// tab-expanded width fits, as found by adding one character at a time; the
// bisection must find the same place. In a proportional font many a
// double-byte character is narrower than the box a lone lead byte is drawn
// as, so a prefix cut inside a character measures wider than the whole one.
struct TRowFontCase {
    const char* Name;
    const char* Family;
    bool Proportional;
};

class RowBreakFontTest : public testing::TestWithParam<TRowFontCase> {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
};

TEST_P(RowBreakFontTest, TakesTheLongestRunOfWholeCharactersThatFits)
{
    const QFont font(QString::fromUtf8(GetParam().Family), 12);
    TPrintCanvas canvas(Dpi);
    canvas.SetFont(font);
    // Qt puts another font in place of a missing one without an error. Comparing a narrow with a
    // wide letter shows whether the font in use is of the intended kind, without which the case
    // would prove little.
    ASSERT_EQ(GetParam().Proportional,
              canvas.TextWidth(std::string_view("i")) != canvas.TextWidth(std::string_view("W")))
        << QFontInfo(font).family().toStdString() << " stands in for " << GetParam().Family;
    // Proportional kana, kanji, half-width kana, narrow and wide letters,
    // punctuation and tabs.
    const std::string piece = CodePage::FromQString(
        QString::fromUtf8("iiあいのーっゃ漢字WWカタカナ\tｶﾀｶﾅ。、「」ilmw\tです"));
    std::string line;
    for (int i = 0; i < 8; ++i)
        line += piece;
    const std::string text = line + "\r\nnext";
    const int32_t kanji = canvas.TextWidth(std::string_view(Kanji));
    const int32_t h = canvas.TextHeight();
    for (const int32_t tabSize : {0, 4}) {
        // Starts at the width of one double-byte character, since a narrower row takes nothing by
        // rule and would not match the plain search. Steps of 3 pixels make the limit fall at many
        // places inside characters.
        for (int32_t avail = kanji; avail < 2000; avail += 3) {
            const size_t fit = LongestFit(canvas, line, avail, tabSize);
            // When the whole line fits, the row also consumes its CR LF, hence 2 more. "next"
            // after the break shows that the row does not run on into the following line.
            const size_t expected = fit == line.size() ? fit + 2 : fit;
            const int32_t got = DrawTextRow(canvas, text, {0, 0, avail - 1, 10 * h - 1}, true, 1, 0, tabSize, 1);
            EXPECT_EQ(static_cast<int32_t>(expected), got) << "a row of " << avail << " pixels, tab size " << tabSize;
            // Stops at the first difference; with the widths stepping by 3, one fault would
            // otherwise fill the output.
            if (static_cast<int32_t>(expected) != got)
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RowBreakFontTest,
                         testing::Values(TRowFontCase{"monospace_ms_gothic", "ＭＳ ゴシック", false},
                                         TRowFontCase{"proportional_ms_pgothic", "ＭＳ Ｐゴシック", true},
                                         TRowFontCase{"proportional_dejavu_sans", "DejaVu Sans", true}),
                         TRowName());

// Halving over the whole rest of the line would take about 20 measurements a row for 2^20 bytes
// and break the limit of 12. The search therefore has to bound its range by the row's width first.
TEST_F(RowTest, RowMeasurementsGrowWithTheLogOfTheRowNotTheLine)
{
    const std::string line(1 << 20, 'x');
    TTextUsed used;
    // Measurements is a running count that SetUp has already raised, so the difference is taken.
    const int64_t before = Canvas.Measurements();
    DrawTextBlock(Canvas, line, Rect(80 * A, 50), used, true, 1, 0, 8);
    const double perRow = static_cast<double>(Canvas.Measurements() - before) / used.Rows;
    EXPECT_EQ(used.Rows, 50);
    EXPECT_EQ(used.Chars, 50 * 80);
    EXPECT_LE(perRow, 2 + 10); // prefix and "漢", then about log2(2 x 80) halvings
}

// --- printed to PDF ----------------------------------------------------------------

class PdfTest : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    // A4 at 600 pixels per inch whose page-layout margins, the unprintable
    // strips, are 5 mm all round.
    std::unique_ptr<QPrinter> Printer(const QString& name, const QMarginsF& strips = {5, 5, 5, 5})
    {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setResolution(Dpi);
        p->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, strips, QPageLayout::Millimeter));
        p->setOutputFileName(Path(name));
        return p;
    }
    QString Path(const QString& name) const { return Dir.path() + "/" + name; }

    // PrintText with the first-start settings unless told otherwise.
    struct TArgs {
        // The margins are in hundredths of an inch from the paper's edge: 76 is 0.76 inch, or 456
        // pixels at 600 per inch.
        int32_t TabSize = 8, LineNumber = 0, Left = 76, Right = 76, Top = 76, Bottom = 92;
        int32_t Partition = 1, Gap = 32, Option = 0, Copies = 1;
    };
    // Copies stands last here, after the font, and right after the range in PrintRange. The body
    // font serves as the second font too.
    int32_t Print(QPrinter& p, const std::string& text, const TArgs& a, const QString& file = "doc.txt")
    {
        return PrintText(p, text, file, BodyFont(), a.TabSize, a.LineNumber, a.Left, a.Right, a.Top, a.Bottom,
                         a.Partition, a.Gap, a.Option, BodyFont(), a.Copies);
    }
    int32_t PrintRange(QPrinter& p, const std::string& text, const TArgs& a, int32_t from, int32_t to)
    {
        return PrintTextRange(p, text, "doc.txt", BodyFont(), a.TabSize, a.LineNumber, a.Left, a.Right, a.Top,
                              a.Bottom, a.Partition, a.Gap, a.Option, BodyFont(), from, to, a.Copies);
    }
    // Rows on one page at the first-start margins (the measuring canvas
    // gives the row height).
    int32_t RowsPerPage(QPrinter& p, const TArgs& a)
    {
        // Uses the same geometry routine as the tests that check positions, so the expected page
        // breaks follow the margins and columns given in a.
        const TPaperInfo info = GetPaperInfo(p);
        const TSheetGeometry g = SheetGeometry(info, a.Left, a.Right, a.Top, a.Bottom, a.Partition, a.Gap);
        TPrintCanvas canvas(info.LogPixelsY);
        canvas.SetFont(BodyFont());
        // H is the offset of the last pixel row included, so the height is H + 1. The division
        // drops a partial row at the bottom.
        return (g.H + 1) / canvas.TextHeight();
    }

    // Belongs to the fixture object, so each test has its own folder, and a file found there can
    // come from that test alone.
    QTemporaryDir Dir;
};

TEST_F(PdfTest, PaperInfoOfAPdfPrinterHasItsMarginsAsStrips)
{
    // Four different margins, so that two sides mixed up cannot pass.
    const auto p = Printer("x.pdf", {5, 10, 15, 20});
    const TPaperInfo info = GetPaperInfo(*p);
    EXPECT_EQ(info.LogPixelsX, Dpi);
    EXPECT_EQ(info.LogPixelsY, Dpi);
    // Qt keeps a PDF page layout in whole points.
    const double point = Dpi / 72.0;
    EXPECT_NEAR(info.OffsetLeft, 5 / 25.4 * Dpi, point);
    EXPECT_NEAR(info.OffsetTop, 10 / 25.4 * Dpi, point);
    EXPECT_NEAR(info.OffsetRight, 15 / 25.4 * Dpi, point);
    EXPECT_NEAR(info.OffsetBottom, 20 / 25.4 * Dpi, point);
    EXPECT_NEAR(info.PaperWidthMM, 210, 0.5);
    EXPECT_NEAR(info.PaperHeightMM, 297, 0.5);
    EXPECT_EQ(info.PaperWidth, info.HorzRes + info.OffsetLeft + info.OffsetRight);
    // Adding Dpi - 1 before the division rounds up: 236 pixels give (23600 + 599) / 600 = 40,
    // where plain division would give 39.
    EXPECT_EQ(info.MinTopMargin, (info.OffsetTop * 100 + Dpi - 1) / Dpi);
}

TEST_F(PdfTest, CurrentPrinterWithoutSystemPrinterIsThePdfPrinter)
{
    // The PDF printer is the fallback for a machine without a default printer, so with one present
    // there is nothing to check.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a system printer";
    const auto p = NewCurrentPrinter();
    EXPECT_EQ(p->outputFormat(), QPrinter::PdfFormat);
    const TPaperInfo info = GetPaperInfo(*p);
    EXPECT_EQ(info.LogPixelsY, 600);
    EXPECT_GT(info.HorzRes, 0);
}

struct TPrefixCase {
    const char* Name;
    int32_t LineNumber;
    // Counted from 1 through the pages of the whole job.
    int Row;
    const char* Expected;
};

class LineNumberPdfTest : public PdfTest, public testing::WithParamInterface<TPrefixCase> {};

TEST_P(LineNumberPdfTest, RowCarriesPrefix)
{
    const auto p = Printer("n.pdf");
    TArgs a;
    a.LineNumber = GetParam().LineNumber;
    std::string text;
    for (int i = 0; i < 130; ++i)
        text += "x\r\n";
    const int32_t pages = Print(*p, text, a);
    ASSERT_EQ(PdfPageCount(Path("n.pdf")), pages);
    QStringList rows;
    // The rows of the pages are joined in order, so row 123 can be looked up without knowing where
    // the page breaks fall. No option bits are set, so headers and footers cannot slip in among
    // them.
    for (int i = 1; i <= pages; ++i)
        rows += PageLines(Path("n.pdf"), i);
    ASSERT_EQ(rows.size(), 130);
    EXPECT_EQ(rows[GetParam().Row - 1].toStdString(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineNumberPdfTest,
                         testing::Values(TPrefixCase{"row123_2digits", 2, 123, "23: x"},
                                         TPrefixCase{"row12_minus4", -4, 12, "0012: x"},
                                         TPrefixCase{"row100_on_a_later_page_3digits", 3, 100, "100: x"},
                                         TPrefixCase{"row1_no_numbers", 0, 1, "x"}),
                         TRowName());

// The number counts printed rows, not lines of the text: the 200 letters take numbers 1 to 3, and
// "end" gets 4 although it is the second line.
TEST_F(PdfTest, WrappedLineTakesANumberPerRow)
{
    const auto p = Printer("w.pdf");
    TArgs a;
    a.LineNumber = 1;
    const std::string longLine(200, 'a');
    ASSERT_EQ(Print(*p, longLine + "\r\nend\r\n", a), 1);
    const QStringList rows = PageLines(Path("w.pdf"), 1);
    ASSERT_EQ(rows.size(), 4) << rows.join('|').toStdString();
    QString joined;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(rows[i].startsWith(QString("%1: a").arg(i + 1))) << rows[i].toStdString();
        // Cuts off the prefix, which at one digit is three characters. The joined rest must equal
        // the line, so no letter may be lost or doubled where a row wraps.
        joined += rows[i].mid(3);
    }
    EXPECT_EQ(joined.toStdString(), longLine);
    EXPECT_EQ(rows[3].toStdString(), "4: end");
}

struct TItemsCase {
    const char* Name;
    // Margins in hundredths of an inch; 0 is raised to the unprintable strip and leaves no room
    // for an item between the strip and the text.
    int32_t Top, Bottom;
    bool Header, Footer;
};

class HeaderFooterTest : public PdfTest, public testing::WithParamInterface<TItemsCase> {};

TEST_P(HeaderFooterTest, ItemsDrawnWhereTheyFit)
{
    const auto p = Printer("h.pdf");
    TArgs a;
    a.Option = poFileName | poDateTime | poPageNumber;
    a.Top = GetParam().Top;
    a.Bottom = GetParam().Bottom;
    ASSERT_EQ(Print(*p, "body\r\n", a, QString::fromUtf8("/some/folder/報告.txt")), 1);
    const std::vector<TWord> words = PageWords(Path("h.pdf"), 1);
    const TWord* body = FindWord(words, "body");
    ASSERT_NE(body, nullptr);
    QStringList header;
    double headerRight = 0;
    // Whatever ends above the top of "body" counts as header. Its rightmost edge is kept for the
    // check of the date and time.
    for (const TWord& w : words)
        if (w.Y1 < body->Y0) {
            header += w.Text;
            headerRight = std::max(headerRight, w.X1);
        }
    // The footer is the page number between hyphens, so page 1 prints "-1-".
    const TWord* number = FindWord(words, "-1-");
    EXPECT_EQ(!header.isEmpty(), GetParam().Header) << header.join(' ').toStdString();
    EXPECT_EQ(number != nullptr, GetParam().Footer);
    const TPaperInfo info = GetPaperInfo(*p);
    const TSheetGeometry g = SheetGeometry(info, a.Left, a.Right, a.Top, a.Bottom, 1, 32);
    if (!header.isEmpty()) {
        // The job was given a full path; the header shows the file name alone.
        EXPECT_EQ(header.front(), QString::fromUtf8("報告.txt"));
        EXPECT_NEAR(ToPixels(FindWord(words, header.front())->X0), g.L, 6);
        // The program's Japanese date and time, whatever the locale.
        const QString date = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
        EXPECT_TRUE(header.join(' ').contains(QRegularExpression(date + " \\d{1,2}:\\d{2}:\\d{2}")))
            << header.join(' ').toStdString();
        // The date and time end at the right margin.
        EXPECT_NEAR(ToPixels(headerRight), info.PaperWidth - g.R, 40);
    }
    if (number != nullptr) {
        // The number is centred under the column: the middle of its box is compared with the
        // column's left edge plus half its width.
        EXPECT_NEAR(ToPixels((number->X0 + number->X1) / 2), g.L + g.W / 2.0, 30);
        EXPECT_GT(ToPixels(number->Y0), info.PaperHeight - g.B);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderFooterTest,
                         testing::Values(TItemsCase{"first_start_margins_all_items", 76, 92, true, true},
                                         TItemsCase{"top_at_strip_no_header", 0, 92, false, true},
                                         TItemsCase{"bottom_at_strip_no_footer", 76, 0, true, false},
                                         TItemsCase{"both_at_strip_body_only", 0, 0, false, false}),
                         TRowName());

// With Option at 0, "body" must be all that the page holds, though the margins leave room for a
// header and footer.
TEST_F(PdfTest, NoOptionBitsNoItems)
{
    const auto p = Printer("o.pdf");
    ASSERT_EQ(Print(*p, "body\r\n", TArgs{}, "doc.txt"), 1);
    const QStringList rows = PageLines(Path("o.pdf"), 1);
    EXPECT_EQ(rows, QStringList{"body"});
}

struct TMarginCase {
    const char* Name;
    int32_t Left;
    double ExpectedInch; // where the text starts, from the paper's edge
};

class MarginClampPdfTest : public PdfTest, public testing::WithParamInterface<TMarginCase> {};

TEST_P(MarginClampPdfTest, TextStartsAtClampedMargin)
{
    // The left strip is 10 mm and the others 5, so a clamp that used another side's strip would
    // show.
    const auto p = Printer("m.pdf", {10, 5, 5, 5});
    TArgs a;
    a.Left = GetParam().Left;
    ASSERT_EQ(Print(*p, "MMMM\r\n", a), 1);
    const std::vector<TWord> words = PageWords(Path("m.pdf"), 1);
    const TWord* w = FindWord(words, "MMMM");
    ASSERT_NE(w, nullptr);
    // The position is checked twice: here from the box in the PDF, and below from the rendered
    // ink. The ink gets a wider tolerance because a letter may start a little inside its box.
    EXPECT_NEAR(w->X0 / 72.0, GetParam().ExpectedInch, 0.02);
    const TPageImage image = RenderPage(Path("m.pdf"), 1, Dir.path());
    EXPECT_NEAR(image.LeftmostInk() / double(Dpi), GetParam().ExpectedInch, 0.05);
}

// 10 mm are 0.39 inch, so margins of 0 and 20 hundredths are both raised to it; 500 is cut to the
// limit of 300, which is 3 inches.
INSTANTIATE_TEST_SUITE_P(Cases, MarginClampPdfTest,
                         testing::Values(TMarginCase{"zero_raised_to_10mm_strip", 0, 0.39},
                                         TMarginCase{"inside_strip_raised", 20, 0.39},
                                         TMarginCase{"one_inch_kept", 100, 1.0},
                                         TMarginCase{"500_lowered_to_300", 500, 3.0}),
                         TRowName());

struct TPartitionCase {
    const char* Name;
    int32_t From, To;
    int32_t Expected;
    std::vector<int> ColumnPages; // page shown in column 0, 1, 2; 0 for empty
};

class PartitionRangeTest : public PdfTest, public testing::WithParamInterface<TPartitionCase> {};

TEST_P(PartitionRangeTest, OneSheetWithTheRangesPages)
{
    const auto p = Printer("p.pdf");
    TArgs a;
    a.Partition = 3;
    const int rows = RowsPerPage(*p, a);
    // Nine pages of text fill three sheets of three columns, so both ranges lie on the second
    // sheet with text before and after them.
    const std::string text = NumberedLines(1, rows * 9);
    // The result counts text pages, not sheets: two pages come back although one sheet is printed.
    ASSERT_EQ(PrintRange(*p, text, a, GetParam().From, GetParam().To), GetParam().Expected);
    ASSERT_EQ(PdfPageCount(Path("p.pdf")), 1);

    const TPaperInfo info = GetPaperInfo(*p);
    const TSheetGeometry g = SheetGeometry(info, a.Left, a.Right, a.Top, a.Bottom, 3, a.Gap);
    const std::vector<TWord> words = PageWords(Path("p.pdf"), 1);
    const TPageImage image = RenderPage(Path("p.pdf"), 1, Dir.path());
    for (int c = 0; c < 3; ++c) {
        // Columns repeat at a distance of one column width plus the gap.
        const double left = g.L + c * (g.W + g.PartitionGap);
        QStringList inColumn;
        for (const TWord& w : words)
            if (ToPixels(w.X0) >= left - 2 && ToPixels(w.X0) < left + g.W)
                inColumn += w.Text;
        const int page = GetParam().ColumnPages[c];
        SCOPED_TRACE("column " + std::to_string(c));
        // Checked on the image as well as in the words, so a line or mark drawn into an empty
        // column would be caught too.
        EXPECT_EQ(image.InkIn(static_cast<int>(left), static_cast<int>(left + g.W)), page != 0);
        if (page == 0) {
            EXPECT_TRUE(inColumn.isEmpty()) << inColumn.join(' ').toStdString();
            continue;
        }
        ASSERT_EQ(inColumn.size(), rows);
        // Page n starts at row (n - 1) * rows + 1: with 60 rows a page, page 4 would run from
        // L0181 to L0240.
        EXPECT_EQ(inColumn.front().toStdString(), Format("L%04d", (page - 1) * rows + 1));
        EXPECT_EQ(inColumn.back().toStdString(), Format("L%04d", page * rows));
    }
}

// A page keeps the column it has when the whole text is printed, which is (page - 1) % 3. Page 4
// therefore starts in column 0, while a range from page 5 leaves column 0 empty.
INSTANTIATE_TEST_SUITE_P(Cases, PartitionRangeTest,
                         testing::Values(TPartitionCase{"pages_4_to_5_third_column_empty", 4, 5, 2, {4, 5, 0}},
                                         TPartitionCase{"pages_5_to_6_first_column_empty", 5, 6, 2, {0, 5, 6}}),
                         TRowName());

TEST_F(PdfTest, TwoCopiesAreCollated)
{
    const auto p = Printer("c.pdf");
    TArgs a;
    a.Copies = 2;
    const int rows = RowsPerPage(*p, a);
    // Three rows more than a page holds make two pages. The result stays 2 although four paper
    // pages come out, so copies are not counted in it.
    ASSERT_EQ(Print(*p, NumberedLines(1, rows + 3), a), 2);
    ASSERT_EQ(PdfPageCount(Path("c.pdf")), 4);
    // Collated means 1, 2, 1, 2; printing each page twice in a row would put L0001 first and
    // second.
    const std::vector<std::string> expected{"L0001", Format("L%04d", rows + 1), "L0001", Format("L%04d", rows + 1)};
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(PageLines(Path("c.pdf"), i).value(0).toStdString(), expected[static_cast<size_t>(i - 1)])
            << "paper page " << i;
}

// A range that ends past the text ends with it: no empty paper comes out,
// and a range that starts past it prints nothing.
struct TRangeEndCase {
    const char* Name;
    int32_t Partition;
    int32_t From, To;
    int32_t Expected;
    std::vector<QString> Footers; // per paper page; none: no PDF at all
};

class RangePastTheTextTest : public PdfTest, public testing::WithParamInterface<TRangeEndCase> {};

TEST_P(RangePastTheTextTest, StopsAtTheLastPage)
{
    const TRangeEndCase& c = GetParam();
    const auto p = Printer("r.pdf");
    TArgs a;
    a.Option = poPageNumber;
    a.Partition = c.Partition;
    const int rows = RowsPerPage(*p, a);
    // Three pages of text.
    ASSERT_EQ(PrintRange(*p, NumberedLines(1, 2 * rows + 3), a, c.From, c.To), c.Expected);
    // No footers means that no file may exist either: a job without pages must not even be
    // started.
    if (c.Footers.empty()) {
        EXPECT_FALSE(QFile::exists(Path("r.pdf")));
        return;
    }
    ASSERT_EQ(PdfPageCount(Path("r.pdf")), static_cast<int>(c.Footers.size()));
    for (int i = 1; i <= static_cast<int>(c.Footers.size()); ++i) {
        // Keeps the page numbers alone and drops the rows of text, which have no hyphens.
        QStringList footers = PageLines(Path("r.pdf"), i).filter(QRegularExpression("^-\\d+-$"));
        EXPECT_EQ(footers.join(' ').toStdString(), c.Footers[static_cast<size_t>(i - 1)].toStdString())
            << "paper page " << i;
    }
}

// In two columns, page 2 belongs in the right column of the first sheet and page 3 in the left of
// the second. The range from 2 thus gives two sheets with one number each, and nothing for pages 4
// to 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangePastTheTextTest,
    testing::Values(TRangeEndCase{"pages_2_to_4_of_3", 1, 2, 4, 2, {"-2-", "-3-"}},
                    TRangeEndCase{"pages_1_to_99999_of_3", 1, 1, 99999, 3, {"-1-", "-2-", "-3-"}},
                    TRangeEndCase{"two_columns_pages_2_to_9_of_3", 2, 2, 9, 2, {"-2-", "-3-"}},
                    TRangeEndCase{"from_page_4_of_3_prints_nothing", 1, 4, 6, 0, {}}),
    TRowName());

TEST_F(PdfTest, TabsExpandFromTheStartOfEachRow)
{
    const auto p = Printer("t.pdf");
    TArgs a;
    a.TabSize = 4;
    const TPaperInfo info = GetPaperInfo(*p);
    const TSheetGeometry g = SheetGeometry(info, a.Left, a.Right, a.Top, a.Bottom, 1, a.Gap);
    TPrintCanvas canvas(Dpi);
    canvas.SetFont(BodyFont());
    const int32_t cell = canvas.TextWidth(std::string_view("a"));
    // Whole cells in a row; W + 1 is the width, as W is the offset of the last pixel included.
    const int32_t perRow = (g.W + 1) / cell;
    ASSERT_NE(perRow % 4, 3) << "the test needs a row length that tells the grids apart";
    // Row 1: "\tX"; row 2: perRow letters; row 3, the continuation: "b\tY".
    ASSERT_EQ(Print(*p, "\tX\r\n" + std::string(static_cast<size_t>(perRow), 'a') + "b\tY\r\n", a), 1);
    const std::vector<TWord> words = PageWords(Path("t.pdf"), 1);
    const TWord* x = FindWord(words, "X");
    const TWord* y = FindWord(words, "Y");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_NEAR(ToPixels(x->X0) - g.L, 4 * cell, 6);
    // "b" takes one column and the tab fills three up to the stop at 4, so Y stands right below X.
    // This holds because the continuation row counts its columns from 0 again.
    EXPECT_NEAR(ToPixels(y->X0) - g.L, 4 * cell, 6);
    // Y has to lie wholly below X, or it would not be on a later row.
    EXPECT_GT(y->Y0, x->Y1);
}

struct TRefusedCase {
    const char* Name;
    // From and To both 0 stand for a print without a range.
    int32_t TabSize, LineNumber, Partition, Gap, Copies, From, To;
};

class RefusedArgumentsTest : public PdfTest, public testing::WithParamInterface<TRefusedCase> {};

TEST_P(RefusedArgumentsTest, ReturnZeroAndTouchNoPrinter)
{
    const TRefusedCase& c = GetParam();
    const auto p = Printer("bad.pdf");
    TArgs a;
    a.TabSize = c.TabSize;
    a.LineNumber = c.LineNumber;
    a.Partition = c.Partition;
    a.Gap = c.Gap;
    a.Copies = c.Copies;
    // A refusal is told by the result 0, not by an exception, and it has to come before the
    // printer is started, since no file may appear.
    EXPECT_EQ(c.From == 0 && c.To == 0 ? Print(*p, "text\r\n", a) : PrintRange(*p, "text\r\n", a, c.From, c.To), 0);
    EXPECT_FALSE(QFile::exists(Path("bad.pdf")));
}

// Each case spoils one argument, or the order of the range, and keeps the rest valid, so a 0 can
// have no other cause. The values lie just outside the limits, such as 33 for a tab size whose
// largest value is 32.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedArgumentsTest,
                         testing::Values(TRefusedCase{"copies_0", 8, 0, 1, 32, 0, 0, 0},
                                         TRefusedCase{"copies_1001", 8, 0, 1, 32, 1001, 0, 0},
                                         TRefusedCase{"tab_size_minus1", -1, 0, 1, 32, 1, 0, 0},
                                         TRefusedCase{"tab_size_33", 33, 0, 1, 32, 1, 0, 0},
                                         TRefusedCase{"line_number_9", 8, 9, 1, 32, 1, 0, 0},
                                         TRefusedCase{"line_number_minus9", 8, -9, 1, 32, 1, 0, 0},
                                         TRefusedCase{"partition_0", 8, 0, 0, 32, 1, 0, 0},
                                         TRefusedCase{"partition_257", 8, 0, 257, 32, 1, 0, 0},
                                         TRefusedCase{"gap_minus1", 8, 0, 1, -1, 1, 0, 0},
                                         TRefusedCase{"gap_1025", 8, 0, 1, 1025, 1, 0, 0},
                                         TRefusedCase{"range_from_0", 8, 0, 1, 32, 1, -0, 3},
                                         TRefusedCase{"range_to_before_from", 8, 0, 1, 32, 1, 3, 2}),
                         TRowName());

// Empty text is no error, but it has no pages, so the job is not started and no file is made.
TEST_F(PdfTest, EmptyTextPrintsNothing)
{
    const auto p = Printer("e.pdf");
    EXPECT_EQ(Print(*p, "", TArgs{}), 0);
    EXPECT_FALSE(QFile::exists(Path("e.pdf")));
}

// A page that cannot take one character would print the header alone and
// lose the text: the job is refused before anything is printed, and says why.
struct TTooSmallCase {
    const char* Name;
    QSizeF PaperMM;
    int32_t Partition, Gap, LineNumber;
    // A piece of the message that names the cause: column width, line number or column height.
    const char* Says; // nullptr: the page takes the text
};

class PageTooSmallTest : public PdfTest, public testing::WithParamInterface<TTooSmallCase> {};

TEST_P(PageTooSmallTest, RefusedBeforeAnythingIsPrinted)
{
    const TTooSmallCase& c = GetParam();
    const auto p = Printer("small.pdf");
    // Replaces the A4 layout set by Printer and keeps the strips at 5 mm.
    p->setPageLayout(QPageLayout(QPageSize(c.PaperMM, QPageSize::Millimeter), QPageLayout::Portrait,
                                 QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
    TArgs a;
    a.Partition = c.Partition;
    a.Gap = c.Gap;
    a.LineNumber = c.LineNumber;
    a.Option = poFileName | poDateTime | poPageNumber;
    // Lines of two digits, which a row two half-width characters wide holds.
    std::string text;
    for (int i = 1; i <= 50; ++i)
        text += Format("%02d\r\n", i);
    if (c.Says == nullptr) {
        const int32_t pages = Print(*p, text, a);
        ASSERT_GT(pages, 0);
        QStringList rows;
        for (int i = 1; i <= PdfPageCount(Path("small.pdf")); ++i)
            rows += PageLines(Path("small.pdf"), i);
        // The last line shows that the narrow columns lost nothing on the way to the end of the
        // text.
        EXPECT_TRUE(rows.join(' ').contains(QRegularExpression("\\b50\\b"))) << "the text's last line is printed";
        return;
    }
    // The entry points have to refuse alike, CountPages included, or a page count could be shown
    // for a job that then fails. The lambdas drop the results, so calls with different uses fit
    // one type.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"PrintText", [&] { Print(*p, text, a); }},
        {"PrintTextRange", [&] { PrintRange(*p, text, a, 1, 3); }},
        {"CountPages", [&] {
             CountPages(*p, text, BodyFont(), a.TabSize, a.LineNumber, a.Left, a.Right, a.Top, a.Bottom,
                        a.Partition, a.Gap);
         }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            // Records the failure without leaving the loop, so the other calls are still tried.
            ADD_FAILURE() << name << " took a page too small for one character";
        } catch (const EPageTooSmall& e) {
            EXPECT_NE(e.Message().find(c.Says), std::string::npos) << name << ": " << e.Message();
            // Besides the cause, the message has to say that printing is impossible.
            EXPECT_NE(e.Message().find("印刷できません"), std::string::npos) << name << ": " << e.Message();
        }
        EXPECT_FALSE(QFile::exists(Path("small.pdf"))) << name << " printed";
    }
}

// An eight-digit prefix is ten characters, which is why thirty columns fail with line numbers and
// fit without. On the low paper the margins take 1.68 inches, or 42.7 of its 45 mm, and the 2.3 mm
// left are less than a 12 point row, about 4.2 mm.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageTooSmallTest,
    testing::Values(TTooSmallCase{"sixty_columns_narrower_than_a_kanji", {210, 297}, 60, 32, 0, "1段の幅"},
                    TTooSmallCase{"256_columns_without_gaps", {210, 297}, 256, 0, 0, "1段の幅"},
                    TTooSmallCase{"thirty_columns_and_8_digit_line_numbers", {210, 297}, 30, 32, 8, "行番号"},
                    TTooSmallCase{"thirty_columns_without_line_numbers_fit", {210, 297}, 30, 32, 0, nullptr},
                    TTooSmallCase{"paper_lower_than_one_row", {80, 45}, 1, 32, 0, "1段の高さ"}),
    TRowName());

TEST_F(PdfTest, MegabyteLineAndNulPrint)
{
    const auto p = Printer("big.pdf");
    TArgs a;
    a.LineNumber = -8;
    a.TabSize = 32;
    // The NUL and "tail" are built with a length of 5 so that the NUL gets into the text. The line
    // before it has no break, so its pages come from wrapping alone.
    const int32_t pages = Print(*p, std::string(1 << 20, 'x') + std::string("\0tail", 5), a);
    EXPECT_GT(pages, 100);
    // The returned count has to match the paper, as there is one column and one copy.
    EXPECT_EQ(PdfPageCount(Path("big.pdf")), pages);
}

TEST_F(PdfTest, JobThatCannotStartRaises)
{
    const auto p = Printer("x.pdf");
    // The folder does not exist, so the PDF cannot be opened. Unlike a refused argument, which
    // returns 0, a job that fails to start has to throw, or the caller could not tell it from a
    // job with nothing to print.
    p->setOutputFileName(Path("no/such/folder/x.pdf"));
    EXPECT_THROW(Print(*p, "text\r\n", TArgs{}), Exception);
}
