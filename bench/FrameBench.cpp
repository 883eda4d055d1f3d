// The editor window with the largest documents the block rules allow, beside
// a bare QPlainTextEdit of the edit control's size that takes the same text
// with setPlainText in the same run. Every command ends with the events it
// leaves (layout, paint) handled and the shown windows painted, in the window
// and in the bare widget alike.
//
// The documents: a 1 MiB binary file shown as one block (BCount 0) and a
// 4 MiB binary file, of which the large-file rule loads four blocks of
// 256 KiB; a text of one 1 MiB line without a break; a text of 10,000-character
// lines. Word wrap is on and the edit control is 693 x 446 pixels.
//
// The "Wait/" benchmarks time what the user waits for: from the window's
// creation (or a menu command, or a resize) until the window is shown and its
// visible part laid out and painted, on real kinds of files, each beside the
// Dump view and a bare QPlainTextEdit given the same text; `--table` prints
// them as a Markdown table at the end (bench/wait.sh runs just those).
//
// `frame_bench --peak=window` and `--peak=bare` only build the 1 MiB document
// in Dump mode (in the window, or its text in a bare widget) and exit, for
// /usr/bin/time -f %M; `--peak=empty` shows the empty window, the floor of both.
#include "editor/Frame.h"
#include "lists/InfoList.h"
#include "lists/Representation.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/RichEdit.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

constexpr int EditWidth = 693;
constexpr int EditHeight = 446;
const char* const ModeName[4] = {"Text", "Crystal", "Dump", "Binary"};

// Answers the jump prompt with a number past the last line (the window
// limits it to the line count), and every question with yes.
class TJumpAnswers : public TDialogs {
public:
    int MessageBox(QWidget*, const QString&, const QString&, TMsgKind, TMsgButtons) override { return mrYes; }
    bool InputQuery(QWidget*, const QString&, const QString&, QString& value) override
    {
        value = QStringLiteral("2147483647");
        return true;
    }
};

std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng());
    return bytes;
}

// Letters and blanks with no line break: a paragraph the widget must wrap.
std::string PlainLine(size_t length)
{
    std::string line(length, ' ');
    for (size_t i = 0; i < length; ++i)
        if (i % 8 != 7)
            line[i] = static_cast<char>('a' + i % 26);
    return line;
}

// The documents on disk, in a folder of their own that goes with them.
class TDocuments {
public:
    TDocuments()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kobaru-framebench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        FFolder = pattern;
        Binary1M = Write("binary1m.bin", RandomBytes(1 << 20, 1));
        Binary4M = Write("binary4m.bin", RandomBytes(4 << 20, 2));
        Line1M = Write("line1m.txt", PlainLine(1 << 20));
        std::string lines;
        for (int i = 0; i < 101; ++i)
            lines += PlainLine(10000) + "\r\n";
        Lines10K = Write("lines10k.txt", lines);
    }
    ~TDocuments() { std::filesystem::remove_all(FFolder); }
    TDocuments(const TDocuments&) = delete;
    TDocuments& operator=(const TDocuments&) = delete;

    std::string Binary1M, Binary4M, Line1M, Lines10K;
    const std::filesystem::path& Folder() const { return FFolder; }

