// Whole-file reads and the safe way every file of the program is written.
#pragma once

#include <functional>
#include <string>

class TStream;

// The whole content of a file; EFOpenError with the name when it cannot be read.
std::string ReadFileBytes(const std::string& fileName);

// Writes a file through a temporary file in the same folder that replaces it
// only when every byte is down, so a crash or a full disk never leaves a torn
// file behind. An existing file keeps its permissions, a symbolic link stays a
// link (its target is written), and a file with several hard links is written
// in place after the new bytes are safely in the temporary file, so that the
// links are not split. Raises EFCreateError with the name on any failure; the
// old file is then untouched (or, for a hard-linked file whose in-place write
// failed, the message names the temporary file that holds the new bytes).
void SaveFileSafely(const std::string& fileName, const std::function<void(TStream&)>& write);
void SaveFileSafely(const std::string& fileName, const std::string& bytes);
