/*
 * Turns blocks, texts and files into plain byte ranges and hands them to the item operations of
 * TListBase. Text is first converted by TextToData and then takes the block path, so Add, AddText
 * and InsertText all end in Insert with its range and size checks. List files are loaded into a
 * temporary list before this one is touched. Items carry no tag here, so an empty one is passed
 * down.
 */
#include "lists/DataList.h"

#include "lists/Representation.h"

namespace {

std::string_view BytesOf(const TDataBlock& block)
{
    // Null data counts as an empty item even when Size is positive, so no view is built over a
    // null pointer.
    if (block.Data == nullptr || block.Size <= 0)
        return {};
    return {block.Data, static_cast<size_t>(block.Size)};
}

} // namespace

TDataList::TDataList()
{
    Clear();
}

void TDataList::GetItem(int32_t index, TDataBlock& block) const
{
    CheckIndex(index);
    // The block only views the list's own bytes; use GetCopy when they must outlive a change to
    // the list.
    block = BlockOf(ItemBytes(index));
}

void TDataList::GetCopy(int32_t index, std::string& bytes) const
{
    CheckIndex(index);
    bytes.assign(ItemBytes(index));
}

int32_t TDataList::IndexOf(const TDataBlock& block) const
{
    // A negative size simply matches nothing, while Insert and Replace raise on it.
    if (block.Size < 0)
        return -1;
    return IndexOfBytes(BytesOf(block));
}

int32_t TDataList::Add(const TDataBlock& block)
{
    Insert(Count(), block);
    return Count() - 1;
}

void TDataList::Insert(int32_t index, const TDataBlock& block)
{
    // Count() itself is a valid position and appends: with 3 items, 0 to 3 pass.
    if (index < 0 || index > Count())
        RaiseRangeError(index, 0, Count());
    if (block.Size < 0)
        throw ERangeError(Format("Illegal data size %d", block.Size));
    InsertItem(index, BytesOf(block), {});
}

void TDataList::Replace(int32_t index, const TDataBlock& block)
{
    CheckIndex(index);
    if (block.Size < 0)
        throw ERangeError(Format("Illegal data size %d", block.Size));
    ReplaceItem(index, BytesOf(block), {});
}

void TDataList::InsertText(int32_t index, std::string_view text)
{
    const std::string bytes = TextToData(text, BinaryOperation(), CodePage());
    Insert(index, BlockOf(bytes));
}

int32_t TDataList::AddText(std::string_view text)
{
    InsertText(Count(), text);
    return Count() - 1;
}

int32_t TDataList::IndexOfText(std::string_view text) const
{
    // The converted string is a temporary that lives until the end of this statement, so the block
    // stays valid during the search.
    return IndexOf(BlockOf(TextToData(text, BinaryOperation(), CodePage())));
}

void TDataList::Assign(const TObject* source)
{
    const auto* list = dynamic_cast<const TDataList*>(source);
    if (list == nullptr) {
        Change();
        throw EConvertError(Format("Cannot assign a %s to a TDataList", ClassNameOf(source).c_str()));
    }
    AssignItems(*list);
}

int32_t TDataList::AddList(const TDataList& other)
{
    return AddListItems(other);
}

int32_t TDataList::DeleteList(const TDataList& other)
{
    return DeleteListItems(other);
}

int32_t TDataList::AddListFile(const std::string& fileName)
{
    TDataList other;
    other.LoadFromFile(fileName);
    return AddList(other);
}

int32_t TDataList::DeleteListFile(const std::string& fileName)
{
    TDataList other;
    other.LoadFromFile(fileName);
    return DeleteList(other);
}

int32_t TDataList::AddFile(const std::string& fileName)
{
    InsertFile(Count(), fileName);
    return Count() - 1;
}

void TDataList::InsertFile(int32_t index, const std::string& fileName)
{
    InsertFileItem(index, fileName, {});
}

void TDataList::ReplaceFile(int32_t index, const std::string& fileName)
{
    ReplaceFileItem(index, fileName, {});
}
