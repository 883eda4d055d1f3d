// The document of a big file, without a window: the open of a 4 GB file of
// real data until its first block's text is there (and the peak memory of the
// process), the background scan of a 1 GB file in the Text view of text and in
// the Dump view (MB/s, and the time from the open until the document end is
// known), and one byte edited in a 1 GB file and saved beside `cp` of the same
// file on the same disk.
//
// The files are made in $KOBARU_BENCH_DIR (default /tmp) and removed at the
// end. They take 4 GB and 1 GB there, and twice that while a save runs.
#include "document/Document.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

std::string Folder()
{
    const char* dir = std::getenv("KOBARU_BENCH_DIR");
    return dir != nullptr && *dir != 0 ? dir : "/tmp";
}

// A MiB of Japanese Shift-JIS text with CR LF, or of binary data: text lines
// with runs of random bytes between them.
std::string Pattern(bool binary)
{
    std::mt19937 rng(1);
    const std::string lines[] = {"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x82\xc5\x82\xb7\r\n",
                                 "2026-12-21 10:00:00 kobaru[1234]: plain log line of ascii text\r\n",
                                 "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8 \x83\x4a\x83\x5e\x83\x4a\x83\x69\r\n"};
    std::string bytes;
    while (bytes.size() < (1u << 20)) {
        if (binary && rng() % 4 == 0)
            for (unsigned k = 64 + rng() % 512; k > 0; --k)
                bytes += static_cast<char>(rng());
        else
            bytes += lines[rng() % 3];
    }
    bytes.resize(1u << 20);
    return bytes;
}

// The file made once for the whole run: size MiB of the pattern repeated.
const std::string& BigFile(const char* name, int64_t mebibytes, bool binary)
{
    static std::vector<std::pair<std::string, std::string>> made;
    for (const auto& [key, path] : made)
        if (key == name)
            return path;
    const std::string path = Folder() + "/kobaru-bench-" + name;
    const std::string chunk = Pattern(binary);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int64_t i = 0; i < mebibytes && fd >= 0; ++i)
        if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
            break;
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    made.emplace_back(name, path);
    return made.back().second;
}

double PeakRssMegabytes()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Open(TDocument& document, const std::string& name)
{
    document.SetBCount(-1);
    document.SetBSize(16384);
    document.LoadFile(name);
    document.SetFileName(name);
}

// ---- the open ----------------------------------------------------------------------------------

void BM_Open4GB_FirstBlockText(benchmark::State& state)
{
    const std::string& name = BigFile("open-4g.bin", 4096, true);
    for (auto _ : state) {
        TDocument document;
        Open(document, name);
        const std::string text = document.BlockText(0, vmText);
        benchmark::DoNotOptimize(text.data());
        state.counters["blocks"] = document.BlockCount();
        state.counters["held"] = document.HeldBlockCount();
    }
    state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
BENCHMARK(BM_Open4GB_FirstBlockText)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with the file's pages dropped from the page cache before each
// open (only this file's), as after a reboot: the edges come from the disk.
void BM_Open4GB_FirstBlockText_Cold(benchmark::State& state)
{
    const std::string& name = BigFile("open-4g.bin", 4096, true);
    for (auto _ : state) {
        state.PauseTiming();
        const int fd = ::open(name.c_str(), O_RDONLY);
        if (fd >= 0) {
            (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
        state.ResumeTiming();
        TDocument document;
        Open(document, name);
        const std::string text = document.BlockText(0, vmText);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["peak_rss_MB"] = PeakRssMegabytes();
}
BENCHMARK(BM_Open4GB_FirstBlockText_Cold)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- the scan ----------------------------------------------------------------------------------

void Scan(benchmark::State& state, TViewMode view, bool binary)
{
    const std::string& name = binary ? BigFile("scan-1g.bin", 1024, true) : BigFile("scan-1g.txt", 1024, false);
    int64_t bytes = 0;
    for (auto _ : state) {
        TDocument document;
        Open(document, name);
        document.StartScan(view);
        while (!document.ScanProgress().Finished)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // The document end: every line count and text length known.
        if (!document.LineCountsKnown())
            state.SkipWithError("the counts are not known after the scan");
        benchmark::DoNotOptimize(document.LineTotal());
        benchmark::DoNotOptimize(document.DocumentTextLength(view));
        bytes += document.DocumentSize();
    }
    state.SetBytesProcessed(bytes);
}

void BM_Scan1GB_TextOfText(benchmark::State& state) { Scan(state, vmText, false); }
void BM_Scan1GB_DumpOfText(benchmark::State& state) { Scan(state, vmDump, false); }
void BM_Scan1GB_TextOfBinary(benchmark::State& state) { Scan(state, vmText, true); }
BENCHMARK(BM_Scan1GB_TextOfText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Scan1GB_DumpOfText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Scan1GB_TextOfBinary)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- the save ----------------------------------------------------------------------------------

void BM_Save1GB_OneByteEdited(benchmark::State& state)
{
    const std::string& name = BigFile("save-1g.bin", 1024, true);
    const std::string target = Folder() + "/kobaru-bench-saved.bin";
    for (auto _ : state) {
        state.PauseTiming();
        TDocument document;
        Open(document, name);
        const int32_t middle = document.BlockCount() / 2;
        std::string bytes = document.BlockBytes(middle);
        bytes[0] = static_cast<char>(bytes[0] ^ 1);
        document.SetBlockBytes(middle, std::move(bytes));
        std::filesystem::remove(target);
        state.ResumeTiming();
        document.Save(target);
    }
    std::filesystem::remove(target);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(name)));
}
BENCHMARK(BM_Save1GB_OneByteEdited)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// cp of the same file to the same disk, with its data on the disk at the end
// as the save's fsync has it.
void BM_Save1GB_Cp(benchmark::State& state)
{
    const std::string& name = BigFile("save-1g.bin", 1024, true);
    const std::string target = Folder() + "/kobaru-bench-copied.bin";
    const std::string command = "cp '" + name + "' '" + target + "' && sync '" + target + "'";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(target);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp failed");
    }
    std::filesystem::remove(target);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(name)));
}
BENCHMARK(BM_Save1GB_Cp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* name : {"open-4g.bin", "scan-1g.bin", "scan-1g.txt", "save-1g.bin"})
        std::filesystem::remove(Folder() + "/kobaru-bench-" + name);
    return 0;
}
