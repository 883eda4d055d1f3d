// Operations on whole lists and on files: sorting, adding and deleting the
// items of another list, items from and to files, and a raw stream cut into
// blocks.
#include "lists/ListBase.h"

#include "lists/Representation.h"
#include "platform/FileUtils.h"
#include "platform/Stream.h"

#include <limits>
#include <numeric>
#include <utility>

// Only the index table is sorted; the bytes stay put until Reorder. Equal items may change their
// relative order, which shows when their tags differ.
void TListBase::Sort(bool ascending)
{
    Bulk([&] {
        if (FCount <= 1)
            return;
        std::vector<int32_t> order(static_cast<size_t>(FCount));
        std::iota(order.begin(), order.end(), 0);
        // Looks up position k through the table, so a swap of two indexes acts like a swap of the
        // items.
        auto item = [&](int32_t k) {
            const std::string_view v = ItemBytes(order[static_cast<size_t>(k)]);
            return TDataBlock{v.data(), static_cast<int32_t>(v.size())};
        };
        auto compare = [&](int32_t a, int32_t b) {
            const int r = CompareBlocks(item(a), item(b));
            return ascending ? r : -r;
        };
        // Partitions of disjoint ranges do not touch each other, so pending
        // ranges wait on a stack instead of the call stack.
        std::vector<std::pair<int32_t, int32_t>> pending{{0, FCount - 1}};
        while (!pending.empty()) {
            auto [left, right] = pending.back();
            pending.pop_back();
            int32_t i = 0;
            // A range handled here has at least two items: the first because of the count test,
            // later ones because of the tests before they are pushed or continued.
            do {
                i = left;
                int32_t j = right, p = left + (right - left) / 2;
                do {
                    while (compare(i, p) < 0)
                        ++i;
                    while (compare(j, p) > 0)
                        --j;
                    if (i <= j) {
                        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
                        // The pivot is known by position, not by value, so p must follow when a
                        // swap moves it. Otherwise the scans would compare with another item.
                        if (p == i)
                            p = j;
                        else if (p == j)
                            p = i;
                        ++i;
                        --j;
                    }
                } while (i <= j);
                // The left part waits on the stack while the loop goes on with the right part,
                // from i to right.
                if (left < j)
                    pending.emplace_back(left, j);
                left = i;
            } while (i < right);
        }
        // Reorder opens a Bulk of its own, which stays silent because events are already off.
        Reorder(order);
    });
}

void TListBase::Reorder(const std::vector<int32_t>& order)
{
    // A wrong length is refused before any notification. Each old index must appear exactly once,
    // since FCount and FSize are kept as they are and a repeated index is not detected.
    if (static_cast<int32_t>(order.size()) != FCount)
        RaiseRangeError(static_cast<int64_t>(order.size()), FCount, FCount);
    Bulk([&] {
        std::vector<char> buf;
        buf.reserve(static_cast<size_t>(FSize) + 2);
        std::vector<int64_t> off;
        off.reserve(order.size() + 1);
        for (int32_t k : order) {
            // The new order is built in separate buffers, so a bad index raises while the list is
            // still whole.
            if (k < 0 || k >= FCount)
                RaiseRangeError(k, 0, FCount - 1);
            off.push_back(static_cast<int64_t>(buf.size()));
            const std::string_view v = ItemBytes(k);
            buf.insert(buf.end(), v.begin(), v.end());
        }
        off.push_back(static_cast<int64_t>(buf.size()));
        buf.push_back(0);
        buf.push_back(0);
        // Tags are reordered while the old buffers are still in place; after that only moves and
        // plain assignments remain, so bytes and offsets change together.
        TagsReordered(order);
        FBuf = std::move(buf);
        FOff = std::move(off);
        FHead = 0;
        FOffHead = 0;
    });
}

int32_t TListBase::AddListItems(const TListBase& other)
{
    const int32_t before = FCount;
    Bulk([&] {
        // Read the count first: a list added to itself adds what it held.
        const int32_t n = other.FCount;
        for (int32_t k = 0; k < n; ++k) {
            // The copy stays valid when other is this very list and the insertion moves its
            // buffer.
            const std::string bytes(other.ItemBytes(k));
            InsertItem(FCount, bytes, other.TagBytes(k));
        }
    });
    // Refused duplicates are not counted: with overlapping off, adding b and c to a and b returns
    // 1.
    return FCount - before;
}

