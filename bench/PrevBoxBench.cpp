// How soon the preview shows its first sheet while a 1 MB text is laid out,
// against the whole layout: the preview window's grid of 3 x 2 images on a
// PDF printer at 600 pixels per inch, without and with line labels (with
// labels the component restarts the layout for each shown sheet).
//
// first_image_ms: from the assignment of Text to the first paint of a page
// image on the screen; layout_ms: the whole assignment.
#include "platform/Fonts.h"
#include "platform/Printer.h"
#include "platform/SysUtils.h"
#include "print/PrevBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Lines of 0 to 119 bytes, ASCII and double-byte characters, CR LF ended.
std::string MegabyteText()
{
    std::string text;
    const std::string kanji = "\x8A\xBF\x8E\x9A"; // 漢字
    for (int i = 1; text.size() < 1024 * 1024; ++i) {
        const int n = i * 37 % 120;
        for (int k = 0; k < n / 4; ++k)
            text += k % 3 == 0 ? kanji : "abcd";
        text += "\r\n";
    }
    return text;
}

// Notes the moment a page image of the box is first painted.
class TFirstPaint : public QObject {
public:
    TFirstPaint(QWidget* contents, const QElapsedTimer& clock) : FContents(contents), FClock(clock) {}
    qint64 At = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (At < 0 && event->type() == QEvent::Paint && watched->parent() == FContents &&
            qobject_cast<QLabel*>(watched) != nullptr)
            At = FClock.nsecsElapsed();
        return false;
    }

private:
    QWidget* FContents;
    const QElapsedTimer& FClock;
};

void BM_PreviewLayout(benchmark::State& state)
{
    const std::string text = MegabyteText();
    QTemporaryDir dir;
    const std::unique_ptr<QPrinter> printer = NewPdfPrinter(dir.filePath("out.pdf"));
    double first = 0, whole = 0;
    int32_t pages = 0;
    for (auto _ : state) {
        TPreviewBox box(nullptr, printer.get());
        box.SetColumn(3);
        box.SetRow(2);
        box.SetLineNumber(static_cast<int32_t>(state.range(0)));
        box.resize(800, 600);
        box.show();
        // The window must be on the screen before the layout starts, or no
        // repaint reaches it.
        QApplication::processEvents();
        QElapsedTimer clock;
        TFirstPaint watch(box.widget(), clock);
        qApp->installEventFilter(&watch);
        clock.start();
        box.SetText(text);
        const qint64 done = clock.nsecsElapsed();
        qApp->removeEventFilter(&watch);
        first += static_cast<double>(watch.At) / 1e6;
        whole += static_cast<double>(done) / 1e6;
        pages = box.PageCount();
        state.SetIterationTime(static_cast<double>(done) / 1e9);
    }
    state.counters["first_image_ms"] = first / static_cast<double>(state.iterations());
    state.counters["layout_ms"] = whole / static_cast<double>(state.iterations());
    state.counters["pages"] = pages;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_PreviewLayout)->ArgName("LineNumber")->Arg(0)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    RegisterJapaneseFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
