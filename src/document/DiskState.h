// A file as last seen on disk, so that a save notices a file changed or
// replaced by someone else since it was read or written.
#pragma once

#include <cstdint>
#include <string>

struct TDiskState {
    int64_t Size = -1;
    int64_t Time = 0;       // last modification, in nanoseconds
    int64_t ChangeTime = 0; // last change of content or attributes, which no one can set back
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool operator==(const TDiskState&) const = default;
};

// False, leaving state as it was, when the name does not stat.
bool ReadDiskState(const std::string& fileName, TDiskState& state);
