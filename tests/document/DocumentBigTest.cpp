// Files of any size: a file over 1 MB is cut into blocks that cover all of
// it by the bytes around their edges, its blocks are read from the open file
// when they are asked for and only a bounded number stays in memory, edits
// are saved with every other byte streamed from the file, and a file
// rewritten under the document is refused rather than read. Real files on
// disk, compared byte for byte by streaming.
#include "DocumentFixture.h"
#include "document/BlockScan.h"
#include "lists/Representation.h"
#include "platform/KillPoints.h"
#include "platform/Stream.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class DocumentBig : public TDocumentTest {
protected:
    // A sparse file of size bytes holding the given pieces at their offsets.
    std::string SparseFile(const std::string& name, int64_t size,
                           const std::vector<std::pair<int64_t, std::string>>& pieces) const
    {
        const std::string p = Path(name);
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(0, ::ftruncate(fd, size));
        for (const auto& [at, bytes] : pieces)
            EXPECT_EQ(static_cast<ssize_t>(bytes.size()), ::pwrite(fd, bytes.data(), bytes.size(), at));
        ::close(fd);
        return p;
    }
};

// Where a file's bytes first differ from what a generator says they should
// be, read in big pieces so that no file is held whole; -1 when they are the
// same, and the size compared.
int64_t FirstDifference(const std::string& name, int64_t size,
                        const std::function<void(int64_t offset, char* p, size_t n)>& expected)
{
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    struct stat st {};
    ::fstat(fd, &st);
    if (st.st_size != size) {
        ::close(fd);
        return std::min<int64_t>(st.st_size, size);
    }
    constexpr size_t Chunk = 8 << 20;
    std::string got(Chunk, '\0'), want(Chunk, '\0');
    for (int64_t at = 0; at < size;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(Chunk, size - at));
        // A hole reads as zeros without being read.
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data >= at + static_cast<int64_t>(n) || (data < 0 && errno == ENXIO)) {
            std::memset(got.data(), 0, n);
        } else if (::pread(fd, got.data(), n, at) != static_cast<ssize_t>(n)) {
            ::close(fd);
            return at;
        }
        expected(at, want.data(), n);
        if (std::memcmp(got.data(), want.data(), n) != 0) {
            size_t k = 0;
            while (got[k] == want[k])
                ++k;
            ::close(fd);
            return at + static_cast<int64_t>(k);
        }
        at += static_cast<int64_t>(n);
    }
    ::close(fd);
    return -1;
}

// Text of Japanese lines with CR LF, a line with a tilde and a CR alone, and
// runs of random bytes between.
std::string MixedBytes(size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    static const std::string lines[] = {"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x8d\x73\r\n", "plain ascii line ~ tilde\r\n",
                                        "lone cr\r", "lf only\n", "\x83\x4a\x83\x5e\x83\x4a\x83\x69\r\n"};
    std::string bytes;
    bytes.reserve(size + 64);
    while (bytes.size() < size) {
        if (rng() % 16 == 0) {
            for (unsigned k = rng() % 200; k > 0; --k)
                bytes += static_cast<char>(rng());
        } else {
            bytes += lines[rng() % 5];
        }
    }
    bytes.resize(size);
    return bytes;
}

int64_t PeakRssKilobytes()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The block sizes the rule gives, worked out over the bytes in memory one
// block after another: a block of blockSize takes the LF after its CR, or
// the byte after a lead byte that the lead-byte rule counts from the block's
// start; the last block takes the rest.
std::vector<int32_t> ReferenceSizes(std::string_view d, int64_t blockSize)
{
    const int64_t n = static_cast<int64_t>(d.size());
    const int64_t count = n == 0 ? 1 : n / blockSize + (n % blockSize != 0 ? 1 : 0);
    std::vector<int32_t> sizes;
    int64_t pos = 0;
    for (int64_t i = 0; i < count; ++i) {
        int64_t k = i == count - 1 ? n - pos : std::min(blockSize, n - pos);
        if (i < count - 1 && k > 0 && pos + k < n) {
            if (d[static_cast<size_t>(pos + k - 1)] == '\r') {
                if (d[static_cast<size_t>(pos + k)] == '\n')
                    ++k;
            } else if (StrByteType(d.substr(static_cast<size_t>(pos), static_cast<size_t>(k)), k - 1) == mbLeadByte) {
                ++k;
            }
        }
        sizes.push_back(static_cast<int32_t>(k));
        pos += k;
    }
    return sizes;
}

} // namespace

