// The find history file as the search dialogs' lists read it.
#include "config/FindHistory.h"

#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

// A history file that fails while it is read is refused with the reason in
// the program's language. /proc/self/mem is a regular file whose every read
// at its start fails.
TEST(FindHistoryFile, AFileThatCannotBeReadIsRefusedWithItsReasonInJapanese)
{
    const char* path = "/proc/self/mem";
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        GTEST_SKIP() << path << " is not a regular file here";
    try {
        ReadFindHistory(path);
        FAIL() << "a file whose reads fail was read";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string("ファイル /proc/self/mem は開けません (入出力エラーです)"), e.Message());
    }
}
