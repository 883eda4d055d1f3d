// The background scan of a document's blocks: the lines and text lengths it
// finds in each view are those of the view's texts themselves, a cancelled or
// restarted scan ends with the same, and an edit while it runs is counted from
// what the block holds. Positions and line totals are worked out from them.
#include "DocumentFixture.h"
#include "document/BlockScan.h"
#include "lists/Representation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace {

class DocumentScan : public TDocumentTest {};

// Lines of a text as the edit control counts them without wrap, counted
// here the plain way: every CR LF, CR and LF ends one.
int32_t CountLines(std::string_view text)
{
    int32_t lines = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (text[i] == '\r' || text[i] == '\n')
            ++lines;
    }
    return lines;
}

std::string ScanBytes(size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    static const std::string lines[] = {"\x93\xfa\x96\x7b\x8c\xea\r\n", "ascii ~ tilde\r\n", "cr\r", "lf\n",
                                        "\r\n\r\n", "\x82\xa0\x82\xa2\x82\xa4\n"};
    std::string bytes;
    while (bytes.size() < size) {
        if (rng() % 40 == 0)
            for (unsigned k = rng() % 50; k > 0; --k)
                bytes += static_cast<char>(rng());
        else
            bytes += lines[rng() % 6];
    }
    bytes.resize(size);
    return bytes;
}

bool WaitForScan(const TDocument& document)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!document.ScanProgress().Finished) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// What the scan says of every block equals what its view text gives.
void ExpectCountsOfTheTexts(const TDocument& document, TViewMode view)
{
    const std::vector<int32_t> counts = document.LineCounts();
    int64_t total = 0, lines = 0;
    int32_t wrong = 0;
    for (int32_t i = 0; i < document.BlockCount(); ++i) {
        const std::string text = document.BlockText(i, view);
        total += static_cast<int64_t>(text.size());
        lines += CountLines(text);
        if (counts[static_cast<size_t>(i)] != CountLines(text) ||
            document.BlockTextLength(i, view) != static_cast<int64_t>(text.size())) {
            if (++wrong == 1)
                ADD_FAILURE() << "block " << i << ": " << counts[static_cast<size_t>(i)] << " lines and "
                              << document.BlockTextLength(i, view) << " characters found, the text has "
                              << CountLines(text) << " and " << text.size();
        }
    }
    EXPECT_EQ(0, wrong) << "blocks counted wrong";
    EXPECT_EQ(total, document.DocumentTextLength(view));
    EXPECT_EQ(lines, document.LineTotal());
}

const char* const ViewNames[] = {"Text", "Crystal", "Dump", "Binary"};

} // namespace

// In each view, with every block shown in the notation or not, read from the
// file and from memory, in Shift-JIS and in UTF-8: the scan's counts are
// those of the texts.
TEST_F(DocumentScan, TheCountsAreThoseOfTheViewTexts)
{
    const std::string bytes = ScanBytes(3 << 20, 4);
    const std::string big = File("big.txt", bytes);
    const std::string small = File("small.txt", bytes.substr(0, 200000));
    struct TCase {
        const char* name;
        const std::string& file;
        bool binaryOperation;
        TCodePageId codePage;
    } cases[] = {
        {"from the file", big, false, TCodePageId::ShiftJis},
        {"from the file, every block in the notation", big, true, TCodePageId::ShiftJis},
        {"in memory", small, false, TCodePageId::ShiftJis},
        {"in memory, every block in the notation", small, true, TCodePageId::ShiftJis},
        {"from the file, read as UTF-8", big, false, TCodePageId::Utf8},
    };
    for (const TCase& c : cases) {
        for (const TViewMode view : {vmText, vmCrystal, vmDump, vmBinary}) {
            SCOPED_TRACE(std::string(ViewNames[view]) + ", " + c.name);
            TDocument document;
            document.SetBinaryOperation(c.binaryOperation);
            document.SetCodePageChoice(c.codePage);
            Open(document, c.file, -1, 16384);
            ASSERT_GT(document.BlockCount(), 5);
            EXPECT_FALSE(document.LineCountsKnown()) << "no scan yet";
            document.StartScan(view);
            ASSERT_TRUE(WaitForScan(document));
            EXPECT_TRUE(document.LineCountsKnown());
            const TDocument::TScanProgress progress = document.ScanProgress();
            EXPECT_EQ(progress.Total, progress.Done);
            EXPECT_EQ(document.DocumentSize(), progress.Total);
            ExpectCountsOfTheTexts(document, view);
        }
    }
}