private:
    std::string Write(const char* name, const std::string& bytes)
    {
        const std::string path = (FFolder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path FFolder;
};

// The events a command leaves handled, and every shown window painted once
// more, which lays out what its edit's viewport shows: the user sees the
// result only then.
void Settle()
{
    QApplication::processEvents();
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            benchmark::DoNotOptimize(w->grab());
    QApplication::processEvents();
}

// A shown main window, word wrap on, with one document open in one mode.
class TWindow {
public:
    TWindow(const std::string& fileName, TViewMode mode)
    {
        Frame = std::make_unique<TFrameForm>();
        // One block, whatever rules a settings file left.
        Frame->SetArguments({"/N0"});
        Frame->show();
        Settle();
        Frame->Editor().SetWordWrap(true);
        Open(fileName, mode);
    }

    void Open(const std::string& fileName, TViewMode mode)
    {
        Frame->SetMode(mode);
        Frame->Editor().SetViewOnly(mode == vmCrystal || mode == vmBinary);
        Frame->OpenFile(fileName);
        Frame->UpdateStatus();
        Settle();
    }

    TFrameForm* operator->() const { return Frame.get(); }

    std::unique_ptr<TFrameForm> Frame;
};

// A bare QPlainTextEdit as the edit control is set up: same size, font, wrap
// and scroll bars, shown.
class TBare {
public:
    explicit TBare(const QFont& font)
    {
        Edit.setFont(font);
        Edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        Edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        Edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Edit.document()->setUndoRedoEnabled(false);
        Edit.resize(EditWidth, EditHeight);
        Edit.show();
        Settle();
    }

    QPlainTextEdit Edit;
};

// The edit control's font as the window sets it up.
QFont EditFont()
{
    QFont font(QString::fromUtf8("ＭＳ ゴシック"));
    font.setPixelSize(16);
    font.setStyleHint(QFont::Monospace);
    return font;
}

// The decoded text the widget shows for bytes: CR LF, CR and LF are one
// paragraph end each, as the edit control turns them.
QString ShownText(std::string bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        out += bytes[i] == '\r' ? '\n' : bytes[i];
    }
    bytes.clear();
    bytes.shrink_to_fit();
    return CodePage::ToQString(out);
}

void Report(benchmark::State& state, TFrameForm& frame)
{
    state.counters["lines"] = frame.EditorLineCount();
    state.counters["bytes"] = frame.Editor().TextLength();
}

// ---- the bare widget -------------------------------------------------------

void BareSetPlainText(benchmark::State& state, const QString& text)
{
    TBare bare(EditFont());
    for (auto _ : state) {
        state.PauseTiming();
        bare.Edit.clear();
        Settle();
        state.ResumeTiming();
        bare.Edit.setPlainText(text);
        Settle();
    }
    state.counters["chars"] = static_cast<double>(text.size());
    state.counters["paragraphs"] = bare.Edit.document()->blockCount();
}

// Every paragraph laid out by Qt to count the wrapped lines: what a line count
// costs when it asks the widget's layout for all of it.
void BareLayoutAll(benchmark::State& state, const QString& text)
{
    TBare bare(EditFont());
    bare.Edit.setPlainText(text);
    Settle();
    const double width = bare.Edit.viewport()->width() - 2 * bare.Edit.document()->documentMargin();
    QTextOption option = bare.Edit.document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (QTextBlock b = bare.Edit.document()->begin(); b.isValid(); b = b.next()) {
            QTextLayout layout(b.text(), bare.Edit.font());
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                ++lines;
            }
            layout.endLayout();
        }
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = lines;
}

void BareKeyPress(benchmark::State& state, const QString& text)
{
    TBare bare(EditFont());
    bare.Edit.setPlainText(text);
    bare.Edit.setFocus();
    QTextCursor c = bare.Edit.textCursor();
    c.setPosition(static_cast<int>(text.size() / 2));
    bare.Edit.setTextCursor(c);
    Settle();
    for (auto _ : state) {
        QTest::keyClick(&bare.Edit, Qt::Key_X);
        Settle();
    }
}

// ---- the window -----------------------------------------------------------------

void WindowOpen(benchmark::State& state, const std::string& fileName, TViewMode mode)
{
    TWindow window(fileName, mode);
    for (auto _ : state) {
        // The same text again would cost the edit control nothing.
        state.PauseTiming();
        window->Editor().SetText("");
        Settle();
        state.ResumeTiming();
        window.Open(fileName, mode);
    }
    Report(state, *window.Frame);
}

void WindowModeChange(benchmark::State& state, const std::string& fileName, TViewMode from, TViewMode to)
{
    TWindow window(fileName, from);
    for (auto _ : state) {
        state.PauseTiming();
        window->SetMode(from);
        Settle();
        state.ResumeTiming();
        window->SetMode(to);
        Settle();
    }
    Report(state, *window.Frame);
}

void GoToStart(TWindow& window)
{
    window->DocumentStartClick();
    Settle();
}

void WindowDocumentEnd(benchmark::State& state, const std::string& fileName, TViewMode mode)
{
    TWindow window(fileName, mode);
    for (auto _ : state) {
        state.PauseTiming();
        GoToStart(window);
        state.ResumeTiming();
        window->DocumentEndClick();
        Settle();
    }
    Report(state, *window.Frame);
}

