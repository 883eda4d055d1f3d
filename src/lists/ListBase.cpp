/*
 * Keeps byte items back to back in one buffer and finds them through a table of start offsets
 * whose extra last entry marks the end of the data. Inserting and deleting are the two primitives;
 * moving, exchanging, replacing and removing duplicates are built from them, so offsets, count,
 * size and tags change in step. Both primitives notify before touching anything and again once the
 * list is consistent. Bulk work turns the event flag off in between. Views of item bytes point
 * into the buffer and are valid only until the next change.
 */
#include "lists/ListBase.h"

#include "lists/Representation.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

// Sizes are widened to 64 bits before they are subtracted. "ab" against "ad" gives -2, the
// distance of the bytes; "abc" against "ab" gives 1, the distance of the sizes.
int CompareBlocks(const TDataBlock& a, const TDataBlock& b)
{
    const int64_t sa = a.Data == nullptr || a.Size < 0 ? 0 : a.Size;
    const int64_t sb = b.Data == nullptr || b.Size < 0 ? 0 : b.Size;
    if (a.Data != nullptr && b.Data != nullptr && a.Data != b.Data) {
        const int64_t n = std::min(sa, sb);
        const auto* pa = reinterpret_cast<const unsigned char*>(a.Data);
        const auto* pb = reinterpret_cast<const unsigned char*>(b.Data);
        if (n > 0) {
            const int r = std::memcmp(pa, pb, static_cast<size_t>(n));
            if (r != 0) {
                // memcmp promises only a sign, so the differing byte is looked up to return the
                // real distance.
                const auto* m = std::mismatch(pa, pa + n, pb).first;
                return static_cast<int>(*m) - static_cast<int>(pb[m - pa]);
            }
        }
    }
    const int64_t d = sa - sb;
    return d < 0 ? (d < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min() : static_cast<int>(d))
                 : (d > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(d));
}

TListBase::TListBase()
{
    // An empty list still holds two zero bytes and one offset, the end of the data, so Data() and
    // AbsOffset(0) need no special case.
    FBuf.assign(2, 0);
    FOff.assign(1, 0);
}

TListBase::~TListBase()
{
    OnChange = nullptr;
    OnChanged = nullptr;
}

void TListBase::SetAllowOverlapping(bool value)
{
    // Switching overlapping off removes the present duplicates at once, because InsertItem only
    // tests what comes in later.
    FAllowOverlapping = value;
    if (!value)
        DeleteOverlapping();
}

void TListBase::Change()
{
    if (OnChange && FEventsEnabled)
        OnChange(this);
}

void TListBase::Changed()
{
    if (OnChanged && FEventsEnabled)
        OnChanged(this);
}

void TListBase::TagInserted(int32_t, std::string_view) {}
void TListBase::TagDeleted(int32_t) {}
void TListBase::TagsCleared() {}
void TListBase::TagsAssigned(const TListBase&) {}
void TListBase::TagsReordered(const std::vector<int32_t>&) {}
std::string TListBase::TagBytes(int32_t) const
{
    return {};
}

void TListBase::CheckIndex(int32_t index) const
{
    // In an empty list the upper limit is -1, so no index passes.
    if (index < 0 || index >= FCount)
        RaiseRangeError(index, 0, FCount - 1);
}

std::string_view TListBase::ItemBytes(int32_t index) const
{
    // An item ends where the next one starts; the last item ends at the closing entry of the
    // table. The index must already be valid.
    const int64_t a = AbsOffset(index), b = AbsOffset(index + 1);
    return {FBuf.data() + a, static_cast<size_t>(b - a)};
}

int32_t TListBase::GetOffset(int32_t index) const
{
    if (index < 0 || index > FCount)
        RaiseRangeError(index, 0, FCount);
    // Offsets are absolute in FBuf, so the gap at the front is taken off. Index Count gives the
    // size of the whole data.
    return static_cast<int32_t>(AbsOffset(index) - static_cast<int64_t>(FHead));
}

