/*
 * Loads the saved search texts with one bounded read: ReadFindHistory opens the path, fills a
 * buffer, closes the descriptor and passes the bytes to SplitFindHistory, which does no file
 * access, while failures leave through Refuse as an exception.
 */
#include "config/FindHistory.h"

#include "platform/FileUtils.h"
#include "platform/SysUtils.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

[[noreturn]] void Refuse(const std::string& path, const std::string& reason)
{
    throw EFOpenError(Format("ファイル %s は開けません (%s)", path.c_str(), reason.c_str()));
}

} // namespace

std::vector<std::string> SplitFindHistory(std::string_view bytes, bool complete)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Text ending in a line end gives no extra empty entry, but blank lines between others are
    // kept as empty ones.
    while (start < bytes.size() && lines.size() < MaxFindHistoryEntries) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            if (complete)
                lines.emplace_back(bytes.substr(start));
            break;
        }
        lines.emplace_back(bytes.substr(start, end - start));
        // In "a\r\nb" end moves from 1 to 2 and start becomes 3; otherwise the LF would add an
        // empty entry.
        if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> ReadFindHistory(const std::string& path)
{
    const TRegularOpen opened = OpenRegularFd(path);
    if (opened.Type != 0)
        Refuse(path, "通常のファイルではありません");
    if (opened.Fd < 0) {
        if (opened.Error == ENOENT || opened.Error == ENOTDIR)
            return {};
        Refuse(path, SystemErrorText(opened.Error));
    }
    const int fd = opened.Fd;
    std::string bytes(MaxFindHistoryBytes + 1, '\0');
    const ssize_t read = ReadFull(fd, bytes.data(), bytes.size());
    if (read < 0) {
        // Saved first because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        Refuse(path, SystemErrorText(err));
    }
    const size_t got = static_cast<size_t>(read);
    ::close(fd);
    // One byte more than the bound tells whether the file goes on.
    const bool complete = got <= MaxFindHistoryBytes;
    // If the cut falls between CR and LF, the CR alone still ends the last entry.
    bytes.resize(complete ? got : MaxFindHistoryBytes);
    return SplitFindHistory(bytes, complete);
}
