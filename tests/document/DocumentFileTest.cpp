// The document and its file: the block rules and the boundary rule on
// loading, the large-file rule, files read when needed and saved whole, files
// that give no size, the file changed on disk, and saves killed half-way.
// Real files in a folder of the test's own, compared byte for byte.
#include "DocumentFixture.h"
#include "platform/KillPoints.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class DocumentFile : public TDocumentTest {};

std::string RandomText(size_t size, unsigned seed, size_t lineLength)
{
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = i % lineLength == lineLength - 1 ? '\n' : static_cast<char>('a' + rng() % 26);
    return bytes;
}

} // namespace

// A block never ends between a CR and its LF or between the two bytes of a
// character; the rules give the size of blocks, which cover the whole file
// whatever the number of blocks held in memory is.
TEST_F(DocumentFile, BlockBoundaryRule)
{
    const std::string data(40000, 'x');
    struct Case {
        const char* name;
        int32_t bcount;
        int at;
        std::string bytes;
        std::vector<int32_t> sizes;
        bool whole;
    } cases[] = {
        {"three blocks", -1, 0, "", {16384, 16384, 7232}, true},
        {"CR LF at the boundary stays whole", -1, 16383, "\r\n", {16385, 16384, 7231}, true},
        {"CR before other text ends the block", -1, 16383, "\r", {16384, 16384, 7232}, true},
        {"CR before a character leaves the character whole", -1, 16383, "\r\x95\x5c", {16384, 16384, 7232}, true},
        {"lead byte at the boundary takes its trail", -1, 16383, "\x82", {16385, 16384, 7231}, true},
        {"CR LF at the second boundary", -1, 32767, "\r\n", {16384, 16385, 7231}, true},
        {"one block", 0, 0, "", {40000}, true},
        {"two blocks held at most, all of them there", 2, 0, "", {16384, 16384, 7232}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = data;
        if (!c.bytes.empty())
            bytes.replace(static_cast<size_t>(c.at), c.bytes.size(), c.bytes);
        const std::string name = File("blocks.bin", bytes);
        TDocument document;
        Open(document, name, c.bcount);
        EXPECT_EQ(c.sizes, BlockSizes(document));
        EXPECT_EQ(c.whole, document.WholeFile());
        EXPECT_EQ(static_cast<int32_t>(c.sizes.size()), document.BlockCount());
        EXPECT_EQ(document.BlockCount(), static_cast<int32_t>(document.LineCounts().size()));
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), document.DocumentSize());
        document.Save(name);
        ExpectSameBytes(bytes, ReadFileBytes(name), "saving keeps every byte");
    }
}

// Over 1 MB a file is cut into blocks of 256 KB that cover all of it, whatever
// the rules say, and the rules stay the user's; the blocks are read when they
// are needed. Edited in the last block and saved.
TEST_F(DocumentFile, LargeFileRule)
{
    std::mt19937 rng(3);
    std::string bytes(1048576 + 5000, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng());
    const std::string name = File("large.bin", bytes);
    TDocument document;
    Open(document, name, 0);
    EXPECT_EQ(0, document.BCount()) << "the user's rule";
    EXPECT_EQ(16384, document.BSize()) << "the user's rule";
    EXPECT_EQ(262144, document.BlockSize());
    ASSERT_EQ(5, document.BlockCount());
    EXPECT_EQ(0, document.HeldBlockCount()) << "nothing read yet";
    EXPECT_TRUE(document.WholeFile());
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), document.DocumentSize());
    EXPECT_TRUE(BlocksJoinedEqual(document, bytes));
    InsertIntoBlock(document, 4, 0, "Z");
    EXPECT_TRUE(document.Modified());
    const int64_t lastStart = document.BlockStart(4);
    EXPECT_EQ('Z', document.BlockBytes(4).at(0));
    document.Save(name);
    std::string expected = bytes;
    Insert(expected, static_cast<size_t>(lastStart), "Z");
    ExpectSameBytes(expected, ReadFileBytes(name), "the blocks never read are written from the file");
}

