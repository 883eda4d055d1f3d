// The editor's command line.
//
// Input: arguments separated by NUL bytes. Which names exist is decided by
// the name itself (one that ends in "!" exists), so that every run is the
// same. Every argument must be a file name or a switch, the file names in
// order, the values within their ranges, the last switch of a kind the one
// that counts; and what this copy hands a new copy (the view switch, the
// further files, the search text) must read back there the same.
#include "FuzzInput.h"

#include "editor/CommandLine.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

bool Exists(const std::string& name)
{
    return !name.empty() && name.back() == '!';
}

std::string Join(const std::vector<std::string>& args)
{
    std::string s;
    for (const std::string& a : args)
        s += FuzzHex(a) + "| ";
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    for (size_t start = 0; start <= bytes.size();) {
        size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        args.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }

    const TCommandLine line = ParseCommandLine(args, Exists);
    const std::string all = Join(args);

    std::vector<std::string> files;
    std::optional<int32_t> mode;
    std::optional<std::string> findStr;
    for (const std::string& a : args) {
        if (IsFileArgument(a, Exists)) {
            if (!a.empty())
                files.push_back(a);
            continue;
        }
        if (a.starts_with(FindTextSwitch)) {
            findStr = a.substr(std::string_view(FindTextSwitch).size());
            continue;
        }
        if (a.size() < 2)
            continue;
        switch (a[1]) {
        case 'T': case 't': mode = 0; break;
        case 'C': case 'c': mode = 1; break;
        case 'D': case 'd': mode = 2; break;
        case 'B': case 'b': mode = 3; break;
        case 'F': case 'f': findStr = a.substr(2); break;
        default: break;
        }
    }
    std::vector<std::string> parsed;
    if (!line.FileName.empty())
        parsed.push_back(line.FileName);
    parsed.insert(parsed.end(), line.ExtraFiles.begin(), line.ExtraFiles.end());
    FuzzRequire(parsed == files, "the file names are the arguments that are no switch, in order", all);
    FuzzRequire(line.Mode == mode, "the last view switch decides the view", all);
    FuzzRequire(line.FindStr == findStr, "the last /F gives the search text", all);
    FuzzRequire(!line.BCount || (*line.BCount >= -1 && *line.BCount <= 1024), "the block count is within -1..1024", all);
    FuzzRequire(!line.BSize || (*line.BSize >= 1024 && *line.BSize <= 262144 && *line.BSize % 1024 == 0),
                "the block size is a whole number of KB within 1..256 KB", all);

    // What a new copy gets: the view, the further files, the search text.
    static const char* const switches[] = {"/T", "/C", "/D", "/B"};
    const std::string text = line.FindStr.value_or(args.front());
    std::vector<std::string> handed{switches[line.Mode.value_or(0)]};
    handed.insert(handed.end(), line.ExtraFiles.begin(), line.ExtraFiles.end());
    handed.push_back(FindTextArgument(text, Exists));
    const TCommandLine copy = ParseCommandLine(handed, Exists);
    std::vector<std::string> copyFiles;
    if (!copy.FileName.empty())
        copyFiles.push_back(copy.FileName);
    copyFiles.insert(copyFiles.end(), copy.ExtraFiles.begin(), copy.ExtraFiles.end());
    FuzzRequire(copyFiles == line.ExtraFiles, "a new copy opens the further files", Join(handed));
    FuzzRequire(copy.FindStr == text, "a new copy gets the whole search text", Join(handed));
    FuzzRequire(copy.Mode == line.Mode.value_or(0), "a new copy gets the view", Join(handed));
    return 0;
}
