#include "editor/Converter.h"
#include "editor/PrintCommand.h"
#include "lists/Representation.h"
#include "platform/CodePage.h"
#include "platform/FileUtils.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Complain(const std::string& message)
{
    std::fprintf(stderr, "kobaru: %s\n", message.c_str());
}

bool WriteStdout(std::string_view bytes)
{
    if (WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()))
        return true;
    // A reader that stopped early (| head) is no error to report.
    if (errno != EPIPE)
        Complain("標準出力に書き込めません (" + SystemErrorText(errno) + ")");
    return false;
}

// Every mode converts the input in slices: the input, its view and the pages
// they touch stay small whatever the size of the input.
constexpr size_t SliceBytes = 1 << 20;

// A descriptor to read the input from: a named file or standard input.
class TInput {
public:
    TInput(int fd, std::string name, bool owned)
        : FFd(fd)
        , FName(std::move(name))
        , FOwned(owned)
    {
    }
    ~TInput()
    {
        if (FOwned)
            ::close(FFd);
    }
    TInput(const TInput&) = delete;
    TInput& operator=(const TInput&) = delete;

    int Fd() const { return FFd; }
    const std::string& Name() const { return FName; }
    // Fills the slice as far as the input goes; -1 after a read error (reported).
    ssize_t Read(std::string& slice)
    {
        const ssize_t n = ReadFull(FFd, slice.data(), slice.size());
        if (n < 0)
            Complain(FName + " を読めません (" + SystemErrorText(errno) + ")");
        return n;
    }

private:
    int FFd;
    std::string FName;
    bool FOwned;
};

std::unique_ptr<TInput> OpenInput(bool haveFile, const std::string& file)
{
    if (!haveFile || file == "-")
        return std::make_unique<TInput>(STDIN_FILENO, "標準入力", false);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Complain(file + " を開けません (" + SystemErrorText(errno) + ")");
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        Complain(file + " はフォルダです。読めるのはファイルだけです");
        return nullptr;
    }
    return std::make_unique<TInput>(fd, file, true);
}

// Exit codes.
constexpr int Done = 0, OutputFailed = 1, BadInput = 2;

// What a taker of slices returns to stop the reading early with no error.
constexpr int StopReading = -1;

// Reads the input slice by slice to its end and gives each slice to `take`,
// which returns Done to go on, StopReading or an exit code to stop. Returns
// Done when the input ended or reading stopped, BadInput after a read error,
// or the code that stopped the reading.
template <class Take>
int ReadSlices(TInput& in, Take take)
{
    std::string slice(SliceBytes, '\0');
    for (;;) {
        const ssize_t got = in.Read(slice);
        if (got < 0)
            return BadInput;
        const std::string_view part(slice.data(), static_cast<size_t>(got));
        if (const int code = take(part); code != Done)
            return code == StopReading ? Done : code;
        if (part.size() < slice.size())
            return Done;
    }
}

// The view of a TDumpWriter or a TViewWriter.
template <class Writer>
int Export(TInput& in, Writer&& writer)
{
    std::string text;
    const int code =
        ReadSlices(in, [&](std::string_view part) { return WriteStdout(writer.Write(part, text)) ? Done : OutputFailed; });
    if (code != Done)
        return code;
    return WriteStdout(writer.Finish(text)) ? Done : OutputFailed;
}

int ExportDump(TInput& in, TCodePageId cp)
{
    return Export(in, TDumpWriter(0, cp));
}

// The Text view (always in the notation, so that --import text gives these
// bytes back even where the input holds tildes but no binary byte), the
// Crystal or the Binary view.
int ExportView(TInput& in, TViewMode mode, bool dataOption, TCodePageId cp)
{
    return Export(in, TViewWriter(mode, dataOption, cp));
}