int32_t TListBase::IndexOfBytes(std::string_view bytes) const
{
    const TDataBlock block{bytes.data(), static_cast<int32_t>(bytes.size())};
    for (int32_t i = 0; i < FCount; ++i) {
        const std::string_view item = ItemBytes(i);
        // The cheap size test comes first, so only items of equal length are compared byte by
        // byte. The first match wins.
        if (item.size() == bytes.size() &&
            CompareBlocks({item.data(), static_cast<int32_t>(item.size())}, block) == 0)
            return i;
    }
    return -1;
}

bool TListBase::HasOverlapping() const
{
    std::unordered_set<std::string_view> seen;
    seen.reserve(static_cast<size_t>(FCount));
    for (int32_t i = 0; i < FCount; ++i)
        if (!seen.insert(ItemBytes(i)).second)
            return true;
    return false;
}

bool TListBase::IsBinary(int32_t index) const
{
    // A negative index means the stream image, which counts as binary unseen; Count or above tests
    // the whole data.
    if (index < 0)
        return true;
    if (index >= FCount)
        return IsBinaryData({Data(), static_cast<size_t>(FSize)}, FCodePage);
    return IsBinaryData(ItemBytes(index), FCodePage);
}

bool TListBase::IsNotation(int32_t index) const
{
    CheckIndex(index);
    return IsNotationData(ItemBytes(index), FDataOption, FCodePage);
}

void TListBase::InsertItem(int32_t index, std::string_view bytes, std::string_view tag, bool allowDuplicate)
{
    if (index < 0 || index > FCount)
        RaiseRangeError(index, 0, FCount);
    // Move passes allowDuplicate because the item's old copy is still in the list while the new
    // one goes in.
    if (!allowDuplicate && !FAllowOverlapping && IndexOfBytes(bytes) >= 0)
        return;
    const size_t n = bytes.size();
    // The limit keeps the size plus the two closing zeros within 32 bits. It is tested before
    // Change, so a refusal leaves the list as it was.
    if (static_cast<int64_t>(FSize) + static_cast<int64_t>(n) > std::numeric_limits<int32_t>::max() - 2)
        throw Exception(Format("Illegal data size %lld", static_cast<long long>(FSize) + static_cast<long long>(n)));
    Change();
    if (n > 0) {
        // The bytes may be a view into this very buffer, which is about to move.
        const char* begin = FBuf.data();
        std::string copy;
        if (bytes.data() >= begin && bytes.data() < begin + FBuf.size()) {
            copy.assign(bytes);
            bytes = copy;
        }
        const size_t end = FHead + static_cast<size_t>(FSize);
        const size_t pos = static_cast<size_t>(AbsOffset(index));
        FBuf.resize(end + n + 2);
        std::memmove(FBuf.data() + pos + n, FBuf.data() + pos, end - pos);
        std::memcpy(FBuf.data() + pos, bytes.data(), n);
        FBuf[end + n] = 0;
        FBuf[end + n + 1] = 0;
    }
    const size_t at = FOffHead + static_cast<size_t>(index);
    // The new item takes over the start of the one it pushes back, and all later entries grow by
    // n. With "ab" and "c" the table is 0, 2, 3; inserting "xyz" at 1 makes it 0, 2, 2, 3 and then
    // 0, 2, 5, 6.
    FOff.insert(FOff.begin() + static_cast<std::ptrdiff_t>(at), FOff[at]);
    if (n > 0)
        for (size_t k = at + 1; k < FOff.size(); ++k)
            FOff[k] += static_cast<int64_t>(n);
    // The tag hook runs while FCount still has its old value; the hook in Delete does too.
    TagInserted(index, tag);
    ++FCount;
    FSize += static_cast<int32_t>(n);
    Changed();
}

