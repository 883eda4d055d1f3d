// The document: the file it came from, the block list it is held in and the
// rules that cut it, what of the file the blocks hold and what they do not,
// and the bytes an edited view text stands for. It knows no widget: the
// window shows one block of it, asks the user, and gives it the line counts
// the edit control measures.
#pragma once

#include "document/DiskState.h"
#include "lists/InfoList.h"
#include "lists/Representation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TFileStream;
class TStream;
enum class TCodePageId : uint8_t;

// Where an edited view text stops reading as it should.
enum class TBrokenText {
    // A "~hex~" group of the Text view lost or gained a tilde.
    Notation,
    // A line of the Dump view does not read as a dump line.
    Dump,
};

enum class TCommitResult {
    // The view cannot be edited (Crystal, Binary): nothing to store.
    Nothing,
    // The block holds what the text says.
    Stored,
    // The text was broken and stored as far as it reads: the block holds
    // other bytes than the text shows, and the view must be shown anew.
    StoredAsRead,
    // The text was broken and the caller chose not to store it.
    Declined,
};

class TDocument {
public:
    TDocument();
    TDocument(const TDocument&) = delete;
    TDocument& operator=(const TDocument&) = delete;
    ~TDocument();

    // An untitled document of one empty block. The block rules and the
    // binary-operation choice stay, they are the user's.
    void Clear();

    // ---- the file ----
    // Empty while untitled.
    const std::string& FileName() const { return FBlocks.TagStr(); }
    void SetFileName(std::string fileName) { FBlocks.SetTagStr(std::move(fileName)); }
    // -1 for a name that does not stat or is a folder.
    static int64_t FileSizeOf(const std::string& fileName);
    void RememberDiskState(const std::string& fileName);
    const TDiskState& DiskState() const { return FDiskState; }
    // The document's own file was changed or replaced on disk since it was
    // last read or written. Another name is never "changed".
    bool ChangedOnDisk(const std::string& fileName) const;

    // ---- the blocks and their rules ----
    // Every block of the document, by index. A block's bytes come from
    // memory when it is held and from the open file otherwise.
    std::string BlockBytes(int32_t index) const;
    // Where the block starts in the document, and its length in bytes.
    int64_t BlockStart(int32_t index) const;
    int64_t BlockLength(int32_t index) const;
    // The block edited: it holds these bytes and is held from now on.
    void SetBlockBytes(int32_t index, std::string bytes);
    // A Text-view text stored: read in the binary notation where the block
    // is shown in it, as it is otherwise.
    void SetBlockText(int32_t index, std::string_view text);
    // The block's Text view is the binary notation: it needs it, or
    // BinaryOperation is on.
    bool ShownAsNotation(int32_t index) const;
    bool IsBinaryBlock(int32_t index) const;
    // Every block shown in the notation.
    bool BinaryOperation() const;
    void SetBinaryOperation(bool value);
    // The notation's way with the bytes it writes as text.
    bool DataOption() const;
    void SetDataOption(bool value);
    // The code page the bytes are read in.
    TCodePageId CodePage() const { return FCodePage; }
    void SetCodePage(TCodePageId codePage) { FCodePage = codePage; }
    // Blocks in memory now.
    int32_t HeldBlockCount() const;
    // The rules as the settings name them: the number of blocks (-1 all the
    // file needs, 0 one block with all of it, n at most n) and the size of
    // a block in bytes. The large-file rule sets both when it loads.
    int32_t BCount() const { return FBCount; }
    void SetBCount(int32_t count) { FBCount = count; }
    int32_t BSize() const { return FBSize; }
    void SetBSize(int32_t size) { FBSize = size; }
    int32_t BlockCount() const { return FBlockCount; }
    // The shown block.
    int32_t BlockIndex() const { return FBlockIndex; }
    // Clamped to the blocks there are.
    void SetBlockIndex(int32_t index);

    // ---- what the blocks hold ----
    // The blocks hold every byte of the document.
    bool WholeFile() const { return FWholeFile; }
    // Where in the document's file the bytes the blocks were loaded from end.
    int64_t LoadedEnd() const { return FLoadedEnd; }
    // Bytes of the blocks.
    int64_t HeldSize() const { return FBlocks.Size(); }
    // Bytes of the whole document, also those the blocks do not hold.
    int64_t DocumentSize() const;

