/*
 * Prints one file to a PDF from the command line, without opening the editor. RunPrintPdf checks
 * the arguments, reads the whole input and turns it into the text of the chosen view; only then
 * does it start Qt, read the print settings and hand over to WritePdf. WritePdf prints into a
 * temporary file and renames it over the target at the end, so a failed job leaves an existing PDF
 * as it was. Complaints go to standard error. The result is 0 for success, 1 for trouble with the
 * output or the printing, and 2 for arguments, input or settings that give nothing to print.
 */
#include "editor/PrintCommand.h"

#include "config/Param.h"
#include "config/SettingKeys.h"
#include "config/SettingsLocation.h"
#include "config/TabSize.h"
#include "lists/Representation.h"
#include "platform/CodePage.h"
#include "platform/FileUtils.h"
#include "platform/Fonts.h"
#include "platform/Printer.h"
#include "platform/SysUtils.h"
#include "platform/SystemError.h"
#include "print/PrintTxt.h"

#include <QFont>
#include <QGuiApplication>
#include <QPrinter>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Complain(const std::string& message)
{
    std::fprintf(stderr, "kobaru: %s\n", message.c_str());
}

// The initial values hold when a switch is not given. CodePage is used twice, for turning the
// bytes into the view and again for printing that text.
struct TPdfArguments {
    std::string Out;
    std::string File;
    std::string Mode = "text";
    TCodePageId CodePage = TCodePageId::ShiftJis;
};

// Fills parsed from the arguments, which may come in any order. On false, error holds the message
// and parsed may be half filled. A value given as a separate argument is taken by ++i whatever it
// looks like, even with a leading dash.
bool ParseArguments(const std::vector<std::string>& args, TPdfArguments& parsed, std::string& error)
{
    // The flags record that an argument was seen, which an empty string in parsed could not tell,
    // since an empty argument can be passed too.
    bool haveOut = false, haveFile = false, options = true, haveCodePage = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options && a == "--print-pdf") {
            if (haveOut || i + 1 >= args.size()) {
                error = "--print-pdf を一つ、OUT.pdf を付けて指定してください";
                return false;
            }
            parsed.Out = args[++i];
            haveOut = true;
        } else if (options && (a == "--mode" || a.rfind("--mode=", 0) == 0)) {
            if (a == "--mode" && i + 1 >= args.size()) {
                error = "--mode には text、crystal、dump、binary のどれかを付けてください";
                return false;
            }
            // 7 is the length of "--mode=", so "--mode=dump" gives "dump". A repeated --mode
            // replaces the earlier one, and the name is checked after the loop.
            parsed.Mode = a == "--mode" ? args[++i] : a.substr(7);
        } else if (options && (a == "--code-page" || a.rfind("--code-page=", 0) == 0)) {
            if (haveCodePage || (a == "--code-page" && i + 1 >= args.size())) {
                error = "--code-page を一つ、sjis、utf8、eucjp のどれかを付けて指定してください";
                return false;
            }
            // 12 is the length of "--code-page=", so "--code-page=utf8" gives "utf8". Unlike
            // --mode, this switch is refused when given twice.
            const std::string name = a == "--code-page" ? args[++i] : a.substr(12);
            if (!CodePage::FromSwitchName(name, parsed.CodePage)) {
                error = "「" + name + "」という文字コードはありません。sjis、utf8、eucjp のどれかを指定してください";
                return false;
            }
            haveCodePage = true;
        } else if (options && a == "--") {
            // From here on each argument counts as FILE, which lets a name with a leading dash
            // through, as in "-- -notes.txt".
            options = false;
        } else if (options && a.size() > 1 && a[0] == '-') {
            error = "--print-pdf に「" + a + "」というオプションはありません";
            return false;
        } else if (haveFile) {
            error = "--print-pdf に渡す FILE は一つだけです";
            return false;
        } else {
            parsed.File = a;
            haveFile = true;
        }
    }
    // Checked once for both spellings and for the default; "--mode=" leaves an empty mode and is
    // refused here.
    if (parsed.Mode != "text" && parsed.Mode != "crystal" && parsed.Mode != "dump" && parsed.Mode != "binary") {
        error = "「" + parsed.Mode + "」というモードはありません。text、crystal、dump、binary のどれかを"
                "指定してください";
        return false;
    }
    // Empty names count as missing.
    if (!haveFile || parsed.File.empty() || parsed.Out.empty()) {
        error = "OUT.pdf と FILE を指定してください";
        return false;
    }
    return true;
}

