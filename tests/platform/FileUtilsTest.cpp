#include "platform/FileUtils.h"
#include "platform/Stream.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kobaru-fileutils-XXXXXX").string();
        ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
        FDir = pattern;
    }
    void TearDown() override
    {
        if (!FMount.empty())
            ::umount(FMount.c_str());
        std::error_code ignored;
        fs::remove_all(FDir, ignored);
    }

    std::string Path(const std::string& name) const { return (fs::path(FDir) / name).string(); }

    static void Put(const std::string& name, const std::string& bytes)
    {
        FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    static struct stat Stat(const std::string& name)
    {
        struct stat st {};
        EXPECT_EQ(0, ::lstat(name.c_str(), &st)) << name;
        return st;
    }

    // The names in a folder, to see that no temporary file is left behind.
    static std::vector<std::string> Names(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A 64 KB tmpfs inside the test folder, or an empty string when this
    // machine does not allow mounting.
    std::string SmallDisk()
    {
        const std::string dir = Path("small");
        fs::create_directory(dir);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
            return {};
        FMount = dir;
        return dir;
    }

    std::string FDir;

private:
    std::string FMount;
};

TEST_F(FileUtilsTest, NewFileGetsTheBytesAndTheUsualPermissions)
{
    const std::string name = Path("new.bin");
    const std::string bytes("a\0b\r\n\x81", 6);
    SaveFileSafely(name, bytes);
    EXPECT_EQ(bytes, ReadFileBytes(name));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(0666 & ~mask, Stat(name).st_mode & 07777);
    EXPECT_EQ(std::vector<std::string>{"new.bin"}, Names(FDir));
}

TEST_F(FileUtilsTest, OverwriteKeepsPermissionsAndOwner)
{
    const std::string name = Path("doc.txt");
    Put(name, "old content");
    ASSERT_EQ(0, ::chmod(name.c_str(), 0640));
    // Only root can give the file to someone else; the save must hand it back.
    const bool canChown = ::chown(name.c_str(), 4321, 4322) == 0;
    SaveFileSafely(name, std::string("new"));
    EXPECT_EQ("new", ReadFileBytes(name));
    const struct stat st = Stat(name);
    EXPECT_EQ(0640u, st.st_mode & 07777);
    if (canChown) {
        EXPECT_EQ(4321u, st.st_uid);
        EXPECT_EQ(4322u, st.st_gid);
    }
    EXPECT_EQ(std::vector<std::string>{"doc.txt"}, Names(FDir));
}

TEST_F(FileUtilsTest, SymbolicLinkStaysALinkAndItsTargetIsWritten)
{
    struct TCase {
        const char* name;
        const char* target; // as written in the link
        bool targetExists;
    } cases[] = {
        {"absolute target", nullptr, true},
        {"relative target in another folder", "data/target.txt", true},
        {"dangling link creates its target", "data/missing.txt", false},
    };
    fs::create_directory(Path("data"));
    int round = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = Path("link" + std::to_string(++round));
        const std::string written = c.target ? std::string(c.target) : Path("data/absolute.txt");
        const std::string target = c.target ? Path(c.target) : written;
        if (c.targetExists) {
            Put(target, "old");
            ASSERT_EQ(0, ::chmod(target.c_str(), 0600));
        }
        ASSERT_EQ(0, ::symlink(written.c_str(), link.c_str()));
        SaveFileSafely(link, std::string("through the link"));
        EXPECT_TRUE(S_ISLNK(Stat(link).st_mode));
        EXPECT_EQ(written, fs::read_symlink(link).string());
        EXPECT_EQ("through the link", ReadFileBytes(target));
        if (c.targetExists) {
            EXPECT_EQ(0600u, Stat(target).st_mode & 07777);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"absolute.txt", "missing.txt", "target.txt"}), Names(Path("data")));
}