void WindowJumpToLastLine(benchmark::State& state, const std::string& fileName, TViewMode mode)
{
    TWindow window(fileName, mode);
    for (auto _ : state) {
        state.PauseTiming();
        GoToStart(window);
        state.ResumeTiming();
        window->JumpClick();
        Settle();
    }
    state.counters["caretLine"] = window->CaretLine();
    Report(state, *window.Frame);
}

void WindowResize(benchmark::State& state, const std::string& fileName, TViewMode mode)
{
    TWindow window(fileName, mode);
    const QSize size = window->size();
    bool wider = false;
    for (auto _ : state) {
        wider = !wider;
        window->resize(size.width() + (wider ? 16 : 0), size.height());
        Settle();
    }
    state.counters["editWidth"] = window->Editor().width();
    Report(state, *window.Frame);
}

void WindowNextBlock(benchmark::State& state, const std::string& fileName, TViewMode mode)
{
    TWindow window(fileName, mode);
    for (auto _ : state) {
        state.PauseTiming();
        GoToStart(window);
        state.ResumeTiming();
        window->NextBlock();
        window->UpdateStatus();
        Settle();
    }
    state.counters["block"] = window->Document().BlockIndex();
    Report(state, *window.Frame);
}

// One key typed in the middle of the text, or the caret moved by one: the
// window's key handlers do the status update.
void WindowKeyPress(benchmark::State& state, const std::string& fileName, TViewMode mode, Qt::Key key)
{
    TWindow window(fileName, mode);
    window->Editor().setFocus();
    window->Editor().SetSelStart(window->Editor().TextLength() / 2);
    Settle();
    for (auto _ : state) {
        QTest::keyClick(&window->Editor(), key);
        Settle();
    }
    Report(state, *window.Frame);
}

// ---- steps inside the commands, for the diagnosis -----------------------------------

// The edit control's SetText alone, and the line count that follows it.
void StepSetText(benchmark::State& state, const std::string& fileName, TViewMode mode)
{
    TWindow window(fileName, mode);
    const std::string text = window->Editor().Text();
    for (auto _ : state) {
        window->Editor().SetText(text);
        Settle();
    }
}

void StepLineCount(benchmark::State& state, const std::string& fileName, TViewMode mode)
{
    TWindow window(fileName, mode);
    const std::string text = window->Editor().Text();
    for (auto _ : state) {
        state.PauseTiming();
        window->Editor().SetText(text);
        Settle();
        state.ResumeTiming();
        benchmark::DoNotOptimize(window->Editor().LineCount());
    }
}

void StepBlockText(benchmark::State& state, const std::string& fileName, TViewMode mode)
{
    TWindow window(fileName, mode);
    for (auto _ : state)
        benchmark::DoNotOptimize(window->Document().BlockText(window->Document().BlockIndex(), window->View()));
}

void StepCaretToEnd(benchmark::State& state, const std::string& fileName, TViewMode mode)
{
    TWindow window(fileName, mode);
    for (auto _ : state) {
        state.PauseTiming();
        window->Editor().SetSelStart(0);
        Settle();
        state.ResumeTiming();
        window->Editor().SetSelStart(window->Editor().TextLength());
        Settle();
    }
}

void StepUpdateStatus(benchmark::State& state, const std::string& fileName, TViewMode mode)
{
    TWindow window(fileName, mode);
    window->Editor().SetSelStart(window->Editor().TextLength() / 2);
    for (auto _ : state)
        window->UpdateStatus();
}

// ---- registration ------------------------------------------------------------------

// The texts the window shows for the 1 MiB document, taken from the window.
struct TReferenceTexts {
    QString Dump1M, Text1M, Line1M, Lines10K;
};

QString WidgetTextOf(const std::string& fileName, TViewMode mode)
{
    TWindow window(fileName, mode);
    return window->Editor().toPlainText();
}

void Register(const std::string& name, int iterations, std::function<void(benchmark::State&)> run)
{
    benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state) { run(state); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(iterations);
}