// The block in the view mode, as the editor shows (and prints) it.
std::string ViewOf(const std::string& bytes, const std::string& mode, TCodePageId cp)
{
    // ParseArguments lets only four modes through, so what reaches the last return is text.
    if (mode == "crystal")
        return DataToCrystal(bytes, cp);
    if (mode == "dump")
        return DataToDump(bytes, 0, cp);
    if (mode == "binary")
        return DataToBinary(bytes, cp);
    return DataToText(bytes, false, cp);
}

// Appends the whole file to bytes. On false the message has already been written, and bytes may
// hold the part read so far.
bool ReadInput(const std::string& file, std::string& bytes)
{
    const TRegularOpen opened = OpenRegularFd(file);
    // The type is tested before the descriptor, so that a folder or a device is reported as such
    // and not as a failed open.
    if (opened.Type != 0) {
        Complain(file + " は通常のファイルではありません。印刷できるのは通常のファイルだけです");
        return false;
    }
    if (opened.Fd < 0) {
        Complain(file + " を開けません (" + SystemErrorText(opened.Error) + ")");
        return false;
    }
    const int fd = opened.Fd;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ReadFull(fd, chunk, sizeof chunk);
        if (n < 0) {
            // The message is built before the close, which could change errno.
            Complain(file + " を読めません (" + SystemErrorText(errno) + ")");
            ::close(fd);
            return false;
        }
        bytes.append(chunk, static_cast<size_t>(n));
        // A chunk that is not full is taken as the end. A file of exactly 65536 bytes fills the
        // first chunk and ends on a second read of 0 bytes.
        if (n < static_cast<ssize_t>(sizeof chunk))
            break;
    }
    ::close(fd);
    return true;
}

// --- settings ------------------------------------------------------------------

std::string ValueOf(const TParameter& store, std::string_view name)
{
    // A key the store does not have gives its first value from the table of keys. The name must be
    // in that table, as the result of the lookup is used without a test.
    try {
        return store.ReadString(name);
    } catch (const EValueName&) {
        return std::string(FindSettingKey(name)->FirstValue);
    }
}

std::string KeyText(std::string_view name, const std::string& value)
{
    // The value is converted from the settings' own encoding, because toStdString gives UTF-8 like
    // the rest of the message.
    return std::string(name) + "=" + CodePage::ToQString(value).toStdString();
}

// Both bounds are allowed values. A value outside them is refused and not clamped: FontSize=0 with
// the range 1 to 1000 throws, and the message names the key and the value.
int32_t IntegerKey(const TParameter& store, std::string_view name, int32_t low, int32_t high)
{
    const std::string value = ValueOf(store, name);
    int32_t n = 0;
    if (!TryStrToInt(value, n))
        throw Exception("設定ファイルの " + KeyText(name, value) + " は整数ではありません");
    if (n < low || n > high)
        throw Exception("設定ファイルの " + KeyText(name, value) + Format(" は %d～%d の範囲にありません", low, high));
    return n;
}

// Only these exact spellings count; "true" or "1" throws.
bool BoolKey(const TParameter& store, std::string_view name)
{
    const std::string value = ValueOf(store, name);
    if (value != "True" && value != "False")
        throw Exception("設定ファイルの " + KeyText(name, value) + " は True でも False でもありません");
    return value == "True";
}

struct TPrintKeys {
    QFont Font;
    int32_t TabSize = 8;
    int32_t LineNumber = 0;
    int32_t LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
    int32_t Partition = 1;
    int32_t PartitionGap = 0;
    int32_t PrintOption = 0;
};

// Needs the QGuiApplication to exist already, as QFont does.
QFont FontOf(const TParameter& store)
{
    QFont font(CodePage::ToQString(ValueOf(store, "FontName")));
    font.setPointSize(IntegerKey(store, "FontSize", 1, 1000));
    const std::string style = ValueOf(store, "FontStyle");
    // The style is searched for each name separately, so their order does not matter and other
    // text is ignored. A value holding fsBold and fsItalic gives a bold italic font.
    font.setBold(style.find("fsBold") != std::string::npos);
    font.setItalic(style.find("fsItalic") != std::string::npos);
    font.setUnderline(style.find("fsUnderline") != std::string::npos);
    font.setStrikeOut(style.find("fsStrikeOut") != std::string::npos);
    return font;
}