// A file for what cannot stay in memory, removed as soon as it is made.
int OpenScratchFile()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    std::string name = dir + "/kobaru-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        Complain(dir + " に一時ファイルを作れません (" + SystemErrorText(errno) + ")");
        return -1;
    }
    ::unlink(name.c_str());
    return fd;
}

bool WriteFd(int fd, std::string_view bytes)
{
    if (WriteAll(fd, bytes.data(), bytes.size()))
        return true;
    Complain("一時ファイルに書き込めません (" + SystemErrorText(errno) + ")");
    return false;
}

// Copies the input from where it stands to standard output.
int CopyInput(TInput& in)
{
    return ReadSlices(in, [](std::string_view part) { return WriteStdout(part) ? Done : OutputFailed; });
}

// A text that is no sound notation anywhere comes out as it is, so nothing can
// be written before the whole text has been read once. A file is read twice;
// any other input goes to a temporary file on the first reading.
int ImportText(TInput& in, TCodePageId cp)
{
    const off_t start = ::lseek(in.Fd(), 0, SEEK_CUR);
    struct stat st {};
    const bool seekable = start >= 0 && ::fstat(in.Fd(), &st) == 0 && S_ISREG(st.st_mode);
    std::unique_ptr<TInput> scratch;
    if (!seekable) {
        const int fd = OpenScratchFile();
        if (fd < 0)
            return BadInput;
        scratch = std::make_unique<TInput>(fd, "一時ファイル", true);
    }
    std::string bytes;
    TNotationPartReader check(cp);
    const int checked = ReadSlices(in, [&](std::string_view part) {
        if (scratch && !WriteFd(scratch->Fd(), part))
            return BadInput;
        if (!scratch && check.Broken())
            return StopReading;
        check.Read(part, bytes);
        return Done;
    });
    if (checked != Done)
        return checked;
    TInput& text = scratch ? *scratch : in;
    if (::lseek(text.Fd(), scratch ? 0 : start, SEEK_SET) < 0) {
        Complain(text.Name() + " をもう一度読めません (" + SystemErrorText(errno) + ")");
        return BadInput;
    }
    if (!check.Finish())
        return CopyInput(text);
    TNotationPartReader reader(cp);
    const int copied = ReadSlices(
        text, [&](std::string_view part) { return WriteStdout(reader.Read(part, bytes)) ? Done : OutputFailed; });
    if (copied != Done)
        return copied;
    if (!reader.Finish()) {
        Complain(text.Name() + " は読んでいる間に変わりました");
        return BadInput;
    }
    return Done;
}

// The bytes of a dump on their way to standard output. Those that may still
// be taken back stay in memory up to a bound and go to a temporary file beyond
// it, so that hexadecimal columns of any length are held.
class TStdoutSink : public TDumpSink {
public:
    ~TStdoutSink() override
    {
        if (FSpill >= 0)
            ::close(FSpill);
    }
    void Put(std::string_view bytes) override
    {
        if (FFailed)
            return;
        FBytes += bytes;
        if (FBytes.size() - FKept > HeldBytes)
            Spill();
    }
    void Keep() override
    {
        if (FFailed)
            return;
        if (FSpilled > 0 && !CopySpill())
            return;
        FKept = FBytes.size();
        if (FKept >= SliceBytes)
            WriteKept();
    }
    void TakeBack() override
    {
        FBytes.resize(FKept);
        FSpilled = 0;
    }
    // Writes what is kept; false when the output failed (or failed before).
    bool Finish()
    {
        if (!FFailed)
            WriteKept();
        return !FFailed;
    }
    bool Failed() const { return FFailed; }

private:
    static constexpr size_t HeldBytes = 8 << 20;

