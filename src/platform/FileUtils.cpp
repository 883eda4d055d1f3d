#include "platform/FileUtils.h"

#include "platform/Stream.h"
#include "platform/SysUtils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ErrnoText(int err)
{
    return std::strerror(err);
}

[[noreturn]] void RaiseCreate(const std::string& name, const std::string& reason)
{
    throw EFCreateError(Format("ファイル %s を作成できません (%s)", name.c_str(), reason.c_str()));
}

// The file a name finally stands for: links are followed also when their
// target does not exist yet, so that saving through a dangling link creates
// the target instead of replacing the link.
std::string ResolveLinks(const std::string& name)
{
    std::string path = name;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
        if (n < 0)
            return path;
        std::string target(buf, static_cast<size_t>(n));
        if (target.empty() || target[0] != '/') {
            const size_t slash = path.rfind('/');
            target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
        }
        path = target;
    }
    RaiseCreate(name, ErrnoText(ELOOP));
}

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

std::string ReadFileBytes(const std::string& fileName)
{
    TFileStream stream(fileName);
    std::string bytes;
    struct stat st {};
    // A regular file is read in one piece of its exact size; pipes and other
    // devices are read until their end.
    if (::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const int64_t size = st.st_size;
        bytes.resize(static_cast<size_t>(size));
        const int64_t got = stream.Read(bytes.data(), size);
        bytes.resize(static_cast<size_t>(got));
    }
    char chunk[65536];
    for (;;) {
        const int64_t got = stream.Read(chunk, sizeof chunk);
        if (got <= 0)
            break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
}

void SaveFileSafely(const std::string& fileName, const std::function<void(TStream&)>& write)
{
    const std::string target = ResolveLinks(fileName);
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        RaiseCreate(fileName, ErrnoText(EISDIR));

    std::string tempName = folder + (folder.back() == '/' ? "" : "/") + "." + base + ".XXXXXX";
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        RaiseCreate(fileName, ErrnoText(errno));

    auto discard = [&] {
        ::close(fd);
        ::unlink(tempName.c_str());
    };
    auto fail = [&](const std::string& reason) {
        discard();
        RaiseCreate(fileName, reason);
    };

    try {
        TFileStream stream(fd, tempName);
        write(stream);
    } catch (const EAbort&) {
        discard();
        throw;
    } catch (const Exception& e) {
        fail(e.Message());
    } catch (...) {
        // Whatever the writer lets out, the temporary file must not stay.
        discard();
        throw;
    }
    if (::fsync(fd) != 0)
        fail(ErrnoText(errno));

    mode_t mode = 0;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // The owner first: changing it clears set-user-ID bits that fchmod then
    // sets again. Only root may give a file away, so a failure is no error.
    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        (void)!::fchown(fd, old.st_uid, old.st_gid);
    if (::fchmod(fd, mode) != 0)
        fail(ErrnoText(errno));

    if (exists && old.st_nlink > 1) {
        // Renaming would split the hard links: copy the safe bytes in place.
        // The room is reserved first, and the file is cut to its new length
        // only after every byte is written, so that a full disk stops the
        // save before the old content is touched.
        const off_t newSize = ::lseek(fd, 0, SEEK_END);
        if (newSize < 0 || ::lseek(fd, 0, SEEK_SET) != 0)
            fail(ErrnoText(errno));
        const int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (out < 0)
            fail(ErrnoText(errno));
        if (newSize > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, newSize) != 0 && errno != EOPNOTSUPP &&
            errno != ENOSYS) {
            const int err = errno;
            ::close(out);
            fail(ErrnoText(err));
        }
        char buf[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || (n > 0 && !WriteAll(out, buf, static_cast<size_t>(n)))) {
                const int err = errno;
                ::close(out);
                ::close(fd);
                RaiseCreate(fileName, ErrnoText(err) + " (the new content is kept in \"" + tempName + "\")");
            }
            if (n == 0)
                break;
        }
        if (::ftruncate(out, newSize) != 0) {
            const int err = errno;
            ::close(out);
            ::close(fd);
            RaiseCreate(fileName, ErrnoText(err) + " (the new content is kept in \"" + tempName + "\")");
        }
        if (::fsync(out) != 0 || ::close(out) != 0) {
            const int err = errno;
            ::close(fd);
            RaiseCreate(fileName, ErrnoText(err) + " (the new content is kept in \"" + tempName + "\")");
        }
        ::close(fd);
        ::unlink(tempName.c_str());
        return;
    }

    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tempName.c_str());
        RaiseCreate(fileName, ErrnoText(err));
    }
    if (::rename(tempName.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(tempName.c_str());
        RaiseCreate(fileName, ErrnoText(err));
    }
}

void SaveFileSafely(const std::string& fileName, const std::string& bytes)
{
    SaveFileSafely(fileName, [&](TStream& s) { s.WriteBuffer(bytes); });
}
