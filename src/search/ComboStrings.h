// The item list of an editable combo box as a list of byte strings, the
// shape in which the dialogs' owner loads and saves a history. Each item
// keeps its exact bytes beside the text it shows, since some different byte
// codes decode to the same character.
//
// Changing the list keeps the box's text as it is; the selected item stays
// selected while it is in the list and nothing is selected once it is gone.
#pragma once

#include "platform/CodePage.h"

#include <string>
#include <string_view>
#include <vector>

class QComboBox;

class TComboStrings {
public:
    explicit TComboStrings(QComboBox* box) : FBox(box) {}

    // The code page of the items' bytes (Shift-JIS until set). Setting
    // another one converts the items; an item it cannot hold leaves the
    // list, since no search in that code page could use it.
    TCodePageId CodePage() const { return FCodePage; }
    void SetCodePage(TCodePageId cp);

    int Count() const;
    // Index errors raise ERangeError.
    std::string Strings(int index) const;
    // The first item equal to text as a whole, ignoring letter case; -1 for
    // none.
    int IndexOf(std::string_view text) const;

    int Add(const std::string& text);
    void Insert(int index, const std::string& text);
    void Delete(int index);
    // The item at from moves to index to, keeping its bytes.
    void Move(int from, int to);
    void Clear();

    // Replaces all items, index 0 first.
    void Assign(const std::vector<std::string>& items);
    std::vector<std::string> ToVector() const;

    // Whole-string comparison that ignores letter case, character by
    // character: a double-byte character is never compared by its halves.
    static bool SameText(std::string_view a, std::string_view b);
    static bool SameText(std::string_view a, std::string_view b, TCodePageId cp);

private:
    void CheckIndex(int index, int high) const;
    template <class Change>
    void KeepingText(int current, Change change);

    QComboBox* FBox;
    TCodePageId FCodePage = TCodePageId::ShiftJis;
};