void RegisterAll(const TDocuments& docs, const TReferenceTexts& texts)
{
    Register("Bare/SetPlainText/Dump_1MiB", 5, [&](auto& s) { BareSetPlainText(s, texts.Dump1M); });
    Register("Bare/SetPlainText/Text_1MiB", 5, [&](auto& s) { BareSetPlainText(s, texts.Text1M); });
    Register("Bare/LayoutAll/Dump_1MiB", 1, [&](auto& s) { BareLayoutAll(s, texts.Dump1M); });
    Register("Bare/KeyPress/Line_1MiB", 5, [&](auto& s) { BareKeyPress(s, texts.Line1M); });
    Register("Bare/KeyPress/Lines_10000", 20, [&](auto& s) { BareKeyPress(s, texts.Lines10K); });

    const struct {
        const char* name;
        const std::string& file;
    } documents[] = {{"1MiB_1block", docs.Binary1M}, {"4MiB_4blocks", docs.Binary4M}};
    for (const auto& d : documents) {
        const std::string doc = d.name;
        const std::string& file = d.file;
        for (TViewMode mode : {vmText, vmDump}) {
            const std::string m = ModeName[mode];
            Register("Window/Open/" + doc + "/" + m, 3, [&file, mode](auto& s) { WindowOpen(s, file, mode); });
        }
        const struct {
            TViewMode from, to;
        } changes[] = {{vmDump, vmText}, {vmText, vmCrystal}, {vmText, vmDump}, {vmText, vmBinary}};
        for (const auto& c : changes)
            Register("Window/Mode/" + doc + "/" + ModeName[c.from] + "->" + ModeName[c.to], 3,
                     [&file, c](auto& s) { WindowModeChange(s, file, c.from, c.to); });
        for (TViewMode mode : {vmText, vmDump}) {
            const std::string m = ModeName[mode];
            Register("Window/DocumentEnd/" + doc + "/" + m, 3, [&file, mode](auto& s) { WindowDocumentEnd(s, file, mode); });
            Register("Window/JumpToLastLine/" + doc + "/" + m, 3,
                     [&file, mode](auto& s) { WindowJumpToLastLine(s, file, mode); });
            Register("Window/Resize/" + doc + "/" + m, 3, [&file, mode](auto& s) { WindowResize(s, file, mode); });
            if (&file == &docs.Binary4M)
                Register("Window/NextBlock/" + doc + "/" + m, 3, [&file, mode](auto& s) { WindowNextBlock(s, file, mode); });
            Register("Window/KeyPress/" + doc + "/" + m + "/TypeX", 10,
                     [&file, mode](auto& s) { WindowKeyPress(s, file, mode, Qt::Key_X); });
            Register("Window/KeyPress/" + doc + "/" + m + "/Right", 10,
                     [&file, mode](auto& s) { WindowKeyPress(s, file, mode, Qt::Key_Right); });
        }
    }
    Register("Window/KeyPress/Line_1MiB/Text/TypeX", 5,
             [&](auto& s) { WindowKeyPress(s, docs.Line1M, vmText, Qt::Key_X); });
    Register("Window/KeyPress/Lines_10000/Text/TypeX", 20,
             [&](auto& s) { WindowKeyPress(s, docs.Lines10K, vmText, Qt::Key_X); });
    Register("Window/KeyPress/Lines_10000/Text/Right", 20,
             [&](auto& s) { WindowKeyPress(s, docs.Lines10K, vmText, Qt::Key_Right); });

    for (TViewMode mode : {vmText, vmDump}) {
        const std::string m = ModeName[mode];
        const std::string& file = docs.Binary1M;
        Register("Step/BlockText/1MiB_1block/" + m, 3, [&file, mode](auto& s) { StepBlockText(s, file, mode); });
        Register("Step/SetText/1MiB_1block/" + m, 3, [&file, mode](auto& s) { StepSetText(s, file, mode); });
        Register("Step/LineCount/1MiB_1block/" + m, 3, [&file, mode](auto& s) { StepLineCount(s, file, mode); });
        Register("Step/CaretToEnd/1MiB_1block/" + m, 3, [&file, mode](auto& s) { StepCaretToEnd(s, file, mode); });
        Register("Step/UpdateStatus/1MiB_1block/" + m, 10, [&file, mode](auto& s) { StepUpdateStatus(s, file, mode); });
    }
}

// ---- what the user waits for -------------------------------------------------

