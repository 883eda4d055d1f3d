// The blocks of a real TInfoList as the search across blocks sees them: the
// shown block's text is its view until the test edits it. Shared by the
// search tests and the replace-all fuzz target.
#pragma once

#include "lists/InfoList.h"
#include "search/DocumentSearch.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The blocks of a list as the editor shows them: the shown block's text is
// its view until the test edits it.
class TListBlocks : public TSearchBlocks {
public:
    TListBlocks(const std::vector<std::string>& blocks, int32_t shown = 0, TViewMode view = vmText,
                bool binaryOperation = false, TCodePageId cp = TCodePageId::ShiftJis)
        : FShown(shown)
        , FView(view)
    {
        FList.SetBinaryOperation(binaryOperation);
        FList.SetCodePage(cp);
        for (size_t i = 0; i < blocks.size(); ++i)
            FList.Add(TInfoBlock{blocks[i].data(), static_cast<int32_t>(blocks[i].size()), std::to_string(i)});
        FShownText = ViewText(shown);
    }

    void Edit(std::string text) { FShownText = std::move(text); }

    int32_t BlockCount() const override { return FList.Count(); }
    int32_t ShownBlock() const override { return FShown; }
    std::string_view ShownText() const override { return FShownText; }
    std::string ViewText(int32_t index) const override
    {
        switch (FView) {
        case vmCrystal:
            return FList.GetItemCrystal(index);
        case vmDump:
            return FList.GetItemDump(index);
        case vmBinary:
            return FList.GetItemBinary(index);
        default:
            return FList.GetItemText(index);
        }
    }
    TViewMode View() const override { return FView; }
    bool IsNotation(int32_t index) const override { return FList.ShownAsNotation(index); }
    std::string Bytes(int32_t index) const override
    {
        TInfoBlock block;
        std::string bytes;
        FList.GetCopy(index, block, bytes);
        return bytes;
    }
    std::string Text(int32_t index) const override { return FList.GetItemText(index); }
    bool DataOption() const override { return FList.DataOption(); }
    TCodePageId CodePage() const override { return FList.CodePage(); }

private:
    TInfoList FList;
    int32_t FShown;
    TViewMode FView;
    std::string FShownText;
};
