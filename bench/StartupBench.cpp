// The start of the main window with a find history file "Find.txt" of
// 0, 1 and 100 MiB in its settings folder: the time from show() until the
// start-up has run and the events it leaves are handled, as the user waits
// for the window. The window is not closed, so the history file stays as it
// was for the next start.
//
// `startup_bench --peak=MIB` starts the window once with a history of that
// many MiB and exits, for /usr/bin/time -f %M.
#include "config/SettingsLocation.h"
#include "editor/Frame.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class TNoQuestions : public TDialogs {
public:
    int MessageBox(QWidget*, const QString&, const QString&, TMsgKind, TMsgButtons) override { return mrOk; }
};

// Search texts of about 20 bytes, one per line, newest first.
void WriteHistory(int64_t mib)
{
    std::ofstream out(FindHistoryPath(), std::ios::binary | std::ios::trunc);
    const int64_t size = mib * 1024 * 1024;
    std::string chunk;
    int64_t written = 0;
    for (int64_t n = 0; written < size; ++n) {
        chunk += "search text " + std::to_string(n) + "\r\n";
        if (chunk.size() >= 65536 || written + static_cast<int64_t>(chunk.size()) >= size) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            written += static_cast<int64_t>(chunk.size());
            chunk.clear();
        }
    }
}

void StartWindow()
{
    auto frame = std::make_unique<TFrameForm>();
    frame->show();
    QApplication::processEvents();
}

void WindowStart(benchmark::State& state)
{
    WriteHistory(state.range(0));
    for (auto _ : state)
        StartWindow();
    std::filesystem::remove(FindHistoryPath());
}

BENCHMARK(WindowStart)->ArgName("FindMiB")->Arg(0)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string config = (std::filesystem::temp_directory_path() / "kobaru-startupbench-config-XXXXXX").string();
    if (::mkdtemp(config.data()) == nullptr)
        return 1;
    qputenv("KOBARU_CONFIG_DIR", config.c_str());
    {
        TApplication app(argc, argv);
        TNoQuestions answers;
        TDialogs::SetCurrent(&answers);
        const char* peak = nullptr;
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], "--peak=", 7) == 0)
                peak = argv[i] + 7;
        if (peak) {
            WriteHistory(std::atoll(peak));
            StartWindow();
        } else {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
        }
        TDialogs::SetCurrent(nullptr);
    }
    std::filesystem::remove_all(config);
    return 0;
}
