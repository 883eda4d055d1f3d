/*
 * Turns the program's argument list into a TCommandLine and builds the one argument that hands a
 * search text to another copy. ParseCommandLine asks IsFileArgument about each non-empty argument
 * first, and only what that rejects is read as a switch. FindTextArgument asks the same question,
 * so writer and parser agree on what counts as a file name.
 */
#include "editor/CommandLine.h"

#include "platform/SysUtils.h"

#include <string_view>
#include <sys/stat.h>

namespace {

bool StrictDecimal(const std::string& s, int32_t& value)
{
    // Only an optional sign followed by digits reaches TryStrToInt, so blanks or other notations
    // fail here whatever that function accepts.
    if (s.empty())
        return false;
    const size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    if (i == s.size())
        return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9')
            return false;
    return TryStrToInt(s, value);
}

} // namespace

bool PathExists(const std::string& name)
{
    struct stat st {};
    // stat follows symbolic links, so a dangling link counts as absent.
    return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

bool IsFileArgument(const std::string& a, const std::function<bool(const std::string&)>& exists)
{
    if (a.empty() || (a[0] != '/' && a[0] != '-'))
        return true;
    if (a.starts_with(FindTextSwitch))
        return false;
    // The search starts at 1 to skip the leading slash: "/home/a" is a file name even if nothing
    // exists there, while "/T" goes on to the exists test.
    if (a[0] == '/' && a.find('/', 1) != std::string::npos)
        return true;
    return exists(a);
}

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                              const std::function<bool(const std::string&)>& exists)
{
    TCommandLine result;
    for (const std::string& a : arguments) {
        // An empty argument names no file and switches nothing.
        if (a.empty())
            continue;
        if (IsFileArgument(a, exists)) {
            if (result.FileName.empty())
                result.FileName = a;
            else
                result.ExtraFiles.push_back(a);
            continue;
        }
        if (a.starts_with(FindTextSwitch)) {
            result.FindStr = a.substr(std::string_view(FindTextSwitch).size());
            continue;
        }
        // A lone "-" that names no file ends here; substr(2) below would throw on it.
        if (a.size() < 2)
            continue;
        const std::string rest = a.substr(2);
        int32_t value = 0;
        switch (a[1]) {
        case 'T': case 't': result.Mode = 0; break;
        case 'C': case 'c': result.Mode = 1; break;
        case 'D': case 'd': result.Mode = 2; break;
        case 'B': case 'b': result.Mode = 3; break;
        case 'F': case 'f': result.FindStr = rest; break;
        case 'N': case 'n':
            // A missing, malformed or out-of-range number gives 0, so "/N5000" still sets BCount.
            result.BCount = StrictDecimal(rest, value) && value >= -1 && value <= 1024 ? value : 0;
            break;
        case 'S': case 's':
            // Counted in KB: "/S32" gives 32768, and "/S0" or "/S300" falls back to 16384.
            result.BSize = (StrictDecimal(rest, value) && value >= 1 && value <= 256 ? value : 16) * 1024;
            break;
        case 'K': case 'k':
            if (TCodePageId cp{}; CodePage::FromSwitchName(rest, cp))
                result.CodePage = cp;
            else
                result.UnknownCodePages.push_back(rest);
            break;
        default:
            break;
        }
    }
    return result;
}

std::string FindTextArgument(const std::string& text, const std::function<bool(const std::string&)>& exists)
{
    const std::string slash = "/F" + text;
    // For "a/b", "/Fa/b" would parse as a path, so the long switch carries it.
    if (!IsFileArgument(slash, exists))
        return slash;
    return FindTextSwitch + text;
}
