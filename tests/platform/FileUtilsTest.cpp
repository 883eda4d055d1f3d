/*
 * Checks saving and reading of documents against a real file system, with links, special files, a
 * full disk and saves killed midway. Each test works in its own temporary folder and mostly ends
 * by listing it, so that a leftover temporary file counts as a failure. New content first goes
 * into a temporary file beside the document. A document with several hard links is then written in
 * place, which is why an interrupted save can leave a torn file together with a complete copy.
 * Failures are expected as exceptions whose message names the path.
 */
#include "platform/FileUtils.h"
#include "platform/KillPoints.h"
#include "platform/Stream.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Owns a folder, and at most one mount inside it, for the length of one test. Both are released in
// TearDown, also after a failed assertion.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string. FDir is
        // set only once the folder exists.
        std::string pattern = (fs::temp_directory_path() / "kobaru-fileutils-XXXXXX").string();
        ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
        FDir = pattern;
    }
    void TearDown() override
    {
        // The unmount must come first, because a folder in use as a mount point cannot be removed.
        if (!FMount.empty())
            ::umount(FMount.c_str());
        // With an error_code, remove_all reports problems through it instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(FDir, ignored);
    }

    // The name must be relative: joining an absolute path would discard FDir and lead out of the
    // test folder.
    std::string Path(const std::string& name) const { return (fs::path(FDir) / name).string(); }

    // Mode "wb" empties an existing file but keeps its inode, so hard links to it survive and see
    // the new bytes. A failed assertion leaves only this function, not the calling test.
    static void Put(const std::string& name, const std::string& bytes)
    {
        FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // lstat does not follow a symbolic link, so a link is reported as a link. On failure the test
    // is marked as failed and the zeroed structure is returned.
    static struct stat Stat(const std::string& name)
    {
        struct stat st {};
        EXPECT_EQ(0, ::lstat(name.c_str(), &st)) << name;
        return st;
    }

    // The names in a folder, to see that no temporary file is left behind.
    static std::vector<std::string> Names(const std::string& folder)
    {
        // Names starting with a dot are listed too, which is what reveals a leftover
        // ".doc.txt.kobaru-save". Sorting is needed because the folder is read in no defined
        // order.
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
        // Recorded only after a successful mount, so TearDown does not try to unmount a plain
        // folder.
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
    // The explicit length 6 keeps the bytes after the NUL: a, NUL, b, CR, LF and 81.
    const std::string bytes("a\0b\r\n\x81", 6);
    SaveFileSafely(name, bytes);
    EXPECT_EQ(bytes, ReadFileBytes(name));
    // The mask can be read only by setting it, so it is put back at once. It applies to the whole
    // process.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this expects 0644. The 07777 strips the file type and keeps the special
    // permission bits in the comparison.
    EXPECT_EQ(0666 & ~mask, Stat(name).st_mode & 07777);
    EXPECT_EQ(std::vector<std::string>{"new.bin"}, Names(FDir));
}

TEST_F(FileUtilsTest, OverwriteKeepsPermissionsAndOwner)
{
    const std::string name = Path("doc.txt");
    Put(name, "old content");
    // Under a common mask of 022 a newly created file would get 0644, so finding 0640 afterwards
    // shows that the mode was carried over.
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

// Renaming a new file onto the link's name would replace the link itself, so the save has to work
// on the file the link leads to, even if that does not exist yet.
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
        // The text stored in the link and the path used for checking differ for relative targets:
        // "data/target.txt" is resolved from the link's folder, not from the current one. A null
        // target stands for an absolute path, which is known only at run time because it contains
        // FDir.
        const std::string written = c.target ? std::string(c.target) : Path("data/absolute.txt");
        const std::string target = c.target ? Path(c.target) : written;
        if (c.targetExists) {
            Put(target, "old");
            ASSERT_EQ(0, ::chmod(target.c_str(), 0600));
        }
        ASSERT_EQ(0, ::symlink(written.c_str(), link.c_str()));
        SaveFileSafely(link, std::string("through the link"));
        EXPECT_TRUE(S_ISLNK(Stat(link).st_mode));
        // The link must keep its text as written; a relative target may not turn into an absolute
        // one.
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
    // The old content is longer on purpose: written in place, "new" would be followed by old bytes
    // if the file were not cut to its new length.
    Put(first, "old content, longer than the new one");
    ASSERT_EQ(0, ::link(first.c_str(), second.c_str()));
    SaveFileSafely(first, std::string("new"));
    EXPECT_EQ("new", ReadFileBytes(first));
    EXPECT_EQ("new", ReadFileBytes(second));
    // Equal inode numbers prove that both names still mean one file. A rename over "first" would
    // give it a new inode and leave "second" with the old content.
    EXPECT_EQ(Stat(first).st_ino, Stat(second).st_ino);
    EXPECT_EQ(2u, Stat(first).st_nlink);
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), Names(FDir));
}

