// The document's block list: the data list with a tag on every item (the
// editor tags each block with its number), the four views of an item and
// the dump addresses of the blocks.
#pragma once

#include "lists/DataList.h"

struct TInfoBlock {
    const char* Data = nullptr;
    int32_t Size = 0;
    std::string Tag;
};

class TInfoList : public TListBase {
public:
    TInfoList();

    // Dump views of an item start at its position in the whole data.
    bool BlockOption() const { return FBlockOption; }
    void SetBlockOption(bool value) { FBlockOption = value; }
    // Free text for the owner (the editor keeps the file name here).
    const std::string& TagStr() const { return FTagStr; }
    void SetTagStr(std::string value) { FTagStr = std::move(value); }

    // The tag comes back as stored, or in the binary notation when it holds
    // binary bytes.
    void GetItem(int32_t index, TInfoBlock& block) const;
    void GetCopy(int32_t index, TInfoBlock& block, std::string& bytes) const;
    int32_t IndexOf(const TInfoBlock& block) const;

    int32_t Add(const TInfoBlock& block);
    virtual void Insert(int32_t index, const TInfoBlock& block);
    // With AllowOverlapping off, bytes that stand at index already only
    // change its tag; bytes found elsewhere change nothing.
    void Replace(int32_t index, const TInfoBlock& block);
    void SetTag(int32_t index, std::string_view tag);

    int32_t AddText(std::string_view text, std::string_view tag);
    void InsertText(int32_t index, std::string_view text, std::string_view tag);
    int32_t IndexOfText(std::string_view text) const;

    int32_t AddFile(const std::string& fileName, std::string_view tag);
    void InsertFile(int32_t index, const std::string& fileName, std::string_view tag);
    void ReplaceFile(int32_t index, const std::string& fileName, std::string_view tag);

    int32_t AddList(const TInfoList& other);
    int32_t DeleteList(const TInfoList& other);
    int32_t AddListFile(const std::string& fileName);
    int32_t DeleteListFile(const std::string& fileName);

    // Views of an item, of the whole data (index Count) or of the stream
    // image (index -1). GetItemText is the base's.
    std::string GetItemCrystal(int32_t index) const;
    std::string GetItemDump(int32_t index) const;
    std::string GetItemBinary(int32_t index) const;
    // Stores an edited dump; the item's tag becomes empty.
    void SetItemDump(int32_t index, std::string_view text);

    std::vector<std::string> StreamImageParts() const override;

    virtual void Assign(const TObject* source);

protected:
    const char* Signature() const override { return "TInfoList"; }
    int64_t ImageTrailerMinimum() const override { return 22; }
    void SaveImageTrailer(TStream& stream) const override;
    void LoadImageTrailer(TStream& stream) override;

    void TagInserted(int32_t index, std::string_view tag) override;
    void TagDeleted(int32_t index) override;
    void TagsCleared() override;
    std::string TagBytes(int32_t index) const override;
    void TagsAssigned(const TListBase& source) override;
    void TagsReordered(const std::vector<int32_t>& order) override;
    void ReplaceWithBytes(int32_t index, std::string_view bytes) override;

private:
    void CheckViewIndex(int32_t index) const;

    TDataList FTags;
    bool FBlockOption = false;
    std::string FTagStr;
};