// Margins are clamped by the printing itself, so any integer will do there.
TPrintKeys ReadPrintKeys(const std::string& fileName)
{
    TParameter store;
    store.SetDir(SettingsFolder());
    store.SetFileName(SettingsFileName());
    store.Open();
    TPrintKeys keys;
    keys.Font = FontOf(store);
    // With DefaultExt on, the tab size depends on the name of the printed file, and TabSize is not
    // even read, so a bad value there does no harm.
    keys.TabSize = BoolKey(store, "DefaultExt") ? TabSizeFor(fileName) : IntegerKey(store, "TabSize", 0, MaxTabSize);
    keys.LineNumber = IntegerKey(store, "LineNumber", -MaxLineNumber, MaxLineNumber);
    keys.Partition = IntegerKey(store, "Partition", 1, MaxPartition);
    keys.PartitionGap = IntegerKey(store, "PartitionGap", 0, MaxPartitionGap);
    keys.LeftMargin = IntegerKey(store, "PILeftMargin", INT32_MIN, INT32_MAX);
    keys.RightMargin = IntegerKey(store, "PIRightMargin", INT32_MIN, INT32_MAX);
    keys.BottomMargin = IntegerKey(store, "PIBottomMargin", INT32_MIN, INT32_MAX);
    keys.TopMargin = IntegerKey(store, "PITopMargin", INT32_MIN, INT32_MAX);
    keys.PrintOption = IntegerKey(store, "PrintOption", INT32_MIN, INT32_MAX);
    return keys;
}

// --- output --------------------------------------------------------------------

// The file to replace: the target of a symbolic link, so that the link stays.
// Names are bytes throughout: a name that is no valid UTF-8 stays as it is.
std::string OutputTarget(const std::string& out)
{
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. A plain file, or a name that
    // does not exist yet, is used as given.
    if (::lstat(out.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return out;
    // realpath allocates the result, which has to be freed here. It fails when the link points to
    // a file that does not exist.
    if (char* real = ::realpath(out.c_str(), nullptr)) {
        std::string target(real);
        std::free(real);
        return target;
    }
    // A link to a file yet to be made.
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(out.c_str(), link.data(), link.size());
    if (n <= 0)
        return out;
    // readlink adds no terminating zero; the number it returns is the length.
    link.resize(static_cast<size_t>(n));
    const size_t slash = out.rfind('/');
    // A relative link counts from the folder that holds it: "a/b.pdf" pointing to "../c.pdf"
    // becomes "a/../c.pdf". With no slash in out, that folder is the current one and the link can
    // stand as it is.
    return link[0] == '/' || slash == std::string::npos ? link : out.substr(0, slash + 1) + link;
}

struct TTargetName {
    std::string Folder, Name;
};

// "x.pdf" gives "." and "x.pdf", "/x.pdf" gives "/" and "x.pdf", and "a/x.pdf" gives "a" and
// "x.pdf".
TTargetName SplitName(const std::string& target)
{
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos)
        return {".", target};
    return {slash == 0 ? "/" : target.substr(0, slash), target.substr(slash + 1)};
}

// The temporary file beside the target, removed unless it was renamed.
struct TTempPdf {
    // The value -1 means not opened, and an empty Name means no file has been made, so the
    // destructor is right at whatever point WritePdf returns.
    int Folder = -1;
    std::string Name;
    bool Keep = false;
    ~TTempPdf()
    {
        // The file goes before the descriptor is closed, because unlinkat finds the name through
        // it.
        if (!Name.empty() && !Keep)
            ::unlinkat(Folder, Name.c_str(), 0);
        if (Folder >= 0)
            ::close(Folder);
    }
};

// Only a regular file (or none) is replaced: a FIFO, a device or a socket of
// that name is left alone.
bool ReplaceableTarget(const std::string& target, const std::string& out, struct stat& st, bool& exists)
{
    // The kind is judged on the resolved target, while the messages show out, the name the user
    // typed.
    const mode_t type = UnreplaceableType(target);
    if (S_ISDIR(type)) {
        Complain(out + " はフォルダです。書き込めるのはファイルだけです");
        return false;
    }
    if (type != 0) {
        Complain(out + " は通常のファイルではありません。書き換えずにそのままにします");
        return false;
    }
    // st is filled only when exists becomes true; WritePdf then takes the permissions from it.
    exists = ::stat(target.c_str(), &st) == 0;
    return true;
}

// Prints into a temporary file beside the target and renames it over the
// target only when the whole job went through. The printer gets the file's
// name through the descriptor of its folder, which keeps the folder's name
// out of Qt's strings.
int WritePdf(const TPdfArguments& a, const std::string& text, const TPrintKeys& keys)
{
    const std::string target = OutputTarget(a.Out);
    struct stat old {};
    bool exists = false;
    if (!ReplaceableTarget(target, a.Out, old, exists))
        return 1;
    // The temporary file goes into the target's own folder because a rename cannot cross file
    // systems.
    const TTargetName names = SplitName(target);
    TTempPdf temp;
    temp.Folder = ::open(names.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (temp.Folder < 0) {
        Complain(a.Out + " に書き込めません (" + SystemErrorText(errno) + ")");
        return 1;
    }
    // The path through the descriptor is plain ASCII whatever the folder is called, so fromLatin1
    // below loses nothing.
    std::string pattern = "/proc/self/fd/" + std::to_string(temp.Folder) + "/.kobaru-print-XXXXXX.pdf";
    // The 4 is the length of ".pdf", which has to stay behind the replaced letters. The name is
    // written into pattern itself.
    const int fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        Complain(a.Out + " に書き込めません (" + SystemErrorText(errno) + ")");
        return 1;
    }
    // From here on the destructor of temp removes the file on each early return.
    temp.Name = pattern.substr(pattern.rfind('/') + 1);
    // The mask can only be read by setting it, so it is put back at once. mkostemps makes the file
    // for its owner alone; an existing target passes on its mode, and a new one gets the usual
    // one, such as 0644 for a mask of 022.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, exists ? (old.st_mode & 07777) : (0666 & ~mask));
    ::close(fd);
    int32_t pages = 0;
    try {
        const std::unique_ptr<QPrinter> printer = NewPdfPrinter(QString::fromLatin1(pattern));
        pages = PrintText(*printer, TStringText(text, a.CodePage), QString::fromLocal8Bit(a.File), keys.Font, keys.TabSize, keys.LineNumber,
                          keys.LeftMargin, keys.RightMargin, keys.TopMargin, keys.BottomMargin, keys.Partition,
                          keys.PartitionGap, keys.PrintOption, keys.Font, 1);
    } catch (const EPageTooSmall& e) {
        // The settings' fault, not the output's: nothing was printed.
        Complain(e.Message());
        return 2;
    } catch (const std::exception& e) {
        Complain(a.File + " を " + a.Out + " に印刷できません (" + e.what() + ")");
        return 1;
    }
    // A job without pages must not replace an earlier PDF.
    if (pages == 0) {
        Complain(a.File + " は、どの部分もページに割り付けられませんでした");
        return 2;
    }
    // The name may have been given to something else while the job ran.
    if (!ReplaceableTarget(target, a.Out, old, exists))
        return 1;
    // Both names are looked up through the same descriptor, so the file lands in the folder opened
    // above even if that folder was renamed meanwhile.
    if (::renameat(temp.Folder, temp.Name.c_str(), temp.Folder, names.Name.c_str()) != 0) {
        Complain(a.Out + " に書き込めません (" + SystemErrorText(errno) + ")");
        return 1;
    }
    // Set only after the rename has succeeded, so that a failed one still has its temporary file
    // removed.
    temp.Keep = true;
    return 0;
}

} // namespace