TEST_F(FileUtilsTest, WriterThatThrowsLeavesTheOldFile)
{
    const std::string name = Path("doc.txt");
    Put(name, "old content");
    // Builds a writer that puts some bytes into the stream and then calls raise, so the save fails
    // with output already begun. The inner lambda copies raise because it is used after halfThen
    // has returned.
    auto halfThen = [](auto raise) {
        return [raise](TStream& s) {
            s.WriteBuffer(std::string("half of the new "));
            raise();
        };
    };

    // A write error is reported as EFCreateError, the error callers of a save expect. An exception
    // of another kind, as in the next block, passes through unchanged.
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
    // The exception is caught by hand because its message has to be examined. ADD_FAILURE is
    // reached only if nothing was thrown.
    try {
        SaveFileSafely(name, std::string("x"));
        ADD_FAILURE() << "no EFCreateError";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string::npos, e.Message().find(name)) << e.Message();
    }
    // A save does not create missing folders.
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
    // Four times the size of the 64 KB disk, so the save must run out of space while the 10000 old
    // bytes are still there.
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
    // An empty file is a valid document: it gives an empty string, not an error.
    Put(Path("empty"), "");
    EXPECT_EQ("", ReadFileBytes(Path("empty")));
}

// A save killed at any moment leaves the file's name with the whole old or
// the whole new content, or a complete copy of the new content beside it that
// the next opening is offered; and the killed saves leave no more than the
// one temporary name per file behind.
TEST_F(FileUtilsTest, ASaveKilledAtAnyMomentKeepsTheOldOrTheNewContent)
{
    // A fixed seed gives the same contents on each run. Random bytes make it practically
    // impossible for a mixture of old and new to pass for either one.
    std::mt19937 rng(5);
    auto random = [&](size_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(rng());
        return s;
    };
    struct TCase {
        const char* name;
        bool hardLink;
        size_t oldSize, newSize;
    } cases[] = {
        {"one link", false, 3000, 5000},
        {"hard links, new content shorter", true, 5000, 3000},
        {"hard links, written in several pieces", true, 100000, 300000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Path(c.name);
        fs::create_directory(folder);
        const std::string name = folder + "/doc.bin", other = folder + "/other.bin";
        const std::string old = random(c.oldSize), fresh = random(c.newSize);
        const std::string copy = UnfinishedSaveName(name);
        // These names may be present after a kill. Another name would mean that repeated kills
        // pile up files in the user's folder.
        std::set<std::string> allowed = {"doc.bin", ".doc.bin.kobaru-save", fs::path(copy).filename().string()};
        if (c.hardLink)
            allowed.insert("other.bin");
        int killed = 0, torn = 0, offered = 0;
        // The stop moves one step further in each round, until the save gets through without
        // reaching it. The number of stops therefore need not be known here.
        for (int n = 1;; ++n) {
            // Restores the old content while keeping the inode, so the second hard link has to be
            // made only in the first round.
            Put(name, old);
            if (c.hardLink && !fs::exists(other)) {
                ASSERT_EQ(0, ::link(name.c_str(), other.c_str()));
            }
            const KillPoints::TOutcome outcome =
                KillPoints::RunKilledAt(n, [&] { SaveFileSafely(name, fresh); });
            ASSERT_NE(KillPoints::TOutcome::Failed, outcome) << "at stop " << n;
            if (outcome == KillPoints::TOutcome::Finished)
                break;
            ++killed;
            for (const std::string& left : Names(folder))
                EXPECT_EQ(1u, allowed.count(left)) << left << " left behind at stop " << n;
            // The file must be read, and the folder listed, before UnfinishedSaveCopy is called,
            // since that call may remove leftovers and would change what the kill left behind.
            const std::string now = ReadFileBytes(name);
            const bool whole = now == old || now == fresh;
            torn += whole ? 0 : 1;
            const std::string offer = UnfinishedSaveCopy(name);
            if (!offer.empty()) {
                ++offered;
                EXPECT_EQ(copy, offer);
                EXPECT_TRUE(ReadFileBytes(offer) == fresh) << "the offered copy is incomplete at stop " << n;
            } else {
                // Without an offer the file itself has to be complete, and a copy that merely
                // repeats its content should be gone.
                EXPECT_TRUE(whole) << "torn without a copy at stop " << n;
                EXPECT_FALSE(now == fresh && fs::exists(copy)) << "a copy equal to the file stays at stop " << n;
            }
            if (c.hardLink) {
                EXPECT_EQ(Stat(name).st_ino, Stat(other).st_ino) << "links split at stop " << n;
            }
            // The next round must start without this copy, or it could be taken for the result of
            // that round's kill. Removing a missing file is no error.
            fs::remove(copy);
        }
        // If the save contained hardly any stops, the loop would finish at once and prove nothing.
        EXPECT_GT(killed, 20) << "too few moments to kill at";
        if (c.hardLink) {
            EXPECT_GT(torn, 0) << "no kill fell into the in-place write";
            // Some kills fall after the copy is complete but while the document is still whole,
            // for example just before the first byte is written in place. These add offers without
            // adding torn files.
            EXPECT_GT(offered, torn);
        }
        // The loop was left by a save that finished. EXPECT_TRUE keeps a failure from printing up
        // to 300000 bytes of binary data.
        EXPECT_TRUE(ReadFileBytes(name) == fresh);
        std::vector<std::string> expected = {"doc.bin"};
        if (c.hardLink)
            expected.push_back("other.bin");
        EXPECT_EQ(expected, Names(folder)) << "a finished save leaves nothing beside the file";
    }
}

// The temporary file has a name anyone can guess: what stands there is
// removed, never followed or written, and a save still running in another
// copy of the program is not disturbed.
TEST_F(FileUtilsTest, TheTemporaryNameIsTakenOverSafely)
{
    const std::string name = Path("doc.txt"), temp = Path(".doc.txt.kobaru-save");
    const std::string victim = Path("victim");
    Put(victim, "not to be touched");
    Put(name, "old");
    struct TCase {
        const char* name;
        // Puts one kind of obstacle at the temporary name. Writing through either link would
        // change "victim", and opening the FIFO for writing could block, so the save has to remove
        // what it finds.
        std::function<void()> plant;
    } cases[] = {
        {"leftover of a killed save", [&] { Put(temp, "half of an older save, longer than the new"); }},
        {"symbolic link", [&] { ASSERT_EQ(0, ::symlink(victim.c_str(), temp.c_str())); }},
        {"hard link to another file", [&] { ASSERT_EQ(0, ::link(victim.c_str(), temp.c_str())); }},
        {"FIFO", [&] { ASSERT_EQ(0, ::mkfifo(temp.c_str(), 0600)); }},
        {"folder", [&] { fs::create_directory(temp); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        // The case name serves as content, so each round is told apart from the one before. The
        // last one, "folder", is what the document holds when the lock part begins.
        SaveFileSafely(name, std::string(c.name));
        EXPECT_EQ(c.name, ReadFileBytes(name));
        EXPECT_EQ("not to be touched", ReadFileBytes(victim));
        EXPECT_EQ((std::vector<std::string>{"doc.txt", "victim"}), Names(FDir));
    }

    // Another copy of the program writing the same file holds the lock: the
    // save waits for it instead of writing into the same temporary file.
    Put(temp, "being written");
    const int held = ::open(temp.c_str(), O_RDWR);
    ASSERT_LE(0, held);
    // flock belongs to the open file, not to the process, so a second open of the same name
    // conflicts even within this program. One process can therefore play both copies.
    ASSERT_EQ(0, ::flock(held, LOCK_EX));
    std::string seenWhileHeld;
    // Started before the save, because the save blocks until this thread closes the descriptor and
    // so releases the lock. The pause gives the save time to arrive at the lock; both files must
    // still be untouched then.
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        seenWhileHeld = ReadFileBytes(temp);
        EXPECT_EQ("folder", ReadFileBytes(name));
        ::close(held);
    });
    SaveFileSafely(name, std::string("second"));
    // The join must come before seenWhileHeld is read, since the thread writes it.
    other.join();
    EXPECT_EQ("being written", seenWhileHeld);
    EXPECT_EQ("second", ReadFileBytes(name));
    EXPECT_EQ((std::vector<std::string>{"doc.txt", "victim"}), Names(FDir));

    // What a killed save left is cleaned away when the file is next opened.
    Put(temp, "half");
    // "half" is not a complete save, so nothing is offered, and the same call removes the file.
    EXPECT_EQ("", UnfinishedSaveCopy(name));
    EXPECT_FALSE(fs::exists(temp));
}

// A FIFO would block the reader or writer, a device or socket is no place
// for a document: none of them is opened as a document or replaced.
TEST_F(FileUtilsTest, SpecialFilesAreNeitherOpenedNorReplaced)
{
    const std::string fifo = Path("fifo"), device = Path("null"), socket = Path("socket"), folder = Path("folder");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    ASSERT_EQ(0, ::symlink("/dev/null", device.c_str()));
    fs::create_directory(folder);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path has a fixed length, and strcpy also needs room for the terminator. A long temporary
    // path stops the test here instead of overrunning the array.
    ASSERT_LT(socket.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket.c_str());
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(0, ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address));
    struct TCase {
        const char* name;
        std::string path;
        mode_t kind;
    } cases[] = {
        {"FIFO", fifo, S_IFIFO},
        {"link to a character device", device, S_IFCHR},
        {"socket", socket, S_IFSOCK},
        {"folder", folder, S_IFDIR},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SaveFileSafely(c.path, std::string("document"));
            ADD_FAILURE() << "replaced";
        } catch (const EFCreateError& e) {
            EXPECT_NE(std::string::npos, e.Message().find(c.path)) << e.Message();
        }
        // The check alone must refuse with the same exception as a full save, without any content
        // being given.
        EXPECT_THROW(CheckReplaceable(c.path), EFCreateError);
        try {
            OpenRegularFile(c.path);
            ADD_FAILURE() << "opened";
        } catch (const EFOpenError& e) {
            EXPECT_NE(std::string::npos, e.Message().find(c.path)) << e.Message();
        }
        // stat follows links, unlike the Stat helper, so the link to /dev/null is seen as the
        // character device it leads to.
        struct stat st {};
        ASSERT_EQ(0, ::stat(c.path.c_str(), &st));
        EXPECT_EQ(c.kind, st.st_mode & S_IFMT) << "it is still what it was";
    }
    ::close(sock);
    EXPECT_EQ((std::vector<std::string>{"fifo", "folder", "null", "socket"}), Names(FDir));
    // A path where nothing stands yet is acceptable, since a save can create it.
    EXPECT_NO_THROW(CheckReplaceable(Path("missing")));
}

