#include "editor/Converter.h"

#include "lists/Representation.h"
#include "platform/FileUtils.h"
#include "platform/SysUtils.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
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

bool WriteStdout(const std::string& bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Complain(std::string("cannot write standard output: ") + std::strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string UsageText()
{
    return "Usage:\n"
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
           "  kobaru --help, kobaru --version\n"
           "\n"
           "The editor window is not part of this build yet: this version of kobaru\n"
           "offers the converter only.\n";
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
        else if (mode == "dump")
            DataToDump(input, 0, output);
        else
            DataToBinary(input, output);
    } else if (mode == "text") {
        TextToData(input, true, output);
    } else {
        DumpToData(input, output);
    }
    std::string().swap(input);

    std::signal(SIGPIPE, SIG_IGN);
    return WriteStdout(output) ? 0 : 1;
}