// The kinds of file a user opens, 1 MiB as one block (/N0) and 2 MiB, which
// the large-file rule holds as four blocks of 256 KiB.
enum TKind { SharedLibrary, Image, Gzip, Random, ShiftJis };
const char* const KindName[] = {"SharedLib", "PNG", "Gzip", "Random", "ShiftJIS"};
const char* const KindLabel[] = {"libQt6Widgets.so (zero runs)", "PNG image", ".gz file", "random bytes",
                                 "Shift-JIS man page"};
constexpr TKind Kinds[] = {SharedLibrary, Image, Gzip, Random, ShiftJis};
constexpr size_t WaitSizes[] = {size_t{1} << 20, size_t{2} << 20};

const char* const LibraryPath = "/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6";

std::string ReadFileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program's standard output for the given input, run without a shell.
std::string Output(const QString& program, const QStringList& arguments, const std::string& input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    process.waitForFinished(-1);
    const QByteArray out = process.readAllStandardOutput();
    return std::string(out.constData(), static_cast<size_t>(out.size()));
}

// A photograph-like PNG: gradients under noise that it cannot compress away.
std::string PngBytes()
{
    QImage image(2000, 1400, QImage::Format_RGB32);
    std::mt19937 rng(3);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = static_cast<int>(rng() % 48);
            line[x] = qRgb((x / 8 + n) % 256, (y / 6 + n) % 256, ((x + y) / 12 + n) % 256);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The source bytes of a kind, at least `size` of them, or nothing.
std::string KindBytes(TKind kind, size_t size)
{
    std::string bytes;
    switch (kind) {
    case SharedLibrary:
        bytes = ReadFileBytes(LibraryPath);
        break;
    case Image:
        bytes = PngBytes();
        break;
    case Gzip:
        bytes = Output("gzip", {"-9", "-n", "-c", LibraryPath});
        break;
    case Random:
        bytes = RandomBytes(size, 4);
        break;
    case ShiftJis: {
        const std::string page = Output("iconv", {"-f", "UTF-8", "-t", "CP932", "-c"},
                                        Output("gzip", {"-dc", "/usr/share/man/ja/man1/ls.1.gz"}));
        while (!page.empty() && bytes.size() < size)
            bytes += page;
        // Whole lines only.
        const size_t end = bytes.rfind('\n', size - 1);
        return end == std::string::npos ? std::string() : bytes.substr(0, end + 1);
    }
    }
    if (bytes.size() < size)
        return {};
    bytes.resize(size);
    return bytes;
}

struct TWaitDocument {
    std::string name;  // in benchmark names
    std::string label; // in the table
    std::string path;  // empty when the source is missing
    bool oneBlock;
};

std::vector<TWaitDocument> WaitDocuments(const std::filesystem::path& folder)
{
    std::vector<TWaitDocument> docs;
    for (const TKind kind : Kinds) {
        for (const size_t size : WaitSizes) {
            const bool one = size <= (size_t{1} << 20);
            TWaitDocument d{std::string(KindName[kind]) + (one ? "_1MiB_1block" : "_2MiB_4blocks"),
                            std::string(KindLabel[kind]) + (one ? ", 1 MiB, 1 block" : ", 2 MiB, 4 blocks"), {}, one};
            const std::string bytes = KindBytes(kind, size);
            if (!bytes.empty()) {
                d.path = (folder / (d.name + ".bin")).string();
                std::ofstream(d.path, std::ios::binary) << bytes;
            }
            docs.push_back(d);
        }
    }
    return docs;
}

// Shown, laid out where visible and painted: the window system has exposed
// it, its pending events are handled, and a grab paints every visible widget
// once more, which lays out what the viewport shows.
void WaitShown(QWidget& w)
{
    (void)QTest::qWaitForWindowExposed(&w);
    Settle();
}

// Every open starts as the first: no remembered file, place or mode.
void ForgetSettings()
{
    const std::filesystem::path folder = qEnvironmentVariable("KOBARU_CONFIG_DIR").toStdString();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        std::filesystem::remove_all(entry.path(), error);
}

std::unique_ptr<TFrameForm> StartWindow(const TWaitDocument& d, TViewMode mode)
{
    auto frame = std::make_unique<TFrameForm>();
    std::vector<std::string> arguments{mode == vmDump ? "/D" : "/T"};
    if (d.oneBlock)
        arguments.push_back("/N0");
    arguments.push_back(d.path);
    frame->SetArguments(arguments);
    frame->show();
    WaitShown(*frame);
    return frame;
}

void Menu(TFrameForm& frame, TViewMode mode)
{
    (mode == vmDump ? frame.findChild<QAction*>("DumpViewAction") : frame.findChild<QAction*>("TextViewAction"))->trigger();
    WaitShown(frame);
}

// One window per document for the commands, and the texts it shows in both
// views for the bare widget; made when a document's benchmarks begin.
struct TWaitSession {
    const TWaitDocument* doc = nullptr;
    std::unique_ptr<TFrameForm> frame;
    QString texts[4];
};

TWaitSession& CurrentSession()
{
    static TWaitSession session;
    return session;
}

// The window goes before the application does.
void EndSession()
{
    CurrentSession() = TWaitSession();
}

TWaitSession& Session(const TWaitDocument& d)
{
    TWaitSession& session = CurrentSession();
    if (session.doc != &d) {
        session.frame.reset();
        ForgetSettings();
        session.doc = &d;
        session.frame = StartWindow(d, vmDump);
        session.texts[vmDump] = session.frame->Editor().toPlainText();
        Menu(*session.frame, vmText);
        session.texts[vmText] = session.frame->Editor().toPlainText();
    }
    return session;
}

// A bare QPlainTextEdit set up as the window's edit control is.
std::unique_ptr<QPlainTextEdit> BareLike(const TRichEdit& edit)
{
    auto bare = std::make_unique<QPlainTextEdit>();
    bare->setFont(edit.font());
    bare->setLineWrapMode(edit.lineWrapMode());
    bare->setWordWrapMode(edit.wordWrapMode());
    bare->setTabStopDistance(edit.tabStopDistance());
    bare->setVerticalScrollBarPolicy(edit.verticalScrollBarPolicy());
    bare->setHorizontalScrollBarPolicy(edit.horizontalScrollBarPolicy());
    bare->document()->setUndoRedoEnabled(false);
    bare->resize(edit.size());
    return bare;
}

bool Missing(benchmark::State& state, const TWaitDocument& d)
{
    if (!d.path.empty())
        return false;
    state.SkipWithError("the source of this kind of file is missing here");
    return true;
}

void WaitOpen(benchmark::State& state, const TWaitDocument& d, TViewMode mode)
{
    if (Missing(state, d))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        ForgetSettings();
        state.ResumeTiming();
        auto frame = StartWindow(d, mode);
        state.PauseTiming();
        state.counters["lines"] = frame->EditorLineCount();
        frame.reset();
        state.ResumeTiming();
    }
}