void TListBase::Delete(int32_t index)
{
    CheckIndex(index);
    Change();
    const size_t pos = static_cast<size_t>(AbsOffset(index));
    const size_t n = static_cast<size_t>(AbsOffset(index + 1)) - pos;
    const size_t end = FHead + static_cast<size_t>(FSize);
    const size_t at = FOffHead + static_cast<size_t>(index);
    // Each cost counts the bytes and the table entries that would have to move. Deleting "c" from
    // "ab", "c", "defg" costs 2 + 1 at the front and 4 + 1 at the back, so the front moves. A tie
    // goes to the back.
    const size_t frontCost = (pos - FHead) + static_cast<size_t>(index);
    const size_t backCost = (end - pos - n) + static_cast<size_t>(FCount - index - 1);
    if (frontCost < backCost) {
        // Move what stands before the item up over it; the gap stays at the front.
        std::memmove(FBuf.data() + FHead + n, FBuf.data() + FHead, pos - FHead);
        FHead += n;
        // Runs downwards because each entry takes its predecessor's value. In the same example 0,
        // 2, 3, 7 becomes 1, 3, 7 behind the raised FOffHead.
        for (size_t k = at; k > FOffHead; --k)
            FOff[k] = FOff[k - 1] + static_cast<int64_t>(n);
        ++FOffHead;
    } else {
        std::memmove(FBuf.data() + pos, FBuf.data() + pos + n, end - pos - n);
        FBuf.resize(end - n + 2);
        FBuf[end - n] = 0;
        FBuf[end - n + 1] = 0;
        // The entry after the item's start goes, so the next item inherits that start; the later
        // entries then shrink by n.
        FOff.erase(FOff.begin() + static_cast<std::ptrdiff_t>(at) + 1);
        if (n > 0)
            for (size_t k = at + 1; k < FOff.size(); ++k)
                FOff[k] -= static_cast<int64_t>(n);
    }
    TagDeleted(index);
    --FCount;
    FSize -= static_cast<int32_t>(n);
    Compact();
    Changed();
}

void TListBase::Compact()
{
    // Give the gaps at the front back once they outweigh what is kept.
    if (FHead > 4096 && FHead > static_cast<size_t>(FSize)) {
        // The gap is larger than the data by now, so the copy costs less than the deletions have
        // freed. The two closing zeros move along.
        std::memmove(FBuf.data(), FBuf.data() + FHead, static_cast<size_t>(FSize) + 2);
        for (size_t k = FOffHead; k < FOff.size(); ++k)
            FOff[k] -= static_cast<int64_t>(FHead);
        FHead = 0;
        FBuf.resize(static_cast<size_t>(FSize) + 2);
    }
    if (FOffHead > 1024 && FOffHead > static_cast<size_t>(FCount)) {
        FOff.erase(FOff.begin(), FOff.begin() + static_cast<std::ptrdiff_t>(FOffHead));
        FOffHead = 0;
    }
    // Memory goes back only when the capacity is far above the need, so that alternating
    // insertions and deletions do not reallocate each time.
    if (FBuf.capacity() > 2 * FBuf.size() + 65536)
        FBuf.shrink_to_fit();
    if (FOff.capacity() > 2 * FOff.size() + 4096)
        FOff.shrink_to_fit();
}

void TListBase::Clear()
{
    Change();
    FBuf.assign(2, 0);
    FBuf.shrink_to_fit();
    FOff.assign(1, 0);
    FOff.shrink_to_fit();
    FHead = 0;
    FOffHead = 0;
    FCount = 0;
    FSize = 0;
    TagsCleared();
    Changed();
}

void TListBase::Move(int32_t curIndex, int32_t newIndex)
{
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    // An invalid new index is refused by the insertion, with its own limits.
    const std::string bytes(ItemBytes(curIndex));
    const std::string tag = TagBytes(curIndex);
    // The new copy goes in before the old one is deleted, which shifts one of the two indexes.
    // Moving 0 to 2 in A B C gives A B C A, then B C A; moving 2 to 0 gives C A B C, then C A B.
    if (newIndex > curIndex) {
        InsertItem(newIndex + 1, bytes, tag, true);
        Delete(curIndex);
    } else {
        InsertItem(newIndex, bytes, tag, true);
        Delete(curIndex + 1);
    }
}

void TListBase::Exchange(int32_t index1, int32_t index2)
{
    if (index1 == index2)
        return;
    Move(index1, index2);
    // The first move has shifted the other item by one place, towards index1. Exchanging 0 and 3
    // in A B C D gives B C D A, then D B C A. Neighbours are already exchanged after one move.
    if (index1 < index2 - 1)
        Move(index2 - 1, index1);
    else if (index1 > index2 + 1)
        Move(index2 + 1, index1);
}