int32_t TListBase::DeleteListItems(const TListBase& other)
{
    int32_t deleted = 0;
    Bulk([&] {
        // Stops early once nothing is left to delete.
        for (int32_t k = 0; k < other.FCount && FCount > 0; ++k) {
            const std::string bytes(other.ItemBytes(k));
            // All equal items go, whatever their tags: taking a from a, b, a returns 2. Running
            // backwards keeps the remaining indexes valid.
            for (int32_t i = FCount - 1; i >= 0; --i)
                if (ItemBytes(i) == bytes) {
                    Delete(i);
                    ++deleted;
                }
        }
    });
    return deleted;
}

void TListBase::InsertFileItem(int32_t index, const std::string& fileName, std::string_view tag)
{
    // InsertItem tests the index as well, but testing here avoids reading a file for nothing.
    if (index < 0 || index > FCount)
        RaiseRangeError(index, 0, FCount);
    const std::string bytes = ReadFileBytes(fileName);
    InsertItem(index, bytes, tag);
}

void TListBase::ReplaceFileItem(int32_t index, const std::string& fileName, std::string_view tag)
{
    CheckIndex(index);
    const std::string bytes = ReadFileBytes(fileName);
    ReplaceItem(index, bytes, tag);
}

void TListBase::SaveItemToFile(int32_t index, const std::string& fileName) const
{
    CheckIndex(index);
    SaveFileSafely(fileName, [&](TStream& s) { s.WriteBuffer(ItemBytes(index)); });
}

void TListBase::WriteData(TStream& stream) const
{
    // Writes FSize bytes, without the two zeros that close the buffer.
    stream.WriteBuffer(Data(), FSize);
}

void TListBase::WriteDataFile(const std::string& fileName) const
{
    SaveFileSafely(fileName, [&](TStream& s) { WriteData(s); });
}

void TListBase::SplitStream(TStream& stream, int32_t blockCount, int32_t blockSize)
{
    // A count of -1 asks for as many blocks as the stream needs, 0 for one block with everything,
    // and 1 to 1024 for at most that many. Nothing has been cleared or read at this point.
    if (blockCount < -1 || blockCount > 1024 || blockSize % 1024 != 0 || blockSize < 1024 || blockSize > 262144)
        return;
    stream.SetPosition(0);
    const int64_t size = stream.Size();
    Clear();
    if (size <= 0)
        return;
    int64_t n = 0, length = blockSize;
    // Rounds up: 2500 bytes in blocks of 1024 give 2 + 1 = 3.
    const int64_t quotient = size / blockSize + (size % blockSize != 0 ? 1 : 0);
    if (blockCount == -1) {
        n = quotient;
    } else if (blockCount == 0) {
        n = 1;
        length = size;
    } else {
        // A stream that needs more blocks than blockCount is read only as far as those blocks
        // reach.
        n = std::min<int64_t>(quotient, blockCount);
    }
    if (length > std::numeric_limits<int32_t>::max() - 4)
        throw Exception(Format("Illegal data size %lld", static_cast<long long>(length)));
    std::string buffer;
    for (int64_t b = 0; b < n; ++b) {
        // Four spare bytes leave room for what is read past the cut.
        buffer.assign(static_cast<size_t>(length) + 4, '\0');
        int64_t got = stream.Read(buffer.data(), length);
        // The last block is never extended.
        if (b != n - 1 && got > 0) {
            const std::string_view read(buffer.data(), static_cast<size_t>(got));
            // One more byte keeps CR with its successor or completes a Shift-JIS character. The
            // next block then starts one byte later.
            if (buffer[static_cast<size_t>(got) - 1] == '\r' ||
                (FCodePage == TCodePageId::ShiftJis && StrByteType(read, got - 1) == mbLeadByte)) {
                got += stream.Read(buffer.data() + got, 1);
            } else if (FCodePage != TCodePageId::ShiftJis) {
                // The bytes that may finish a character begun before the cut
                // are read; those that do not go back to the stream.
                const int64_t more = stream.Read(buffer.data() + got, CodePage::MaxCharLength(FCodePage) - 1);
                const std::string_view known(buffer.data(), static_cast<size_t>(got + more));
                const auto end = static_cast<int64_t>(CharacterEnd(known, static_cast<size_t>(got), FCodePage));
                // Gives back what was read beyond the character. With got 1024, more 3 and end
                // 1025 the stream steps back 2 bytes.
                stream.SetPosition(stream.Position() - (got + more - end));
                got = end;
            }
        }
        // The tag is the block number from 0. With overlapping off a repeated block is dropped,
        // which leaves a gap in the numbers.
        InsertItem(FCount, std::string_view(buffer.data(), static_cast<size_t>(got)), IntToStr(b));
    }
}

void TListBase::SplitFile(const std::string& fileName, int32_t blockCount, int32_t blockSize)
{
    TFileStream stream(fileName);
    SplitStream(stream, blockCount, blockSize);
}