void WaitOpenBare(benchmark::State& state, const TWaitDocument& d, TViewMode mode)
{
    if (Missing(state, d))
        return;
    TWaitSession& session = Session(d);
    for (auto _ : state) {
        auto bare = BareLike(session.frame->Editor());
        bare->setPlainText(session.texts[mode]);
        bare->show();
        WaitShown(*bare);
        state.PauseTiming();
        bare.reset();
        state.ResumeTiming();
    }
}

void WaitMode(benchmark::State& state, const TWaitDocument& d, TViewMode from, TViewMode to)
{
    if (Missing(state, d))
        return;
    TWaitSession& session = Session(d);
    for (auto _ : state) {
        state.PauseTiming();
        Menu(*session.frame, from);
        state.ResumeTiming();
        Menu(*session.frame, to);
    }
}

// The bare widget given the other view's text.
void WaitModeBare(benchmark::State& state, const TWaitDocument& d, TViewMode from, TViewMode to)
{
    if (Missing(state, d))
        return;
    TWaitSession& session = Session(d);
    auto bare = BareLike(session.frame->Editor());
    bare->show();
    for (auto _ : state) {
        state.PauseTiming();
        bare->setPlainText(session.texts[from]);
        WaitShown(*bare);
        state.ResumeTiming();
        bare->setPlainText(session.texts[to]);
        WaitShown(*bare);
    }
}

void WaitResize(benchmark::State& state, const TWaitDocument& d, TViewMode mode)
{
    if (Missing(state, d))
        return;
    TWaitSession& session = Session(d);
    if (session.frame->ViewState().Mode != mode)
        Menu(*session.frame, mode);
    TFrameForm& frame = *session.frame;
    const QSize size = frame.size();
    bool wider = false;
    for (auto _ : state) {
        wider = !wider;
        frame.resize(size.width() + (wider ? 16 : 0), size.height());
        WaitShown(frame);
    }
    frame.resize(size);
    WaitShown(frame);
}