// After a save the blocks are read from the file just saved: the next save
// must take them from where it put them, also when the blocks before them
// changed size, and also after Save As under another name.
TEST_F(DocumentFile, AFileReadWhenNeededSurvivesRepeatedSaves)
{
    const std::string bytes = RandomText(1048576 + 70000, 11, 80);
    const std::string name = File("partial.txt", bytes);
    TDocument document;
    Open(document, name, 0);
    ASSERT_LT(document.HeldBlockCount(), document.BlockCount()) << "read when needed";
    std::string expected = bytes;
    for (const char* typed : {"ONE", "TWO"}) {
        InsertIntoBlock(document, 0, 0, typed);
        Insert(expected, 0, typed);
        document.Save(name);
        ExpectSameBytes(expected, ReadFileBytes(name), std::string("after saving ") + typed);
    }
    const std::string copy = Path("copy.txt");
    document.Save(copy);
    document.SetFileName(copy);
    ExpectSameBytes(expected, ReadFileBytes(copy), "Save As writes the whole document");
    InsertIntoBlock(document, 0, 0, "3");
    Insert(expected, 0, "3");
    document.Save(copy);
    ExpectSameBytes(expected, ReadFileBytes(copy), "and a save after it still holds the blocks never read");
    EXPECT_LT(document.HeldBlockCount(), document.BlockCount()) << "the blocks are still read when needed";
    EXPECT_EQ(static_cast<int64_t>(expected.size()), document.DocumentSize());
}

// A file over 1 MB is read when needed; what was not read is read at each
// save from the file as it was opened, also when its name was deleted or given to
// another file since (which is a change on disk, one that a deletion is not).
// Edited in the last block and in the first.
TEST_F(DocumentFile, AFileReadWhenNeededIsSavedWholeWhenItsNameChangedHands)
{
    const std::string bytes = RandomText(1048576 + 300000, 13, 64);
    struct TCase {
        const char* name;
        std::function<void(const std::string&)> change;
        bool changedOnDisk;
    } cases[] = {
        {"deleted", [](const std::string& name) { fs::remove(name); }, false},
        {"replaced by another file", [this](const std::string& name) { fs::rename(File("x", "another file"), name); },
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = File("big.txt", bytes);
        TDocument document;
        Open(document, name, 0);
        ASSERT_LT(document.HeldBlockCount(), document.BlockCount()) << "read when needed";
        std::string expected = bytes;
        const int32_t last = document.BlockCount() - 1;
        const size_t lastEnd = static_cast<size_t>(document.BlockStart(last) + document.BlockLength(last));
        InsertIntoBlock(document, last, document.BlockText(last, vmText).size(), "E");
        Insert(expected, lastEnd, std::string(1, 'E'));
        InsertIntoBlock(document, 0, 0, "Z");
        Insert(expected, 0, std::string(1, 'Z'));
        c.change(name);
        EXPECT_EQ(c.changedOnDisk, document.ChangedOnDisk(name));
        document.Save(name);
        ExpectSameBytes(expected, ReadFileBytes(name), "the first save");
        EXPECT_FALSE(document.ChangedOnDisk(name)) << "the file is the one just written";
        // And the next save reads the rest from the file just written.
        InsertIntoBlock(document, 0, 1, "2");
        Insert(expected, 1, std::string(1, '2'));
        document.Save(name);
        ExpectSameBytes(expected, ReadFileBytes(name), "the next save");
    }
}

// Files of /proc say their size is 0 and still hold data: loaded, the
// blocks hold everything they hold.
TEST_F(DocumentFile, AFileThatGivesNoSizeIsReadToItsEnd)
{
    for (const char* path : {"/proc/version", "/proc/self/environ"}) {
        SCOPED_TRACE(path);
        struct stat st {};
        if (::stat(path, &st) != 0 || st.st_size != 0) {
            std::cout << path << " is not a file without a size here\n";
            continue;
        }
        TDocument document;
        Open(document, path, 0);
        const std::string expected = ReadFileBytes(path);
        ASSERT_FALSE(expected.empty());
        ExpectSameBytes(expected, Held(document), "held");
        EXPECT_TRUE(document.WholeFile());
        EXPECT_EQ(static_cast<int64_t>(expected.size()), document.DocumentSize());
    }
}

// A file that fails while it is read is refused with the reason in the
// program's language, as every message the user reads; the document stays as
// it was. /proc/self/mem is a regular file without a size whose every read
// at its start fails.
TEST_F(DocumentFile, AFileThatCannotBeReadIsRefusedWithItsReasonInJapanese)
{
    const char* path = "/proc/self/mem";
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
        GTEST_SKIP() << path << " is not a regular file without a size here";
    TDocument document;
    Open(document, File("before.txt", "before"), 0);
    try {
        document.LoadSource(path);
        FAIL() << "a file whose reads fail was loaded";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string("ファイル /proc/self/mem は開けません (入出力エラーです)"), e.Message());
    }
    EXPECT_EQ("before", Held(document));
}