    // ---- the background count of the blocks not yet seen ----
    // (Re)starts the count of every block's lines and text length in the view.
    void StartScan(TViewMode view);
    struct TScanProgress {
        int64_t Done = 0;
        int64_t Total = 0;
        bool Finished = true;
    };
    TScanProgress ScanProgress() const;
    // Every block's line count and text length in the scanned view are known.
    bool LineCountsKnown() const;
    void StopScan();
    // Some block holds bytes that are not text.
    bool HasBinaryBlock() const;

    bool Modified() const { return FModified; }
    void SetModified(bool modified) { FModified = modified; }

    // ---- loading ----
    // Cuts the stream into blocks by the rules, from its start.
    void LoadBlocks(TStream& stream);
    // Loads a named regular file and remembers its state on disk; a name
    // that does not stat or is a folder leaves the document as it was.
    void LoadFile(const std::string& fileName);
    // Loads the blocks from a regular file and keeps it open as the source
    // of what they do not hold; a FIFO, a device or a socket is refused
    // (EFOpenError) before anything changes. The name stays as it was.
    void LoadSource(const std::string& source);
    // The document's bytes cut again by the current rules; block index
    // (clamped) is shown next. Bytes the rules do not hold stay after the
    // blocks and come back when later rules hold them.
    void SplitAgain(int32_t index);

    // ---- an edited view text back to bytes ----
    // Stores the text of the shown block as edited in view. Where it does
    // not read as it should, storeBroken is asked with its place (a
    // position in the text) and kind; false stores nothing.
    TCommitResult CommitText(TViewMode view, const std::string& text,
                             const std::function<bool(int64_t place, TBrokenText kind)>& storeBroken);

    // ---- saving ----
    // The blocks and then what they do not hold.
    void WriteDocument(TStream& stream);
    // The whole document into the file, atomically.
    void SaveFile(const std::string& fileName);
    // SaveFile, and the file saved becomes the source of what the blocks do
    // not hold and the state on disk to compare with. The name stays as it
    // was: Save As names the document after it has saved.
    void Save(const std::string& fileName);

    // ---- views and positions ----
    std::string BlockText(int32_t index, TViewMode view) const;
    // Positions count the characters of the view's texts of all blocks one
    // after another. pos is in the shown block, whose text in the window is
    // shownLength long.
    int64_t ToDocumentPos(TViewMode view, int64_t pos, int64_t shownLength) const;
    int64_t ToBlockPos(TViewMode view, int64_t pos) const;
    int32_t BlockOfPos(TViewMode view, int64_t pos) const;
    int64_t DocumentTextLength(TViewMode view) const;
    int64_t FirstBlockTextLength(TViewMode view) const;

    // ---- line counts ----
    // The lines of each block as the window shows them; the window counts
    // them, the document keeps them, one for each block.
    const std::vector<int32_t>& LineCounts() const { return FLineCounts; }
    void SetLineCount(int32_t index, int32_t count);
    // Every block counted as one line, until the window counts them.
    void ResetLineCounts();
    int64_t LinesBefore(int32_t index) const;
    int64_t LineTotal() const;

private:
    std::pair<int32_t, int64_t> PlaceOf(TViewMode view, int64_t pos) const;

    TInfoList FBlocks;
    TCodePageId FCodePage{};
    int32_t FBCount = 0;
    int32_t FBSize = 16384;
    int32_t FBlockCount = 1;
    int32_t FBlockSize = 0;
    int32_t FBlockIndex = 0;
    std::vector<int32_t> FLineCounts{1};
    bool FModified = false;
    bool FWholeFile = true;
    // Where the loaded bytes of a partly loaded file end in that file.
    int64_t FLoadedEnd = 0;
    // Bytes a re-split or a file without a size left out of the blocks.
    std::string FDroppedTail;
    TDiskState FDiskState;
    // The file as it was opened, kept open read-only: the source of the
    // bytes a partly loaded document never read, also when the name has
    // been deleted or given to another file since.
    std::shared_ptr<TFileStream> FOriginal;
};
