// Texts given in parts: the reader that joins them, the layout over them,
// and real PDF output of a text in parts read back with pdftotext, against
// the same text held whole.
#include "platform/Fonts.h"
#include "platform/Printer.h"
#include "platform/SysUtils.h"
#include "print/PrintTxt.h"
#include "NamedRows.h"
#include "print/PdfReadBack.h"

#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ::PrintTo;

// The measuring canvas and the PDF printers both use this resolution, so a 12 point font is 100
// pixels high on either (12 / 72 * 600).
constexpr int32_t Dpi = 600;

// Font metrics and QPrinter need a QApplication, and a process can hold only one, so an existing
// instance is reused. The object made here lives until the process ends.
void EnsureApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    // QApplication keeps a reference to argc and the argv pointer for its whole life, so these
    // have to be static; locals would dangle once this function returns.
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

// A text in the given parts; counts how often a part is read.
class TParts final : public TPrintText {
public:
    explicit TParts(std::vector<std::string> Parts) : FParts(std::move(Parts)) {}
    int64_t PartCount() const override { return static_cast<int64_t>(FParts.size()); }
    std::string Part(int64_t Index) const override
    {
        ++Reads;
        // at() throws std::out_of_range for an index outside the parts, so a reader that runs past
        // the end fails the test instead of reading stray memory.
        return FParts.at(static_cast<size_t>(Index));
    }
    std::string Joined() const
    {
        std::string s;
        for (const std::string& p : FParts)
            s += p;
        return s;
    }
    // Feeds the bound on what the reader may hold; 0 when there are no parts.
    size_t LargestPart() const
    {
        size_t n = 0;
        for (const std::string& p : FParts)
            n = std::max(n, p.size());
        return n;
    }
    // Mutable because Part is const and still has to count.
    mutable int64_t Reads = 0;

private:
    std::vector<std::string> FParts;
};

// Text cut every `size` bytes (the last part shorter).
std::vector<std::string> Cut(const std::string& text, size_t size)
{
    std::vector<std::string> parts;
    // size has to be above 0, or i would not advance. Ten bytes cut by 4 give parts of 4, 4 and 2,
    // since substr stops at the end; an empty text gives no parts.
    for (size_t i = 0; i < text.size(); i += size)
        parts.push_back(text.substr(i, size));
    return parts;
}

// Rows count from 1 and end in CR LF, so a count of 2 with "row " gives "row 1" and "row 2" with
// their breaks, 14 bytes.
std::string Lines(int count, const std::string& prefix)
{
    std::string s;
    for (int i = 1; i <= count; ++i)
        s += prefix + std::to_string(i) + "\r\n";
    return s;
}

// ---- the reader -----------------------------------------------------------------------

TEST(TextReader, GivesEveryRangeOfTheJoinedTextHoldingAFewPartsAtATime)
{
    // 9 rows of 7 bytes, 90 of 8 and 301 of 9 make 3492 bytes, which is 36 parts of 97 or 7 parts
    // of 500.
    const std::string text = Lines(400, "row ");
    struct Case {
        const char* name;
        std::vector<std::string> parts;
    } cases[] = {
        {"one part", {text}},
        {"parts of one byte", Cut(text, 1)},
        {"parts of 97 bytes", Cut(text, 97)},
        {"empty parts between", [&] {
             std::vector<std::string> p;
             for (const std::string& s : Cut(text, 500)) {
                 p.push_back(s);
                 // An empty part follows each piece, the last one included, so the reader has to
                 // step over parts that add no bytes.
                 p.emplace_back();
             }
             return p;
         }()},
    };
    // The fixed seed makes a failure repeatable. The cases share the generator, so they get
    // different random reads.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        const TParts parts(c.parts);
        TTextReader reader(parts);
        // Forward as the layout reads, then backward and at random as the
        // sheets are drawn.
        std::vector<std::pair<int64_t, size_t>> reads;
        // Each read overlaps the one before by 400 bytes, so bytes already handed out are asked
        // for again; the last two reads run past the end.
        for (int64_t at = 0; at < static_cast<int64_t>(text.size()); at += 300)
            reads.emplace_back(at, 700);
        // Starts at the very end, where an empty string is due, and steps back to offsets whose
        // parts the reader may have let go.
        for (int64_t at = static_cast<int64_t>(text.size()); at >= 0; at -= 1111)
            reads.emplace_back(at, 50);
        // Offsets reach up to 9 bytes past the end, and lengths run from 0 to 899.
        for (int i = 0; i < 200; ++i)
            reads.emplace_back(random() % (text.size() + 10), random() % 900);
        size_t longest = 0;
        for (const auto& [at, length] : reads) {
            longest = std::max(longest, length);
            // substr throws for a start beyond the end, hence the test before it.
            const std::string expected = static_cast<size_t>(at) < text.size() ? text.substr(static_cast<size_t>(at), length) : "";
            ASSERT_EQ(expected, std::string(reader.Read(at, length))) << c.name << " at " << at << " for " << length;
            // A range can start inside one part and end inside another, so one part's length is
            // allowed at either side. With parts of one byte, the first read of 700 may leave 702
            // of the 3492 bytes held.
            EXPECT_LE(reader.HeldBytes(), longest + 2 * parts.LargestPart()) << c.name << " at " << at;
        }
        // Parts fetched again for the backward and random reads must not be counted twice.
        EXPECT_EQ(static_cast<int64_t>(c.parts.size()), reader.PartsSeen()) << c.name;
    }
}

