#include "platform/FileUtils.h"

#include "platform/Stream.h"
#include "platform/SysUtils.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The two names a save uses beside its target: the file being written, and
// the complete new content while a hard-linked target is written in place.
const char* const TempSuffix = ".kobaru-save";
const char* const CopySuffix = ".kobaru-new";

std::string ErrnoText(int err)
{
    return SystemErrorText(err);
}

[[noreturn]] void RaiseCreate(const std::string& name, const std::string& reason)
{
    throw EFCreateError(Format("ファイル %s を作成できません (%s)", name.c_str(), reason.c_str()));
}

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "フォルダ";
    if (S_ISFIFO(mode))
        return "名前付きパイプ";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "デバイス";
    if (S_ISSOCK(mode))
        return "ソケット";
    return "特殊なファイル";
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

// ".name" + suffix in the target's folder. A name too long for that gets a
// shortened name with a hash of the whole, still one name per target.
std::string SideName(const std::string& target, const char* suffix)
{
    const size_t slash = target.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string name = prefix;
    name.append(".").append(base);
    if (base.size() + 1 + std::strlen(suffix) > NAME_MAX) {
        uint64_t hash = 14695981039346656037ull;
        for (const char c : base)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        name.resize(prefix.size() + 1 + NAME_MAX - 40);
        name.append("-").append(hex);
    }
    return name.append(suffix);
}

std::string FolderOf(const std::string& target)
{
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : target.substr(0, slash);
}

// So that a rename is still there after a power cut; a folder that cannot
// be synced loses nothing else.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

ssize_t ReadSome(int fd, char* p, size_t n)
{
    for (;;) {
        const ssize_t r = ::read(fd, p, n);
        if (r >= 0 || errno != EINTR)
            return r;
    }
}

bool SameContent(int a, int b)
{
    static char x[1 << 16], y[1 << 16];
    for (;;) {
        const ssize_t n = ReadSome(a, x, sizeof x);
        if (n < 0)
            return false;
        ssize_t m = 0;
        while (m < n) {
            const ssize_t r = ReadSome(b, y + m, static_cast<size_t>(n - m));
            if (r <= 0)
                return false;
            m += r;
        }
        if (n == 0)
            return ReadSome(b, y, 1) == 0;
        if (std::memcmp(x, y, static_cast<size_t>(n)) != 0)
            return false;
    }
}

bool StillNamed(const std::string& name, int fd)
{
    struct stat named {}, held {};
    return ::lstat(name.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

// Locks a side file of ours for this process, waiting while another copy of
// the program saves the same file (a save takes moments; a killed one lets
// go at once). A file system without locks lets every save through.
void LockSideFile(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

bool RemoveName(const std::string& name)
{
    return ::unlink(name.c_str()) == 0 || (errno == EISDIR && ::rmdir(name.c_str()) == 0);
}

// The temporary file of a save: always the same name for a target, so that
// whatever a killed save left there is taken over, truncated and reused.
// What is not a plain file of this user under that name is removed first; a
// live save of the same file by another copy holds the lock, and this one
// waits for it.
int OpenSaveTemp(const std::string& tempName, const std::string& fileName)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd =
            ::open(tempName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            if ((err == ELOOP || err == ENXIO || err == EISDIR || err == EWOULDBLOCK) && RemoveName(tempName))
                continue;
            RaiseCreate(fileName, ErrnoText(err));
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) {
            ::close(fd);
            RemoveName(tempName);
            continue;
        }
        LockSideFile(fd);
        // The save that held the lock before may have renamed it away.
        if (!StillNamed(tempName, fd)) {
            ::close(fd);
            continue;
        }
        if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
            const int err = errno;
            ::close(fd);
            RaiseCreate(fileName, ErrnoText(err));
        }
        return fd;
    }
    RaiseCreate(fileName, ErrnoText(EEXIST));
}

// The temporary file of a save that was killed: it never holds anything the
// target or the complete copy does not.
void RemoveStaleTemp(const std::string& tempName)
{
    const int fd = ::open(tempName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(tempName, fd))
        ::unlink(tempName.c_str());
    ::close(fd);
}

} // namespace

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

ssize_t ReadFull(int fd, char* p, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, p + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

TRegularOpen OpenRegularFd(const std::string& fileName)
{
    TRegularOpen result;
    // Looked at first, because opening a socket fails with a puzzling error
    // and opening a device may already do something.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        result.Type = st.st_mode & S_IFMT;
        return result;
    }
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.Error = errno;
        return result;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        const mode_t mode = st.st_mode;
        ::close(fd);
        if (S_ISREG(mode))
            result.Error = err;
        else
            result.Type = mode & S_IFMT;
        return result;
    }
    (void)::fcntl(fd, F_SETFL, 0);
    result.Fd = fd;
    return result;
}

std::unique_ptr<TFileStream> OpenRegularFile(const std::string& fileName, const TRegularOpen& opened)
{
    if (opened.Fd >= 0)
        return std::make_unique<TFileStream>(opened.Fd, fileName, true);
    const std::string reason = opened.Type != 0
                                   ? std::string(KindOf(opened.Type)) + "です。開けるのは通常のファイルだけです"
                                   : ErrnoText(opened.Error);
    throw EFOpenError(Format("ファイル %s は開けません (%s)", fileName.c_str(), reason.c_str()));
}

std::unique_ptr<TFileStream> OpenRegularFile(const std::string& fileName)
{
    return OpenRegularFile(fileName, OpenRegularFd(fileName));
}