// A whole-file read of a FIFO nobody writes would wait for ever, one of an
// endless device would fill the memory: both are refused at once, in the
// words of a document that cannot be opened. Each read runs in a child
// process that an alarm stops if it waits.
TEST_F(FileUtilsTest, AWholeFileReadRefusesWhatIsNoRegularFileWithoutWaiting)
{
    // In this style the child process runs the test again from its start, with its own folder and
    // FIFO, instead of continuing from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string fifo = Path("fifo"), link = Path("link");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    ASSERT_EQ(0, ::symlink(fifo.c_str(), link.c_str()));
    struct TCase {
        const char* name;
        std::string path;
        const char* kind;
    } cases[] = {
        {"FIFO without a writer", fifo, "名前付きパイプ"},
        {"link to the FIFO", link, "名前付きパイプ"},
        {"endless device", "/dev/zero", "デバイス"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // If the read waits, the alarm ends the child by a signal, which is not an exit with code
        // 0 and so fails the check. A read that returns ends with code 1.
        EXPECT_EXIT(
            {
                ::alarm(3);
                try {
                    const std::string bytes = ReadFileBytes(c.path);
                    std::fprintf(stderr, "read %zu bytes\n", bytes.size());
                } catch (const EFOpenError& e) {
                    // The path is checked in the child because its temporary folder has another
                    // name than the parent's. The parent sees only the exit code and matches the
                    // wording on stderr.
                    const bool named = e.Message().find(c.path) != std::string::npos;
                    std::fprintf(stderr, "%s%s\n", named ? "" : "unnamed: ", e.Message().c_str());
                    std::exit(named ? 0 : 1);
                }
                std::exit(1);
            },
            ::testing::ExitedWithCode(0), std::string(c.kind) + "です。開けるのは通常のファイルだけです");
    }
}

} // namespace
