// What the user waits for in the Text view against the Dump view of the same
// file, in one run: opening the file, changing into the view and resizing
// the window, each until the window has handled what the command left and
// has painted (so laid out) the visible part of the text. A bare
// QPlainTextEdit of the same size and font takes the Text view's text in
// the same run, as the floor.
//
// The files are real kinds of binary files users open: the first MiB of a
// shared library (long zero runs), a PNG and a JPEG image and a gzip file
// from /usr/share, random bytes, and a shared library larger than 1 MiB,
// of which the large-file rule loads blocks; and Shift-JIS text. Kinds whose
// file this system lacks are left out and named on the first lines.
#include "editor/Frame.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/RichEdit.h"

#include <benchmark/benchmark.h>

#include <QPlainTextEdit>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TYesAnswers : public TDialogs {
public:
    int MessageBox(QWidget*, const QString&, const QString&, TMsgKind, TMsgButtons) override { return mrYes; }
    bool InputQuery(QWidget*, const QString&, const QString&, QString&) override { return false; }
};

std::string ReadPart(const fs::path& path, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The largest file under the folders whose name ends with one of the
// endings and whose size is at most `limit`; empty when there is none.
fs::path LargestFile(const std::vector<const char*>& folders, const std::vector<std::string>& endings, uintmax_t limit)
{
    fs::path best;
    uintmax_t bestSize = 0;
    for (const char* folder : folders) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec) || it->is_symlink(ec))
                continue;
            const std::string name = it->path().filename().string();
            bool match = false;
            for (const std::string& e : endings)
                match = match || (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0);
            const uintmax_t size = it->file_size(ec);
            if (match && !ec && size <= limit && size > bestSize) {
                best = it->path();
                bestSize = size;
            }
        }
    }
    return best;
}

std::string ShiftJisText(size_t size)
{
    // "日本語のテキスト、" and ASCII words, lines of about 60 characters.
    const std::string words[] = {"\x93\xFA\x96\x7B\x8C\xEA", "\x82\xCC", "\x83\x65\x83\x4C\x83\x58\x83\x67",
                                 "\x81\x41", "Kobaru ", "editor ", "\xB6\xC0\xB6\xC5 ", "1234 "};
    std::mt19937 rng(7);
    std::string text;
    size_t line = 0;
    while (text.size() < size) {
        const std::string& w = words[rng() % 8];
        text += w;
        line += w.size();
        if (line > 60 + rng() % 40) {
            text += "\r\n";
            line = 0;
        }
    }
    return text;
}

struct TDocument {
    std::string Name;
    std::string Path;
};

class TDocuments {
public:
    TDocuments()
    {
        std::string pattern = (fs::temp_directory_path() / "kobaru-textviewbench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        FFolder = pattern;
        const std::vector<const char*> libs = {"/usr/lib/x86_64-linux-gnu"};
        const fs::path widgets = "/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6";
        const fs::path library = fs::exists(widgets) ? widgets : LargestFile(libs, {".so"}, 64u << 20);
        if (!library.empty()) {
            Add("SharedLibrary_1MiB", ReadPart(library, 1 << 20));
            Add("SharedLibrary_4MiB", ReadPart(library, 4 << 20));
        }
        const std::vector<const char*> share = {"/usr/share"};
        for (const auto& [name, endings] : std::vector<std::pair<const char*, std::vector<std::string>>>{
                 {"PNG", {".png"}}, {"JPEG", {".jpg", ".jpeg"}}, {"Gzip", {".gz"}}}) {
            const fs::path file = LargestFile(share, endings, 1u << 20);
            if (file.empty()) {
                std::printf("no %s file under /usr/share: left out\n", name);
                continue;
            }
            std::printf("%s: %s\n", name, file.c_str());
            Add(name, ReadPart(file, 1 << 20));
        }
        std::mt19937 rng(1);
        std::string random(1 << 20, '\0');
        for (char& c : random)
            c = static_cast<char>(rng());
        Add("Random_1MiB", random);
        Add("ShiftJisText_1MiB", ShiftJisText(1 << 20));
        std::fflush(stdout);
    }
    ~TDocuments() { fs::remove_all(FFolder); }
    TDocuments(const TDocuments&) = delete;
    TDocuments& operator=(const TDocuments&) = delete;

    std::vector<TDocument> List;

private:
    void Add(const std::string& name, const std::string& bytes)
    {
        const std::string path = (FFolder / (name + ".bin")).string();
        std::ofstream(path, std::ios::binary) << bytes;
        List.push_back({name, path});
    }

    fs::path FFolder;
};

// The events the command left handled, and the visible part of the text
// painted, which lays it out.
void Shown(QWidget* window, TRichEdit* edit)
{
    QApplication::processEvents();
    QApplication::processEvents();
    window->repaint();
    edit->viewport()->repaint();
}

class TWindow {
public:
    explicit TWindow(TViewMode mode)
    {
        Frame = std::make_unique<TFrameForm>();
        Frame->resize(800, 600);
        Frame->show();
        Frame->Editor().SetWordWrap(true);
        Frame->SetMode(mode);
        Frame->Editor().SetViewOnly(false);
        Shown(Frame.get(), &Frame->Editor());
    }

