// The find history file "Find.txt": one search text per line, newest
// first, in the program's code page. Lines end with CR LF when written;
// CR LF, CR or LF end a line when read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The history is read from the start of the file only: at most this many
// entries from at most this many bytes, so that a huge file neither slows
// the start nor fills the memory. Entries beyond the bound are the oldest;
// they are gone once the history is written back.
inline constexpr size_t MaxFindHistoryEntries = 1000;
inline constexpr size_t MaxFindHistoryBytes = 1024 * 1024;

// The entries of the file's first bytes. When those bytes are not the whole
// file (complete false), a last line without its line end may be cut and is
// left out.
std::vector<std::string> SplitFindHistory(std::string_view bytes, bool complete);

// The entries of the file at path. A missing file gives none. A file that is
// not a regular file (a pipe, a device, also through a link) is refused
// without waiting for it, and one that cannot be read is refused too: both
// raise EFOpenError with the name.
std::vector<std::string> ReadFindHistory(const std::string& path);