// The file is "changed on disk" when its content, its attributes or the file
// under its name are no longer those last read or written, whatever its size
// and modification time say; a name that is not the document's is never.
TEST_F(DocumentFile, AFileChangedOnDiskIsNoticedWhateverItsSizeAndTime)
{
    struct TCase {
        const char* name;
        std::function<void(const std::string&)> change;
        bool changed;
    } cases[] = {
        {"untouched", [](const std::string&) {}, false},
        {"rewritten, size and time kept",
         [this](const std::string& name) {
             struct stat before {};
             ASSERT_EQ(0, ::stat(name.c_str(), &before));
             File("doc.txt", "ghijkl");
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(0, ::utimensat(AT_FDCWD, name.c_str(), times, 0));
         },
         true},
        {"replaced by a file of the same size and time",
         [this](const std::string& name) {
             struct stat before {};
             ASSERT_EQ(0, ::stat(name.c_str(), &before));
             const std::string other = File("new.txt", "ghijkl");
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(0, ::utimensat(AT_FDCWD, other.c_str(), times, 0));
             fs::rename(other, name);
         },
         true},
        {"made longer", [this](const std::string&) { File("doc.txt", "abcdefgh"); }, true},
        {"deleted", [](const std::string& name) { fs::remove(name); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = File("doc.txt", "abcdef");
        TDocument document;
        Open(document, name);
        EXPECT_FALSE(document.ChangedOnDisk(Path("other.txt")));
        // The change lands at least a tick of the clock later.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.change(name);
        EXPECT_EQ(c.changed, document.ChangedOnDisk(name));
        EXPECT_FALSE(document.ChangedOnDisk(Path("other.txt"))) << "another name";
        if (fs::exists(name)) {
            document.Save(name);
            EXPECT_FALSE(document.ChangedOnDisk(name)) << "after the save";
        }
    }
}

// A save of a document read when needed killed at any moment, with the file
// hard-linked or not: the file holds the whole old or the whole new
// document, or the complete new one waits beside it; the links stay one file.
TEST_F(DocumentFile, AKilledSaveOfAFileReadWhenNeededLeavesOldOrWhole)
{
    const std::string old = RandomText(1048576 + 200000, 17, 70);
    const std::string fresh = "NEW" + old;
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "hard-linked" : "one name");
        const std::string name = Path("doc.txt"), other = Path("link.txt");
        int killed = 0, beside = 0;
        for (int n = 1;; n += 5) {
            fs::remove(other);
            fs::remove(UnfinishedSaveName(name));
            File("doc.txt", old);
            if (linked) {
                ASSERT_EQ(0, ::link(name.c_str(), other.c_str()));
            }
            TDocument document;
            Open(document, name, 0);
            ASSERT_LT(document.HeldBlockCount(), document.BlockCount()) << "read when needed";
            InsertIntoBlock(document, 0, 0, "NEW");
            const KillPoints::TOutcome outcome = KillPoints::RunKilledAt(n, [&] { document.Save(name); });
            ASSERT_NE(KillPoints::TOutcome::Failed, outcome) << "at stop " << n;
            const std::string onDisk = ReadFileBytes(name);
            if (linked) {
                EXPECT_TRUE(ReadFileBytes(other) == onDisk) << "the links were split at stop " << n;
            }
            if (outcome == KillPoints::TOutcome::Finished) {
                ExpectSameBytes(fresh, onDisk, "the finished save");
                break;
            }
            ++killed;
            if (onDisk == old || onDisk == fresh)
                continue;
            ++beside;
            const std::string copy = UnfinishedSaveCopy(name);
            ASSERT_FALSE(copy.empty()) << "a torn file and nothing beside it at stop " << n;
            ExpectSameBytes(fresh, ReadFileBytes(copy), "the copy beside it at stop " + std::to_string(n));
        }
        EXPECT_GE(killed, 10) << "the save was hardly stopped at all";
        if (linked) {
            EXPECT_GE(beside, 1) << "no kill fell while the file was written in place";
        }
    }
}
