/*
 * Keeps a list of byte items in which each item has a tag, the tags being held in a second list,
 * FTags, under the same index. Inserts and replacements pass bytes and tag together to the base
 * list, and the tag methods repeat insertions, deletions, clearing, assignment and reordering on
 * FTags, so both lists must stay equally long and in the same order. Saving writes the tags behind
 * the items, and loading evens out the two counts. The crystal, binary and dump views show one
 * item, the joined data or the whole stream image, chosen by index.
 */
#include "lists/InfoList.h"

#include "lists/Representation.h"
#include "platform/FileUtils.h"
#include "platform/Stream.h"

namespace {

std::string_view BytesOf(const char* data, int32_t size)
{
    if (data == nullptr || size <= 0)
        return {};
    return {data, static_cast<size_t>(size)};
}

void CheckSize(int32_t size)
{
    if (size < 0)
        throw ERangeError(Format("Illegal data size %d", size));
}

} // namespace

TInfoList::TInfoList()
{
    Clear();
}

// Item and tag are paired by index alone, so the tag has to go in at the very position the item
// took.
void TInfoList::TagInserted(int32_t index, std::string_view tag)
{
    FTags.Insert(index, BlockOf(tag));
}

void TInfoList::TagDeleted(int32_t index)
{
    FTags.Delete(index);
}

void TInfoList::TagsCleared()
{
    FTags.Clear();
}

std::string TInfoList::TagBytes(int32_t index) const
{
    std::string tag;
    FTags.GetCopy(index, tag);
    return tag;
}

void TInfoList::TagsAssigned(const TListBase& source)
{
    // The cast is unchecked and needs a TInfoList as source; Assign makes sure of that with its
    // dynamic_cast before it calls AssignItems.
    FTags.Assign(&static_cast<const TInfoList&>(source).FTags);
}

void TInfoList::TagsReordered(const std::vector<int32_t>& order)
{
    // This must be the same order that was applied to the items, or tags would end up beside other
    // items.
    FTags.Reorder(order);
}

void TInfoList::GetItem(int32_t index, TInfoBlock& block) const
{
    CheckIndex(index);
    const std::string_view bytes = ItemBytes(index);
    block.Data = bytes.data();
    block.Size = static_cast<int32_t>(bytes.size());
    block.Tag = FTags.GetItemText(index);
}

// The block points into the caller's string, so it stays valid only while that string is neither
// changed nor destroyed. The tag is taken as raw bytes, where GetItem asks FTags for its text.
void TInfoList::GetCopy(int32_t index, TInfoBlock& block, std::string& bytes) const
{
    CheckIndex(index);
    bytes.assign(ItemBytes(index));
    block.Data = bytes.data();
    block.Size = static_cast<int32_t>(bytes.size());
    block.Tag = TagBytes(index);
}

int32_t TInfoList::IndexOf(const TInfoBlock& block) const
{
    if (block.Size < 0)
        return -1;
    // Only the bytes are compared; the tag in the block plays no part in the search.
    return IndexOfBytes(BytesOf(block.Data, block.Size));
}

int32_t TInfoList::Add(const TInfoBlock& block)
{
    Insert(Count(), block);
    return Count() - 1;
}

void TInfoList::Insert(int32_t index, const TInfoBlock& block)
{
    if (index < 0 || index > Count())
        RaiseRangeError(index, 0, Count());
    CheckSize(block.Size);
    InsertItem(index, BytesOf(block.Data, block.Size), block.Tag);
}

void TInfoList::Replace(int32_t index, const TInfoBlock& block)
{
    CheckIndex(index);
    CheckSize(block.Size);
    const std::string_view bytes = BytesOf(block.Data, block.Size);
    // Without overlapping, equal bytes may not appear twice. With items "ab" and "cd", Replace(0,
    // "ab") finds index 0 and only sets the tag, Replace(0, "cd") finds index 1 and changes
    // nothing, tag included, and Replace(0, "ef") finds -1 and goes on to the real replacement.
    if (!AllowOverlapping()) {
        const int32_t found = IndexOfBytes(bytes);
        if (found == index)
            SetTag(index, block.Tag);
        if (found >= 0)
            return;
    }
    ReplaceItem(index, bytes, block.Tag);
}

void TInfoList::SetTag(int32_t index, std::string_view tag)
{
    CheckIndex(index);
    // The raw bytes: the tag list's own text reading would take a tag that
    // looks like the notation for notation.
    FTags.Replace(index, BlockOf(tag));
}

void TInfoList::InsertText(int32_t index, std::string_view text, std::string_view tag)
{
    // The block below only points at these bytes, so they need a named string that lasts through
    // Insert.
    const std::string bytes = TextToData(text, BinaryOperation(), CodePage());
    Insert(index, TInfoBlock{bytes.data(), static_cast<int32_t>(bytes.size()), std::string(tag)});
}

int32_t TInfoList::AddText(std::string_view text, std::string_view tag)
{
    InsertText(Count(), text, tag);
    return Count() - 1;
}

int32_t TInfoList::IndexOfText(std::string_view text) const
{
    return IndexOfBytes(TextToData(text, BinaryOperation(), CodePage()));
}