std::string ReadFileBytes(TFileStream& stream)
{
    // Read in one piece of the size the file has now, and on to its end,
    // for a file that grows meanwhile or gives no size (those of /proc).
    std::string bytes;
    struct stat st {};
    if (::fstat(stream.Handle(), &st) == 0 && st.st_size > 0) {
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

std::string ReadFileBytes(const std::string& fileName)
{
    return ReadFileBytes(*OpenRegularFile(fileName));
}

mode_t UnreplaceableType(const std::string& fileName)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return st.st_mode & S_IFMT;
    return 0;
}

void CheckReplaceable(const std::string& fileName)
{
    const mode_t type = UnreplaceableType(ResolveLinks(fileName));
    if (type != 0)
        RaiseCreate(fileName, std::string(KindOf(type)) + "は書き込み先にできません");
}

bool MayReplaceFile(const std::string& path)
{
    if (UnreplaceableType(path) != 0)
        return false;
    return ::access(path.c_str(), R_OK) == 0 || errno == ENOENT;
}

bool IsWriteProtected(const std::string& fileName)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        return false;
    if (::geteuid() == 0)
        return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return ::faccessat(AT_FDCWD, fileName.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

void SaveFileSafely(const std::string& fileName, const std::function<void(TStream&)>& write)
{
    CheckReplaceable(fileName);
    const std::string target = ResolveLinks(fileName);
    const std::string folder = FolderOf(target);
    const std::string tempName = SideName(target, TempSuffix);
    const std::string copyName = SideName(target, CopySuffix);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;

    const int fd = OpenSaveTemp(tempName, fileName);
    // The name goes before the descriptor, which holds the lock: no other
    // save can take the name over while it still leads to this file.
    auto discard = [&] {
        ::unlink(tempName.c_str());
        ::close(fd);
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
        const int out = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (out < 0)
            fail(ErrnoText(errno));
        struct stat now {};
        if (::fstat(out, &now) != 0 || !S_ISREG(now.st_mode)) {
            ::close(out);
            fail(std::string(KindOf(now.st_mode)) + "は書き込み先にできません");
        }
        // One in-place write of a file at a time; the lock also tells
        // UnfinishedSaveCopy that the copy beside it is still in use.
        while (::flock(out, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (newSize > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, newSize) != 0 && errno != EOPNOTSUPP &&
            errno != ENOSYS) {
            const int err = errno;
            ::close(out);
            fail(ErrnoText(err));
        }
        // From here until the file holds every new byte, the complete new
        // content has a name of its own, which the next opening of the file
        // offers if this save never ends.
        if (::rename(tempName.c_str(), copyName.c_str()) != 0) {
            const int err = errno;
            ::close(out);
            fail(ErrnoText(err));
        }
        SyncFolder(folder);
        auto failInPlace = [&](int err) {
            ::close(out);
            ::close(fd);
            RaiseCreate(fileName, ErrnoText(err) + " (新しい内容は " + copyName + " に残っています)");
        };
        (void)::fcntl(out, F_SETFL, 0);
        char buf[1 << 16];
        for (;;) {
            const ssize_t n = ReadSome(fd, buf, sizeof buf);
            if (n < 0 || (n > 0 && !WriteAll(out, buf, static_cast<size_t>(n))))
                failInPlace(errno);
            if (n == 0)
                break;
        }
        if (::ftruncate(out, newSize) != 0 || ::fsync(out) != 0)
            failInPlace(errno);
        ::unlink(copyName.c_str());
        SyncFolder(folder);
        ::close(out);
        ::close(fd);
        return;
    }

    if (::rename(tempName.c_str(), target.c_str()) != 0)
        fail(ErrnoText(errno));
    ::close(fd);
    // A copy that an earlier stopped save left is older than what the file
    // holds now.
    ::unlink(copyName.c_str());
    SyncFolder(folder);
}

void SaveFileSafely(const std::string& fileName, const std::string& bytes)
{
    SaveFileSafely(fileName, [&](TStream& s) { s.WriteBuffer(bytes); });
}

std::string UnfinishedSaveName(const std::string& fileName)
{
    return SideName(ResolveLinks(fileName), CopySuffix);
}

std::string UnfinishedSaveCopy(const std::string& fileName)
{
    std::string target;
    try {
        target = ResolveLinks(fileName);
    } catch (const Exception&) {
        return {};
    }
    RemoveStaleTemp(SideName(target, TempSuffix));
    const std::string copyName = SideName(target, CopySuffix);
    const int copy = ::open(copyName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (copy < 0)
        return {};
    // The copy belongs to this user, or to the file's owner when root saved
    // someone else's file.
    struct stat st {}, owner {};
    const bool usable = ::fstat(copy, &st) == 0 && S_ISREG(st.st_mode) &&
                        (st.st_uid == ::geteuid() || (::stat(target.c_str(), &owner) == 0 && st.st_uid == owner.st_uid));
    if (!usable) {
        ::close(copy);
        return {};
    }
    const int file = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file >= 0 && ::flock(file, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        // Another copy of the program is writing the file in place now.
        ::close(file);
        ::close(copy);
        return {};
    }
    const bool same = file >= 0 && SameContent(copy, file);
    if (same)
        ::unlink(copyName.c_str());
    if (file >= 0)
        ::close(file);
    ::close(copy);
    return same ? std::string() : copyName;
}