// A sparse file of 5 GB: every byte is in the blocks, nothing is read when it
// opens, the last block reads what the file holds there, and an edit of it is
// saved with every other byte as it was. Its dump shows addresses beyond 4 GB
// in a wider column that the dump reader reads back.
TEST_F(DocumentBig, AFileOfFiveGigabytesIsCoveredEditedAtItsEndAndSaved)
{
    const int64_t size = int64_t{5} << 30;
    const std::string head = "first line\r\n\x93\xfa\x96\x7b\r\n";
    const std::string tail = "\x83\x65\x83\x4c\x83\x58\x83\x67 the end of the file\r\nlast line";
    const std::string name =
        SparseFile("five.bin", size, {{0, head}, {size - static_cast<int64_t>(tail.size()), tail}});
    TDocument document;
    Open(document, name, 0);
    EXPECT_EQ(size, document.DocumentSize());
    ASSERT_EQ(20480, document.BlockCount()) << "blocks of 256 KB";
    EXPECT_EQ(0, document.HeldBlockCount()) << "nothing read yet";
    const int32_t last = document.BlockCount() - 1;
    const int64_t lastStart = document.BlockStart(last);
    EXPECT_EQ(size, lastStart + document.BlockLength(last));
    const std::string lastBytes = document.BlockBytes(last);
    ASSERT_EQ(static_cast<size_t>(document.BlockLength(last)), lastBytes.size());
    EXPECT_EQ(tail, lastBytes.substr(lastBytes.size() - tail.size()));
    EXPECT_EQ(head, document.BlockBytes(0).substr(0, head.size()));

    const std::string dump = document.BlockText(last, vmDump);
    const std::string address = Format("%llX", static_cast<unsigned long long>(lastStart)) + "  00 00";
    EXPECT_EQ(address, dump.substr(0, address.size())) << "the address in full";
    EXPECT_EQ(static_cast<int64_t>(dump.size()), document.BlockTextLength(last, vmDump));
    EXPECT_TRUE(DumpToData(dump) == lastBytes) << "the dump reader passes over the wider address";
    document.SetBlockIndex(last);
    EXPECT_EQ(TCommitResult::Stored, document.CommitText(vmDump, dump, [](int64_t, TBrokenText) {
        ADD_FAILURE() << "the dump with its wider addresses reads whole";
        return false;
    }));
    EXPECT_TRUE(document.BlockBytes(last) == lastBytes) << "stored as the bytes it shows";
    EXPECT_EQ("00000000  66 69", document.BlockText(0, vmDump).substr(0, 15));

    InsertIntoBlock(document, last, 0, "Z");
    document.Save(name);
    const int64_t saved = size + 1;
    const int64_t different = FirstDifference(name, saved, [&](int64_t offset, char* p, size_t n) {
        std::memset(p, 0, n);
        auto put = [&](int64_t at, std::string_view bytes) {
            for (size_t k = 0; k < bytes.size(); ++k) {
                const int64_t q = at + static_cast<int64_t>(k) - offset;
                if (q >= 0 && q < static_cast<int64_t>(n))
                    p[q] = bytes[k];
            }
        };
        put(0, head);
        put(lastStart, "Z");
        put(saved - static_cast<int64_t>(tail.size()), tail);
    });
    EXPECT_EQ(-1, different) << "the saved file differs there";
    EXPECT_EQ('Z', document.BlockBytes(last).at(0)) << "read from the saved file";
    EXPECT_LE(document.HeldBlockCount(), 4) << "nothing edited is held after the save";
    std::cout << "5 GB: peak RSS " << PeakRssKilobytes() / 1024 << " MB, blocks held " << document.HeldBlockCount()
              << "\n";
}

