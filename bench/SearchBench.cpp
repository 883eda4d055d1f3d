// F3 through a big file for a word at its end, beside `grep -c -F` on the
// same file, in one run. The file (1 GiB of text lines by default) is made in
// the folder KOBARU_BENCH_DIR names (default /tmp) and removed at the end;
// KOBARU_SEARCH_BENCH_MB gives another size in MiB. It is read once before
// the timings, so that every contender finds it in the page cache.
//
// F3/Window is the editor's own command: the window opened on the file, the
// caret at the document's start, FindNext as F3 runs it until the hit is
// shown. F3/Blocks is the same search without a window: TDocumentSearch over
// blocks of 256 KiB read from the file with pread, as a document reads the
// blocks it does not hold, with and without case. Grep is grep started with
// posix_spawn and waited for, timed the same way.
#include "editor/Frame.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/RichEdit.h"
#include "search/DocumentSearch.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int64_t MiB = int64_t{1} << 20;
constexpr int64_t BlockSize = 256 * 1024;
const std::string Needle = "zebraneedle";

std::filesystem::path& Folder()
{
    static std::filesystem::path folder;
    return folder;
}

std::string& BigFile()
{
    static std::string name;
    return name;
}

int64_t FileBytes()
{
    const char* mb = std::getenv("KOBARU_SEARCH_BENCH_MB");
    const int64_t n = mb && *mb ? std::atoll(mb) : 1024;
    return (n > 0 ? n : 1024) * MiB;
}

// Lines of 64 bytes of words without the needle, the needle on the last line.
void MakeBigFile()
{
    const char* base = std::getenv("KOBARU_BENCH_DIR");
    std::string t = (std::filesystem::path(base && *base ? base : "/tmp") / "kobaru-searchbench-XXXXXX").string();
    if (!::mkdtemp(t.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    Folder() = t;
    BigFile() = (Folder() / "big.txt").string();
    std::string chunk;
    while (chunk.size() + 64 <= static_cast<size_t>(MiB))
        chunk += "word\tword\tword x\tmore text to fill the line up to its end..\r\n";
    chunk.resize(static_cast<size_t>(MiB), '.');
    std::FILE* f = std::fopen(BigFile().c_str(), "wb");
    if (!f) {
        std::perror(BigFile().c_str());
        std::exit(1);
    }
    const int64_t total = FileBytes();
    for (int64_t done = 0; done + MiB < total; done += MiB)
        std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::string last = chunk.substr(0, static_cast<size_t>(MiB) - 64);
    last += "\r\nthe last line holds the " + Needle + " that F3 looks for";
    last.resize(static_cast<size_t>(MiB), '.');
    std::fwrite(last.data(), 1, last.size(), f);
    std::fclose(f);
}

// Blocks of the big file read with pread when asked, in the Text view.
class TFileBlocks : public TSearchBlocks {
public:
    explicit TFileBlocks(const std::string& name)
        : FFd(::open(name.c_str(), O_RDONLY | O_CLOEXEC))
        , FSize(std::filesystem::file_size(name))
    {
        FShown = Bytes(0);
    }
    ~TFileBlocks() override { ::close(FFd); }

    int32_t BlockCount() const override { return static_cast<int32_t>((FSize + BlockSize - 1) / BlockSize); }
    int32_t ShownBlock() const override { return 0; }
    std::string_view ShownText() const override { return FShown; }
    std::string ViewText(int32_t index) const override { return Bytes(index); }
    TViewMode View() const override { return vmText; }
    bool IsNotation(int32_t) const override { return false; }
    std::string Bytes(int32_t index) const override
    {
        const int64_t start = int64_t{index} * BlockSize;
        std::string bytes(static_cast<size_t>(std::min(BlockSize, FSize - start)), '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::pread(FFd, bytes.data() + got, bytes.size() - got, start + static_cast<int64_t>(got));
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }
    std::string Text(int32_t index) const override { return Bytes(index); }
    bool DataOption() const override { return false; }
    TCodePageId CodePage() const override { return TCodePageId::ShiftJis; }

private:
    int FFd;
    int64_t FSize;
    std::string FShown;
};

void Settle()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

void BM_F3_Window(benchmark::State& state)
{
    auto frame = std::make_unique<TFrameForm>();
    frame->resize(693, 446);
    frame->show();
    Settle();
    frame->OpenFile(BigFile());
    Settle();
    for (auto _ : state) {
        state.PauseTiming();
        frame->DocumentStartClick();
        Settle();
        state.ResumeTiming();
        frame->FindNext(Needle, true);
        Settle();
    }
    if (frame->Editor().SelText() != Needle)
        state.SkipWithError("the window did not reach the needle at the file's end");
    state.counters["block"] = frame->Document().BlockIndex();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileBytes());
}

// Arg 1: upper and lower case differ; 0: the case-blind search, which folds
// the ASCII letters.
void BM_F3_Blocks(benchmark::State& state)
{
    const TFileBlocks blocks(BigFile());
    TFindResult found;
    const bool matchCase = state.range(0) != 0;
    for (auto _ : state) {
        found = TDocumentSearch(blocks).FindThrough(matchCase ? Needle : "ZebraNeedle", matchCase, true, {0, 0, false},
                                                    [](int64_t, int64_t) { return true; });
        benchmark::DoNotOptimize(found);
    }
    if (!found.Hit || found.Hit->Block != blocks.BlockCount() - 1)
        state.SkipWithError("the needle was not found in the last block");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileBytes());
}

void BM_GrepCountFixed(benchmark::State& state)
{
    std::vector<std::string> args{"grep", "-c", "-F", Needle, BigFile()};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("grep did not start");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("grep did not find the needle");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileBytes());
}

BENCHMARK(BM_GrepCountFixed)->Name("Grep")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_F3_Blocks)->Name("F3/Blocks")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_F3_Window)->Name("F3/Window")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Nothing the window asks waits for a person: Enter's answer.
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
    MakeBigFile();
    qputenv("KOBARU_CONFIG_DIR", (Folder() / "config").string().c_str());
    // Read once, so that the first contender does not pay for the disk.
    {
        std::vector<char> buffer(static_cast<size_t>(MiB));
        std::FILE* f = std::fopen(BigFile().c_str(), "rb");
        while (f && std::fread(buffer.data(), 1, buffer.size(), f) == buffer.size()) {
        }
        if (f)
            std::fclose(f);
    }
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