std::string PrintPdfUsageText()
{
    return "  kobaru --print-pdf OUT.pdf [--mode text|crystal|dump|binary]\n"
           "         [--code-page sjis|utf8|eucjp] [--] FILE\n"
           "      FILE 全体を、その表示モード (省略時は text) で、印刷コマンドと同じ\n"
           "      ように環境設定ファイルの印刷の設定、フォント、タブサイズを使って、\n"
           "      既定の用紙の大きさで OUT.pdf に印刷します。FILE は --code-page の\n"
           "      文字コード (省略時は sjis) で読みます。\n";
}

// The search stops at "--", so a file that is itself called "--print-pdf" can be named after it
// without starting a print.
bool IsPrintPdfCall(const std::vector<std::string>& args)
{
    for (const std::string& a : args) {
        if (a == "--")
            return false;
        if (a == "--print-pdf")
            return true;
    }
    return false;
}

// argc is a reference because QGuiApplication keeps one to it for as long as it lives. The return
// value is meant as the exit code of the program.
int RunPrintPdf(const std::vector<std::string>& args, int& argc, char** argv)
{
    TPdfArguments parsed;
    std::string error;
    if (!ParseArguments(args, parsed, error)) {
        Complain(error + "\n使い方:\n" + PrintPdfUsageText());
        return 2;
    }
    std::string bytes;
    if (!ReadInput(parsed.File, bytes))
        return 2;
    const std::string text = ViewOf(bytes, parsed.Mode, parsed.CodePage);
    // The swap gives the memory back, which clear need not do; the raw bytes are no longer needed
    // beside the text made from them.
    std::string().swap(bytes);
    if (text.empty()) {
        Complain(parsed.File + " は空です。印刷するものがありません");
        return 2;
    }

    // Has to come before the QGuiApplication, which chooses its platform when it is constructed.
    // With offscreen the command runs without a display, and a platform the user has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName("kobaru");
    RegisterJapaneseFonts();

    TPrintKeys keys;
    try {
        // Read after the application and the fonts are set up, because the settings are turned
        // into a QFont here.
        keys = ReadPrintKeys(parsed.File);
    } catch (const std::exception& e) {
        Complain(e.what());
        return 2;
    }
    return WritePdf(parsed, text, keys);
}
