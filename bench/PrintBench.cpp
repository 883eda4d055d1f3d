// Layout and PDF output of 1 MB texts at 600 pixels per inch on A4 with the
// first-start print settings: Japanese (Shift-JIS, 80-column lines of
// double-byte characters), ASCII (80-column lines), and one 1 MB line
// without a break. "measures/row" is the number of text measurements a row
// costs: row breaks are found by bisection, so it grows with log2 of the row.
#include "platform/CodePage.h"
#include "platform/Fonts.h"
#include "platform/Printer.h"
#include "print/PrintTxt.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

constexpr size_t Megabyte = 1 << 20;

std::string JapaneseText()
{
    const std::string chars = CodePage::FromQString(QString::fromUtf8(
        "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
        "漢字仮名交文章印刷試験日本語東京大阪"));
    std::mt19937 random(1);
    std::string text;
    while (text.size() < Megabyte) {
        for (int i = 0; i < 40; ++i) {
            const size_t c = random() % (chars.size() / 2);
            text += chars.substr(2 * c, 2);
        }
        text += "\r\n";
    }
    return text;
}

std::string AsciiText()
{
    const std::string chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789      ";
    std::mt19937 random(2);
    std::string text;
    while (text.size() < Megabyte) {
        for (int i = 0; i < 80; ++i)
            text += chars[random() % chars.size()];
        text += "\r\n";
    }
    return text;
}

std::string OneLine()
{
    return std::string(Megabyte, 'x');
}

QFont BodyFont()
{
    return QFont(QString::fromUtf8("ＭＳ ゴシック"), 12);
}

std::unique_ptr<QPrinter> A4Printer(const QString& file)
{
    auto printer = NewPdfPrinter(file);
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 5, 5),
                                       QPageLayout::Millimeter));
    return printer;
}

void Layout(benchmark::State& state, const std::string& text)
{
    QTemporaryDir dir;
    const auto printer = A4Printer(dir.path() + "/x.pdf");
    const TPaperInfo info = GetPaperInfo(*printer);
    const TSheetGeometry g = SheetGeometry(info, 76, 76, 76, 92, 1, 32);
    int64_t rows = 0, measures = 0, pages = 0;
    for (auto _ : state) {
        TPrintCanvas canvas(info.LogPixelsY);
        canvas.SetFont(BodyFont());
        const TPageTable table = LayoutPages(canvas, text, g.LayoutRect(), 0, 8);
        rows = table.PageLine.back() - 1;
        measures = canvas.Measurements();
        pages = table.PageCount();
        benchmark::DoNotOptimize(table.PageStart.data());
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["measures/row"] = rows > 0 ? static_cast<double>(measures) / rows : 0;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void Pdf(benchmark::State& state, const std::string& text)
{
    QTemporaryDir dir;
    int32_t pages = 0;
    for (auto _ : state) {
        const auto printer = A4Printer(dir.path() + "/x.pdf");
        pages = PrintText(*printer, text, "bench.txt", BodyFont(), 8, 0, 76, 76, 76, 92, 1, 32, 7, BodyFont(), 1);
    }
    state.counters["pages"] = pages;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_LayoutJapanese1MB(benchmark::State& state) { static const std::string t = JapaneseText(); Layout(state, t); }
void BM_LayoutAscii1MB(benchmark::State& state) { static const std::string t = AsciiText(); Layout(state, t); }
void BM_LayoutOneLine1MB(benchmark::State& state) { static const std::string t = OneLine(); Layout(state, t); }
void BM_PdfJapanese1MB(benchmark::State& state) { static const std::string t = JapaneseText(); Pdf(state, t); }
void BM_PdfAscii1MB(benchmark::State& state) { static const std::string t = AsciiText(); Pdf(state, t); }

} // namespace

BENCHMARK(BM_LayoutJapanese1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutAscii1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutOneLine1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfJapanese1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfAscii1MB)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    RegisterJapaneseFonts();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