int32_t TInfoList::AddFile(const std::string& fileName, std::string_view tag)
{
    InsertFile(Count(), fileName, tag);
    return Count() - 1;
}

void TInfoList::InsertFile(int32_t index, const std::string& fileName, std::string_view tag)
{
    InsertFileItem(index, fileName, tag);
}

void TInfoList::ReplaceFile(int32_t index, const std::string& fileName, std::string_view tag)
{
    // The index is checked before the file is read. The bytes then go through Replace, so its
    // handling of duplicates applies to files as well.
    CheckIndex(index);
    const std::string bytes = ReadFileBytes(fileName);
    Replace(index, TInfoBlock{bytes.data(), static_cast<int32_t>(bytes.size()), std::string(tag)});
}

int32_t TInfoList::AddList(const TInfoList& other)
{
    return AddListItems(other);
}

int32_t TInfoList::DeleteList(const TInfoList& other)
{
    return DeleteListItems(other);
}

int32_t TInfoList::AddListFile(const std::string& fileName)
{
    // Loading into a separate list means that a load that raises leaves this one as it was.
    TInfoList other;
    other.LoadFromFile(fileName);
    return AddList(other);
}

int32_t TInfoList::DeleteListFile(const std::string& fileName)
{
    TInfoList other;
    other.LoadFromFile(fileName);
    return DeleteList(other);
}

// The views accept one index beyond each end: -1 is the stream image and Count() the data of the
// list as a whole. With 3 items, -1 to 3 pass.
void TInfoList::CheckViewIndex(int32_t index) const
{
    if (index < -1 || index > Count())
        RaiseRangeError(index, -1, Count());
}

std::vector<std::string> TInfoList::StreamImageParts() const
{
    std::vector<std::string> parts = TListBase::StreamImageParts();
    // The tags come last, in the order in which SaveImageTrailer puts them behind the items.
    parts.push_back(FTags.StreamImage());
    return parts;
}

namespace {

TRangeList Views(const std::vector<std::string>& parts)
{
    return TRangeList(parts.begin(), parts.end());
}

} // namespace

std::string TInfoList::GetItemCrystal(int32_t index) const
{
    CheckViewIndex(index);
    // The vector of parts is a temporary that lives until the end of this statement, long enough
    // for the conversion to read it.
    if (index == -1)
        return DataArrayToCrystal(Views(StreamImageParts()));
    if (index == Count())
        return DataToCrystal({Data(), static_cast<size_t>(Size())}, CodePage());
    return DataToCrystal(ItemBytes(index), CodePage());
}

std::string TInfoList::GetItemBinary(int32_t index) const
{
    CheckViewIndex(index);
    if (index == -1)
        return DataArrayToBinary(Views(StreamImageParts()));
    if (index == Count())
        return DataToBinary({Data(), static_cast<size_t>(Size())}, CodePage());
    return DataToBinary(ItemBytes(index), CodePage());
}

std::string TInfoList::GetItemDump(int32_t index) const
{
    CheckViewIndex(index);
    uint32_t address = 0;
    std::string dump;
    if (index == -1) {
        dump = DataArrayToDump(Views(StreamImageParts()), 0, CodePage());
    } else if (index == Count()) {
        dump = DataToDump({Data(), static_cast<size_t>(Size())}, 0, CodePage());
    } else {
        // Addresses start at 0 unless FBlockOption is set; then a single item is numbered from its
        // offset in the list.
        if (FBlockOption)
            address = static_cast<uint32_t>(GetOffset(index));
        dump = DataToDump(ItemBytes(index), address, CodePage());
    }
    // Empty data gives no dump lines, so a line with just the address and blanks is returned. This
    // also keeps the resize below from going under zero.
    if (dump.empty())
        return Format("%8.8X       ", address);
    // Every line ends in CR LF; in UTF-8 and EUC-JP the lines are of
    // different lengths.
    dump.resize(dump.size() - 2);
    return dump;
}

void TInfoList::SetItemDump(int32_t index, std::string_view text)
{
    CheckIndex(index);
    ReplaceWithBytes(index, DumpToData(text));
}

void TInfoList::ReplaceWithBytes(int32_t index, std::string_view bytes)
{
    // The tag passed on is empty, so an item replaced this way, as from an edited dump, does not
    // keep its old tag.
    Replace(index, TInfoBlock{bytes.data(), static_cast<int32_t>(bytes.size()), {}});
}

void TInfoList::SaveImageTrailer(TStream& stream) const
{
    FTags.SaveToStream(stream);
}

void TInfoList::LoadImageTrailer(TStream& stream)
{
    FTags.LoadFromStream(stream);
    // The tag list is read with a count of its own, which need not match the items. With 3 items
    // and 5 tags, tags 4 and 3 are deleted from the end; with too few, empty tags are added, so
    // that every item index is valid in FTags.
    while (FTags.Count() > Count())
        FTags.Delete(FTags.Count() - 1);
    while (FTags.Count() < Count())
        FTags.Add(TDataBlock{});
}

void TInfoList::Assign(const TObject* source)
{
    const auto* list = dynamic_cast<const TInfoList*>(source);
    if (list == nullptr) {
        Change();
        throw EConvertError(Format("Cannot assign a %s to a TInfoList", ClassNameOf(source).c_str()));
    }
    AssignItems(*list);
}