TEST_F(FileUtilsTest, HardLinksAreNotSplit)
{
    const std::string first = Path("first"), second = Path("second");
    Put(first, "old content, longer than the new one");
    ASSERT_EQ(0, ::link(first.c_str(), second.c_str()));
    SaveFileSafely(first, std::string("new"));
    EXPECT_EQ("new", ReadFileBytes(first));
    EXPECT_EQ("new", ReadFileBytes(second));
    EXPECT_EQ(Stat(first).st_ino, Stat(second).st_ino);
    EXPECT_EQ(2u, Stat(first).st_nlink);
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), Names(FDir));
}

TEST_F(FileUtilsTest, WriterThatThrowsLeavesTheOldFile)
{
    const std::string name = Path("doc.txt");
    Put(name, "old content");
    auto halfThen = [](auto raise) {
        return [raise](TStream& s) {
            s.WriteBuffer(std::string("half of the new "));
            raise();
        };
    };

    EXPECT_THROW(SaveFileSafely(name, halfThen([] { throw EWriteError("disk gone"); })), EFCreateError);
    EXPECT_EQ("old content", ReadFileBytes(name));
    EXPECT_EQ(std::vector<std::string>{"doc.txt"}, Names(FDir));

    EXPECT_THROW(SaveFileSafely(name, halfThen([] { throw std::runtime_error("not ours"); })), std::runtime_error);
    EXPECT_EQ("old content", ReadFileBytes(name));
    EXPECT_EQ(std::vector<std::string>{"doc.txt"}, Names(FDir));

    // The silent abort stays silent: it is not turned into an error message.
    EXPECT_THROW(SaveFileSafely(name, halfThen([] { throw EAbort(); })), EAbort);
    EXPECT_EQ("old content", ReadFileBytes(name));
    EXPECT_EQ(std::vector<std::string>{"doc.txt"}, Names(FDir));
}

TEST_F(FileUtilsTest, FolderThatCannotBeWrittenNamesTheFile)
{
    const std::string name = Path("no such folder/doc.txt");
    try {
        SaveFileSafely(name, std::string("x"));
        ADD_FAILURE() << "no EFCreateError";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string::npos, e.Message().find(name)) << e.Message();
    }
    EXPECT_FALSE(fs::exists(Path("no such folder")));
}

TEST_F(FileUtilsTest, FullDiskFailsAndKeepsTheOldContent)
{
    const std::string disk = SmallDisk();
    if (disk.empty())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const std::string name = disk + "/doc.bin";
    const std::string old(10000, 'o');
    Put(name, old);
    const std::string big(256 * 1024, 'n');
    try {
        SaveFileSafely(name, big);
        ADD_FAILURE() << "a save bigger than the disk succeeded";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string::npos, e.Message().find(name)) << e.Message();
    }
    EXPECT_EQ(old, ReadFileBytes(name));
    EXPECT_EQ(std::vector<std::string>{"doc.bin"}, Names(disk));

    // With a second hard link the bytes go in place, but only once they are
    // safely in a temporary file; that one does not fit either.
    const std::string other = disk + "/other.bin";
    ASSERT_EQ(0, ::link(name.c_str(), other.c_str()));
    EXPECT_THROW(SaveFileSafely(name, big), EFCreateError);
    EXPECT_EQ(old, ReadFileBytes(name));
    EXPECT_EQ(old, ReadFileBytes(other));
    EXPECT_EQ((std::vector<std::string>{"doc.bin", "other.bin"}), Names(disk));

    // What fits is saved.
    SaveFileSafely(name, std::string("small"));
    EXPECT_EQ("small", ReadFileBytes(other));
}

TEST_F(FileUtilsTest, ReadingAMissingFileNamesIt)
{
    const std::string name = Path("missing.txt");
    try {
        ReadFileBytes(name);
        ADD_FAILURE() << "no EFOpenError";
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string::npos, e.Message().find(name)) << e.Message();
    }
    Put(Path("empty"), "");
    EXPECT_EQ("", ReadFileBytes(Path("empty")));
}

} // namespace
