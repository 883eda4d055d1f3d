// The editor's command line: view-mode switches /T /C /D /B, /F search
// text, /N block count, /S block size (also written with "-"), and file
// names. Arguments are bytes; file names stay as given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TCommandLine {
    // Set only by a switch; a later switch overrides an earlier one.
    std::optional<int32_t> Mode;
    std::optional<std::string> FindStr;
    std::optional<int32_t> BCount;
    // In bytes.
    std::optional<int32_t> BSize;
    // The first file name, empty for none, and every further one in order.
    std::string FileName;
    std::vector<std::string> ExtraFiles;
};

// Whether a file or folder of that name exists, the name taken as bytes.
bool PathExists(const std::string& name);

// On Linux a path may begin with "/" or "-" too: such an argument is a
// file name when it names an existing file or folder; one that begins with
// "/" is also a file name when it holds a further "/" (a path), as "/F" is
// never followed by a folder. Every other argument beginning with "/" or
// "-" is a switch.
bool IsFileArgument(const std::string& argument, const std::function<bool(const std::string&)>& exists = PathExists);

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                              const std::function<bool(const std::string&)>& exists = PathExists);

// The argument that hands the search text to another copy: "/F" and the
// text, or "-F" and the text when the "/" form would be read as a file name
// there (a text holding "/"). Either way it is one argument, so blanks and
// quotes arrive whole.
std::string FindTextArgument(const std::string& text, const std::function<bool(const std::string&)>& exists = PathExists);
