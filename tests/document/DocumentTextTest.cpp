// The document's views and its blocks: an edited view text stored back as
// bytes (the notation and the dump, whole or broken), re-splitting that keeps
// every byte, the mapping between document and block positions, and the
// line counts the window keeps in it.
#include "DocumentFixture.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class DocumentText : public TDocumentTest {};

// A document of three blocks of 48 bytes (three dump lines each), loaded
// from memory; block `at` holds `bytes` padded with dots.
void LoadThreeBlocks(TDocument& document, int32_t at, std::string bytes)
{
    bytes.resize(48, '.');
    std::string all;
    for (int32_t i = 0; i < 3; ++i)
        all += i == at ? bytes : std::string(48, static_cast<char>('k' + i));
    TMemoryStream stream(all);
    document.SetBCount(-1);
    document.SetBSize(48);
    document.LoadBlocks(stream);
    ASSERT_EQ(3, document.BlockCount());
    document.SetBlockIndex(at);
}

std::string BlockBytes(const TDocument& document, int32_t index)
{
    return document.BlockBytes(index);
}

// A block's bytes padded as LoadThreeBlocks pads them, and grown by an edit.
std::string Padded(std::string bytes, size_t grown = 0)
{
    bytes.resize(48 + grown, '.');
    return bytes;
}

// The start of a line of a text: line 0 starts at 0.
size_t LineStart(const std::string& text, int line)
{
    size_t p = 0;
    for (int i = 0; i < line; ++i)
        p = text.find('\n', p) + 1;
    return p;
}

} // namespace

