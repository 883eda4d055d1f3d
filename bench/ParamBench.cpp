// Reads of one key from a settings file of the editor's 35 keys: every typed
// read scans the lines, so the last key is the dearest.
#include "config/Param.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// Every line, the last included, must end in CR LF, because the constructor finds line ends by
// searching for that pair. The first line is a heading without a key, so 35 keys make 36 lines.
const char* const SettingsFile =
    "Kobaru\x8A\xC2\x8B\xAB\x90\xDD\x92\xE8\x83\x74\x83\x40\x83\x43\x83\x8B\r\n"
    "WindowState=0\r\nClientWidth=693\r\nClientHeight=446\r\nFontName=\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E\r\n"
    "FontSize=12\r\nFontStyle=[]\r\nFontColor=-2147483640\r\nWordWrap=True\r\nBinaryOperation=False\r\n"
    "BCount=0\r\nBSize=16\r\nTabSize=4\r\nDefaultExt=True\r\nMatchCase=True\r\nIndent=True\r\nEOption=False\r\n"
    "FOption=False\r\nFindStr=\x1A\r\nFindOption=True\r\nOpenDir=/home/user/documents\r\nOpenFilter=5\r\n"
    "SaveDir=\x1A\r\nSaveFilter=2\r\nLastFileName=/home/user/documents/notes.txt\r\nLastBIndex=0\r\n"
    "LastViewTop=1\r\nLastSel=0\r\nLineNumber=0\r\nPartition=1\r\nPartitionGap=32\r\nPILeftMargin=76\r\n"
    "PIRightMargin=76\r\nPIBottomMargin=92\r\nPITopMargin=76\r\nPrintOption=7\r\n";

// The 35-key file on disk, loaded into a store; the folder goes with it.
class SettingsStore {
public:
    SettingsStore()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kobaru-bench-XXXXXX").string();
        // mkdtemp writes the unique name over the X's in place, so the pattern must be a writable
        // string, and it holds the real folder name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        FFolder = pattern;
        Param.SetDir(FFolder);
        Param.SetFileName("kobaru.ini");
        // Adds the text line by line without the line ends: for "WindowState=0" end lies 13 bytes
        // on, and the next line starts at 15.
        for (const char* line = SettingsFile; *line != '\0';) {
            const char* end = std::strstr(line, "\r\n");
            Param.Add(std::string(line, end));
            line = end + 2;
        }
        Param.Save();
        // Emptying the store makes the count below depend on the load; lines left from Add could
        // hide a failed one.
        Param.Clear();
        Param.Load();
        if (Param.Count() != 36)
            throw std::runtime_error("settings file did not load");
    }
    ~SettingsStore() { std::filesystem::remove_all(FFolder); }

    TParameter Param;

private:
    std::string FFolder;
};

// The key stands right after the heading. The store is built before the loop, so writing and
// loading the file are not timed.
void BM_ReadIntegerFirstKey(benchmark::State& state)
{
    SettingsStore store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.Param.ReadInteger("WindowState"));
}
BENCHMARK(BM_ReadIntegerFirstKey);

// OpenDir is the 20th of the 35 keys.
void BM_ReadStringMiddleKey(benchmark::State& state)
{
    SettingsStore store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.Param.ReadString("OpenDir"));
}
BENCHMARK(BM_ReadStringMiddleKey);

// Written in another case than stored, as the settings dialog may ask.
void BM_ReadIntegerLastKey(benchmark::State& state)
{
    SettingsStore store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.Param.ReadInteger("printoption"));
}
BENCHMARK(BM_ReadIntegerLastKey);

void BM_ReadMissingKey(benchmark::State& state)
{
    SettingsStore store;
    for (auto _ : state) {
        // Caught inside the loop, a miss costs one iteration instead of ending the run, and the
        // time includes the throw and the catch.
        try {
            benchmark::DoNotOptimize(store.Param.ReadBool("NoSuchKey"));
        } catch (const EValueName&) {
        }
    }
}
BENCHMARK(BM_ReadMissingKey);

} // namespace

BENCHMARK_MAIN();