void TListBase::ReplaceItem(int32_t index, std::string_view bytes, std::string_view tag)
{
    CheckIndex(index);
    // With overlapping off, bytes found anywhere, even at index itself, leave both item and tag
    // alone. Inserting first means that a size error keeps the old item.
    if (FAllowOverlapping || IndexOfBytes(bytes) == -1) {
        InsertItem(index, bytes, tag);
        Delete(index + 1);
    }
}

int32_t TListBase::DeleteOverlapping()
{
    if (FCount <= 1)
        return 0;
    int32_t deleted = 0;
    Bulk([&] {
        // The first occurrence of every value stays; later copies go, from
        // the last one back, as a pairwise comparison would leave them.
        std::unordered_set<std::string_view> seen;
        std::vector<int32_t> copies;
        for (int32_t i = 0; i < FCount; ++i)
            if (!seen.insert(ItemBytes(i)).second)
                copies.push_back(i);
        // The views point into FBuf, which Delete rearranges, so they are dropped before the first
        // deletion.
        seen.clear();
        for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
            Delete(*it);
            ++deleted;
        }
    });
    return deleted;
}

int32_t TListBase::DeleteEmpty()
{
    if (FCount == 0)
        return 0;
    int32_t deleted = 0;
    Bulk([&] {
        // Goes backwards so that a deletion does not shift the indexes still to be visited.
        for (int32_t i = FCount - 1; i >= 0; --i)
            if (AbsOffset(i) == AbsOffset(i + 1)) {
                Delete(i);
                ++deleted;
            }
    });
    return deleted;
}

std::string TListBase::GetItemText(int32_t index) const
{
    if (index < -1 || index > FCount)
        RaiseRangeError(index, -1, FCount);
    std::string result, part;
    auto show = [&](std::string_view range) {
        if (::ShownAsNotation(range, FBinaryOperation, FDataOption, FCodePage))
            DataToNotation(range, FDataOption, part, FCodePage);
        else
            part.assign(range);
        result += part;
    };
    if (index == -1) {
        // Each part of the image is judged alone, so a readable part can stay plain text beside
        // one in the notation.
        for (const std::string& p : StreamImageParts())
            show(p);
    } else if (index == FCount) {
        show({Data(), static_cast<size_t>(FSize)});
    } else {
        show(ItemBytes(index));
    }
    return result;
}

void TListBase::SetItemText(int32_t index, std::string_view text)
{
    CheckIndex(index);
    // The old item decides how the text is read, so it must be asked before it is replaced. The
    // call is virtual to let a derived list choose its own replacement.
    ReplaceWithBytes(index, TextToData(text, ShownAsNotation(index), FCodePage));
}

void TListBase::ReplaceWithBytes(int32_t index, std::string_view bytes)
{
    ReplaceItem(index, bytes, {});
}

void TListBase::AssignItems(const TListBase& source)
{
    Change();
    const bool was = FEventsEnabled;
    FEventsEnabled = false;
    Clear();
    // Copies from the start of the source's data, so its front gap stays behind; the two closing
    // zeros come along.
    FBuf.assign(source.Data(), source.Data() + source.FSize + 2);
    FOff.resize(static_cast<size_t>(source.FCount) + 1);
    // Offsets are rebased to zero to match the copy without a gap.
    for (int32_t k = 0; k <= source.FCount; ++k)
        FOff[static_cast<size_t>(k)] = source.AbsOffset(k) - static_cast<int64_t>(source.FHead);
    FCount = source.FCount;
    FSize = source.FSize;
    FAllowOverlapping = source.FAllowOverlapping;
    FBinaryOperation = source.FBinaryOperation;
    FCodePage = source.FCodePage;
    TagsAssigned(source);
    if (!FAllowOverlapping)
        DeleteOverlapping();
    FEventsEnabled = was;
    Changed();
}

void TListBase::TakeImage(int32_t count, int32_t size, const std::vector<int32_t>& offsets, std::string&& data)
{
    // Takes the parts over unchecked, without notification and without touching tags. The offsets
    // must start at 0 and hold count + 1 entries, the last equal to size.
    FBuf.assign(data.begin(), data.end());
    FBuf.push_back(0);
    FBuf.push_back(0);
    FOff.assign(offsets.begin(), offsets.end());
    FHead = 0;
    FOffHead = 0;
    FCount = count;
    FSize = size;
}
