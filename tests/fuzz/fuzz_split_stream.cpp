// SplitStream: a raw stream cut into blocks for the document's block list.
//
// Input: a byte choosing the block count, a byte choosing the block size
// (mostly valid values, sometimes invalid ones), a byte of flags (bit 0: no
// double-byte code page, bit 1: AllowOverlapping off, bit 2: the stream's
// position is not at its start), then the stream's bytes.
#include "FuzzInput.h"

#include "lists/InfoList.h"
#include "lists/Representation.h"
#include "platform/Stream.h"

#include <climits>
#include <set>
#include <vector>

namespace {

// Bytes below 224 give counts from -1 to 6: 0 gives -1, 1 gives 0 and 7 gives 6. The others pick
// from the table, in which 1024 and 1 are still valid counts.
int32_t BlockCount(uint8_t b)
{
    static constexpr int32_t odd[] = {-2, 1025, 1024, INT32_MIN, INT32_MAX, -1000, 2000, 1};
    return b < 224 ? b % 8 - 1 : odd[b % 8];
}

int32_t BlockSize(uint8_t b)
{
    // 262144 is the largest size allowed and the one valid entry here. -1024 and INT32_MIN are
    // multiples of 1024, so a check of the remainder alone would let them through; 263168 is one
    // step of 1024 too large.
    static constexpr int32_t odd[] = {1000, 0, -1024, 262144, 263168, 1025, INT32_MIN, 1023};
    return b < 224 ? 1024 * (1 + b % 4) : odd[b % 8];
}

bool ValidParameters(int32_t count, int32_t size)
{
    // A count of -1 sets no limit and 0 asks for one block, so both are valid. A size of 0 must be
    // refused before BlockNumber divides by it.
    return count >= -1 && count <= 1024 && size % 1024 == 0 && size >= 1024 && size <= 262144;
}

// The run-time library's rule, which looks at lead bytes only: an odd run
// of lead bytes right before a byte makes it a trail byte.
bool EndsOnLeadByte(std::string_view block)
{
    const auto last = static_cast<unsigned char>(block.back());
    if (last == 0 || !CodePage::IsLeadByte(last))
        return false;
    // An even run leaves the last byte without a partner, so it begins a character. With 82 as a
    // lead byte, 61 82 has a run of 0 and ends on a lead byte, while 82 82 has a run of 1 and ends
    // on a trail byte.
    size_t run = 0;
    for (size_t q = block.size() - 1; q > 0 && CodePage::IsLeadByte(static_cast<unsigned char>(block[q - 1])); --q)
        ++run;
    return run % 2 == 0;
}

// Rounds up: 2500 bytes at 1024 make 3 blocks, or 2 when count is 2. A count of 0 also sets the
// caller's length to the stream's size, so the single block takes everything.
int64_t BlockNumber(int64_t size, int32_t count, int64_t& length)
{
    const int64_t quotient = size / length + (size % length != 0 ? 1 : 0);
    if (count == 0) {
        length = size;
        return 1;
    }
    return count == -1 ? quotient : std::min<int64_t>(quotient, count);
}

// The blocks as the rule cuts them, before duplicates are refused.
std::vector<std::string> ReferenceBlocks(std::string_view s, int32_t count, int32_t blockSize)
{
    std::vector<std::string> blocks;
    if (s.empty())
        return blocks;
    int64_t length = blockSize;
    const int64_t n = BlockNumber(static_cast<int64_t>(s.size()), count, length);
    size_t pos = 0;
    for (int64_t b = 0; b < n; ++b) {
        // Starts at pos, not at b times length, because an extended block moves the ones after it.
        // With 2049 bytes at 1024, n is 3; if the first block takes an extra byte and the second
        // does not, they hold 1025 and 1024 bytes and the third is empty but still counted.
        std::string block(s.substr(pos, static_cast<size_t>(length)));
        pos += block.size();
        // The last block is not extended, even when bytes follow it. The test for an empty block
        // has to come before back() is called.
        if (b != n - 1 && !block.empty() && (block.back() == '\r' || EndsOnLeadByte(block)) && pos < s.size())
            block += s[pos++];
        blocks.push_back(block);
    }
    return blocks;
}

// Needs a list without dropped duplicates, since pos is found by adding up the item sizes. A gap
// would make the test for a next byte look at the wrong place.
void CheckBlockEnds(const TInfoList& list, std::string_view s, int64_t length)
{
    size_t pos = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TInfoBlock block;
        list.GetItem(i, block);
        const std::string_view item(block.Data, static_cast<size_t>(block.Size));
        pos += item.size();
        if (i == list.Count() - 1)
            break;
        // A block that took one more byte did so because its first `length`
        // bytes ended on CR or a lead byte; one that did not had no reason to.
        const std::string_view read = item.substr(0, std::min<size_t>(item.size(), static_cast<size_t>(length)));
        const bool mustExtend = !read.empty() && (read.back() == '\r' || EndsOnLeadByte(read)) && pos - item.size() + read.size() < s.size();
        FuzzRequire(mustExtend == (item.size() == static_cast<size_t>(length) + 1),
                    "no block but the last ends after CR or on a lead byte when a next byte exists",
                    "block " + std::to_string(i) + " of " + std::to_string(item.size()) + " bytes: " +
                        FuzzHex(item.substr(item.size() > 8 ? item.size() - 8 : 0)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    const int32_t count = BlockCount(in.Byte());
    const int32_t blockSize = BlockSize(in.Byte());
    const uint8_t flags = in.Byte();
    FuzzUseLeadBytes((flags & 1) == 0);
    const bool refuseDuplicates = (flags & 2) != 0;
    const std::string_view s = in.Rest();

    TInfoList list;
    // An item known beforehand shows whether the list was touched. A valid call must remove it,
    // even for an empty stream, where no items are expected.
    list.Add(TInfoBlock{"held", 4, "held"});
    list.SetAllowOverlapping(!refuseDuplicates);
    TMemoryStream stream{std::string(s)};
    // The cut has to begin at the stream's first byte wherever the position stands, as the
    // reference blocks are made from all of s. A refused call must leave this position unchanged.
    const int64_t start = (flags & 4) != 0 ? static_cast<int64_t>(s.size() / 2) : 0;
    stream.SetPosition(start);
    list.SplitStream(stream, count, blockSize);

    if (!ValidParameters(count, blockSize)) {
        TInfoBlock held;
        if (list.Count() == 1)
            list.GetItem(0, held);
        FuzzRequire(list.Count() == 1 && held.Tag == "held", "SplitStream outside its limits leaves the list as it is",
                    "count " + std::to_string(count) + ", size " + std::to_string(blockSize));
        FuzzRequire(stream.Position() == start, "SplitStream outside its limits leaves the stream alone");
        return 0;
    }

    const std::vector<std::string> blocks = ReferenceBlocks(s, count, blockSize);
    std::vector<std::string> items, tags;
    std::set<std::string> seen;
    // Tags keep the block number from before duplicates are dropped: blocks X, X, Y become items X
    // and Y tagged 0 and 2.
    for (size_t b = 0; b < blocks.size(); ++b)
        if (!refuseDuplicates || seen.insert(blocks[b]).second) {
            items.push_back(blocks[b]);
            tags.push_back(std::to_string(b));
        }
    FuzzRequire(list.Count() == static_cast<int32_t>(items.size()), "SplitStream makes the blocks of the rule",
                std::to_string(list.Count()) + " items instead of " + std::to_string(items.size()) + " (count " +
                    std::to_string(count) + ", size " + std::to_string(blockSize) + ", stream " +
                    std::to_string(s.size()) + ")");
    std::string joined;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TInfoBlock block;
        list.GetItem(i, block);
        const std::string_view item(block.Data, static_cast<size_t>(block.Size));
        FuzzRequire(item == items[static_cast<size_t>(i)], "every block holds the bytes of the rule",
                    "block " + std::to_string(i) + ": " + std::to_string(item.size()) + " bytes instead of " +
                        std::to_string(items[static_cast<size_t>(i)].size()));
        FuzzRequire(block.Tag == tags[static_cast<size_t>(i)], "a block's tag is its block number",
                    "block " + std::to_string(i) + " tagged " + block.Tag);
        joined += item;
    }
    // Dropped duplicates leave holes, so the joined items need not be a prefix of the stream and
    // the checks below would not apply.
    if (refuseDuplicates)
        return 0;

    FuzzRequire(s.substr(0, joined.size()) == joined, "the blocks joined are the stream's first bytes");
    int64_t length = blockSize;
    const int64_t n = BlockNumber(static_cast<int64_t>(s.size()), count, length);
    // The count limits nothing when it is at least this rounded-up quotient. For 5000 bytes at
    // 1024 the quotient is 5: a count of 6 must store the whole stream, a count of 3 may leave the
    // rest out.
    const int64_t quotient = (static_cast<int64_t>(s.size()) + blockSize - 1) / blockSize;
    if (count <= 0 || n == quotient)
        FuzzRequire(joined.size() == s.size(), "without a limiting block count the blocks hold the whole stream",
                    std::to_string(joined.size()) + " of " + std::to_string(s.size()) + " bytes");
    CheckBlockEnds(list, s, length);
    return 0;
}
