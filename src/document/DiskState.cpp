/*
 * Takes one stat of a path and flattens it into plain integers that compare field by field.
 */
#include "document/DiskState.h"

#include <sys/stat.h>

bool ReadDiskState(const std::string& fileName, TDiskState& state)
{
    struct stat st {};
    // Follows symbolic links, so the target is described.
    if (::stat(fileName.c_str(), &st) != 0)
        return false;
    state.Size = st.st_size;
    // Widened before multiplying: 2 s and 5 ns give 2000000005.
    state.Time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state.ChangeTime = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    state.Device = st.st_dev;
    state.Inode = st.st_ino;
    return true;
}