TEST(TextReader, ACancelStopsTheReadWithEAbort)
{
    // 792 bytes make 16 parts. The first read needs part 1 alone; the second wants the whole text
    // but gets the answer false at part 3, so heard stops at 3.
    const TParts parts(Cut(Lines(100, "row "), 50));
    TTextReader reader(parts);
    int64_t heard = 0;
    reader.OnPart = [&](int64_t seen, int64_t count) {
        ++heard;
        EXPECT_EQ(parts.PartCount(), count);
        EXPECT_EQ(heard, seen) << "each part is heard of once, in order";
        return seen < 3;
    };
    EXPECT_EQ("row 1\r\n", std::string(reader.Read(0, 7)));
    EXPECT_THROW(reader.Read(0, 1000), EAbort);
    EXPECT_EQ(3, heard);
}

// ---- the layout -----------------------------------------------------------------------

struct TPartsCase {
    const char* Name;
    std::string Text;
    size_t PartSize;
    // 0 for no numbers; a negative digit count pads with zeros, a positive one with blanks.
    int32_t LineNumber;
    int32_t Width; // printer pixels
};

class PartsLayoutTest : public testing::TestWithParam<TPartsCase> {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
};

TEST_P(PartsLayoutTest, PagesAreThoseOfTheJoinedText)
{
    const TPartsCase& c = GetParam();
    TPrintCanvas canvas(Dpi);
    canvas.SetFont(BodyFont());
    // The bottom edge belongs to the rectangle, so this is a page of exactly 20 rows.
    const TRect rect{0, 0, c.Width, 20 * canvas.TextHeight() - 1};
    const TPageTable whole = LayoutPages(canvas, c.Text, rect, c.LineNumber, 8);
    const TParts parts(Cut(c.Text, c.PartSize));
    TTextReader reader(parts);
    const TPageTable inParts = LayoutPages(canvas, reader, rect, c.LineNumber, 8);
    EXPECT_EQ(whole.PageStart, inParts.PageStart);
    EXPECT_EQ(whole.PageLine, inParts.PageLine);
    // The sheets read each page again: from any page on, the same pages.
    if (whole.PageCount() > 2) {
        // Starting again at page k takes both its offset and its line number. The offsets that
        // come back count from the start of the text, not from page k, so they compare directly
        // with the tail of the first table.
        const int32_t k = whole.PageCount() / 2;
        const TPageTable rest = LayoutPages(canvas, reader, rect, c.LineNumber, 8, 0,
                                            whole.PageStart[static_cast<size_t>(k)],
                                            whole.PageLine[static_cast<size_t>(k)]);
        EXPECT_EQ(std::vector<int64_t>(whole.PageStart.begin() + k, whole.PageStart.end()), rest.PageStart);
    }
}

const std::string LongLines = [] {
    std::string s;
    // Lengths grow from 700 to 1077 letters, so the row ends fall at changing places against the
    // part ends.
    for (int i = 0; i < 30; ++i)
        s += std::string(700 + 13 * i, 'x') + "\r\n";
    return s;
}();
// "漢字" in Shift-JIS, rows of it wrapped, each line after the first
// starting after an odd CR LF count, so characters stand at odd and even offsets.
const std::string Kanji = [] {
    std::string k;
    // The break at i = 70 is CR LF, the one at i = 141 a lone LF. Two lines of 280 bytes and 3
    // bytes of breaks put the third line at offset 563, an odd one.
    for (int i = 0; i < 6000; ++i)
        k += (i % 71 == 70) ? std::string(i % 2 == 0 ? "\r\n" : "\n") : std::string("\x8A\xBF\x8E\x9A");
    return k;
}();