// A real file of 64 MB of text and random bytes, read block by block under a
// bound of three blocks in memory: the blocks joined are the file, no more
// than the bound is ever held (edited blocks come on top, they have nowhere
// else to live), and edits of the last block and of one in the middle are
// saved under another name with every other byte from the file.
TEST_F(DocumentBig, ARealFileOfSixtyFourMegabytesStaysWithinTheBoundOfBlocksHeld)
{
    const std::string bytes = MixedBytes(64 << 20, 5);
    const std::string name = File("real.bin", bytes);
    struct TCase {
        const char* name;
        int32_t bcount;
        int32_t bound;
    } cases[] = {
        {"three blocks at most", 3, 3},
        {"one block at most", 1, 1},
        {"no number given: four", -1, 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDocument document;
        Open(document, name, c.bcount);
        ASSERT_EQ(256, document.BlockCount());
        int32_t most = 0;
        size_t at = 0;
        bool same = true;
        for (int32_t i = 0; i < document.BlockCount(); ++i) {
            const std::string block = document.BlockBytes(i);
            same = same && bytes.compare(at, block.size(), block) == 0;
            at += block.size();
            most = std::max(most, document.HeldBlockCount());
        }
        EXPECT_TRUE(same && at == bytes.size()) << "the blocks joined are the file";
        EXPECT_EQ(ReferenceSizes(bytes, 262144), BlockSizes(document));
        EXPECT_LE(most, c.bound);

        const int32_t last = document.BlockCount() - 1, middle = 100;
        std::string expected = bytes;
        const size_t lastStart = static_cast<size_t>(document.BlockStart(last));
        const size_t middleStart = static_cast<size_t>(document.BlockStart(middle));
        document.SetBlockBytes(last, "EDITED LAST" + document.BlockBytes(last));
        document.SetBlockBytes(middle, document.BlockBytes(middle).substr(10));
        Insert(expected, lastStart, "EDITED LAST");
        expected.erase(middleStart, 10);
        for (int32_t i = 0; i < document.BlockCount(); ++i) {
            (void)document.BlockBytes(i);
            most = std::max(most, document.HeldBlockCount());
        }
        EXPECT_LE(most, std::max(c.bound, 2)) << "the two edited blocks and what the bound leaves";
        const std::string copy = Path("copy.bin");
        document.Save(copy);
        EXPECT_EQ(-1, FirstDifference(copy, static_cast<int64_t>(expected.size()), [&](int64_t offset, char* p, size_t n) {
                      std::memcpy(p, expected.data() + offset, n);
                  }));
        EXPECT_LE(document.HeldBlockCount(), c.bound) << "after the save nothing edited is held";
        EXPECT_EQ("EDITED LAST", document.BlockBytes(last).substr(0, 11)) << "read from the copy saved";
        std::cout << c.name << ": at most " << most << " blocks held, peak RSS " << PeakRssKilobytes() / 1024
                  << " MB\n";
    }
}

// The boundary rule at a block edge, read from the file for a file over 1 MB
// and from memory for a smaller one: the same edges in both. Bytes placed so
// that the edge at 256 KB falls on them.
TEST_F(DocumentBig, BlockEdgesFollowTheBoundaryRuleInTheFileAndInMemory)
{
    constexpr int64_t Edge = 262144;
    struct TCase {
        const char* name;
        std::vector<std::pair<int64_t, std::string>> pieces;
        std::vector<int32_t> firstSizes; // the first two blocks
    } cases[] = {
        {"plain text", {}, {262144, 262144}},
        {"CR LF across the edge", {{Edge - 1, "\r\n"}}, {262145, 262144}},
        {"a CR alone at the edge", {{Edge - 1, "\rx"}}, {262144, 262144}},
        {"a CR before a character", {{Edge - 1, "\r\x95\x5c"}}, {262144, 262144}},
        {"a lead byte at the edge takes its trail", {{Edge - 1, "\x82\xa0"}}, {262145, 262144}},
        {"a character that ends at the edge", {{Edge - 2, "\x82\xa0"}}, {262144, 262144}},
        {"a trail byte that could lead", {{Edge - 2, "\x81\x81"}}, {262144, 262144}},
        {"three lead bytes", {{Edge - 3, "\x81\x81\x81"}}, {262145, 262144}},
        {"an odd run of 1001 lead bytes, longer than one read back", {{Edge - 1001, std::string(1001, '\x81')}},
         {262145, 262144}},
        {"an even run of 1000 lead bytes", {{Edge - 1000, std::string(1000, '\x81')}}, {262144, 262144}},
        {"lead bytes back to the block's start", {{0, std::string(Edge, '\x81')}}, {262144, 262144}},
        {"lead bytes back to the second byte", {{1, std::string(Edge - 1, '\x81')}}, {262145, 262144}},
        {"the second edge moves with the first", {{Edge - 1, "\x82\xa0"}, {2 * Edge, "\r\n"}}, {262145, 262145}},
        {"CR LF at the second edge only", {{2 * Edge - 1, "\r\n"}}, {262144, 262145}},
    };
    for (const bool large : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (large ? ", read from the file" : ", in memory"));
            std::string bytes(large ? 2 * 1048576 + 5 : 1048576, 'x');
            for (const auto& [at, piece] : c.pieces)
                bytes.replace(static_cast<size_t>(at), piece.size(), piece);
            const std::string name = File("edges.bin", bytes);
            TDocument document;
            Open(document, name, -1, 262144);
            ASSERT_EQ(large ? 0 : document.BlockCount(), document.HeldBlockCount());
            const std::vector<int32_t> sizes = BlockSizes(document);
            ASSERT_GE(sizes.size(), 2u);
            EXPECT_EQ(c.firstSizes, std::vector<int32_t>(sizes.begin(), sizes.begin() + 2));
            EXPECT_EQ(ReferenceSizes(bytes, 262144), sizes);
            EXPECT_TRUE(BlocksJoinedEqual(document, bytes));
        }
    }
}

