// Find and replace over the blocks of a document, as the editor's search
// commands run them, on byte strings and without a window.
//
// One block is shown at a time, in one of the four views. A find command
// searches from the caret to the document's edge: the shown block first, then
// each block after it (before it, searching up), never round from the last to
// the first. A hit lies inside one block: text that runs over a block's edge
// is not found, as replace all does not replace it, since neither block's
// text holds it to select or to rewrite. Hits are whole characters
// (the character-aware routines of ToolBox.h). Where a block's Text view is
// the binary notation, a replacement works on the bytes that the notation
// stands for, so that no hit falls inside a "~hex~" group or on one tilde of
// a "~~". Positions are 0-based byte offsets of a block's text in the view.
#pragma once

#include "lists/Representation.h"
#include "platform/CodePage.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The document's blocks as the search sees them.
class TSearchBlocks {
public:
    virtual ~TSearchBlocks() = default;

    virtual int32_t BlockCount() const = 0;
    virtual int32_t ShownBlock() const = 0;
    // The shown block's text as the edit control holds it now, with the
    // edits that the block does not hold yet.
    virtual std::string_view ShownText() const = 0;
    // A block's text in the view shown, as showing the block would give it.
    virtual std::string ViewText(int32_t index) const = 0;
    virtual TViewMode View() const = 0;
    // Whether the block's Text view is the binary notation (the block holds
    // binary bytes, or every block is shown so).
    virtual bool IsNotation(int32_t index) const = 0;
    // What the block holds: its bytes, and its text in the Text view.
    virtual std::string Bytes(int32_t index) const = 0;
    virtual std::string Text(int32_t index) const = 0;
    // The notation's way with the bytes it writes as text (DataToNotation).
    virtual bool DataOption() const = 0;
    // The code page the document's bytes are read in: hits begin and end
    // with its characters, and search texts are given in it.
    virtual TCodePageId CodePage() const = 0;
    // Whether the block's text in the view shown is its bytes as they are, so
    // that a search may read the bytes without making the view's text.
    virtual bool ViewIsBytes(int32_t index) const { return View() == vmText && !IsNotation(index); }
};

// Asked between the blocks of a long search with the blocks done and the
// blocks to do in all; false stops the search there.
using TSearchProgress = std::function<bool(int64_t done, int64_t total)>;

struct TSearchHit {
    int32_t Block = 0;
    int32_t Pos = 0;
    int32_t Length = 0;
    bool operator==(const TSearchHit&) const = default;
};

// Where a search starts: the caret in a block, and whether text is selected
// there (a selected hit is not found again).
struct TSearchStart {
    int32_t Block = 0;
    int32_t Caret = 0;
    bool Selected = false;
};

// A find command's result: the hit, or none up to the document's edge, or
// none because the user stopped the search.
struct TFindResult {
    std::optional<TSearchHit> Hit;
    bool Cancelled = false;
};

// A replacement in the selection of the shown block.
struct TSelectionReplace {
    enum TKind {
        Refused, // nothing was searched: no selection, a view that stores no replacement, or a notation
                 // that does not read back as the block's bytes
        InText,  // the selected text was searched; Content is its new text
        InBytes, // the bytes of the notation's whole units in the selection were searched;
                 // Content is the block's new bytes
    };
    TKind Kind = Refused;
    int64_t Count = 0;
    std::string Content;
    // The part to select afterwards: InText the new text in the selection's
    // place, InBytes the replaced units as the block shows them anew (each
    // part's notation written alone, so the caller keeps it inside the text
    // shown).
    int32_t SelStart = 0;
    int32_t SelLength = 0;
};

// A block that replace all rewrote: its new bytes where its Text view is the
// notation, else its new text in the Text view.
struct TBlockChange {
    int32_t Block = 0;
    bool IsBytes = false;
    std::string Content;
    int64_t Count = 0;
};

struct TReplaceAll {
    int64_t Count = 0;
    std::vector<TBlockChange> Changes; // in block order
};

// Replace all block by block: the replacements, the blocks changed, and
// whether the user stopped it before the last block.
struct TReplaceProgress {
    int64_t Count = 0;
    int32_t ChangedBlocks = 0;
    bool Cancelled = false;
};

class TDocumentSearch {
public:
    explicit TDocumentSearch(const TSearchBlocks& blocks)
        : FBlocks(blocks)
    {
    }

    // The nearest hit after the start (down) or before it (up) in the start's
    // block; the shown block is searched in its live text.
    std::optional<TSearchHit> Find(std::string_view find, bool matchCase, bool down, const TSearchStart& from) const;

    // The nearest hit from the start to the document's edge: in the start's
    // block, else in the blocks after it, each from its start (down), or
    // before it, each from its end (up). progress is asked before each block
    // after the start's, and false ends the search without a hit.
    TFindResult FindThrough(std::string_view find, bool matchCase, bool down, const TSearchStart& from,
                            const TSearchProgress& progress = nullptr) const;

    // Only the Text view stores a replacement into its block: elsewhere the
    // edit control would show a change that the block never holds.
    bool Replaceable() const { return FBlocks.View() == vmText; }

    // The hit that begins exactly at the caret of the shown block, which a
    // replacement at the caret replaces.
    std::optional<TSearchHit> HitAtCaret(std::string_view find, bool matchCase, int32_t caret) const;

    // Every hit inside the selection of the shown block replaced.
    TSelectionReplace ReplaceInSelection(std::string_view find, std::string_view replacement, bool matchCase,
                                         int32_t selStart, int32_t selLength) const;

    // Every hit in every block replaced, from what the blocks hold.
    TReplaceAll ReplaceAll(std::string_view find, std::string_view replacement, bool matchCase) const;

    // The same block by block for documents of any size: each changed block
    // goes to store before the next block is read, so that one block's new
    // content is held at a time. progress is asked before each block; false
    // stops there, and the blocks stored before stay replaced, each whole.
    TReplaceProgress ReplaceThrough(std::string_view find, std::string_view replacement, bool matchCase,
                                    const std::function<void(TBlockChange&)>& store,
                                    const TSearchProgress& progress = nullptr) const;

    // The search text that a find command takes from the text from the
    // caret on (or the selected text): its first 64 bytes up to the first
    // delimiter, never ending inside a character of the code page; empty
    // when there is none.
    static std::string SearchTextAt(std::string_view source, TCodePageId cp = TCodePageId::ShiftJis);

    // The dialogs, their history and the settings hold search texts in
    // Shift-JIS, the program's own code page. A document in another code
    // page is searched for the same characters written in its own; nothing
    // when it cannot hold one of them, since searching for "?" instead would
    // find, and replace, what the user never asked for.
    static std::optional<std::string> InCodePage(TCodePageId cp, std::string_view shiftJis);
    // A text of the document as a search text in Shift-JIS; nothing when
    // Shift-JIS cannot hold it.
    static std::optional<std::string> FromCodePage(TCodePageId cp, std::string_view bytes);

private:
    std::optional<TSearchHit> FindInText(std::string_view text, std::string_view find, bool matchCase, bool down,
                                         const TSearchStart& from) const;
    TSelectionReplace ReplaceInNotation(std::string_view find, std::string_view replacement, bool matchCase,
                                        int32_t selStart, int32_t selLength) const;

    const TSearchBlocks& FBlocks;
};