// A scan stopped half-way stands still, and started again, or in another
// view, or by itself after a rule of the notation changed or another file
// was loaded, ends with the right counts.
TEST_F(DocumentScan, ACancelledOrRestartedScanEndsRight)
{
    const std::string name = File("big.txt", ScanBytes(48 << 20, 6));
    TDocument document;
    Open(document, name, -1);
    document.StartScan(vmText);
    document.StopScan();
    const TDocument::TScanProgress stopped = document.ScanProgress();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stopped.Done, document.ScanProgress().Done) << "the scan goes on after it was stopped";
    EXPECT_EQ(stopped.Finished, stopped.Done == stopped.Total);
    document.StartScan(vmText);
    ASSERT_TRUE(WaitForScan(document));
    ExpectCountsOfTheTexts(document, vmText);

    document.StartScan(vmCrystal);
    document.StartScan(vmBinary);
    ASSERT_TRUE(WaitForScan(document));
    ExpectCountsOfTheTexts(document, vmBinary);

    document.StartScan(vmText);
    ASSERT_TRUE(WaitForScan(document));
    // A rule of the notation changed, another file loaded: the scan starts
    // again by itself.
    document.SetBinaryOperation(true);
    ASSERT_TRUE(WaitForScan(document));
    ExpectCountsOfTheTexts(document, vmText);
    document.SetDataOption(true);
    ASSERT_TRUE(WaitForScan(document));
    ExpectCountsOfTheTexts(document, vmText);
    Open(document, File("other.txt", ScanBytes(5 << 20, 7)), -1);
    ASSERT_TRUE(WaitForScan(document));
    EXPECT_TRUE(document.LineCountsKnown());
    ExpectCountsOfTheTexts(document, vmText);
}

// The shown block edited while the scan runs: its count is that of what it
// holds now, the others' stay right, and so do the positions after it.
TEST_F(DocumentScan, ABlockEditedDuringTheScanCountsAsItIsNow)
{
    const std::string name = File("big.txt", ScanBytes(24 << 20, 8));
    for (const int32_t block : {0, 50}) {
        SCOPED_TRACE("block " + std::to_string(block));
        TDocument document;
        Open(document, name, -1);
        document.StartScan(vmText);
        document.SetBlockIndex(block);
        document.SetBlockBytes(block, "one\r\ntwo\rthree\nfour");
        ASSERT_TRUE(WaitForScan(document));
        EXPECT_EQ(4, document.LineCounts()[static_cast<size_t>(block)]);
        EXPECT_EQ(19, document.BlockTextLength(block, vmText));
        ExpectCountsOfTheTexts(document, vmText);
        // A count the window gives wins.
        document.SetLineCount(block, 7);
        EXPECT_EQ(7, document.LineCounts()[static_cast<size_t>(block)]);
        const int64_t before = document.LinesBefore(block + 1);
        document.ResetLineCounts();
        EXPECT_EQ(before - 3, document.LinesBefore(block + 1));
    }
}

// Document positions go through the blocks' text lengths, also where the
// dump addresses move because a block before changed size.
TEST_F(DocumentScan, PositionsFollowTheLengthsOfTheBlocks)
{
    const std::string name = File("big.txt", ScanBytes(2 << 20, 10));
    for (const TViewMode view : {vmText, vmDump}) {
        SCOPED_TRACE(ViewNames[view]);
        TDocument document;
        Open(document, name, -1);
        document.SetBlockBytes(1, "grown block\r\n" + document.BlockBytes(1));
        int64_t start = 0;
        for (int32_t i = 0; i < document.BlockCount(); ++i) {
            document.SetBlockIndex(i);
            const int64_t length = static_cast<int64_t>(document.BlockText(i, view).size());
            EXPECT_EQ(start + 5, document.ToDocumentPos(view, 5, length)) << "block " << i;
            EXPECT_EQ(i, document.BlockOfPos(view, start + 5)) << "block " << i;
            EXPECT_EQ(5, document.ToBlockPos(view, start + 5)) << "block " << i;
            start += length;
        }
        EXPECT_EQ(start, document.DocumentTextLength(view));
    }
}