// Over random files full of CRs, LFs and lead bytes, cut into small blocks:
// the blocks joined are the file, their sizes are those of the rule worked
// out one block after another, and no block but the last ends between a CR
// and its LF (unless the CR is the second byte of a lead byte's pair) or
// after a byte that the lead-byte rule makes a character's first half.
TEST_F(DocumentBig, RandomFilesAreCutByTheRuleAtEveryEdge)
{
    std::mt19937 rng(12);
    const char alphabet[] = {'\r', '\n', 'a', '\x81', '\x82', '\x9f', '\xe0', '\xfc', '\xa0', '\x40', '\0', '~'};
    for (int round = 0; round < 300; ++round) {
        std::string bytes(rng() % 3000, '\0');
        for (char& b : bytes)
            b = alphabet[rng() % sizeof alphabet];
        const int32_t blockSize = static_cast<int32_t>(1 + rng() % 40);
        SCOPED_TRACE("round " + std::to_string(round) + ", blocks of " + std::to_string(blockSize));
        TMemoryStream stream(bytes);
        TDocument document;
        document.SetBCount(-1);
        document.SetBSize(blockSize);
        document.LoadBlocks(stream);
        ASSERT_EQ(ReferenceSizes(bytes, blockSize), BlockSizes(document));
        ASSERT_EQ(bytes, Held(document));
        for (int32_t i = 0; i + 1 < document.BlockCount(); ++i) {
            const std::string block = document.BlockBytes(i);
            if (block.empty() || document.BlockStart(i + 1) >= static_cast<int64_t>(bytes.size()))
                continue;
            const char next = bytes[static_cast<size_t>(document.BlockStart(i + 1))];
            const int64_t k = static_cast<int64_t>(block.size()) - 1;
            const bool secondOfPair = k >= 1 && StrByteType(block, k) == mbTrailByte;
            ASSERT_FALSE(block.back() == '\r' && next == '\n' && !secondOfPair) << "a CR LF cut at block " << i;
            ASSERT_NE(mbLeadByte, StrByteType(block, k)) << "a character cut at block " << i;
        }
    }
    // And a few files over 1 MB, cut from the file by their edges alone.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("file " + std::to_string(seed));
        std::mt19937 r(seed);
        std::string bytes(1048576 + 600000, '\0');
        for (char& b : bytes)
            b = alphabet[r() % sizeof alphabet];
        const std::string name = File("random.bin", bytes);
        TDocument document;
        Open(document, name, -1);
        EXPECT_EQ(ReferenceSizes(bytes, 262144), BlockSizes(document));
        EXPECT_TRUE(BlocksJoinedEqual(document, bytes));
    }
}

