// Whole-file reads, opening documents, and the safe way every file of the
// program is written.
#pragma once

#include <functional>
#include <memory>
#include <string>

class TStream;
class TFileStream;

// The whole content of a file; EFOpenError with the name when it cannot be read.
std::string ReadFileBytes(const std::string& fileName);

// Opens a file to be read as a document. Only a regular file is opened, and
// a FIFO, a device or a socket is refused without ever waiting on it;
// EFOpenError with the name otherwise.
std::unique_ptr<TFileStream> OpenRegularFile(const std::string& fileName);

// Raises EFCreateError with the name when the name (its links followed)
// stands for something that must never be replaced by a written file: a
// folder, a FIFO, a device or a socket. A missing name or a regular file
// passes.
void CheckReplaceable(const std::string& fileName);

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