    void WriteKept()
    {
        if (!WriteStdout(std::string_view(FBytes.data(), FKept)))
            FFailed = true;
        FBytes.erase(0, FKept);
        FKept = 0;
    }
    // The bytes not kept go to the file, after those already there.
    void Spill()
    {
        WriteKept();
        if (FFailed)
            return;
        if (FSpill < 0 && (FSpill = OpenScratchFile()) < 0) {
            FFailed = true;
            return;
        }
        if (::pwrite(FSpill, FBytes.data(), FBytes.size(), FSpilled) != static_cast<ssize_t>(FBytes.size())) {
            Complain("一時ファイルに書き込めません (" + SystemErrorText(errno) + ")");
            FFailed = true;
            return;
        }
        FSpilled += static_cast<off_t>(FBytes.size());
        FBytes.clear();
    }
    // The spilled bytes come before those in memory.
    bool CopySpill()
    {
        std::string slice(SliceBytes, '\0');
        for (off_t at = 0; at < FSpilled;) {
            const ssize_t n = ::pread(FSpill, slice.data(), slice.size(), at);
            if (n <= 0) {
                Complain("一時ファイルを読めません (" + SystemErrorText(n < 0 ? errno : EIO) + ")");
                FFailed = true;
                return false;
            }
            if (!WriteStdout(std::string_view(slice.data(), static_cast<size_t>(n)))) {
                FFailed = true;
                return false;
            }
            at += n;
        }
        FSpilled = 0;
        return true;
    }

    std::string FBytes;
    size_t FKept = 0;
    int FSpill = -1;
    off_t FSpilled = 0;
    bool FFailed = false;
};

int ImportDump(TInput& in)
{
    TStdoutSink sink;
    TDumpReader reader(sink);
    const int code = ReadSlices(in, [&](std::string_view part) {
        reader.Read(part);
        if (sink.Failed())
            return OutputFailed;
        return reader.Ended() ? StopReading : Done;
    });
    if (code != Done)
        return code;
    reader.Finish();
    if (!sink.Finish())
        return OutputFailed;
    if (reader.BrokenLine() != 0) {
        Complain(in.Name() + " の " + std::to_string(reader.BrokenLine()) +
                 " 行目はダンプの行として読めません。その前の行までのバイトを書き出しました");
        return BadInput;
    }
    return Done;
}

} // namespace

std::string UsageText()
{
    return "使い方:\n"
           "  kobaru [/T|/C|/D|/B] [/F文字列] [/N数] [/S数] [FILE...]\n"
           "      エディタ: 最初の FILE をこのウィンドウで、残りの FILE を新しい\n"
           "      ウィンドウで開きます。/T /C /D /B はテキスト、クリスタル、ダンプ、\n"
           "      バイナリの表示モード、/F は検索文字列、/N はデータの分割数\n"
           "      (-1～1024)、/S は分割サイズ (1～256 Kバイト) です。スイッチは「-」で\n"
           "      始めてもかまいません。「/」を含む検索文字列は -F文字列 と書きます。\n"
           "  kobaru --export text|crystal|dump|binary [--data-option]\n"
           "         [--code-page sjis|utf8|eucjp] [--] [FILE]\n"
           "      FILE (省略時や「-」のときは標準入力) のテキスト、クリスタル、ダンプ、\n"
           "      バイナリ表示を標準出力に書きます。入力全体が一つのブロックです。\n"
           "      ダンプはアドレス 0 から始まり、すべての行が CR LF で終わります。\n"
           "      --data-option を付けると、タブ、改行、復帰もテキスト表示のバイナリ\n"
           "      表記にします。「~」はいつも「~~」と書くので、--import text で同じ\n"
           "      バイトに戻ります。\n"
           "      --code-page sjis|utf8|eucjp (省略時は sjis) は入力を読む文字コード\n"
           "      です。その文字コードの文字がテキスト、表示できない文字やバイトが\n"
           "      バイナリになり、ダンプの文字の欄もその文字コードで書きます。\n"
           "  kobaru --import text|dump [--code-page sjis|utf8|eucjp] [--] [FILE]\n"
           "      テキスト表示 (バイナリ表記「~16進数~」、「~」は「~~」。表記に\n"
           "      なっていないテキストはそのままのバイト) かダンプ表示をバイトに\n"
           "      戻して標準出力に書きます。バイトを読めないダンプの行があると、\n"
           "      その前の行までのバイトを書き、その行を知らせて終了コード 2 で\n"
           "      終わります。--code-page はテキスト表示を読む文字コードで、\n"
           "      --export text に付けたものと同じものを付けます。ダンプはバイトの\n"
           "      欄だけを読むので、文字コードに関わりなく同じバイトになります。\n"
           "      「--」の後の引数は、「-」で始まっていても FILE です。\n"
           + PrintPdfUsageText() +
           "  kobaru --help, kobaru --version\n"
           "      この使い方、版を表示します。\n"
           "  終了コード: 成功 0、引数や入力の誤り 2、出力に書けなかったとき 1。\n";
}