// The dump's length and lines, worked out without writing it, at every
// alignment and on both sides of 4 GB, where the address column widens.
TEST_F(DocumentScan, DumpLengthsWithoutTheDump)
{
    std::mt19937 rng(2);
    const uint64_t bases[] = {0, 0xFFFFFF00, 0x100000000, 0xFFFFFFFFF0};
    for (const uint64_t base : bases) {
        for (int round = 0; round < 40; ++round) {
            std::string bytes(rng() % 100, '\0');
            for (char& b : bytes)
                b = static_cast<char>(rng());
            const uint64_t address = base + rng() % 300;
            SCOPED_TRACE(Format("%zu bytes at %llX", bytes.size(), static_cast<unsigned long long>(address)));
            const std::string dump = BlockDump(bytes, address);
            ASSERT_EQ(static_cast<int64_t>(dump.size()), BlockDumpLength(static_cast<int64_t>(bytes.size()), address));
            ASSERT_EQ(CountLines(dump), BlockDumpLines(static_cast<int64_t>(bytes.size()), address));
            ASSERT_EQ(bytes, DumpToData(dump));
            const uint64_t lastLine = bytes.empty() ? address : (address - address % 16) + (address % 16 + bytes.size() - 1) / 16 * 16;
            const size_t width = lastLine > 0xFFFFFFFF ? Format("%llX", static_cast<unsigned long long>(lastLine)).size() : 8;
            ASSERT_EQ(std::string::npos, dump.substr(0, width).find(' ')) << dump.substr(0, 20);
            ASSERT_EQ(' ', dump.at(width));
            // Outside Shift-JIS the lines differ in length; each still
            // starts with its whole address and reads back.
            for (const TCodePageId cp : {TCodePageId::Utf8, TCodePageId::EucJp}) {
                const std::string other = BlockDump(bytes, address, cp);
                ASSERT_EQ(bytes, DumpToData(other)) << CodePage::DisplayName(cp);
                ASSERT_NE("\r\n", other.substr(other.size() - 2)) << CodePage::DisplayName(cp);
                // An empty block shows its own address alone.
                uint64_t line = bytes.empty() ? address : address - address % 16;
                for (size_t from = 0; from < other.size(); line += 16) {
                    const std::string expected = Format("%0*llX", static_cast<int>(width), static_cast<unsigned long long>(line));
                    ASSERT_EQ(expected, other.substr(from, width)) << CodePage::DisplayName(cp);
                    const size_t end = other.find("\r\n", from);
                    from = end == std::string::npos ? other.size() : end + 2;
                }
            }
        }
    }
}

// Whether a document holds binary bytes, for a file read when needed: the
// shown block is looked at, and the scan tells of the others; a file of text
// has none anywhere.
TEST_F(DocumentScan, BinaryBytesAreFoundInTheShownBlockAndByTheScan)
{
    const std::string text = ScanBytes(3 << 20, 12);
    struct TCase {
        const char* name;
        size_t at; // where a NUL byte stands, or npos
        bool shownLast;
        bool scanned;
        bool binary;
    } cases[] = {
        {"text only, scanned", std::string::npos, false, true, false},
        {"binary in the shown first block", 10, false, false, true},
        {"binary in the shown last block", text.size() - 10, true, false, true},
        {"binary in the last block, found by the scan", text.size() - 10, false, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = text;
        // Only a byte the text itself cannot hold makes a binary block here.
        for (char& b : bytes)
            if (static_cast<unsigned char>(b) >= 0x7f || (b < 0x20 && b != '\r' && b != '\n'))
                b = 'x';
        if (c.at != std::string::npos)
            bytes[c.at] = '\0';
        const std::string name = File("doc.bin", bytes);
        TDocument document;
        Open(document, name, -1);
        if (c.shownLast)
            document.SetBlockIndex(document.BlockCount() - 1);
        if (c.scanned) {
            document.StartScan(vmDump);
            ASSERT_TRUE(WaitForScan(document));
        }
        EXPECT_EQ(c.binary, document.HasBinaryBlock());
        EXPECT_LE(document.HeldBlockCount(), 4) << "not read whole for it";
    }
}
