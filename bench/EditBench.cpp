// The editor's search, replace-all and tab conversion against the bare
// routines on the same texts, on the offscreen platform.
#include "editor/Frame.h"
#include "editor/TabConvert.h"
#include "platform/Application.h"
#include "platform/RichEdit.h"
#include "search/ToolBox.h"

#include <benchmark/benchmark.h>

#include <QApplication>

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

std::unique_ptr<TFrameForm> OpenWindow(const std::string& name)
{
    auto frame = std::make_unique<TFrameForm>();
    frame->resize(693, 446);
    frame->show();
    QApplication::processEvents();
    frame->OpenFile(name);
    return frame;
}

void BM_FindNextAtEnd_Editor(benchmark::State& state)
{
    const std::string text = Text(1 << 20) + "needle";
    auto frame = OpenWindow(WriteFile("find.txt", text));
    for (auto _ : state) {
        frame->RichEdit1->SetSelStart(0);
        frame->FFoundPos = 0;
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
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// The 4 MB file is held as four blocks of 256 KB (the large-file rule): the
// bare routine works on those bytes.
void BM_ReplaceAll_StrReplaceAll(benchmark::State& state)
{
    const std::string text = Text(4 << 20).substr(0, 1 << 20);
    for (auto _ : state) {
        std::string t = text;
        benchmark::DoNotOptimize(StrReplaceAll(t, "x", "y", true));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_TabsToBlanks_Editor(benchmark::State& state)
{
    const std::string text = Text(4 << 20);
    const std::string name = WriteFile("tabs.txt", text);
    for (auto _ : state) {
        state.PauseTiming();
        auto frame = OpenWindow(name);
        frame->FTabSize = 4;
        state.ResumeTiming();
        frame->N17Click();
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}

void BM_TabsToBlanks_TabsToSpaces(benchmark::State& state)
{
    const std::string text = Text(4 << 20).substr(0, 1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(TabsToSpaces(text, 4));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_FindNextAtEnd_Editor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNextAtEnd_StrSearchFrom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAll_Editor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReplaceAll_StrReplaceAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabsToBlanks_Editor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TabsToBlanks_TabsToSpaces)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KOBARU_CONFIG_DIR", (Folder() / "config").string().c_str());
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
