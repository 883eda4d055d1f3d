/*
 * Implements the stream operations over two stores, a growing byte string and a POSIX descriptor.
 * Each store supplies Read, Write and Seek, and the base class builds the position, a default size
 * and the all-or-nothing ReadBuffer and WriteBuffer on them. Reads and writes share one position,
 * so a stream just written must be moved back before its bytes can be read. Failed descriptor
 * operations become stream exceptions that carry the file name and the system's reason.
 */
#include "platform/Stream.h"

#include "platform/FileUtils.h"
#include "platform/SysUtils.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int64_t TStream::Size()
{
    // The size is found by moving to the end, so the old position is saved first and put back
    // afterwards.
    const int64_t pos = Position();
    const int64_t size = Seek(0, TSeekOrigin::End);
    SetPosition(pos);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    if (count > 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count > 0 && Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    const int64_t size = static_cast<int64_t>(FBytes.size());
    if (count <= 0 || FPosition >= size)
        return 0;
    const int64_t n = std::min(count, size - FPosition);
    std::memcpy(buffer, FBytes.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // A write may start past the end after a seek: with 3 bytes held and the position at 5,
    // writing 2 resizes to 7, and resize fills bytes 3 and 4 with zeros.
    const size_t end = static_cast<size_t>(FPosition + count);
    if (end > FBytes.size())
        FBytes.resize(end);
    std::memcpy(FBytes.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == TSeekOrigin::Current)
        base = FPosition;
    else if (origin == TSeekOrigin::End)
        base = static_cast<int64_t>(FBytes.size());
    // Stops at 0 but not at the end: from position 4 an offset of -10 gives 0, while a position
    // past the end is kept and reads nothing.
    FPosition = std::max<int64_t>(0, base + offset);
    return FPosition;
}

TFileStream::TFileStream(const std::string& fileName) : FOwned(true), FFileName(fileName)
{
    FFd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0)
        throw EFOpenError(Format("ファイル %s は開けません (%s)", fileName.c_str(), SystemErrorText(errno).c_str()));
}

TFileStream::TFileStream(int fd, std::string fileName, bool owned)
    : FFd(fd), FOwned(owned), FFileName(std::move(fileName))
{
}

TFileStream::~TFileStream()
{
    if (FOwned && FFd >= 0)
        ::close(FFd);
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    const ssize_t n = ReadFull(FFd, static_cast<char*>(buffer), static_cast<size_t>(count));
    if (n < 0)
        throw EReadError(Format("ファイル %s を読めません (%s)", FFileName.c_str(), SystemErrorText(errno).c_str()));
    return n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    if (!WriteAll(FFd, static_cast<const char*>(buffer), static_cast<size_t>(count)))
        throw EWriteError(Format("ファイル %s に書き込めません (%s)", FFileName.c_str(), SystemErrorText(errno).c_str()));
    return count;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == TSeekOrigin::Beginning ? SEEK_SET
                       : origin == TSeekOrigin::Current ? SEEK_CUR
                                                        : SEEK_END;
    // lseek returns the new position counted from the start of the file, whichever origin was
    // used.
    const off_t r = ::lseek(FFd, offset, whence);
    if (r < 0)
        throw EStreamError(Format("ファイル %s の位置を移せません (%s)", FFileName.c_str(), SystemErrorText(errno).c_str()));
    return r;
}