// Another program rewrites the file in place while the document has not read
// all of it: its unread blocks would show and save other bytes than those
// opened, so reading one is refused with the reason, and so is a save; what
// the document read before stays readable. A file replaced under its name is
// no change: the document reads the one it opened.
TEST_F(DocumentBig, AFileRewrittenUnderTheDocumentIsRefusedNotRead)
{
    const std::string bytes = MixedBytes(3 << 20, 9);
    struct TCase {
        const char* name;
        bool inPlace;
    } cases[] = {
        {"rewritten in place", true},
        {"replaced by another file", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = File("doc.bin", bytes);
        TDocument document;
        Open(document, name, -1);
        const std::string first = document.BlockBytes(0);
        InsertIntoBlock(document, 1, 0, "typed");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (c.inPlace) {
            const int fd = ::open(name.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(4, ::pwrite(fd, "XXXX", 4, 2 << 20));
            ::close(fd);
        } else {
            const std::string other = File("other.bin", std::string(bytes.size(), 'o'));
            std::filesystem::rename(other, name);
        }
        EXPECT_EQ(c.inPlace, document.OriginalChanged());
        EXPECT_EQ(first, document.BlockBytes(0)) << "a block read before";
        const std::string copy = Path("copy.bin");
        std::filesystem::remove(copy);
        if (!c.inPlace) {
            EXPECT_TRUE(BlocksJoinedEqual(document, std::string(bytes).insert(static_cast<size_t>(document.BlockStart(1)), "typed")));
            document.Save(copy);
            EXPECT_EQ(bytes.size() + 5, std::filesystem::file_size(copy));
            continue;
        }
        const int32_t last = document.BlockCount() - 1;
        try {
            (void)document.BlockBytes(last);
            ADD_FAILURE() << "a block of the rewritten file was read";
        } catch (const EOriginalChanged& e) {
            EXPECT_NE(std::string::npos, e.Message().find("書き換えられた")) << e.Message();
            EXPECT_NE(std::string::npos, e.Message().find(name)) << e.Message();
        }
        EXPECT_THROW(document.Save(copy), Exception);
        EXPECT_FALSE(std::filesystem::exists(copy)) << "nothing saved";
        EXPECT_EQ("typed", document.BlockBytes(1).substr(0, 5)) << "the edit is still held";
    }
}

// A file's code page is chosen when it opens, from its first bytes unless the
// window chose one, before its blocks are cut: in UTF-8 no block edge falls
// inside a character. Read again in another code page, the document's bytes
// and its edited block stay as they are, in memory and on disk, and only the
// edges of the other blocks move.
TEST_F(DocumentBig, AnotherCodePageMovesEdgesButNoByte)
{
    // "日本語のテキスト" and ASCII in UTF-8 (three-byte characters everywhere),
    // and "日本語", a half-width katakana, a three-byte code and "あいう" in
    // EUC-JP (whose bytes Shift-JIS takes for single ones, so that its rule
    // would cut them).
    const std::string utf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9"
                             "\xe3\x83\x88 text\r\n";
    const std::string eucjp = "\xc6\xfc\xcb\xdc\xb8\xec\x8e\xb1\xa4\xcf\x8f\xb0\xa1 \xa4\xa2\xa4\xa4\xa4\xa6\xa5\xc6\xa5\xad\r\n";
    struct TCase {
        const char* name;
        const std::string& line;
        TCodePageId codePage;
        size_t size;
        int32_t bsize;
    } cases[] = {
        {"UTF-8 in memory, blocks of 16 bytes", utf8, TCodePageId::Utf8, 3000, 16},
        {"UTF-8 read from the file", utf8, TCodePageId::Utf8, 3 << 20, 16384},
        {"EUC-JP in memory, blocks of 16 bytes", eucjp, TCodePageId::EucJp, 3000, 16},
        {"EUC-JP read from the file", eucjp, TCodePageId::EucJp, 3 << 20, 16384},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& line = c.line;
        std::string bytes;
        while (bytes.size() < c.size)
            bytes += line;
        const std::string name = File("utf8.txt", bytes);
        {
            TDocument detected;
            Open(detected, name, -1, c.bsize);
            EXPECT_EQ(c.codePage, detected.CodePage()) << "the file's bytes decide";
        }
        TDocument document;
        document.SetCodePageChoice(TCodePageId::ShiftJis);
        Open(document, name, -1, c.bsize);
        ASSERT_EQ(TCodePageId::ShiftJis, document.CodePage()) << "the choice wins";
        const int32_t edited = 2;
        document.SetBlockIndex(edited);
        document.SetBlockBytes(edited, "EDIT" + document.BlockBytes(edited));
        std::string expected = bytes;
        Insert(expected, static_cast<size_t>(document.BlockStart(edited)), "EDIT");
        const std::string editedBytes = document.BlockBytes(edited);

        document.Reinterpret(c.codePage);
        EXPECT_EQ(c.codePage, document.CodePage());
        EXPECT_TRUE(BlocksJoinedEqual(document, expected)) << "no byte changed";
        EXPECT_TRUE(bytes == ReadFileBytes(name)) << "nothing written";
        int32_t kept = -1, cut = 0;
        for (int32_t i = 0; i < document.BlockCount(); ++i)
            if (document.BlockBytes(i) == editedBytes)
                kept = i;
        ASSERT_GE(kept, 0);
        // The edited block's start is where the blocks before it end.
        const int64_t keptStart = document.BlockStart(kept);
        for (int32_t i = 0; i + 1 < document.BlockCount(); ++i) {
            const std::string block = document.BlockBytes(i);
            if (i != kept && document.BlockStart(i) + static_cast<int64_t>(block.size()) != keptStart &&
                CodePage::CutLength(c.codePage, block) != 0)
                ADD_FAILURE() << "block " << i << " ends inside a character: " << ++cut;
        }
        EXPECT_LE(edited, kept) << "the edited block keeps its bytes";
        EXPECT_EQ(kept, document.BlockIndex()) << "still shown";
        EXPECT_EQ(0, cut) << "blocks that end inside a character";

        document.Reinterpret(TCodePageId::ShiftJis);
        EXPECT_TRUE(BlocksJoinedEqual(document, expected)) << "and back";
        document.Save(name);
        EXPECT_TRUE(expected == ReadFileBytes(name)) << "saved";
    }
}

// A save of 24 MB, most of it streamed from the file in several pieces, killed
// at moments spread over the whole save (every stop doubles the one before),
// hard-linked or not: the file holds the old or the whole new document, or
// the complete new one waits beside it; the links stay one file.
TEST_F(DocumentBig, AKilledSaveOfABigFileLeavesOldOrWhole)
{
    const std::string old = MixedBytes(24 << 20, 21);
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "hard-linked" : "one name");
        const std::string name = Path("doc.bin"), other = Path("link.bin");
        std::string fresh;
        int killed = 0;
        for (int n = 1;; n *= 2) {
            std::filesystem::remove(other);
            std::filesystem::remove(UnfinishedSaveName(name));
            File("doc.bin", old);
            if (linked) {
                ASSERT_EQ(0, ::link(name.c_str(), other.c_str()));
            }
            TDocument document;
            Open(document, name, -1);
            const int32_t middle = document.BlockCount() / 2;
            document.SetBlockBytes(middle, "NEW" + document.BlockBytes(middle));
            if (fresh.empty()) {
                fresh = old;
                Insert(fresh, static_cast<size_t>(document.BlockStart(middle)), "NEW");
            }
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
            const std::string copy = UnfinishedSaveCopy(name);
            ASSERT_FALSE(copy.empty()) << "a torn file and nothing beside it at stop " << n;
            ExpectSameBytes(fresh, ReadFileBytes(copy), "the copy beside it at stop " + std::to_string(n));
        }
        EXPECT_GE(killed, 5) << "the save was hardly stopped at all";
    }
}
