// The wrapped lines the edit control counts without the widget's layout,
// against the lines the widget itself lays out, on the offscreen platform.
#include "platform/CodePage.h"
#include "platform/RichEdit.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Puts one edit control alone in a window and reads its line starts two ways, through the widget's
// text layout and through the control's own counting. Both readings end up as byte positions in
// the text, so Difference can compare them entry by entry.
class RichEditWrap : public testing::Test {
protected:
    // The window becomes the control's parent and deletes it, so nothing here frees the reference.
    // The window member has to stay declared before edit, because this initializer already uses
    // it.
    RichEditWrap() : edit(*new TRichEdit(&window))
    {
        auto* layout = new QVBoxLayout(&window);
        // Without margins the control is exactly as wide as the window, which SetWidth counts on
        // when it resizes the window to reach a viewport width.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&edit);
    }

    void SetUp() override
    {
        window.resize(400, 300);
        QFont f(QString::fromUtf8("ＭＳ ゴシック"));
        f.setFamilies({"IPAGothic"});
        f.setPointSize(12);
        f.setStyleHint(QFont::Monospace);
        edit.setFont(f);
        edit.SetWordWrap(true);
        window.show();
        // SetWidth later measures the control against its viewport, so the window has to be on
        // screen with real sizes first. A failure here ends the set-up, and the test body does not
        // run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The viewport `cells` half-width characters wide, and more pixels.
    void SetWidth(double cells, int pixels = 0)
    {
        // Whatever the control keeps around its viewport is measured and added back. The cell is
        // the advance of '0' in the present font, so the font must be set before this is called.
        // At an advance of 8 pixels, 4.5 cells ask for 36 pixels; a broken product is cut to whole
        // pixels.
        const int frame = edit.width() - edit.viewport()->width();
        const double cell = QFontMetricsF(edit.font()).horizontalAdvance('0');
        window.resize(static_cast<int>(cells * cell) + frame + pixels + 8, 300);
        // The resize reaches the control through the layout's events, so they are handled before a
        // caller sets the text.
        QApplication::processEvents();
    }

    // The byte positions where the widget's own layout starts each line,
    // every paragraph laid out.
    std::vector<int> WidgetLineStarts()
    {
        std::vector<int> starts;
        for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
            // The rectangle itself is dropped. It is asked for so that the block is laid out
            // before its lines are read below.
            edit.document()->documentLayout()->blockBoundingRect(b);
            const QTextLayout* layout = b.layout();
            // A block that reports no lines still counts as one, so that an empty paragraph adds
            // its start to the list.
            const int lines = std::max(1, layout->lineCount());
            for (int k = 0; k < lines; ++k)
                starts.push_back(edit.BytePosition(b.position() + (k == 0 ? 0 : layout->lineAt(k).textStart())));
        }
        return starts;
    }

    std::vector<int> CountedLineStarts()
    {
        std::vector<int> starts;
        const int lines = edit.LineCount();
        for (int k = 0; k < lines; ++k)
            starts.push_back(edit.LineIndex(k));
        return starts;
    }

    // Empty when the counted lines are the widget's; else where they part,
    // with the shown text around that place.
    std::string Difference(const std::string& text)
    {
        // Two checks feed one message: CountLines on the bare text against the control's count,
        // then the two lists of starts. The result is empty only when both agree.
        const std::vector<int> widget = WidgetLineStarts();
        const std::vector<int> counted = CountedLineStarts();
        std::ostringstream out;
        const int viaCount = edit.CountLines(text);
        if (viaCount != edit.LineCount())
            out << "the text counted apart has " << viaCount << " lines, the control " << edit.LineCount() << "; ";
        if (widget == counted)
            return out.str();
        // Stops at the first entry that differs, or at the end of the shorter list. With {0, 5,
        // 10} in the widget and {0, 5} counted, k is 2 and the message gives 10 against -1, the
        // mark for a line that one side lacks.
        size_t k = 0;
        while (k < widget.size() && k < counted.size() && widget[k] == counted[k])
            ++k;
        out << "the widget has " << widget.size() << " lines, counted " << counted.size() << "; line " << k
            << " starts at byte " << (k < widget.size() ? widget[k] : -1) << " in the widget, at "
            << (k < counted.size() ? counted[k] : -1) << " counted";
        // Entry k - 1 was equal in both lists, so it exists and is a common start. The quoted text
        // begins there and is held to 400 bytes.
        const int from = k > 0 ? widget[k - 1] : 0;
        const int to = std::min<int>(static_cast<int>(text.size()), from + 400);
        out << "; the text from the line before: \""
            << CodePage::ToQString(text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from))).toStdString()
            << "\"";
        return out.str();
    }

    QWidget window;
    TRichEdit& edit;
};