bool IsConverterCall(const std::vector<std::string>& args)
{
    for (const std::string& a : args) {
        if (a == "--")
            return false;
        if (a == "--export" || a == "--import" || a == "--help" || a == "--version")
            return true;
    }
    return false;
}

int RunConverter(const std::vector<std::string>& args)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::string direction, mode, file;
    bool dataOption = false, haveFile = false, options = true;
    TCodePageId cp = TCodePageId::ShiftJis;
    bool haveCodePage = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options && a == "--help")
            return WriteStdout(UsageText()) ? Done : OutputFailed;
        if (options && a == "--version")
            return WriteStdout("Kobaru  Version 4.0\n") ? Done : OutputFailed;
        if (options && (a == "--export" || a == "--import")) {
            if (!direction.empty() || i + 1 >= args.size()) {
                Complain("--export か --import を一つ、モードを付けて指定してください (kobaru --help を参照)");
                return BadInput;
            }
            direction = a;
            mode = args[++i];
        } else if (options && a == "--data-option") {
            dataOption = true;
        } else if (options && (a == "--code-page" || a.rfind("--code-page=", 0) == 0)) {
            if (haveCodePage || (a == "--code-page" && i + 1 >= args.size())) {
                Complain("--code-page を一つ、sjis、utf8、eucjp のどれかを付けて指定してください");
                return BadInput;
            }
            const std::string name = a == "--code-page" ? args[++i] : a.substr(12);
            if (!CodePage::FromSwitchName(name, cp)) {
                Complain("「" + name + "」という文字コードはありません。sjis、utf8、eucjp のどれかを指定してください");
                return BadInput;
            }
            haveCodePage = true;
        } else if (options && a == "--") {
            options = false;
        } else if (options && a.size() > 1 && a[0] == '-') {
            Complain("「" + a + "」というオプションはありません (kobaru --help を参照)");
            return BadInput;
        } else if (haveFile) {
            Complain("FILE は一つまでです (kobaru --help を参照)");
            return BadInput;
        } else {
            file = a;
            haveFile = true;
        }
    }
    const bool exporting = direction == "--export";
    const bool knownMode = exporting ? (mode == "text" || mode == "crystal" || mode == "dump" || mode == "binary")
                                     : (mode == "text" || mode == "dump");
    if (!knownMode) {
        Complain(direction + " に「" + mode + "」というモードはありません。" +
                 (exporting ? "text、crystal、dump、binary" : "text、dump") + " のどれかを指定してください");
        return BadInput;
    }
    if (dataOption && !(exporting && mode == "text")) {
        Complain("--data-option は --export text にだけ付けられます");
        return BadInput;
    }

    const std::unique_ptr<TInput> in = OpenInput(haveFile, file);
    if (!in)
        return BadInput;
    if (!exporting)
        return mode == "dump" ? ImportDump(*in) : ImportText(*in, cp);
    if (mode == "dump")
        return ExportDump(*in, cp);
    return ExportView(*in, mode == "text" ? vmText : mode == "crystal" ? vmCrystal : vmBinary, dataOption, cp);
}