void WaitResizeBare(benchmark::State& state, const TWaitDocument& d, TViewMode mode)
{
    if (Missing(state, d))
        return;
    TWaitSession& session = Session(d);
    auto bare = BareLike(session.frame->Editor());
    bare->setPlainText(session.texts[mode]);
    bare->show();
    WaitShown(*bare);
    const QSize size = bare->size();
    bool wider = false;
    for (auto _ : state) {
        wider = !wider;
        bare->resize(size.width() + (wider ? 16 : 0), size.height());
        WaitShown(*bare);
    }
}

// The columns of the table, in the order of the benchmarks of one document.
const char* const WaitColumns[] = {"Open/Text",   "Open/Dump",   "Open/BareText",   "Mode/Dump->Text",
                                   "Mode/BareDump->Text", "Mode/Text->Dump", "Resize/Text", "Resize/Dump",
                                   "Resize/BareText"};

void RegisterWait(const std::vector<TWaitDocument>& docs, int iterations)
{
    for (const TWaitDocument& d : docs) {
        const TWaitDocument* doc = &d;
        auto reg = [&](const char* column, std::function<void(benchmark::State&)> run) {
            Register(std::string("Wait/") + column + "/" + d.name, iterations, run);
        };
        reg("Open/Text", [doc](auto& s) { WaitOpen(s, *doc, vmText); });
        reg("Open/Dump", [doc](auto& s) { WaitOpen(s, *doc, vmDump); });
        reg("Open/BareText", [doc](auto& s) { WaitOpenBare(s, *doc, vmText); });
        reg("Mode/Dump->Text", [doc](auto& s) { WaitMode(s, *doc, vmDump, vmText); });
        reg("Mode/BareDump->Text", [doc](auto& s) { WaitModeBare(s, *doc, vmDump, vmText); });
        reg("Mode/Text->Dump", [doc](auto& s) { WaitMode(s, *doc, vmText, vmDump); });
        reg("Resize/Text", [doc](auto& s) { WaitResize(s, *doc, vmText); });
        reg("Resize/Dump", [doc](auto& s) { WaitResize(s, *doc, vmDump); });
        reg("Resize/BareText", [doc](auto& s) { WaitResizeBare(s, *doc, vmText); });
    }
}

// The console's report, and the wait figures kept for the table.
class TTableReporter : public benchmark::ConsoleReporter {
public:
    // Plain columns: the output is kept in files.
    TTableReporter()
        : ConsoleReporter(OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find("/iterations:"));
            Times[name] = run.GetAdjustedRealTime();
        }
    }

    void PrintTable(const std::vector<TWaitDocument>& docs) const
    {
        auto cell = [this](const std::string& name) -> std::string {
            const auto it = Times.find(name);
            if (it == Times.end())
                return "-";
            char text[32];
            std::snprintf(text, sizeof text, it->second >= 100 ? "%.0f" : "%.1f", it->second);
            return text;
        };
        auto ratio = [this](const std::string& a, const std::string& b) -> std::string {
            const auto x = Times.find(a), y = Times.find(b);
            if (x == Times.end() || y == Times.end() || y->second <= 0)
                return "-";
            char text[32];
            std::snprintf(text, sizeof text, "%.1fx", x->second / y->second);
            return text;
        };
        std::printf("\n| file | open Text | open Dump | open bare | Dump->Text | bare Dump->Text | Text->Dump | "
                    "resize Text | resize Dump | resize bare | Text/Dump open, mode, resize |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
        for (const TWaitDocument& d : docs) {
            const bool measured = std::any_of(std::begin(WaitColumns), std::end(WaitColumns), [&](const char* c) {
                return Times.count(std::string("Wait/") + c + "/" + d.name) != 0;
            });
            if (!measured)
                continue;
            std::printf("| %s |", d.label.c_str());
            for (const char* column : WaitColumns)
                std::printf(" %s |", cell(std::string("Wait/") + column + "/" + d.name).c_str());
            const std::string w = "Wait/";
            std::printf(" %s, %s, %s |\n", ratio(w + "Open/Text/" + d.name, w + "Open/Dump/" + d.name).c_str(),
                        ratio(w + "Mode/Dump->Text/" + d.name, w + "Mode/Text->Dump/" + d.name).c_str(),
                        ratio(w + "Resize/Text/" + d.name, w + "Resize/Dump/" + d.name).c_str());
        }
        std::printf("\nmilliseconds of real time until shown and painted; \"bare\" is a QPlainTextEdit set up as the "
                    "edit control, given the text of the Text view (the Dump view's text before a mode change)\n");
        std::fflush(stdout);
    }

    std::map<std::string, double> Times;
};