// Pieces of the texts the views show: words, blanks and runs of them, tabs,
// half-width katakana with their voiced sound marks, full-width Japanese and
// its blank, Greek and Cyrillic, the binary notation, undecodable pairs and
// lone lead bytes, line ends of every kind.
std::string RandomPiece(std::mt19937& rng)
{
    static const char* const pieces[] = {
        "word",       "a",          " ",          "  ",          "\t",         "\t\t",
        "\xB6\xDE",   "\xCA\xDF",   "\xB1\xB2\xB3", "\xDE",      "\x82\xA0\x82\xA2", "\x88\x9F",
        "\x81\x40",   "\x83\xBF",   "\x84\x40",   "~00~",        "~0000FF7F~", "\x81\x20",
        "\xF0\x40",   "\x85\x40",   "1.5",        "\r\n",        "\n",         "\r",
    };
    // Of the 40 kinds, 0 to 23 index the table directly, so this bound and the table's 24 entries
    // must change together. The rest are runs: blanks, binary notation, one repeated letter and
    // kanji.
    const int kind = static_cast<int>(rng() % 40);
    if (kind < 24)
        return pieces[kind];
    if (kind < 28)
        return std::string(rng() % 150 + 1, ' ');
    if (kind < 30) {
        std::string run = "~";
        for (int n = static_cast<int>(rng() % 600); n > 0; --n)
            run += "0123456789ABCDEF"[rng() % 16];
        return run + "~";
    }
    if (kind < 32)
        return std::string(rng() % 120 + 1, static_cast<char>('a' + rng() % 26));
    // Up to 39 characters with lead bytes 0x88 to 0x8F and trail bytes 0x9F to 0xF8. A count of
    // zero gives an empty piece, which callers have to bear.
    std::string kanji;
    for (int n = static_cast<int>(rng() % 40); n > 0; --n) {
        kanji += static_cast<char>(0x88 + rng() % 8);
        kanji += static_cast<char>(0x9F + rng() % 90);
    }
    return kanji;
}

// The seed is printed whether it was drawn or given, so that a failed run can be repeated. A
// variable that does not start with a number makes stoul throw, and the test fails instead of
// running on some other seed.
unsigned TestSeed()
{
    const unsigned seed = qEnvironmentVariableIsSet("KOBARU_TEST_SEED")
                              ? static_cast<unsigned>(std::stoul(qEnvironmentVariable("KOBARU_TEST_SEED").toStdString()))
                              : std::random_device{}();
    std::cout << "random seed " << seed << " (KOBARU_TEST_SEED=" << seed << " plays it again)\n";
    return seed;
}

} // namespace

// One generator runs through all rounds, so a failing round comes back only by replaying the seed
// from round 0.
TEST_F(RichEditWrap, CountedLinesAreTheWidgetsForRandomTextsWidthsAndTabs)
{
    std::mt19937 rng(TestSeed());
    for (int round = 0; round < 60; ++round) {
        std::string text;
        const int pieces = static_cast<int>(rng() % 300);
        for (int k = 0; k < pieces; ++k)
            text += RandomPiece(rng);
        if (round % 10 == 0) {
            // Past the widget's run length of 4096 code units.
            while (text.size() < 9000) {
                // A piece with a line end is replaced by 200 blanks, so everything added here
                // carries on a single paragraph; line ends would split it into short ones.
                const std::string piece = RandomPiece(rng);
                text += piece.find_first_of("\r\n") == std::string::npos ? piece : std::string(200, ' ');
            }
        }
        // A font the user may choose instead: proportional, another size.
        QFont f = edit.font();
        f.setFamilies({round % 3 == 2 ? "IPAPGothic" : "IPAGothic"});
        f.setPointSize(round % 3 == 2 ? 11 : 12);
        edit.setFont(f);
        // From 1 to 90.75 cells in quarter steps, plus up to two pixels, so the edge often falls
        // inside a character. The font is already set, as SetWidth measures with it.
        const double cells = 1 + static_cast<double>(rng() % 90) + (rng() % 4) / 4.0;
        SetWidth(cells, static_cast<int>(rng() % 3));
        edit.SetTabStops(static_cast<int>(rng() % 12));
        edit.SetText(text);
        QApplication::processEvents();
        const std::string difference = Difference(text);
        EXPECT_EQ("", difference) << "round " << round << ", " << f.families().join(',').toStdString() << " "
                                  << f.pointSize() << " pt, " << cells << " cells wide, tab stops every "
                                  << edit.TabStops();
        // The first difference ends the test, so the output holds one round's description.
        if (!difference.empty())
            break;
    }
}