// The part sizes place the cuts: "a1" with its CR LF is 4 bytes, so parts of 3 split the pair, and
// parts of 7 split two-byte characters. The text with a NUL is built with an explicit length, as a
// plain literal would end there; its NUL stands at byte 1692, in the last of 52 parts.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartsLayoutTest,
    testing::Values(
        TPartsCase{"short_lines_in_parts_of_one_byte", Lines(300, "row "), 1, 0, 4000},
        TPartsCase{"short_lines_numbered_in_parts_of_100", Lines(3000, "row "), 100, -6, 4000},
        TPartsCase{"rows_wrapped_across_parts_of_64", LongLines, 64, 0, 3000},
        TPartsCase{"rows_wrapped_numbered_across_parts_of_1000", LongLines, 1000, 8, 3000},
        TPartsCase{"crlf_pairs_cut_between_parts", Lines(500, "a"), 3, 0, 4000},
        TPartsCase{"double_byte_characters_cut_between_parts", Kanji, 7, 4, 2500},
        TPartsCase{"tabs_across_parts", [] {
                       std::string s;
                       for (int i = 0; i < 400; ++i)
                           s += "a\tbb\tccc\t" + std::to_string(i) + "\t";
                       return s;
                   }(),
                   5, 0, 3000},
        TPartsCase{"nul_in_a_later_part_ends_the_text", Lines(200, "row ") + std::string("\0after", 6), 33, 0, 4000}),
    TRowName());

// ---- printing -------------------------------------------------------------------------

class PartsPdfTest : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    std::unique_ptr<QPrinter> Printer(const QString& name)
    {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setResolution(Dpi);
        p->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {5, 5, 5, 5},
                                     QPageLayout::Millimeter));
        p->setOutputFileName(Path(name));
        return p;
    }
    QString Path(const QString& name) const { return Dir.path() + "/" + name; }
    // The header without the time: two jobs compared with each other may
    // start in different seconds.
    int32_t Print(QPrinter& p, const TPrintText& text, const TPrintProgress& progress = {})
    {
        // Two columns a sheet with row numbers of five digits; poDateTime is the option bit left
        // out.
        return PrintText(p, text, "doc.txt", BodyFont(), 8, 5, 76, 76, 76, 92, 2, 32, poFileName | poPageNumber,
                         BodyFont(), 1, progress);
    }
    // Removed with its files when the fixture is destroyed, so each test starts with an empty
    // folder.
    QTemporaryDir Dir;
};

TEST_F(PartsPdfTest, ManyPartsPrintAsTheJoinedTextWithProgress)
{
    // Rows numbered on across the parts, long lines wrapped over their ends.
    std::string text;
    for (int i = 1; i <= 900; ++i)
        text += "row " + std::to_string(i) + (i % 7 == 0 ? std::string(300, 'w') : std::string()) + "\r\n";
    const TParts parts(Cut(text, 211));
    const TStringText whole(text);
    const auto a = Printer("parts.pdf");
    std::vector<std::pair<int64_t, int64_t>> heard;
    const int32_t pages = Print(*a, parts, [&](int64_t done, int64_t total) {
        heard.emplace_back(done, total);
        return true;
    });
    const auto b = Printer("whole.pdf");
    EXPECT_EQ(Print(*b, whole), pages);
    // More than four pages in two columns means at least three sheets.
    ASSERT_GT(pages, 4);
    // The -layout switch keeps the placing of text on the sheet, so a shifted row or column shows
    // up as a difference too.
    EXPECT_EQ(::Run("pdftotext", {"-layout", Path("whole.pdf"), "-"}),
              ::Run("pdftotext", {"-layout", Path("parts.pdf"), "-"}));
    ASSERT_FALSE(heard.empty());
    for (size_t i = 1; i < heard.size(); ++i)
        EXPECT_LE(heard[i - 1].first, heard[i].first) << "progress never goes back";
    // The total counts the parts twice, once for laying out the pages and once for sending the
    // sheets.
    EXPECT_EQ(2 * parts.PartCount(), heard.back().second);
    EXPECT_EQ(heard.back().second, heard.back().first) << "the job ends at the whole";
}

TEST_F(PartsPdfTest, ACancelledJobPrintsNothingAndLeavesNoFile)
{
    // 18893 bytes make 63 parts, so a cancel after 65 steps falls beyond the 63 of the layout.
    const TParts parts(Cut(Lines(2000, "row "), 300));
    struct Case {
        const char* name;
        int64_t cancelAfter; // progress steps answered true
    } cases[] = {
        {"while the pages are laid out", 3},
        {"while the sheets are sent", parts.PartCount() + 2},
    };
    for (const Case& c : cases) {
        const auto p = Printer("cancelled.pdf");
        // The callback answers true cancelAfter times and then false: with 3, the fourth call
        // cancels and a fifth must not come.
        int64_t steps = 0;
        EXPECT_THROW(Print(*p, parts, [&](int64_t, int64_t) { return ++steps <= c.cancelAfter; }), EAbort) << c.name;
        EXPECT_EQ(c.cancelAfter + 1, steps) << c.name << ": nothing runs on after the cancel";
        EXPECT_FALSE(QFile::exists(Path("cancelled.pdf"))) << c.name;
    }
}

} // namespace
