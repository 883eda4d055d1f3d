// The storage and the algorithms that the data list and the info list share:
// an ordered list of byte items of any size held in one data buffer with a
// table of offsets, change notification, duplicate control, the text forms
// and the stream image. The info list adds a tag to every item through the
// tag hooks; everything else exists once, here.
#pragma once

#include "platform/CodePage.h"
#include "platform/SysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TStream;

struct TDataBlock {
    const char* Data = nullptr;
    int32_t Size = 0;
};

// Byte order of two blocks: the first differing byte (unsigned) decides,
// otherwise the shorter one comes first. A nil pointer or a negative size
// counts as an empty block; two equal pointers compare by size alone.
int CompareBlocks(const TDataBlock& a, const TDataBlock& b);

class TListBase : public TObject {
public:
    TListBase(const TListBase&) = delete;
    TListBase& operator=(const TListBase&) = delete;
    ~TListBase() override;

    int32_t Count() const { return FCount; }
    int32_t Size() const { return FSize; }
    // All items' bytes one after the other, followed by two zero bytes.
    const char* Data() const { return FBuf.data() + FHead; }

    bool AllowOverlapping() const { return FAllowOverlapping; }
    void SetAllowOverlapping(bool value);
    bool BinaryOperation() const { return FBinaryOperation; }
    void SetBinaryOperation(bool value) { FBinaryOperation = value; }
    bool DataOption() const { return FDataOption; }
    void SetDataOption(bool value) { FDataOption = value; }
    // The code page the items' views and the cutting of a stream into blocks
    // read the bytes in; Shift-JIS unless set. Setting it changes no byte.
    TCodePageId CodePage() const { return FCodePage; }
    void SetCodePage(TCodePageId value) { FCodePage = value; }

    TNotifyEvent OnChange;
    TNotifyEvent OnChanged;

    int32_t GetOffset(int32_t index) const;
    bool HasOverlapping() const;
    virtual bool IsBinary(int32_t index) const;
    virtual bool IsNotation(int32_t index) const;
    // The item's Text view is the binary notation: it needs it, or
    // BinaryOperation is on.
    bool ShownAsNotation(int32_t index) const { return FBinaryOperation || IsNotation(index); }

    virtual void Delete(int32_t index);
    virtual void Clear();
    virtual void Move(int32_t curIndex, int32_t newIndex);
    virtual void Exchange(int32_t index1, int32_t index2);
    virtual int32_t DeleteOverlapping();
    virtual int32_t DeleteEmpty();

    // Text mode reads back exactly what it showed: an item is shown in the
    // binary notation when it needs it or when BinaryOperation is on, and
    // SetItemText reads the notation in both of those cases.
    std::string GetItemText(int32_t index) const;
    void SetItemText(int32_t index, std::string_view text);

    // Quicksort by CompareBlocks (descending when ascending is false). The
    // result is the one that exchanging items in place would give; the
    // exchanges are played on an index table and the list is rebuilt once.
    virtual void Sort(bool ascending);
    // Puts the items in a new order: order[k] is the old index of item k.
    // One bulk change; tags move with their items.
    void Reorder(const std::vector<int32_t>& order);

    virtual void SaveItemToFile(int32_t index, const std::string& fileName) const;
    virtual void WriteData(TStream& stream) const;
    virtual void WriteDataFile(const std::string& fileName) const;
    // Fills the list with a raw stream cut into blocks; no block but the
    // last ends between CR and the byte after it or inside a double-byte
    // character. Parameters outside their limits leave the list as it is.
    virtual void SplitStream(TStream& stream, int32_t blockCount, int32_t blockSize);
    virtual void SplitFile(const std::string& fileName, int32_t blockCount, int32_t blockSize);

    virtual void SaveToStream(TStream& stream) const;
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToFile(const std::string& fileName) const;
    virtual void LoadFromFile(const std::string& fileName);

    // The stream image as one byte string, and in its parts (signature,
    // count, size, offsets table, data and, for the info list, the tag image).
    std::string StreamImage() const;
    virtual std::vector<std::string> StreamImageParts() const;

protected:
    TListBase();

    std::string_view ItemBytes(int32_t index) const;
    void CheckIndex(int32_t index) const;

    // The one insertion primitive. A duplicate is refused (no change, no
    // notification) when AllowOverlapping is off, unless moving an item.
    void InsertItem(int32_t index, std::string_view bytes, std::string_view tag, bool allowDuplicate = false);
    // Replace as both lists know it: insert at index, then delete the old item.
    void ReplaceItem(int32_t index, std::string_view bytes, std::string_view tag);
    // The replace of the derived list with an item of no tag (edited text).
    virtual void ReplaceWithBytes(int32_t index, std::string_view bytes);
    int32_t IndexOfBytes(std::string_view bytes) const;
    int32_t AddListItems(const TListBase& other);
    int32_t DeleteListItems(const TListBase& other);
    void InsertFileItem(int32_t index, const std::string& fileName, std::string_view tag);
    void ReplaceFileItem(int32_t index, const std::string& fileName, std::string_view tag);

    virtual void Change();
    virtual void Changed();

    // Runs a bulk operation: one OnChange, none inside, one OnChanged. The
    // events flag gets back the value it had, so that a bulk operation inside
    // another keeps the outer one's silence.
    template <class Work>
    void Bulk(Work work)
    {
        Change();
        const bool was = FEventsEnabled;
        FEventsEnabled = false;
        try {
            work();
        } catch (...) {
            FEventsEnabled = was;
            throw;
        }
        FEventsEnabled = was;
        Changed();
    }

    // Tag hooks: the info list keeps one tag per item and moves it with it.
    virtual void TagInserted(int32_t index, std::string_view tag);
    virtual void TagDeleted(int32_t index);
    virtual void TagsCleared();
    virtual std::string TagBytes(int32_t index) const;
    virtual void TagsAssigned(const TListBase& source);
    virtual void TagsReordered(const std::vector<int32_t>& order);

    // The stream image of the derived list: its signature, the room a valid
    // image must have after its data (an empty tag image), and what follows
    // the data (the tag image).
    virtual const char* Signature() const = 0;
    virtual int64_t ImageTrailerMinimum() const { return 0; }
    virtual void SaveImageTrailer(TStream&) const {}
    virtual void LoadImageTrailer(TStream&) {}

    // Copies the items and the flags of another list of the same kind.
    void AssignItems(const TListBase& source);

    bool FEventsEnabled = true;

private:
    int64_t AbsOffset(int32_t index) const { return FOff[FOffHead + static_cast<size_t>(index)]; }
    void Compact();
    void TakeImage(int32_t count, int32_t size, const std::vector<int32_t>& offsets, std::string&& data);

    // The items' bytes stand at FBuf[FHead .. FHead + FSize), followed by two
    // zero bytes. Deleting near the front moves the bytes before the item up
    // and leaves a gap at FHead instead of moving everything after it, so
    // that a list used as a queue costs time proportional to what it moves.
    std::vector<char> FBuf;
    size_t FHead = 0;
    // Absolute positions in FBuf of item starts: FOff[FOffHead + k] for
    // k = 0 .. FCount, the last one being the end of the data.
    std::vector<int64_t> FOff;
    size_t FOffHead = 0;
    int32_t FCount = 0;
    int32_t FSize = 0;
    bool FAllowOverlapping = true;
    bool FBinaryOperation = false;
    bool FDataOption = false;
    TCodePageId FCodePage = TCodePageId::ShiftJis;
};
