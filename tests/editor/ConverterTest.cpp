// The converter of the command line, run as the real executable.
#include "lists/Representation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct TTempDir {
    std::filesystem::path path;
    TTempDir()
    {
        std::string t = (std::filesystem::temp_directory_path() / "kobaru-conv-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TTempDir() { std::filesystem::remove_all(path); }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string p = (path / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
};

std::string ReadAll(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TRun {
    int exitCode = -1;
    std::string out, err;
};

enum TStdin { FromFile, FromPipe };

// What the child gets beside its arguments: variables set (or, without a
// value, removed) and a standard output it may not write to.
struct TChildSetup {
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    bool readOnlyStdout = false;
};

// Runs kobaru with the arguments, standard input from a file or a pipe,
// standard output to `outPath` (a file of the folder when empty). A child
// that has not ended after a minute (a window that came up after all) is
// killed and reported with exit code -1.
TRun Kobaru(const TTempDir& dir, const std::vector<std::string>& args, const std::string& stdinBytes = "",
            TStdin how = FromFile, std::string outPath = "", const TChildSetup& setup = {})
{
    const std::string in = dir.Write("stdin.bin", stdinBytes);
    const bool outFile = outPath.empty();
    const std::string out = outFile ? (dir.path / "stdout.bin").string() : outPath;
    const std::string err = (dir.path / "stderr.txt").string();
    int pipeFds[2] = {-1, -1};
    if (how == FromPipe && ::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int i = how == FromPipe ? pipeFds[0] : ::open(in.c_str(), O_RDONLY);
        const int o = setup.readOnlyStdout ? ::open(out.c_str(), O_RDONLY | O_CREAT, 0644)
                                           : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(i, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (how == FromPipe)
            ::close(pipeFds[1]);
        for (const auto& [name, value] : setup.env) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::vector<char*> argv;
        std::string exe = KOBARU_EXECUTABLE;
        argv.push_back(exe.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    if (how == FromPipe) {
        ::close(pipeFds[0]);
        // The program may stop reading early; the rest of the input is not its concern.
        std::signal(SIGPIPE, SIG_IGN);
        for (size_t at = 0; at < stdinBytes.size();) {
            const ssize_t n = ::write(pipeFds[1], stdinBytes.data() + at, stdinBytes.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        ::close(pipeFds[1]);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    TRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = outFile ? ReadAll(out) : "";
    r.err = ReadAll(err);
    return r;
}

std::string RandomBytes(std::mt19937& rng, size_t n)
{
    // Text with Shift-JIS characters, line breaks, tildes and binary runs.
    static const char* pieces[] = {"abc", "\r\n", "\n", "~", "\x82\xA0", "\x81", "\0\1\2", "\xFF", "\t", "\x8E\x7E"};
    std::string s;
    while (s.size() < n) {
        const size_t k = rng() % 10;
        if (rng() % 4 == 0)
            s += static_cast<char>(rng());
        else
            s += std::string(pieces[k], k == 6 ? 3 : std::strlen(pieces[k]));
    }
    return s;
}

std::string TextView(const std::string& bytes, bool dataOption)
{
    std::string out;
    DataToNotation(bytes, dataOption, out);
    return out;
}

} // namespace

TEST(Converter, DumpOfTheExampleBytes)
{
    TTempDir dir;
    const std::string file = dir.Write("abc.bin", "abc\r\n");
    const TRun r = Kobaru(dir, {"--export", "dump", file});
    EXPECT_EQ(0, r.exitCode) << r.err;
    const std::string line = "00000000  61 62 63 0D 0A" + std::string(59 - 24, ' ') + "abc.." +
                             std::string(76 - 64, ' ') + "\r\n";
    EXPECT_EQ(78u, line.size());
    EXPECT_EQ(line, r.out);
    EXPECT_EQ("", r.err);
}

TEST(Converter, EveryViewMatchesTheLibraryAndReadsBack)
{
    TTempDir dir;
    std::mt19937 rng(3);
    const std::string bytes = RandomBytes(rng, 20000);
    const std::string file = dir.Write("mixed.bin", bytes);
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"--export", "crystal", file}, DataToCrystal(bytes)},
        {{"--export", "binary", file}, DataToBinary(bytes)},
        {{"--export", "dump", file}, DataToDump(bytes, 0)},
        {{"--export", "text", file}, TextView(bytes, false)},
        {{"--export", "text", "--data-option", file}, TextView(bytes, true)},
    };
    for (const Case& c : cases) {
        const TRun r = Kobaru(dir, c.args);
        EXPECT_EQ(0, r.exitCode) << c.args[1] << ": " << r.err;
        EXPECT_TRUE(r.out == c.expected) << c.args[1] << " differs from the library's view";
    }
    for (const char* mode : {"text", "dump"}) {
        const TRun exported = Kobaru(dir, {"--export", mode}, bytes);
        const TRun back = Kobaru(dir, {"--import", mode}, exported.out);
        EXPECT_EQ(0, back.exitCode) << back.err;
        EXPECT_TRUE(back.out == bytes) << mode << ": import of the export differs from the original";
    }
}

TEST(Converter, ImportOfAnyExportGivesTheBytesBack)
{
    TTempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text with notation-like tildes and no binary byte", "a~41~b~~c~"},
        {"lone lead byte at the end", "abc\x81"},
        {"lead byte before CR LF", "a\x81\r\n"},
        {"all 256 bytes", [] {
             std::string s;
             for (int b = 0; b < 256; ++b)
                 s += static_cast<char>(b);
             return s;
         }()},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"text", "dump"}) {
            for (bool option : {false, true}) {
                if (option && std::string(mode) == "dump")
                    continue;
                std::vector<std::string> args = {"--export", mode};
                if (option)
                    args.push_back("--data-option");
                const TRun exported = Kobaru(dir, args, c.bytes);
                const TRun back = Kobaru(dir, {"--import", mode, dir.Write("view.txt", exported.out)});
                EXPECT_EQ(0, back.exitCode) << c.name;
                EXPECT_EQ(c.bytes, back.out) << c.name << " through " << mode << (option ? " --data-option" : "");
            }
        }
    }
}

TEST(Converter, TextThatIsNotNotationComesOutByteForByte)
{
    TTempDir dir;
    for (const char* text : {"a~4~b", "x~zz~y", "only ~ one tilde"}) {
        const TRun r = Kobaru(dir, {"--import", "text"}, text);
        EXPECT_EQ(0, r.exitCode);
        EXPECT_EQ(text, r.out);
    }
    EXPECT_EQ("AB", Kobaru(dir, {"--import", "text"}, "~4142~").out);
}

TEST(Converter, BadInputIsRefusedWithNothingOnStdout)
{
    TTempDir dir;
    const std::string file = dir.Write("ok.bin", "ok");
    const std::string missing = (dir.path / "missing.bin").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string inMessage;
    } cases[] = {
        {"missing file", {"--export", "dump", missing}, "missing.bin"},
        {"a folder is no file", {"--export", "text", dir.path.string()}, dir.path.filename().string()},
        {"unknown export mode", {"--export", "hex", file}, "hex"},
        {"crystal cannot be imported", {"--import", "crystal", file}, "crystal"},
        {"mode missing", {"--export"}, "--export"},
        {"unknown option", {"--export", "dump", "--fast", file}, "--fast"},
        {"two files", {"--export", "dump", file, file}, "FILE"},
    };
    for (const Case& c : cases) {
        const TRun r = Kobaru(dir, c.args);
        EXPECT_NE(0, r.exitCode) << c.name;
        EXPECT_EQ("", r.out) << c.name;
        EXPECT_NE(std::string::npos, r.err.find(c.inMessage)) << c.name << ": " << r.err;
    }
}

