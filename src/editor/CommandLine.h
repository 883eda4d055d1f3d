// The editor's command line: view-mode switches /T /C /D /B, /F search
// text, /N block count, /S block size, /K code page (also written with
// "-"), and file names. Arguments are bytes; file names stay as given.
#pragma once

#include "platform/CodePage.h"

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
    // /K with a code page's switch name (/Ksjis, /Kutf8, /Keucjp): the code
    // page files open in, instead of the one their bytes suggest.
    std::optional<TCodePageId> CodePage;
    // /K values that name no code page, as given: the start-up refuses them
    // and says so, and they change nothing.
    std::vector<std::string> UnknownCodePages;
    // The first file name, empty for none, and every further one in order.
    std::string FileName;
    std::vector<std::string> ExtraFiles;
};

// Whether a file or folder of that name exists, the name taken as bytes.
bool PathExists(const std::string& name);

// The switch that hands the whole search text to another copy, in one
// argument: an argument that begins with it is always this switch, never a
// file name (a file of such a name opens as ./--find-text=...).
inline constexpr const char* FindTextSwitch = "--find-text=";

// On Linux a path may begin with "/" or "-" too: such an argument is a
// file name when it names an existing file or folder; one that begins with
// "/" is also a file name when it holds a further "/" (a path), as "/F" is
// never followed by a folder. Every other argument beginning with "/" or
// "-" is a switch, and so is the search-text switch above.
bool IsFileArgument(const std::string& argument, const std::function<bool(const std::string&)>& exists = PathExists);

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                              const std::function<bool(const std::string&)>& exists = PathExists);

// The argument that hands the search text to another copy: "/F" and the
// text, or the search-text switch and the text when the "/F" form would be
// read as a file name there (a text holding "/", or naming a file at the
// top of the file system). Either way it is one argument, so blanks and
// quotes arrive whole, and no text can make it a file name or one of the
// converter's options.
std::string FindTextArgument(const std::string& text, const std::function<bool(const std::string&)>& exists = PathExists);