    void Open(const std::string& path)
    {
        Frame->OpenFile(path);
        Frame->UpdateStatus();
        Shown(Frame.get(), &Frame->Editor());
    }

    void Report(benchmark::State& state) const
    {
        state.counters["lines"] = Frame->EditorLineCount();
        state.counters["chars"] = Frame->Editor().TextLength();
        state.counters["blocks"] = Frame->Document().BlockCount();
    }

    std::unique_ptr<TFrameForm> Frame;
};

const char* ModeName(TViewMode mode)
{
    return mode == vmText ? "Text" : "Dump";
}

void Open(benchmark::State& state, const std::string& path, TViewMode mode)
{
    TWindow window(mode);
    for (auto _ : state) {
        state.PauseTiming();
        window.Frame->SetMode(mode);
        state.ResumeTiming();
        window.Open(path);
    }
    window.Report(state);
}

void ModeChange(benchmark::State& state, const std::string& path, TViewMode from, TViewMode to)
{
    TWindow window(from);
    window.Open(path);
    for (auto _ : state) {
        state.PauseTiming();
        window.Frame->SetMode(from);
        Shown(window.Frame.get(), &window.Frame->Editor());
        state.ResumeTiming();
        window.Frame->SetMode(to);
        Shown(window.Frame.get(), &window.Frame->Editor());
    }
    window.Report(state);
}

void Resize(benchmark::State& state, const std::string& path, TViewMode mode)
{
    TWindow window(mode);
    window.Open(path);
    bool wider = false;
    for (auto _ : state) {
        wider = !wider;
        window.Frame->resize(800 + (wider ? 24 : 0), 600);
        Shown(window.Frame.get(), &window.Frame->Editor());
    }
    window.Report(state);
}

// The Text view's text put into a bare widget set up as the edit control,
// beside the window, at the window's edit control size.
void BareSetPlainText(benchmark::State& state, const std::string& path)
{
    QString text;
    QSize size;
    QFont font;
    {
        TWindow window(vmText);
        window.Open(path);
        std::string bytes = window.Frame->Editor().Text();
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                bytes.erase(i, 1);
        text = CodePage::ToQString(bytes);
        size = window.Frame->Editor().size();
        font = window.Frame->Editor().font();
    }
    QPlainTextEdit edit;
    edit.setFont(font);
    edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit.setWordWrapMode(QTextOption::WrapAnywhere);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.document()->setUndoRedoEnabled(false);
    edit.resize(size);
    edit.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        edit.clear();
        QApplication::processEvents();
        state.ResumeTiming();
        edit.setPlainText(text);
        QApplication::processEvents();
        edit.viewport()->repaint();
    }
    state.counters["chars"] = static_cast<double>(text.size());
}

void Register(const std::string& name, std::function<void(benchmark::State&)> run)
{
    benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state) { run(state); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
}

void RegisterAll(const TDocuments& docs)
{
    for (const TDocument& doc : docs.List) {
        const std::string& path = doc.Path;
        for (TViewMode mode : {vmText, vmDump})
            Register("Open/" + doc.Name + "/" + ModeName(mode), [&path, mode](auto& s) { Open(s, path, mode); });
        Register("Mode/" + doc.Name + "/Dump->Text", [&path](auto& s) { ModeChange(s, path, vmDump, vmText); });
        Register("Mode/" + doc.Name + "/Text->Dump", [&path](auto& s) { ModeChange(s, path, vmText, vmDump); });
        for (TViewMode mode : {vmText, vmDump})
            Register("Resize/" + doc.Name + "/" + ModeName(mode), [&path, mode](auto& s) { Resize(s, path, mode); });
        Register("Bare/" + doc.Name + "/SetPlainText", [&path](auto& s) { BareSetPlainText(s, path); });
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string config;
    if (qEnvironmentVariableIsEmpty("KOBARU_CONFIG_DIR")) {
        config = (fs::temp_directory_path() / "kobaru-textviewbench-config-XXXXXX").string();
        if (::mkdtemp(config.data()) == nullptr)
            return 1;
        qputenv("KOBARU_CONFIG_DIR", config.c_str());
    }
    {
        TApplication app(argc, argv);
        TYesAnswers answers;
        TDialogs::SetCurrent(&answers);
        {
            TDocuments docs;
            RegisterAll(docs);
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        TDialogs::SetCurrent(nullptr);
    }
    if (!config.empty())
        fs::remove_all(config);
    return 0;
}
