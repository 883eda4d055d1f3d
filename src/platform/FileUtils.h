// Whole-file reads, opening documents, and the safe way every file of the
// program is written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

class TStream;
class TFileStream;

// The one way a file is opened to be read: only a regular file (its links
// followed) is opened. A FIFO, a device or a socket is looked at before it
// is opened and never waited on; what was opened is checked again, since
// the name may have changed meanwhile.
struct TRegularOpen {
    int Fd = -1;     // the file, blocking again; the caller closes it
    int Error = 0;   // errno when the name could not be opened
    mode_t Type = 0; // the file type (S_IFMT) of a name that is no regular file
};
TRegularOpen OpenRegularFd(const std::string& fileName);

// Reads until n bytes are in or the input ends, going on after interrupted
// and short reads (pipes give what they have): the count, or -1 with errno.
ssize_t ReadFull(int fd, char* p, size_t n);
// Writes all n bytes, going on after interrupted and short writes; false
// with errno set (ENOSPC for a write that took nothing).
bool WriteAll(int fd, const char* p, size_t n);

// OpenRegularFd as a stream. A refusal raises EFOpenError with the name and
// the reason: the error, or what kind of file it is. The second form turns
// what OpenRegularFd gave into the stream or the refusal.
std::unique_ptr<TFileStream> OpenRegularFile(const std::string& fileName);
std::unique_ptr<TFileStream> OpenRegularFile(const std::string& fileName, const TRegularOpen& opened);

// The whole content of a regular file, opened as OpenRegularFile does, or
// of a stream OpenRegularFile has just opened.
std::string ReadFileBytes(const std::string& fileName);
std::string ReadFileBytes(TFileStream& stream);

// The file type (S_IFMT) of what a file written under the name (its links
// followed) would replace, when that must never be replaced: a folder, a
// FIFO, a device or a socket. 0 for a regular file or a missing name.
mode_t UnreplaceableType(const std::string& fileName);

// Raises EFCreateError with the name when UnreplaceableType refuses the
// name or its links go round in a loop. A missing name or a regular file
// passes.
void CheckReplaceable(const std::string& fileName);

// Whether a file the program read, or failed to read, may be written back:
// the name is missing, or it is a regular file (through links) that can be
// read, so that neither a pipe or a device nor a file the program could not
// read is replaced.
bool MayReplaceFile(const std::string& path);

// True when the file exists and its permissions forbid this user to write
// it. For root, who may write anything, a file with no write bit at all.
bool IsWriteProtected(const std::string& fileName);

// Writes a file through a temporary file in the same folder that replaces it
// only when every byte is down, so a crash or a full disk never leaves a torn
// file behind. An existing file keeps its permissions, a symbolic link stays a
// link (its target is written), and a file with several hard links is written
// in place after the new bytes are safely in a complete copy beside it, which
// stays there until the file holds them (UnfinishedSaveCopy). The temporary
// file has one name per target, so the leftovers of a killed save are reused,
// never piled up. Raises EFCreateError with the name on any failure,
// CheckReplaceable's refusal included; the old file is then untouched (or, for
// a hard-linked file whose in-place write failed, the message names the copy
// that holds the new bytes).
void SaveFileSafely(const std::string& fileName, const std::function<void(TStream&)>& write);
void SaveFileSafely(const std::string& fileName, const std::string& bytes);

// Where a save of the file keeps the complete new content while it writes a
// hard-linked file in place (beside the file its links lead to).
std::string UnfinishedSaveName(const std::string& fileName);

// The name of the complete new content that a stopped save left beside the
// file, when it differs from the file; empty otherwise. A copy equal to the
// file and the temporary file of a killed save are removed on the way, unless
// another program is saving the file right now. The next finished save of
// the file removes the copy.
std::string UnfinishedSaveCopy(const std::string& fileName);