namespace {

// The last three members have defaults, so a row names pixels, family or size only when it needs
// others.
struct TWrapCase {
    const char* Name;
    std::string Text;
    double Cells;
    int TabCells;
    int Pixels = 0;
    const char* Family = "IPAGothic";
    int Points = 12;
};

std::vector<TWrapCase> WrapCases()
{
    const std::string a = "\x82\xA0"; // あ
    // In the first row the blanks begin at code unit 4090 and run on past 4096, so the widget's
    // limit falls inside the run.
    return {
        {"BlanksWiderThanTheLineAcrossTheWidgets4096thCodeUnit",
         std::string(4090, 'a') + std::string(300, ' ') + "bcd" + std::string(8000, ' ') + "e", 80, 8},
        {"ScriptRunsRestartTheWidgets4096CodeUnits",
         std::string(3000, 'a') + [&] {
             // The kana take 6000 bytes but only 3000 code units. Neither they nor the 3000
             // letters before them reach 4096 alone, though together they pass it.
             std::string kana;
             for (int k = 0; k < 3000; ++k)
                 kana += a;
             return kana;
         }() + std::string(2000, ' ') + "b",
         80, 8},
        {"BlanksWiderThanTheLine", "a" + std::string(100, ' ') + "b" + std::string(19, ' ') + "c", 20, 8},
        {"BlanksAfterTextHangPastTheEnd", "abcd    efgh", 5, 8},
        {"ATabEndingPastTheWidthHangs", "aaaaaaaaa\tb\t\tc", 12, 8},
        {"TabsOfNoWidth", "ab\t\t\tcd\tef", 3, 0},
        {"AFullWidthCharacterThatDoesNotFitStartsTheNextLine", "a" + a + a + a + a + a, 4, 8},
        {"AVoicedKanaStaysWhole", "\xB6\xDE\xB6\xDE\xB6\xDE\xCA\xDF", 3, 8},
        {"NarrowerThanOneCharacter", a + a + "ab" + a, 0.5, 8},
        {"EmptyParagraphsAndBlankOnes", "\r\n\r\n   \n\t\r", 2, 8},
        // In a proportional font the text before a tab can end 1/128 pixel
        // short of a stop; the widget takes that as on the stop.
        {"ATabJustShortOfAStopGoesOnToTheNextStop",
         "\x88\x9F\x88\x9F\x88\x9F" + a + "\x82\xA2\t\t" + [] {
             // The row's width is 0 cells and 431 pixels, so it does not depend on the advance of
             // '0'. The thirty kanji after the tabs make the line wrap, and a tab taken to another
             // stop would move the starts that follow.
             std::string kanji;
             for (int k = 0; k < 30; ++k)
                 kanji += "\x88\x9F";
             return kanji;
         }(),
         0, 6, 431, "IPAPGothic", 11},
        {"ScriptsChangeMidLine", "abc\x83\x9F\x83\xBF\x84\x40" + a + "\xB1 \x88\x9F" + std::string(30, ' ') + "x", 6, 4},
    };
}

// A failed row prints its name, not its bytes.
void PrintTo(const TWrapCase& c, std::ostream* os)
{
    *os << c.Name;
}

class RichEditWrapCase : public RichEditWrap, public testing::WithParamInterface<TWrapCase> {};

} // namespace

TEST_P(RichEditWrapCase, CountedLinesAreTheWidgets)
{
    const TWrapCase& c = GetParam();
    // Font first, then width: SetWidth turns cells into pixels with the font that is set at the
    // time.
    QFont f = edit.font();
    f.setFamilies({c.Family});
    f.setPointSize(c.Points);
    edit.setFont(f);
    SetWidth(c.Cells, c.Pixels);
    edit.SetTabStops(c.TabCells);
    edit.SetText(c.Text);
    QApplication::processEvents();
    EXPECT_EQ("", Difference(c.Text));
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Edges, RichEditWrapCase, testing::ValuesIn(WrapCases()),
                         [](const testing::TestParamInfo<TWrapCase>& info) { return info.param.Name; });
