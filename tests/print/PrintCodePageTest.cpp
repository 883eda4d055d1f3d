// Rows, tab columns and printed text in each code page: a row takes the
// longest run of whole characters of the document's code page that fits,
// tabs count the cells of the characters shown, and a PDF printed with
// --print-pdf --code-page reads back as iconv reads the file.
#include "platform/CodePage.h"
#include "platform/Fonts.h"
#include "platform/Printer.h"
#include "print/PrintTxt.h"
#include "NamedRows.h"
#include "print/PdfReadBack.h"
#include "print/RowReference.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::PrintTo;

void EnsureApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static char name[] = "print_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    RegisterJapaneseFonts();
}

std::string In(TCodePageId cp, const char* utf8)
{
    return CodePage::FromQString(cp, QString::fromUtf8(utf8));
}

struct TCodePageRowCase {
    const char* Name;
    TCodePageId CodePage;
    std::string Line;
};

class CodePageRowTest : public testing::TestWithParam<TCodePageRowCase> {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
};

// Every width from one character to the whole line: the row's break is the
// slow reference's, so it never falls inside a character.
TEST_P(CodePageRowTest, RowTakesTheLongestRunOfWholeCharacters)
{
    const TCodePageRowCase& c = GetParam();
    TPrintCanvas canvas(600);
    canvas.SetFont(QFont(QString::fromUtf8("ＭＳ ゴシック"), 12));
    canvas.SetCodePage(c.CodePage);
    const int32_t whole = canvas.TextWidth(c.Line);
    const int32_t kanji = canvas.TextWidth(In(c.CodePage, "漢"));
    ASSERT_GT(kanji, 0);
    int checked = 0;
    for (int32_t avail = kanji; avail <= whole + kanji; avail += 7, ++checked) {
        const TRect rect{0, 0, avail - 1, 10 * canvas.TextHeight()};
        const int32_t taken = DrawTextRow(canvas, c.Line, rect, true, 1, 0, 8, 1);
        EXPECT_EQ(static_cast<int32_t>(LongestFit(canvas, c.Line, avail, 8, c.CodePage)), taken) << "width " << avail;
    }
    EXPECT_GT(checked, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageRowTest,
    testing::Values(
        TCodePageRowCase{"utf8_three_byte_kanji_and_kana", TCodePageId::Utf8,
                         In(TCodePageId::Utf8, "a漢字かな交じりの文bc、カタカナ。日本語の行をいくつも並べる")},
        TCodePageRowCase{"utf8_four_byte_characters", TCodePageId::Utf8,
                         In(TCodePageId::Utf8, "x𠀋𡈽y𡌛𡑮z𡢽𠮟𠀋𡈽𡌛")},
        TCodePageRowCase{"utf8_bytes_of_no_character_between", TCodePageId::Utf8,
                         In(TCodePageId::Utf8, "漢字") + "\xE6\xBC" + In(TCodePageId::Utf8, "字") + "\x80\xFF" +
                             In(TCodePageId::Utf8, "かなカナ漢字かな")},
        TCodePageRowCase{"eucjp_kanji_and_three_byte_codes", TCodePageId::EucJp,
                         In(TCodePageId::EucJp, "漢字") + "\x8F\xB0\xA1\x8F\xB0\xA2" +
                             In(TCodePageId::EucJp, "かな交じり") + "\x8F\xB0\xA1" + In(TCodePageId::EucJp, "の文")},
        TCodePageRowCase{"eucjp_half_width_katakana", TCodePageId::EucJp,
                         In(TCodePageId::EucJp, "ｶﾀｶﾅ漢字ｶﾀｶﾅと全角のカタカナ")},
        TCodePageRowCase{"shift_jis_as_before", TCodePageId::ShiftJis,
                         In(TCodePageId::ShiftJis, "漢字かな交じりｶﾀｶﾅの文、日本語の行")}),
    TRowName());

// A tab moves to the next stop counted in the cells the characters take on
// screen: a wide character two, a half-width one one, whatever its bytes.
TEST(CodePageTabs, StopsCountTheCellsOfTheCharactersShown)
{
    struct Case {
        const char* name;
        TCodePageId cp;
        std::string text;
        size_t blanks; // after the text before the tab, to the stop at 4
    } cases[] = {
        {"Shift-JIS kanji, two bytes", TCodePageId::ShiftJis, In(TCodePageId::ShiftJis, "漢"), 2},
        {"UTF-8 kanji, three bytes", TCodePageId::Utf8, In(TCodePageId::Utf8, "漢"), 2},
        {"UTF-8 four-byte character", TCodePageId::Utf8, In(TCodePageId::Utf8, "𠀋"), 2},
        {"UTF-8 a and a byte of no character", TCodePageId::Utf8, "a\x80", 2},
        {"EUC-JP kanji, two bytes", TCodePageId::EucJp, In(TCodePageId::EucJp, "漢"), 2},
        {"EUC-JP half-width katakana, two bytes", TCodePageId::EucJp, In(TCodePageId::EucJp, "ｶ"), 3},
        {"EUC-JP three-byte code", TCodePageId::EucJp, "\x8F\xB0\xA1", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text + std::string(c.blanks, ' ') + "x", ExpandTabs(c.text + "\tx", 4, c.cp)) << c.name;
        // After a second tab the stop is counted on from the first.
        EXPECT_EQ(c.text + std::string(c.blanks + 4, ' ') + "x", ExpandTabs(c.text + "\t\tx", 4, c.cp)) << c.name;
    }
}

// --print-pdf of Japanese text in UTF-8 and EUC-JP, with line numbers, its
// long lines wrapped so that rows break next to multi-byte characters.
class CodePagePdfTest : public testing::Test {
protected:
    QString Path(const QString& name) const { return Dir.path() + "/" + name; }
    QTemporaryDir Dir;
};

TEST_F(CodePagePdfTest, PrintedTextReadsAsIconvReadsTheFile)
{
    const QString text = QString::fromUtf8(
        "日本語の行と ASCII の語\n"
        "カタカナとｶﾀｶﾅ、漢字かな交じり文を長く続けて一行の幅を越えるまで書いていきます。"
        "折り返された行の区切りは文字の途中に落ちることはありません。長い行はいくつもの段に分かれます。\n"
        "最後の行\n");
    QDir().mkpath(Path("config"));
    QFile settings(Path("config/kobaru.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("LineNumber=4\r\nPrintOption=0\r\n");
    settings.close();
    struct Case {
        const char* name;
        const char* option;
        const char* iconvName;
    } cases[] = {{"UTF-8", "utf8", "UTF-8"}, {"EUC-JP", "eucjp", "EUC-JP"}, {"Shift-JIS", "sjis", "CP932"}};
    for (const Case& c : cases) {
        const QString file = Path(QString("doc-%1.txt").arg(c.option));
        QProcess iconv;
        iconv.setStandardOutputFile(file);
        iconv.start("iconv", {"-f", "UTF-8", "-t", c.iconvName});
        ASSERT_TRUE(iconv.waitForStarted());
        iconv.write(text.toUtf8());
        iconv.closeWriteChannel();
        ASSERT_TRUE(iconv.waitForFinished());
        ASSERT_EQ(0, iconv.exitCode()) << c.name;
        const QString read = ::Run("iconv", {"-f", c.iconvName, "-t", "UTF-8", file});
        ASSERT_EQ(text, read) << c.name;

        const QString pdf = Path(QString("out-%1.pdf").arg(c.option));
        QProcess kobaru;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KOBARU_CONFIG_DIR", Path("config"));
        kobaru.setProcessEnvironment(env);
        kobaru.start(KOBARU_EXECUTABLE, {"--print-pdf", pdf, "--code-page", c.option, file});
        ASSERT_TRUE(kobaru.waitForFinished(60000));
        ASSERT_EQ(0, kobaru.exitCode()) << c.name << ": " << kobaru.readAllStandardError().toStdString();

        // Each row is "   n: " and its part of a line; the rows joined are the lines.
        const QStringList rows = ::Run("pdftotext", {pdf, "-"}).split('\n', Qt::SkipEmptyParts);
        const QRegularExpression label("^\\s*(\\d+): (.*)$");
        QString joined;
        int expectedNumber = 1;
        for (const QString& row : rows) {
            const auto m = label.match(row);
            if (!m.hasMatch())
                continue;
            EXPECT_EQ(expectedNumber++, m.captured(1).toInt()) << c.name << ": " << row.toStdString();
            joined += m.captured(2);
        }
        EXPECT_GT(expectedNumber - 1, 4) << c.name << ": the long line wraps into several rows";
        QString lines = read;
        lines.remove('\n');
        EXPECT_EQ(lines.toStdString(), joined.toStdString()) << c.name;
    }
}

} // namespace
