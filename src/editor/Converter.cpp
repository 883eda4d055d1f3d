#include "editor/Converter.h"

#include "editor/PrintCommand.h"

#include "lists/Representation.h"
#include "platform/FileUtils.h"
#include "platform/SysUtils.h"
#include "platform/Stream.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

void Complain(const std::string& message)
{
    std::fprintf(stderr, "kobaru: %s\n", message.c_str());
}

bool ReadStdin(std::string& bytes)
{
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Complain(std::string("cannot read standard input: ") + std::strerror(errno));
            return false;
        }
        if (n == 0)
            return true;
        bytes.append(chunk, static_cast<size_t>(n));
    }
}

bool WriteStdout(std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A reader that stopped early (| head) is no error to report.
            if (!(n < 0 && errno == EPIPE))
                Complain(std::string("cannot write standard output: ") + std::strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// The dump is converted in slices of the input: the input, the text and the
// pages they touch stay small, and writing overlaps nothing but stays in cache.
constexpr size_t SliceBytes = 1 << 20;

std::unique_ptr<TFileStream> OpenInput(bool haveFile, const std::string& file)
{
    if (haveFile && file != "-")
        return std::make_unique<TFileStream>(file);
    return std::make_unique<TFileStream>(STDIN_FILENO, "standard input");
}

// Reads into slice[from..) up to its size; false at the end of the input.
bool ReadSlice(TFileStream& in, std::string& slice, size_t from, size_t& filled)
{
    const int64_t got = in.Read(slice.data() + from, static_cast<int64_t>(slice.size() - from));
    filled = from + static_cast<size_t>(got);
    return filled == slice.size();
}

int ExportDump(TFileStream& in)
{
    std::string slice(SliceBytes, '\0'), text;
    TDumpWriter writer(0);
    for (bool more = true; more;) {
        size_t filled = 0;
        more = ReadSlice(in, slice, 0, filled);
        if (!WriteStdout(writer.Write(std::string_view(slice.data(), filled), text)))
            return 1;
    }
    return WriteStdout(writer.Finish(text)) ? 0 : 1;
}

int ImportDump(TFileStream& in)
{
    std::string slice(SliceBytes, '\0'), bytes;
    size_t kept = 0;
    for (;;) {
        size_t filled = 0;
        const bool last = !ReadSlice(in, slice, kept, filled);
        const TDumpPart part = DumpToDataPart(std::string_view(slice.data(), filled), last, bytes);
        if (!WriteStdout(part.bytes))
            return 1;
        if (part.ended)
            return 0;
        // The line the slice holds only in part goes to its front; a line as
        // long as half the slice doubles it, so that the reading stays linear.
        kept = filled - part.consumed;
        std::memmove(slice.data(), slice.data() + part.consumed, kept);
        if (kept > slice.size() / 2)
            slice.resize(slice.size() * 2);
    }
}

} // namespace

std::string UsageText()
{
    return "Usage:\n"
           "  kobaru [/T|/C|/D|/B] [/Ftext] [/Nn] [/Sn] [FILE...]\n"
           "      the editor: FILE opens in this window, further files in new windows;\n"
           "      /T /C /D /B choose the Text, Crystal, Dump or Binary view, /F the\n"
           "      search text, /N the block count (-1..1024), /S the block size in KB\n"
           "      (1..256). Switches may also begin with \"-\".\n"
           "  kobaru --export text|crystal|dump|binary [--data-option] [FILE]\n"
           "      write the Text, Crystal, Dump or Binary view of FILE (or of standard\n"
           "      input) to standard output; the whole input is one block, a dump\n"
           "      starts at address 0 and ends every line with CR LF.\n"
           "      --data-option also writes tab, line feed and carriage return in the\n"
           "      binary notation of the Text view. A tilde is always written \"~~\",\n"
           "      so that --import text gives the same bytes back.\n"
           "  kobaru --import text|dump [FILE]\n"
           "      write the bytes of a Text view (binary notation \"~hex~\", \"~~\" for\n"
           "      a tilde; text that does not follow it comes out byte for byte) or of\n"
           "      a Dump view to standard output.\n"
           + PrintPdfUsageText() +
           "  kobaru --help, kobaru --version\n";
}

bool IsConverterCall(const std::vector<std::string>& args)
{
    for (const std::string& a : args)
        if (a == "--export" || a == "--import" || a == "--help" || a == "--version")
            return true;
    return false;
}

int RunConverter(const std::vector<std::string>& args)
{
    std::string direction, mode, file;
    bool dataOption = false, haveFile = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help") {
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        }
        if (a == "--version") {
            std::puts("Kobaru  Version 4.0");
            return 0;
        }
        if (a == "--export" || a == "--import") {
            if (!direction.empty() || i + 1 >= args.size()) {
                Complain("give one --export or --import with its mode; see kobaru --help");
                return 2;
            }
            direction = a;
            mode = args[++i];
        } else if (a == "--data-option") {
            dataOption = true;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            Complain("unknown option '" + a + "'; see kobaru --help");
            return 2;
        } else if (haveFile) {
            Complain("give at most one FILE; see kobaru --help");
            return 2;
        } else {
            file = a;
            haveFile = true;
        }
    }
    const bool exporting = direction == "--export";
    const bool knownMode = exporting ? (mode == "text" || mode == "crystal" || mode == "dump" || mode == "binary")
                                     : (mode == "text" || mode == "dump");
    if (!knownMode) {
        Complain("unknown mode '" + mode + "' for " + direction + "; see kobaru --help");
        return 2;
    }
    if (dataOption && !(exporting && mode == "text")) {
        Complain("--data-option goes with --export text only");
        return 2;
    }

    std::signal(SIGPIPE, SIG_IGN);
    if (mode == "dump") {
        try {
            const std::unique_ptr<TFileStream> in = OpenInput(haveFile, file);
            return exporting ? ExportDump(*in) : ImportDump(*in);
        } catch (const Exception& e) {
            Complain(e.Message());
            return 2;
        }
    }

    std::string input;
    if (haveFile && file != "-") {
        try {
            input = ReadFileBytes(file);
        } catch (const Exception& e) {
            Complain(e.Message());
            return 2;
        }
    } else if (!ReadStdin(input)) {
        return 2;
    }

    std::string output;
    if (exporting) {
        // Always the notation, so that --import text gives these bytes back
        // even where the input holds tildes but no binary byte.
        if (mode == "text")
            DataToNotation(input, dataOption, output);
        else if (mode == "crystal")
            DataToCrystal(input, output);
        else
            DataToBinary(input, output);
    } else {
        TextToData(input, true, output);
    }
    std::string().swap(input);
    return WriteStdout(output) ? 0 : 1;
}