namespace {

// The words of a message that are not in the program's language: what is
// left once the names the user gave are taken out, other than the program's
// own names (options, modes, the placeholders of the usage, the variables
// it names). Words are runs of ASCII letters; a single letter is a switch.
std::vector<std::string> ForeignWords(std::string text, const std::vector<std::string>& given)
{
    static const std::set<std::string> own = {
        "kobaru", "FILE", "OUT", "pdf", "text", "crystal", "dump", "binary", "export", "import", "data",
        "option", "print", "mode", "help", "version", "CR", "LF", "DISPLAY", "WAYLAND", "QT", "QPA", "PLATFORM",
        "Qt", "offscreen", "True", "False", "code", "page", "sjis", "utf", "eucjp"};
    for (const std::string& g : given)
        for (size_t at; !g.empty() && (at = text.find(g)) != std::string::npos;)
            text.erase(at, g.size());
    std::vector<std::string> foreign;
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            word += c;
            continue;
        }
        if (word.size() > 1 && !own.count(word))
            foreign.push_back(word);
        word.clear();
    }
    return foreign;
}

// Kana or kanji (UTF-8 lead bytes E3 to E9), which every message of the
// program holds.
bool HoldsJapanese(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0xE3 && static_cast<unsigned char>(c) <= 0xE9)
            return true;
    return false;
}