// What an edited text stores depends on the view and on whether the block is
// shown in the notation. A broken notation keeps every intact group and
// stores the broken part as typed; a broken dump keeps what reads up to the
// line that stops. Where it breaks is asked, and a "no" stores nothing.
TEST_F(DocumentText, AnEditedViewTextIsStoredAsItReads)
{
    struct Case {
        const char* name;
        TViewMode view;
        std::string bytes;
        std::function<void(std::string&)> edit;
        bool store; // the answer when asked
        TCommitResult result;
        std::string stored;
        // Where it broke; a negative line: not asked.
        int brokenLine;
        int brokenColumn;
        TBrokenText kind;
    };
    const Case cases[] = {
        {"plain text", vmText, "plain text", [](std::string& t) { Insert(t, 0, "X"); }, true,
         TCommitResult::Stored, Padded("Xplain text", 1), -1, 0, TBrokenText::Notation},
        {"a group typed into the notation", vmText, std::string("A\0Z", 3),
         [](std::string& t) { Insert(t, 0, "~41~"); }, true, TCommitResult::Stored, Padded(std::string("AA\0Z", 4), 1), -1,
         0, TBrokenText::Notation},
        {"closing tilde deleted, stored", vmText, std::string("A\0Z", 3),
         [](std::string& t) { t.erase(t.find("~Z"), 1); }, true, TCommitResult::StoredAsRead, Padded("A~00Z", 2), 0, 1,
         TBrokenText::Notation},
        {"closing tilde deleted, declined", vmText, std::string("A\0Z", 3),
         [](std::string& t) { t.erase(t.find("~Z"), 1); }, false, TCommitResult::Declined, Padded(std::string("A\0Z", 3)),
         0, 1, TBrokenText::Notation},
        {"a pair of the dump changed", vmDump, "0123456789abcdef",
         [](std::string& t) { t.replace(t.find("30 31"), 2, "41"); }, true, TCommitResult::Stored,
         Padded("A123456789abcdef"), -1, 0, TBrokenText::Dump},
        {"the third dump line broken, stored", vmDump, "0123456789abcdef",
         [](std::string& t) { t.replace(LineStart(t, 2) + 13, 2, "4G"); }, true, TCommitResult::StoredAsRead,
         Padded("0123456789abcdef").substr(0, 33), 2, 0, TBrokenText::Dump},
        {"the third dump line broken, declined", vmDump, "0123456789abcdef",
         [](std::string& t) { t.replace(LineStart(t, 2) + 13, 2, "4G"); }, false, TCommitResult::Declined,
         Padded("0123456789abcdef"), 2, 0, TBrokenText::Dump},
        {"the Crystal view stores nothing", vmCrystal, "crystal", [](std::string& t) { Insert(t, 0, "X"); }, true,
         TCommitResult::Nothing, Padded("crystal"), -1, 0, TBrokenText::Notation},
    };
    for (const Case& c : cases) {
        for (const int32_t block : {0, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
            TDocument document;
            LoadThreeBlocks(document, block, c.bytes);
            std::string text = document.BlockText(block, c.view);
            const std::string shown = text;
            c.edit(text);
            ASSERT_NE(shown, text) << "the edit changed nothing";
            int asked = 0;
            int64_t place = -1;
            TBrokenText kind = TBrokenText::Notation;
            const TCommitResult result = document.CommitText(c.view, text, [&](int64_t p, TBrokenText k) {
                ++asked;
                place = p;
                kind = k;
                return c.store;
            });
            EXPECT_EQ(c.result, result);
            EXPECT_EQ(c.stored, BlockBytes(document, block));
            const std::string other(48, 'l');
            EXPECT_EQ(other, BlockBytes(document, 1)) << "another block changed";
            const bool stored = c.result == TCommitResult::Stored || c.result == TCommitResult::StoredAsRead;
            EXPECT_EQ(stored, document.Modified());
            if (c.brokenLine < 0) {
                EXPECT_EQ(0, asked);
                continue;
            }
            ASSERT_EQ(1, asked);
            EXPECT_EQ(static_cast<int64_t>(LineStart(text, c.brokenLine)) + c.brokenColumn, place);
            EXPECT_TRUE(kind == c.kind) << "the kind of the break";
        }
    }
}

// A re-split under rules that bound the blocks held keeps every byte in the
// blocks, and saves write it once, untitled or named, from whichever block
// is shown.
TEST_F(DocumentText, AResplitNeverDropsBytes)
{
    std::string pasted;
    for (int i = 0; pasted.size() < 40 * 1024; ++i)
        pasted += "pasted line " + std::to_string(i) + "\r\n";
    struct Case {
        const char* name;
        bool named;
        int resplits;
        int32_t block;
    } cases[] = {
        {"untitled, once", false, 1, 0},
        {"untitled, twice", false, 2, 0},
        {"untitled, twice, from the second block", false, 2, 1},
        {"named, twice, from the second block", true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDocument document;
        if (c.named)
            Open(document, File("named.txt", ""), 0);
        document.SetBCount(0);
        InsertIntoBlock(document, 0, 0, pasted);
        document.SetBCount(2);
        document.SetBSize(16 * 1024);
        for (int i = 0; i < c.resplits; ++i)
            document.SplitAgain(c.block);
        ASSERT_EQ(3, document.BlockCount()) << "blocks of 16 KB cover it all, whatever number is held";
        EXPECT_EQ(c.block, document.BlockIndex());
        ExpectSameBytes(pasted, Held(document), "the blocks joined");
        EXPECT_TRUE(document.WholeFile());
        EXPECT_EQ(static_cast<int64_t>(pasted.size()), document.DocumentSize());

        document.SetBCount(-1);
        document.SplitAgain(c.block);
        ExpectSameBytes(pasted, Held(document), "under the other rule too");
        document.SetBCount(2);
        document.SplitAgain(c.block);
        const size_t blockStart = static_cast<size_t>(document.BlockStart(c.block));

        const std::string target = Path("saved.txt");
        std::filesystem::remove(target);
        document.Save(target);
        document.SetFileName(target);
        ExpectSameBytes(pasted, ReadFileBytes(target), "saved");

        // Typed at the start of the shown block, then saved again under its name.
        InsertIntoBlock(document, c.block, 0, "X");
        document.Save(target);
        std::string typed = pasted;
        Insert(typed, blockStart, "X");
        ExpectSameBytes(typed, ReadFileBytes(target), "saved again");
    }
}

// Positions of the view's text over all blocks and in one block map into
// each other from every block, in the Text and the Dump view, and are
// clamped to the text there is.
TEST_F(DocumentText, PositionsMapBetweenDocumentAndBlock)
{
    // Blocks of 16, 16 and 8 bytes of text.
    const std::string bytes = "first line\r\nabcdsecond line\r\nefgthird!\r\n";
    ASSERT_EQ(40u, bytes.size());
    TMemoryStream stream(bytes);
    TDocument document;
    document.SetBCount(-1);
    document.SetBSize(16);
    document.LoadBlocks(stream);
    ASSERT_EQ(3, document.BlockCount());
    EXPECT_EQ(40, document.DocumentTextLength(vmText));
    EXPECT_EQ(16, document.FirstBlockTextLength(vmText));

    struct Place {
        int64_t pos;
        int32_t block;
        int64_t inBlock;
    } places[] = {{0, 0, 0}, {15, 0, 15}, {16, 1, 0}, {31, 1, 15}, {32, 2, 0}, {39, 2, 7}, {45, 2, 7}, {-3, 0, 0}};
    for (const Place& p : places) {
        SCOPED_TRACE("document position " + std::to_string(p.pos));
        EXPECT_EQ(p.block, document.BlockOfPos(vmText, p.pos));
        EXPECT_EQ(p.inBlock, document.ToBlockPos(vmText, p.pos));
    }

    for (const TViewMode view : {vmText, vmDump}) {
        const int64_t length = document.DocumentTextLength(view);
        for (int64_t pos = 0; pos < length; ++pos) {
            const int32_t block = document.BlockOfPos(view, pos);
            document.SetBlockIndex(block);
            const int64_t shown = static_cast<int64_t>(document.BlockText(block, view).size());
            ASSERT_EQ(pos, document.ToDocumentPos(view, document.ToBlockPos(view, pos), shown))
                << (view == vmDump ? "Dump" : "Text") << " view, block " << block;
        }
    }
    document.SetBlockIndex(1);
    EXPECT_EQ(31, document.ToDocumentPos(vmText, 100, 16)) << "beyond the shown text: its last character";
    EXPECT_EQ(16, document.ToDocumentPos(vmText, -5, 16));
}

// One count for each block, whatever the blocks become; lines before a block
// and in all blocks are the sums of the counts.
TEST_F(DocumentText, LineCountsKeepOneCountForEachBlock)
{
    TMemoryStream stream(std::string(40, 'x'));
    TDocument document;
    document.SetBCount(-1);
    document.SetBSize(16);
    document.LoadBlocks(stream);
    ASSERT_EQ(3, document.BlockCount());
    EXPECT_EQ(std::vector<int32_t>({1, 1, 1}), document.LineCounts());
    document.SetLineCount(0, 5);
    document.SetLineCount(1, 7);
    document.SetLineCount(2, 3);
    document.SetLineCount(3, 100);
    document.SetLineCount(-1, 100);
    EXPECT_EQ(std::vector<int32_t>({5, 7, 3}), document.LineCounts()) << "no count for a block that is not there";
    EXPECT_EQ(0, document.LinesBefore(0));
    EXPECT_EQ(12, document.LinesBefore(2));
    EXPECT_EQ(15, document.LineTotal());
    document.SetBCount(0);
    document.SplitAgain(2);
    EXPECT_EQ(0, document.BlockIndex()) << "the shown block is one the document has";
    EXPECT_EQ(std::vector<int32_t>({1}), document.LineCounts());
}
