// The editor's search, replace-all and tab conversion against the bare
// routines on the same bytes, on the offscreen platform. A command's time
// runs until the window has handled the events it leaves (layout, paint), as
// the user waits for it.
#include "editor/Frame.h"
#include "platform/Dialogs.h"
#include "editor/TabConvert.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/RichEdit.h"
#include "search/ToolBox.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

std::filesystem::path Folder()
{
    static const std::filesystem::path folder = [] {
        std::string t = (std::filesystem::temp_directory_path() / "kobaru-editbench-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(t.data()));
    }();
    return folder;
}

// Lines of 64 bytes: "x" somewhere on every line, tabs between words.
std::string Text(size_t size)
{
    std::string s;
    s.reserve(size);
    for (size_t line = 0; s.size() + 64 <= size; ++line)
        s += "word\tword\tword x\tmore text to fill the line up to its end..\r\n";
    return s;
}

std::string WriteFile(const char* name, const std::string& bytes)
{
    const std::string p = (Folder() / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

void Settle()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

std::unique_ptr<TFrameForm> OpenWindow(const std::string& name)
{
    auto frame = std::make_unique<TFrameForm>();
    frame->resize(693, 446);
    frame->show();
    Settle();
    frame->OpenFile(name);
    Settle();
    return frame;
}

// The bytes of the 4 MB file that the large-file rule holds: four blocks of
// 256 KB, which the bare routines get as one string.
std::string HeldBytes(const std::string& name)
{
    auto frame = OpenWindow(name);
    std::string bytes;
    for (int32_t i = 0; i < frame->Document().BlockCount(); ++i)
        bytes += frame->Document().BlockBytes(i);
    return bytes;
}

void BM_FindNextAtEnd_Editor(benchmark::State& state)
{
    const std::string text = Text(1 << 20) + "needle";
    auto frame = OpenWindow(WriteFile("find.txt", text));
    for (auto _ : state) {
        frame->Editor().SetSelStart(0);
        frame->FindNext("needle", true);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_FindNextAtEnd_StrSearchFrom(benchmark::State& state)
{
    const std::string text = Text(1 << 20) + "needle";
    for (auto _ : state)
        benchmark::DoNotOptimize(StrSearchFrom("needle", text, 1, true));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ReplaceAll_Editor(benchmark::State& state)
{
    const std::string text = Text(4 << 20);
    const std::string name = WriteFile("replace.txt", text);
    for (auto _ : state) {
        state.PauseTiming();
        auto frame = OpenWindow(name);
        state.ResumeTiming();
        benchmark::DoNotOptimize(frame->ReplaceInDocument("x", "y", true));
        Settle();
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ReplaceAll_StrReplaceAll(benchmark::State& state)
{
    const std::string text = HeldBytes(WriteFile("replace.txt", Text(4 << 20)));
    for (auto _ : state) {
        std::string t = text;
        benchmark::DoNotOptimize(StrReplaceAll(t, "x", "y", true));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// One hit, in the last of the four blocks, with the first block shown: the
// common case of a replace all that changes little.
std::string OneHitText()
{
    std::string text = Text(4 << 20);
    text.replace(900 << 10, 6, "needle");
    return text;
}

void BM_ReplaceAllOneHit_Editor(benchmark::State& state)
{
    const std::string name = WriteFile("onehit.txt", OneHitText());
    for (auto _ : state) {
        state.PauseTiming();
        auto frame = OpenWindow(name);
        state.ResumeTiming();
        benchmark::DoNotOptimize(frame->ReplaceInDocument("needle", "pin", true));
        Settle();
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
    }
}

void BM_ReplaceAllOneHit_CharReplaceAll(benchmark::State& state)
{
    const std::string text = HeldBytes(WriteFile("onehit.txt", OneHitText()));
    for (auto _ : state) {
        std::string t = text;
        benchmark::DoNotOptimize(CharReplaceAll(t, "needle", "pin", true));
    }
}

// The character-aware replace the editor calls.
void BM_ReplaceAll_CharReplaceAll(benchmark::State& state)
{
    const std::string text = HeldBytes(WriteFile("replace.txt", Text(4 << 20)));
    for (auto _ : state) {
        std::string t = text;
        benchmark::DoNotOptimize(CharReplaceAll(t, "x", "y", true));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// The floor of a replace all that the user sees: the character-aware replace
// on the held bytes, then the shown block's new text given once to a bare
// QPlainTextEdit set up as the edit control is (font, size, wrap), until
// painted.
void BM_ReplaceAll_CharReplaceAllAndBareWidget(benchmark::State& state)
{
    const std::string name = WriteFile("replace.txt", Text(4 << 20));
    auto frame = OpenWindow(name);
    std::string text;
    for (int32_t i = 0; i < frame->Document().BlockCount(); ++i)
        text += frame->Document().BlockBytes(i);
    frame->ReplaceInDocument("x", "y", true);
    const QString shown = frame->Editor().toPlainText();
    QPlainTextEdit bare;
    bare.setFont(frame->Editor().font());
    bare.setLineWrapMode(frame->Editor().lineWrapMode());
    bare.setWordWrapMode(frame->Editor().wordWrapMode());
    bare.document()->setUndoRedoEnabled(false);
    bare.resize(frame->Editor().size());
    frame.reset();
    bare.show();
    Settle();
    for (auto _ : state) {
        state.PauseTiming();
        bare.clear();
        Settle();
        state.ResumeTiming();
        std::string t = text;
        benchmark::DoNotOptimize(CharReplaceAll(t, "x", "y", true));
        bare.setPlainText(shown);
        Settle();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_TabsToBlanks_Editor(benchmark::State& state)
{
    const std::string text = Text(4 << 20);
    // A C source: the tab size of 4 by its extension.
    const std::string name = WriteFile("tabs.c", text);
    for (auto _ : state) {
        state.PauseTiming();
        auto frame = OpenWindow(name);
        state.ResumeTiming();
        frame->TabsToBlanksClick();
        Settle();
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}

// The same document with blanks where the tabs were.
void BM_BlanksToTabs_Editor(benchmark::State& state)
{
    const std::string text = TabsToSpaces(Text(4 << 20), 4);
    // A C source: the tab size of 4 by its extension.
    const std::string name = WriteFile("blanks.c", text);
    for (auto _ : state) {
        state.PauseTiming();
        auto frame = OpenWindow(name);
        state.ResumeTiming();
        frame->BlanksToTabsClick();
        Settle();
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}

void BM_BlanksToTabs_SpacesToTabs(benchmark::State& state)
{
    const std::string text = HeldBytes(WriteFile("blanks.txt", TabsToSpaces(Text(4 << 20), 4)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SpacesToTabs(text, 4));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_TabsToBlanks_TabsToSpaces(benchmark::State& state)
{
    const std::string text = HeldBytes(WriteFile("tabs.txt", Text(4 << 20)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TabsToSpaces(text, 4));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// The same Japanese text in the code page of the argument (0 Shift-JIS,
// 1 UTF-8, 2 EUC-JP): kana, kanji, half-width katakana, tabs between words.
std::string JapaneseText(TCodePageId cp, size_t lines)
{
    const QString line = QString::fromUtf8("日本語の\tテキスト\tｶﾀｶﾅ x\t表示と編集の速さを測る行です。\r\n");
    const std::string bytes = CodePage::FromQString(cp, line);
    std::string s;
    s.reserve(bytes.size() * lines);
    for (size_t k = 0; k < lines; ++k)
        s += bytes;
    return s;
}

void BM_TabsToSpaces_CodePage(benchmark::State& state)
{
    const auto cp = static_cast<TCodePageId>(state.range(0));
    const std::string text = JapaneseText(cp, 1 << 16);
    for (auto _ : state)
        benchmark::DoNotOptimize(TabsToSpaces(text, 4, cp));
    state.SetLabel(CodePage::DisplayName(cp));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (1 << 16));
}

// The edit control taking a block of 64 KB of text and counting its lines.
void BM_RichEditSetText_CodePage(benchmark::State& state)
{
    const auto cp = static_cast<TCodePageId>(state.range(0));
    const std::string text = JapaneseText(cp, 1000);
    const std::string other = JapaneseText(cp, 999);
    TRichEdit edit;
    edit.resize(700, 450);
    edit.SetCodePage(cp);
    bool flip = false;
    for (auto _ : state) {
        edit.SetText((flip = !flip) ? text : other);
        benchmark::DoNotOptimize(edit.LineCount());
    }
    state.SetLabel(CodePage::DisplayName(cp));
}

BENCHMARK(BM_FindNextAtEnd_Editor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNextAtEnd_StrSearchFrom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAll_Editor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReplaceAll_StrReplaceAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAll_CharReplaceAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAll_CharReplaceAllAndBareWidget)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReplaceAllOneHit_Editor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReplaceAllOneHit_CharReplaceAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabsToBlanks_Editor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TabsToBlanks_TabsToSpaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlanksToTabs_Editor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BlanksToTabs_SpacesToTabs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabsToSpaces_CodePage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RichEditSetText_CodePage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The notice that a file is held only in part, which opening the 4 MB file
// shows, is answered as Enter answers it; no benchmark waits for a person.
class TEnterAnswers : public TDialogs {
public:
    int MessageBox(QWidget*, const QString&, const QString&, TMsgKind, TMsgButtons buttons) override
    {
        return DefaultAnswer(buttons);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KOBARU_CONFIG_DIR", (Folder() / "config").string().c_str());
    TApplication app(argc, argv);
    TEnterAnswers answers;
    TDialogs::SetCurrent(&answers);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TDialogs::SetCurrent(nullptr);
    std::filesystem::remove_all(Folder());
    return 0;
}