std::string Joined(const std::vector<std::string>& words)
{
    std::string s;
    for (const std::string& w : words)
        s += (s.empty() ? "" : " ") + w;
    return s;
}

} // namespace

// Every refusal of the command line speaks the program's language, with the
// exit code of its kind: 2 for arguments, input and settings, 1 for output
// that cannot be written and for a program that cannot start its window.
TEST(Converter, EveryCommandLineMessageIsJapanese)
{
    TTempDir dir;
    const std::string file = dir.Write("ok.txt", "ok\r\n");
    const std::string empty = dir.Write("empty.txt", "");
    const std::string folder = dir.path.string();
    const std::string missing = (dir.path / "missing.txt").string();
    const std::string loop = (dir.path / "loop").string();
    std::filesystem::create_symlink("loop", loop);
    const std::string fifo = (dir.path / "out.fifo").string();
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    std::string dump = DataToDump("some bytes and more bytes", 0);
    dump[78 + 13] = 'G';
    const std::string brokenDump = dir.Write("broken.dump", dump);
    const std::string pdf = (dir.path / "out.pdf").string();
    std::filesystem::create_directory(dir.path / "config");
    std::filesystem::create_directory(dir.path / "config-loop");
    std::filesystem::create_symlink("kobaru.ini", dir.path / "config-loop" / "kobaru.ini");
    const std::string config = (dir.path / "config").string();

    // The settings file of --print-pdf, with one key as given.
    auto settings = [&](const std::string& key) {
        dir.Write("config/kobaru.ini", "banner\r\n" + key + "\r\n");
        return TChildSetup{{{"KOBARU_CONFIG_DIR", config}}};
    };
    const TChildSetup noSettings{{{"KOBARU_CONFIG_DIR", config}}};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::function<TChildSetup()> setup = [] { return TChildSetup{}; };
        std::string stdinBytes = "";
        TStdin how = FromFile;
    } cases[] = {
        {"export_mode_unknown", {"--export", "hex", file}, 2},
        {"import_mode_unknown", {"--import", "crystal", file}, 2},
        {"export_without_a_mode", {"--export"}, 2},
        {"export_and_import", {"--export", "dump", "--import", "text", file}, 2},
        {"converter_option_unknown", {"--export", "dump", "--fast", file}, 2},
        {"converter_two_files", {"--export", "dump", file, file}, 2},
        {"converter_missing_file", {"--export", "dump", missing}, 2},
        {"converter_folder", {"--export", "text", folder}, 2},
        {"converter_link_loop", {"--export", "text", loop}, 2},
        {"data_option_with_dump", {"--export", "dump", "--data-option", file}, 2},
        {"dump_line_that_cannot_be_read", {"--import", "dump", brokenDump}, 2},
        {"standard_output_not_writable", {"--export", "text", file}, 1,
         [] { return TChildSetup{{}, true}; }},
        {"no_temporary_file_for_a_pipe", {"--import", "text"}, 2,
         [&] { return TChildSetup{{{"TMPDIR", missing}}}; }, "~41~", FromPipe},
        {"code_page_unknown", {"--export", "text", "--code-page", "latin", file}, 2},
        {"code_page_without_value", {"--export", "text", file, "--code-page"}, 2},
        {"code_page_twice", {"--import", "text", "--code-page", "utf8", "--code-page=eucjp", file}, 2},
        {"print_code_page_unknown", {"--print-pdf", pdf, "--code-page", "latin", file}, 2},
        {"print_without_out", {"--print-pdf"}, 2},
        {"print_mode_without_value", {"--print-pdf", pdf, file, "--mode"}, 2},
        {"print_mode_unknown", {"--print-pdf", pdf, "--mode", "hex", file}, 2},
        {"print_option_unknown", {"--print-pdf", pdf, "--fast", file}, 2},
        {"print_two_files", {"--print-pdf", pdf, file, file}, 2},
        {"print_without_file", {"--print-pdf", pdf}, 2},
        {"print_a_folder", {"--print-pdf", pdf, folder}, 2},
        {"print_missing_file", {"--print-pdf", pdf, missing}, 2},
        {"print_empty_file", {"--print-pdf", pdf, empty}, 2},
        {"print_into_a_folder", {"--print-pdf", folder, file}, 1, [&] { return noSettings; }},
        {"print_into_a_fifo", {"--print-pdf", fifo, file}, 1, [&] { return noSettings; }},
        {"print_into_a_missing_folder", {"--print-pdf", missing + "/out.pdf", file}, 1, [&] { return noSettings; }},
        {"print_setting_not_an_integer", {"--print-pdf", pdf, file, "FontSize=abc"}, 2,
         [&] { return settings("FontSize=abc"); }},
        {"print_setting_out_of_range", {"--print-pdf", pdf, file, "Partition=0"}, 2,
         [&] { return settings("Partition=0"); }},
        {"print_setting_not_boolean", {"--print-pdf", pdf, file, "DefaultExt=maybe"}, 2,
         [&] { return settings("DefaultExt=maybe"); }},
        {"print_settings_file_a_link_loop", {"--print-pdf", pdf, file}, 2,
         [&] { return TChildSetup{{{"KOBARU_CONFIG_DIR", (dir.path / "config-loop").string()}}}; }},
        {"print_without_its_window_system_plugin", {"--print-pdf", pdf, file}, 1,
         [&] { return TChildSetup{{{"KOBARU_CONFIG_DIR", config}, {"QT_QPA_PLATFORM", "kobaru-no-such-plugin"}}}; }},
        {"editor_without_a_display", {file}, 1,
         [&] {
             return TChildSetup{{{"KOBARU_CONFIG_DIR", config},
                                 {"QT_QPA_PLATFORM", "xcb"},
                                 {"DISPLAY", std::nullopt},
                                 {"WAYLAND_DISPLAY", std::nullopt},
                                 {"QT_DEBUG_PLUGINS", std::nullopt},
                                 {"QT_LOGGING_RULES", std::nullopt}}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // A settings key named in a row is what the row writes, not an argument.
        std::vector<std::string> given = args;
        if (!args.empty() && args.back().find('=') != std::string::npos)
            args.pop_back();
        const TRun r = Kobaru(dir, args, c.stdinBytes, c.how, "", c.setup());
        EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
        EXPECT_TRUE(HoldsJapanese(r.err)) << r.err;
        // Every name of the test's folder (none holds a blank) is the user's.
        std::string err = r.err;
        for (size_t at; (at = err.find(folder)) != std::string::npos;)
            err.erase(at, err.find_first_of(" \n", at) - at);
        EXPECT_EQ("", Joined(ForeignWords(err, given))) << r.err;
        EXPECT_FALSE(std::filesystem::exists(pdf)) << "a refused print wrote its PDF";
    }
}

TEST(Converter, HelpNamesTheConverter)
{
    TTempDir dir;
    const TRun r = Kobaru(dir, {"--help"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("--export text|crystal|dump|binary"));
    EXPECT_NE(std::string::npos, r.out.find("--import text|dump"));
    EXPECT_TRUE(HoldsJapanese(r.out));
    EXPECT_EQ("", Joined(ForeignWords(r.out, {}))) << r.out;
}

// The dump is converted in slices of the input: lines, lead bytes and
// characters that straddle a slice, and a line longer than a slice, must come
// out as from the whole input at once.
TEST(Converter, DumpOfAnInputOfManySlicesEqualsTheWholeConversion)
{
    TTempDir dir;
    std::mt19937 rng(9);
    // Lead bytes and pairs throughout, so that some stand at every slice edge.
    std::string bytes = RandomBytes(rng, 3 * (1 << 20) + 12345);
    for (size_t at = (1 << 20) - 3; at < bytes.size(); at += 1 << 20)
        bytes.replace(at, 6, "\x81\x81\x81\x82\xA0\x81");
    const std::string file = dir.Write("big.bin", bytes);
    const std::string dump = DataToDump(bytes, 0);

    const TRun exported = Kobaru(dir, {"--export", "dump", file});
    EXPECT_EQ(0, exported.exitCode) << exported.err;
    EXPECT_TRUE(exported.out == dump) << "the exported dump differs from DataToDump of the whole file";

    // A dump whose bytes cannot all be read is written as far as it could be
    // read and fails.
    struct Case {
        const char* name;
        std::string text;
        int exitCode;
    } cases[] = {
        {"the dump itself", dump, 0},
        {"edited: a line break in the third slice made a G", [&] {
             std::string t = dump;
             t[(3u << 20) + 10 + 78 * 7] = 'G';
             return t;
         }(), 0},
        {"edited: a bad pair in the third slice", [&] {
             std::string t = dump;
             t[(3u << 20) + 12 + 10 + 78 * 7] = 'G';
             return t;
         }(), 2},
        {"a line of 3 MiB without a break, then lines", std::string("0  41") + std::string(3 << 20, 'x') + "  \r\n" +
                                                            dump.substr(0, 78 * 1000), 2},
        {"no break at all", std::string(3 << 20, '4') + "  41 42", 2},
        {"a line of 3 MiB of pairs, then lines", [&] {
             std::string t = "0  ";
             for (int k = 0; k < (1 << 20); ++k)
                 t += "4A ";
             return t + " x\r\n" + dump.substr(0, 78 * 1000);
         }(), 0},
    };
    for (const Case& c : cases) {
        const TRun back = Kobaru(dir, {"--import", "dump", dir.Write("dump.txt", c.text)});
        EXPECT_EQ(c.exitCode, back.exitCode) << c.name << ": " << back.err;
        EXPECT_TRUE(back.out == DumpToData(c.text)) << c.name << ": the import differs from DumpToData of the whole text";
    }
}

namespace {

// Bytes made to put the edges of parts where a view must look across them:
// runs of lead bytes of any length, characters, lead bytes before bytes that
// cannot follow them, binary runs, tildes and line breaks.
std::string EdgyBytes(std::mt19937& rng, size_t n)
{
    std::string s;
    while (s.size() < n) {
        switch (rng() % 9) {
        case 0:
            s.append(1 + rng() % 7, rng() % 2 ? '\x81' : '\xE0');
            break;
        case 1:
            s += "\x82\xA0";
            break;
        case 2:
            s += rng() % 2 ? "\x81\r\n" : "\x9F\x7E";
            break;
        case 3:
            s.append(1 + rng() % 5, static_cast<char>(rng() % 2 ? 0 : 0xFF));
            break;
        case 4:
            s.append(1 + rng() % 3, '~');
            break;
        case 5:
            s += rng() % 2 ? "\r\n" : "\t";
            break;
        case 6:
            s += static_cast<char>(rng());
            break;
        default:
            s += "text ";
        }
    }
    s.resize(n);
    return s;
}

// The text cut into parts of random lengths (empty parts included) around a
// mean that changes from call to call, from one byte to many blocks.
std::vector<std::string_view> RandomParts(std::mt19937& rng, std::string_view text)
{
    static const size_t means[] = {1, 3, 17, 100, 1000, 20000};
    const size_t mean = means[rng() % std::size(means)];
    std::vector<std::string_view> parts;
    for (size_t at = 0; at < text.size();) {
        const size_t k = std::min(text.size() - at, static_cast<size_t>(rng() % (2 * mean + 1)));
        parts.push_back(text.substr(at, k));
        at += k;
    }
    return parts;
}

size_t RandomLength(std::mt19937& rng)
{
    return rng() % 4 == 0 ? rng() % 100000 : rng() % 400;
}

} // namespace

// Streaming must give exactly what the whole-range routine gives, wherever the
// parts end: inside a character, a run of lead bytes, a binary run.
TEST(ConverterParts, ViewWriterEqualsTheWholeView)
{
    struct Case {
        const char* name;
        TViewMode mode;
        bool dataOption;
        std::string (*whole)(const std::string&);
    } cases[] = {
        {"text", vmText, false, [](const std::string& b) { return TextView(b, false); }},
        {"text with the data option", vmText, true, [](const std::string& b) { return TextView(b, true); }},
        {"crystal", vmCrystal, false, [](const std::string& b) { return DataToCrystal(b); }},
        {"binary", vmBinary, false, [](const std::string& b) { return DataToBinary(b); }},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        for (int round = 0; round < 300; ++round) {
            const std::string bytes = EdgyBytes(rng, RandomLength(rng));
            TViewWriter writer(c.mode, c.dataOption);
            std::string streamed, buffer;
            for (std::string_view part : RandomParts(rng, bytes))
                streamed += writer.Write(part, buffer);
            streamed += writer.Finish(buffer);
            const std::string whole = c.whole(bytes);
            ASSERT_EQ(whole, streamed) << c.name << ", round " << round << ", " << bytes.size() << " bytes";
        }
    }
}

namespace {

// A notation text, most of the time with one edit that may break it: a tilde
// more or less, an odd digit, a pair that is no number, a lead byte before a tilde.
std::string RandomNotation(std::mt19937& rng)
{
    std::string t;
    DataToNotation(EdgyBytes(rng, RandomLength(rng)), rng() % 2 == 0, t);
    if (t.empty() || rng() % 4 == 0)
        return t;
    static const char* inserts[] = {"~", "4", "z", "\x81", "~4~", "~41~", "~~"};
    const size_t at = rng() % t.size();
    if (rng() % 3 == 0)
        t.erase(at, 1);
    else
        t.insert(at, inserts[rng() % std::size(inserts)]);
    return t;
}

// Collects what a TDumpReader gives, as kept and taken back.
struct TCollectSink : TDumpSink {
    std::string bytes;
    size_t kept = 0;
    void Put(std::string_view b) override { bytes += b; }
    void Keep() override { kept = bytes.size(); }
    void TakeBack() override { bytes.resize(kept); }
};

struct TDumpResult {
    std::string bytes;
    uint64_t brokenLine = 0;
};

TDumpResult ReadDumpInParts(const std::vector<std::string_view>& parts)
{
    TCollectSink sink;
    TDumpReader reader(sink);
    for (std::string_view part : parts)
        if (!reader.Ended())
            reader.Read(part);
    reader.Finish();
    return {sink.bytes.substr(0, sink.kept), reader.BrokenLine()};
}

// A dump, most of the time with edits of the kind a hand makes: a digit
// that is none, blanks put in or taken out, a line break more or less, a long
// line of junk.
std::string RandomDump(std::mt19937& rng)
{
    std::string t = DataToDump(EdgyBytes(rng, RandomLength(rng) / 4), 0);
    if (t.empty() || rng() % 4 == 0)
        return t;
    static const char* inserts[] = {"G", "  ", " ", "\r\n", "\r", "\n", "-", "4"};
    for (unsigned edits = 1 + rng() % 3; edits > 0; --edits) {
        const size_t at = rng() % t.size();
        switch (rng() % 4) {
        case 0:
            t.erase(at, 1);
            break;
        case 1:
            t.insert(at, std::string(rng() % 3000, rng() % 2 ? 'x' : '4'));
            break;
        default:
            t.insert(at, inserts[rng() % std::size(inserts)]);
        }
    }
    return t;
}

} // namespace

TEST(ConverterParts, NotationReaderEqualsTheWholeReading)
{
    std::mt19937 rng(12);
    for (int round = 0; round < 1500; ++round) {
        const std::string text = rng() % 8 == 0 ? EdgyBytes(rng, RandomLength(rng)) : RandomNotation(rng);
        TNotationPartReader reader;
        std::string streamed, buffer;
        for (std::string_view part : RandomParts(rng, text))
            streamed += reader.Read(part, buffer);
        const std::string result = reader.Finish() ? streamed : text;
        ASSERT_EQ(TextToData(text, true), result) << "round " << round << ", " << text.size() << " characters";
    }
}

TEST(ConverterParts, DumpReaderEqualsTheWholeReading)
{
    std::mt19937 rng(13);
    for (int round = 0; round < 1500; ++round) {
        const std::string text = RandomDump(rng);
        const TDumpResult streamed = ReadDumpInParts(RandomParts(rng, text));
        ASSERT_EQ(DumpToData(text), streamed.bytes) << "round " << round << ", " << text.size() << " characters";
        // However it was cut, the same line broke.
        EXPECT_EQ(ReadDumpInParts({text}).brokenLine, streamed.brokenLine) << "round " << round;
    }
}

TEST(ConverterParts, DumpReaderNamesTheBrokenLine)
{
    const std::string dump = DataToDump(std::string(64, 'a'), 0);  // four lines
    auto edited = [&](size_t line, size_t column, char c) {
        std::string t = dump;
        t[78 * line + column] = c;
        return t;
    };
    struct Case {
        const char* name;
        std::string text;
        uint64_t brokenLine;
    } cases[] = {
        {"a sound dump", dump, 0},
        {"the dump as shown, without the last line break", dump.substr(0, dump.size() - 2), 0},
        {"an empty dump as shown", "00000000       ", 0},
        {"a bad pair on line 3", edited(2, 13, 'G'), 3},
        {"a bad pair on line 1", edited(0, 10, 'x'), 1},
        {"the last line's columns not closed", dump + "00000040  41 42", 5},
        {"lines ended by LF and by CR", "00000000  41  A\r\n\n\r00000010  4G  C\r\n", 4},
        {"a bad pair whose gap comes lines later", "00000000  41 4x 43\r\nmore\r\n  \r\n", 1},
        {"a bad pair no gap closes", "00000000  41  A\r\n00000010  4x 43", 2},
    };
    for (const Case& c : cases) {
        const TDumpResult r = ReadDumpInParts({c.text});
        EXPECT_EQ(c.brokenLine, r.brokenLine) << c.name;
        EXPECT_EQ(DumpToData(c.text), r.bytes) << c.name;
    }
}

// Inputs of several slices through every mode, from a file and from a pipe
// (which cannot be read twice): the same bytes as the whole-input routines.
TEST(Converter, EveryModeOfAnInputOfManySlicesEqualsTheWholeConversion)
{
    TTempDir dir;
    std::mt19937 rng(21);
    std::string bytes = EdgyBytes(rng, 3 * (1 << 20) + 4321);
    // Runs of lead bytes across the slice edges, of odd and even length.
    bytes.replace((1 << 20) - 3, 7, "\x81\x81\x81\x81\x81\x81\x81");
    bytes.replace((2 << 20) - 2, 6, "\x81\x81\x81\x81\x82\xA0");
    const std::string file = dir.Write("big.bin", bytes);
    const std::string notation = TextView(bytes, false);
    std::string broken = notation;
    broken.insert(broken.size() - 1000, "~4");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input, expected;
    } cases[] = {
        {"export text", {"--export", "text"}, bytes, notation},
        {"export text with the data option", {"--export", "text", "--data-option"}, bytes, TextView(bytes, true)},
        {"export crystal", {"--export", "crystal"}, bytes, DataToCrystal(bytes)},
        {"export binary", {"--export", "binary"}, bytes, DataToBinary(bytes)},
        {"import text", {"--import", "text"}, notation, bytes},
        {"import text broken near its end", {"--import", "text"}, broken, broken},
    };
    for (const Case& c : cases) {
        const std::string name = c.args[1] == "text" ? dir.Write("in.txt", c.input) : file;
        std::vector<std::string> named = c.args;
        named.push_back(name);
        for (const auto& [how, r] : {std::pair{"file", Kobaru(dir, named)},
                                     std::pair{"pipe", Kobaru(dir, c.args, c.input, FromPipe)}}) {
            EXPECT_EQ(0, r.exitCode) << c.name << " from a " << how << ": " << r.err;
            EXPECT_TRUE(r.out == c.expected) << c.name << " from a " << how << " differs from the whole conversion ("
                                             << r.out.size() << " against " << c.expected.size() << " bytes)";
        }
    }
}

TEST(Converter, BrokenDumpLineIsNamedAndFails)
{
    TTempDir dir;
    std::string dump = DataToDump(std::string(100, 'z'), 0);
    dump[78 * 4 + 16] = 'Q';
    for (TStdin how : {FromFile, FromPipe}) {
        const TRun r = Kobaru(dir, {"--import", "dump"}, dump, how);
        EXPECT_EQ(2, r.exitCode);
        EXPECT_EQ(DumpToData(dump), r.out) << "what could be read is written";
        EXPECT_EQ(std::string(66, 'z'), r.out);
        EXPECT_NE(std::string::npos, r.err.find("5 行目")) << r.err;
    }
}

// What cannot be written is an error, for every mode and for --help and --version.
TEST(Converter, OutputThatCannotBeWrittenFails)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    TTempDir dir;
    const std::string bytes = "abc\x01\x02~";
    const std::vector<std::vector<std::string>> cases = {
        {"--help"}, {"--version"}, {"--export", "text"}, {"--export", "crystal"}, {"--export", "binary"},
        {"--export", "dump"}, {"--import", "text"}, {"--import", "dump"},
    };
    for (const auto& args : cases) {
        const std::string input = args.size() > 1 && args[0] == "--import"
                                      ? (args[1] == "dump" ? DataToDump(bytes, 0) : TextView(bytes, false))
                                      : bytes;
        const TRun r = Kobaru(dir, args, input, FromFile, "/dev/full");
        EXPECT_NE(0, r.exitCode) << args.back();
        EXPECT_NE(std::string::npos, r.err.find("書き込めません")) << args.back() << ": " << r.err;
    }
}

TEST(Converter, DoubleDashEndsTheOptions)
{
    TTempDir dir;
    const std::string bytes = "a\x01z";
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path);
    for (const char* name : {"--export", "-x", "--help"}) {
        dir.Write(name, bytes);
        const TRun r = Kobaru(dir, {"--export", "binary", "--", name});
        EXPECT_EQ(0, r.exitCode) << name << ": " << r.err;
        EXPECT_EQ("a.z", r.out) << name;
    }
    const TRun twice = Kobaru(dir, {"--export", "binary", "--", "-x", "--export"});
    EXPECT_NE(0, twice.exitCode) << "still one FILE";
    std::filesystem::current_path(cwd);
}

