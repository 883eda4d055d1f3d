// Layout and PDF output of 1 MB texts at 600 pixels per inch on A4 with the
// first-start print settings: Japanese (Shift-JIS, 80-column lines of
// double-byte characters), ASCII (80-column lines), and one 1 MB line
// without a break. The same Japanese characters are laid out in UTF-8 and
// EUC-JP too ("chars" counts them, the same in every code page), and as a
// text of 256 parts of 4 KB, as a whole document of many blocks is given. "measures/row" is the number of text measurements a row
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

// 1 MB of Shift-JIS: lines of 40 characters drawn at random; in another code
// page the same characters.
std::string JapaneseText(TCodePageId cp = TCodePageId::ShiftJis)
{
    const QString chars = QString::fromUtf8(
        "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
        "漢字仮名交文章印刷試験日本語東京大阪");
    std::mt19937 random(1);
    QString text;
    for (size_t bytes = 0; bytes < Megabyte; bytes += 2 * 40 + 2) {
        for (int i = 0; i < 40; ++i)
            text += chars[static_cast<qsizetype>(random() % static_cast<size_t>(chars.size()))];
        text += QStringLiteral("\r\n");
    }
    return CodePage::FromQString(cp, text);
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

void Layout(benchmark::State& state, const std::string& text, TCodePageId cp = TCodePageId::ShiftJis)
{
    QTemporaryDir dir;
    const auto printer = A4Printer(dir.path() + "/x.pdf");
    const TPaperInfo info = GetPaperInfo(*printer);
    const TSheetGeometry g = SheetGeometry(info, 76, 76, 76, 92, 1, 32);
    int64_t rows = 0, measures = 0, pages = 0;
    for (auto _ : state) {
        TPrintCanvas canvas(info.LogPixelsY);
        canvas.SetFont(BodyFont());
        canvas.SetCodePage(cp);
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
    state.counters["chars"] = static_cast<double>(CodePage::ToUnicode(cp, text).size());
}

// A text cut into parts of 4 KB.
class TCut final : public TPrintText {
public:
    explicit TCut(const std::string& text) : FText(text) {}
    int64_t PartCount() const override { return static_cast<int64_t>((FText.size() + PartBytes - 1) / PartBytes); }
    std::string Part(int64_t i) const override { return FText.substr(static_cast<size_t>(i) * PartBytes, PartBytes); }

private:
    static constexpr size_t PartBytes = 4096;
    const std::string& FText;
};

// The layout of a text in parts through the reader, as a whole document is
// laid out block by block.
void LayoutParts(benchmark::State& state, const std::string& text)
{
    const TCut parts(text);
    QTemporaryDir dir;
    const auto printer = A4Printer(dir.path() + "/x.pdf");
    const TPaperInfo info = GetPaperInfo(*printer);
    const TSheetGeometry g = SheetGeometry(info, 76, 76, 76, 92, 1, 32);
    int64_t pages = 0;
    for (auto _ : state) {
        TPrintCanvas canvas(info.LogPixelsY);
        canvas.SetFont(BodyFont());
        TTextReader reader(parts);
        const TPageTable table = LayoutPages(canvas, reader, g.LayoutRect(), 0, 8);
        pages = table.PageCount();
        benchmark::DoNotOptimize(table.PageStart.data());
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["parts"] = static_cast<double>(parts.PartCount());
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
void BM_LayoutJapaneseUtf8(benchmark::State& state)
{
    static const std::string t = JapaneseText(TCodePageId::Utf8);
    Layout(state, t, TCodePageId::Utf8);
}
void BM_LayoutJapaneseEucJp(benchmark::State& state)
{
    static const std::string t = JapaneseText(TCodePageId::EucJp);
    Layout(state, t, TCodePageId::EucJp);
}
void BM_LayoutJapanese1MBInParts(benchmark::State& state) { static const std::string t = JapaneseText(); LayoutParts(state, t); }
void BM_LayoutAscii1MB(benchmark::State& state) { static const std::string t = AsciiText(); Layout(state, t); }
void BM_LayoutOneLine1MB(benchmark::State& state) { static const std::string t = OneLine(); Layout(state, t); }
void BM_PdfJapanese1MB(benchmark::State& state) { static const std::string t = JapaneseText(); Pdf(state, t); }
void BM_PdfAscii1MB(benchmark::State& state) { static const std::string t = AsciiText(); Pdf(state, t); }

} // namespace

BENCHMARK(BM_LayoutJapanese1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutJapaneseUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutJapaneseEucJp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutJapanese1MBInParts)->Unit(benchmark::kMillisecond);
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