// ---- peak memory runs -----------------------------------------------------------------

int PeakRun(const std::string& what, const TDocuments& docs)
{
    if (what == "window") {
        TWindow window(docs.Binary1M, vmDump);
        std::printf("window: %d lines, %d bytes\n", window->EditorLineCount(), window->Editor().TextLength());
        return 0;
    }
    if (what == "bare") {
        TInfoList list;
        list.AddFile(docs.Binary1M, "0");
        QString text = ShownText(list.GetItemDump(0));
        list.Clear();
        TBare bare(EditFont());
        bare.Edit.setPlainText(text);
        text.clear();
        text.squeeze();
        Settle();
        std::printf("bare: %d paragraphs\n", static_cast<int>(bare.Edit.document()->blockCount()));
        return 0;
    }
    if (what == "empty") {
        TFrameForm frame;
        frame.show();
        Settle();
        return 0;
    }
    std::fprintf(stderr, "frame_bench: --peak takes window, bare or empty\n");
    return 2;
}

void PrintSetting(const TDocuments& docs)
{
    TWindow window(docs.Binary1M, vmDump);
    TRichEdit* edit = &window->Editor();
    const QFontInfo info(edit->font());
    std::printf("edit control %d x %d, viewport %d x %d, font %s %dpx, cell %.2f px, word wrap %s\n", edit->width(),
                edit->height(), edit->viewport()->width(), edit->viewport()->height(),
                info.family().toUtf8().constData(), info.pixelSize(), QFontMetricsF(edit->font()).horizontalAdvance('M'),
                edit->WordWrap() ? "on" : "off");
    std::printf("1 MiB document in Dump mode: %d bytes, %d lines\n", edit->TextLength(), edit->LineCount());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Always a folder of its own: the open benchmarks empty it before each
    // start, which must never reach the user's settings.
    std::string config = (std::filesystem::temp_directory_path() / "kobaru-framebench-config-XXXXXX").string();
    if (::mkdtemp(config.data()) == nullptr)
        return 1;
    qputenv("KOBARU_CONFIG_DIR", config.c_str());
    int status = 0;
    {
        TApplication app(argc, argv);
        // No modal window may wait for a person during a measurement.
        TJumpAnswers answers;
        TDialogs::SetCurrent(&answers);
        TDocuments docs;
        std::string peak;
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], "--peak=", 7) == 0)
                peak = argv[i] + 7;
        if (!peak.empty()) {
            status = PeakRun(peak, docs);
        } else {
            bool table = false, waitOnly = false;
            int waitIterations = 2;
            for (int i = 1; i < argc; ++i) {
                table = table || std::strcmp(argv[i], "--table") == 0;
                waitOnly = waitOnly || std::strcmp(argv[i], "--wait-only") == 0;
                if (std::strncmp(argv[i], "--wait-iterations=", 18) == 0)
                    waitIterations = std::max(1, std::atoi(argv[i] + 18));
            }
            PrintSetting(docs);
            // The benchmarks keep references to these texts until they have run.
            TReferenceTexts texts;
            if (!waitOnly) {
                texts = {WidgetTextOf(docs.Binary1M, vmDump), WidgetTextOf(docs.Binary1M, vmText),
                         WidgetTextOf(docs.Line1M, vmText), WidgetTextOf(docs.Lines10K, vmText)};
                RegisterAll(docs, texts);
            }
            const std::vector<TWaitDocument> waitDocs = WaitDocuments(docs.Folder());
            RegisterWait(waitDocs, waitIterations);
            benchmark::Initialize(&argc, argv);
            TTableReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            EndSession();
            if (table)
                reporter.PrintTable(waitDocs);
            benchmark::Shutdown();
        }
        TDialogs::SetCurrent(nullptr);
    }
    std::filesystem::remove_all(config);
    return status;
}