namespace {

std::string FromHex(std::string_view hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

} // namespace

// One input read in each code page by each mode: UTF-8 "あ", a control byte,
// "a~", CR LF, EUC-JP "あ" and an EUC-JP three-byte code. Each code page
// takes its own characters as text and the others' bytes as binary; the
// import of the Text view reads the notation back to the input in every code
// page, and the import of a dump reads its byte columns whatever the code page.
TEST(Converter, EachModeReadsTheInputInTheCodePageGiven)
{
    TTempDir dir;
    const std::string input = "\xE3\x81\x82\x01" "a~\r\n\xA4\xA2\x8F\xB0\xA1";
    const std::string file = dir.Write("in.bin", input);
    const std::string dumpColumns = "00000000  E3 81 82 01 61 7E 0D 0A-A4 A2 8F B0 A1           ";
    struct Case {
        const char* name;
        const char* mode;
        const char* codePage; // nullptr: the option left out
        std::string expected;
    } cases[] = {
        {"text, Shift-JIS by default", "text", nullptr, "\xE3\x81~8201~a~~\r\n\xA4\xA2\x8F\xB0\xA1"},
        {"text, Shift-JIS", "text", "sjis", "\xE3\x81~8201~a~~\r\n\xA4\xA2\x8F\xB0\xA1"},
        {"text, UTF-8", "text", "utf8", "\xE3\x81\x82~01~a~~\r\n~A4A28FB0A1~"},
        {"text, EUC-JP", "text", "eucjp", "~E3818201~a~~\r\n\xA4\xA2\x8F\xB0\xA1"},
        {"crystal, Shift-JIS", "crystal", "sjis", FromHex("e38120617e0d0aa4a28fb0a1")},
        {"crystal, UTF-8", "crystal", "utf8", FromHex("e3818220617e0d0a")},
        {"crystal, EUC-JP", "crystal", "eucjp", FromHex("617e0d0aa4a28fb0a1")},
        {"binary, Shift-JIS", "binary", "sjis", "\xE3\x81..a~\r\n\xA4\xA2\x8F\xB0\xA1"},
        {"binary, UTF-8", "binary", "utf8", "\xE3\x81\x82.a~\r\n....."},
        {"binary, EUC-JP", "binary", "eucjp", "....a~\r\n\xA4\xA2\x8F\xB0\xA1"},
        {"dump, Shift-JIS", "dump", "sjis", dumpColumns + "\xE3\x81..a~..\xA4\xA2\x8F\xB0\xA1    \r\n"},
        {"dump, UTF-8", "dump", "utf8", dumpColumns + "\xE3\x81\x82 .a~.......    \r\n"},
        {"dump, EUC-JP", "dump", "eucjp", dumpColumns + "....a~..\xA4\xA2\x8F\xB0\xA1     \r\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--export", c.mode};
        if (c.codePage != nullptr)
            args.insert(args.end(), {"--code-page", c.codePage});
        args.push_back(file);
        const TRun r = Kobaru(dir, args);
        ASSERT_EQ(0, r.exitCode) << c.name << ": " << r.err;
        EXPECT_EQ(c.expected, r.out) << c.name;
        if (std::string(c.mode) == "text" || std::string(c.mode) == "dump") {
            std::vector<std::string> back = {"--import", c.mode};
            if (c.codePage != nullptr)
                back.push_back(std::string("--code-page=") + c.codePage);
            back.push_back(dir.Write("view.txt", r.out));
            const TRun b = Kobaru(dir, back);
            EXPECT_EQ(0, b.exitCode) << c.name << ": " << b.err;
            EXPECT_EQ(input, b.out) << c.name << ": imported back";
        }
    }
}
