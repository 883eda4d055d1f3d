// The converter of the command line, run as the real executable.
#include "lists/Representation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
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

// Runs kobaru with the arguments, standard input from a file (or nothing).
TRun Kobaru(const TTempDir& dir, const std::vector<std::string>& args, const std::string& stdinBytes = "")
{
    const std::string in = dir.Write("stdin.bin", stdinBytes);
    const std::string out = (dir.path / "stdout.bin").string();
    const std::string err = (dir.path / "stderr.txt").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int i = ::open(in.c_str(), O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(i, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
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
    int status = 0;
    ::waitpid(pid, &status, 0);
    TRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(out);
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

TEST(Converter, HelpNamesTheConverter)
{
    TTempDir dir;
    const TRun r = Kobaru(dir, {"--help"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("--export text|crystal|dump|binary"));
    EXPECT_NE(std::string::npos, r.out.find("--import text|dump"));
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

    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"the dump itself", dump},
        {"edited: a bad pair in the third slice", [&] {
             std::string t = dump;
             t[(3u << 20) + 10 + 78 * 7] = 'G';
             return t;
         }()},
        {"a line of 3 MiB without a break, then lines", std::string("0  41") + std::string(3 << 20, 'x') + "  \r\n" +
                                                            dump.substr(0, 78 * 1000)},
        {"no break at all", std::string(3 << 20, '4') + "  41 42"},
    };
    for (const Case& c : cases) {
        const TRun back = Kobaru(dir, {"--import", "dump", dir.Write("dump.txt", c.text)});
        EXPECT_EQ(0, back.exitCode) << c.name << ": " << back.err;
        EXPECT_TRUE(back.out == DumpToData(c.text)) << c.name << ": the import differs from DumpToData of the whole text";
    }
}
