// An ordered list of byte items of any size: the storage engine of the
// program. The document's block list is its tagged sibling, TInfoList.
#pragma once

#include "lists/ListBase.h"

class TDataList : public TListBase {
public:
    TDataList();

    void GetItem(int32_t index, TDataBlock& block) const;
    // The item's bytes as a string of their own.
    void GetCopy(int32_t index, std::string& bytes) const;
    int32_t IndexOf(const TDataBlock& block) const;

    int32_t Add(const TDataBlock& block);
    virtual void Insert(int32_t index, const TDataBlock& block);
    void Replace(int32_t index, const TDataBlock& block);

    int32_t AddList(const TDataList& other);
    int32_t DeleteList(const TDataList& other);
    // Read a list image from a file first; a file that cannot be read
    // raises EFOpenError and leaves the list as it is.
    int32_t AddListFile(const std::string& fileName);
    int32_t DeleteListFile(const std::string& fileName);
    int32_t AddFile(const std::string& fileName);
    void InsertFile(int32_t index, const std::string& fileName);
    void ReplaceFile(int32_t index, const std::string& fileName);

    virtual int32_t AddText(std::string_view text);
    virtual void InsertText(int32_t index, std::string_view text);
    virtual int32_t IndexOfText(std::string_view text) const;

    // Copies items, AllowOverlapping and BinaryOperation of another TDataList;
    // any other source raises EConvertError.
    virtual void Assign(const TObject* source);

protected:
    const char* Signature() const override { return "TDataList"; }
};

// A block that views bytes held elsewhere.
inline TDataBlock BlockOf(std::string_view bytes)
{
    return {bytes.data(), static_cast<int32_t>(bytes.size())};
}
