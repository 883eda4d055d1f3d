// The document: the file it came from, the blocks that cover it and the
// rules that cut it, and the bytes an edited view text stands for. It knows
// no widget: the window shows one block of it, asks the user, and gives it
// the line counts the edit control measures.
//
// A file over the large-file limit is not read when it opens: only the
// bytes around each block edge are, to cut the blocks, and a block's bytes
// are read from the file (kept open read-only) when they are asked for. A
// few of those are kept in memory; an edited block is held until the
// document is saved. A background scan works out what the window needs of
// the blocks it has not shown: their lines and text lengths in a view.
#pragma once

#include "document/DiskState.h"
#include "lists/Representation.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TFileStream;
class TStream;
struct TDocumentSource;
struct TScanState;

// The document's file changed on disk under it (another program rewrote it
// in place): the blocks it has not read yet cannot be read any more.
class EOriginalChanged : public Exception {
    using Exception::Exception;
};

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
    const std::string& FileName() const { return FFileName; }
    void SetFileName(std::string fileName) { FFileName = std::move(fileName); }
    // -1 for a name that does not stat or is a folder.
    static int64_t FileSizeOf(const std::string& fileName);
    void RememberDiskState(const std::string& fileName);
    const TDiskState& DiskState() const { return FDiskState; }
    // The document's own file was changed or replaced on disk since it was
    // last read or written. Another name is never "changed".
    bool ChangedOnDisk(const std::string& fileName) const;
    // The open file the unread blocks come from was written to since the
    // document read it: those blocks cannot be shown or saved (reading one
    // raises EOriginalChanged). A file replaced by another under its name
    // does not count, the document still reads the one it opened.
    bool OriginalChanged() const;

    // ---- the blocks and their rules ----
    // The rules as the settings name them: the number of blocks (-1 blocks
    // of BSize covering the file, 0 one block with all of it, n blocks of
    // BSize of which at most n are held in memory at once) and the size of a
    // block in bytes. A file over the large-file limit is cut into blocks of
    // its own size; the rules stay the user's.
    int32_t BCount() const { return FBCount; }
    void SetBCount(int32_t count) { FBCount = count; }
    int32_t BSize() const { return FBSize; }
    void SetBSize(int32_t size) { FBSize = size; }
    // Every block of the document.
    int32_t BlockCount() const { return static_cast<int32_t>(FTable.size()); }
    // The size the blocks of this document are cut to.
    int64_t BlockSize() const { return FBlockSize; }
    // The shown block.
    int32_t BlockIndex() const { return FBlockIndex; }
    // Clamped to the blocks there are.
    void SetBlockIndex(int32_t index);

    // A block's bytes: from memory when it is held, read from the open
    // file otherwise.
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
    bool BinaryOperation() const { return FBinaryOperation; }
    void SetBinaryOperation(bool value);
    // The notation's way with the bytes it writes as text.
    bool DataOption() const { return FDataOption; }
    void SetDataOption(bool value);
    // The code page the bytes are read in. Setting it changes how they read,
    // not where the blocks end; Reinterpret does both.
    TCodePageId CodePage() const { return FCodePage; }
    void SetCodePage(TCodePageId codePage);
    // The code page the next file loaded is read in; without one the file's
    // first 64 KB decide (CodePage::Detect).
    void SetCodePageChoice(std::optional<TCodePageId> choice) { FCodePageChoice = choice; }
    std::optional<TCodePageId> CodePageChoice() const { return FCodePageChoice; }
    // The document's bytes, unchanged, read in another code page: the blocks
    // not edited are cut again by its boundary rule, the edited ones keep
    // their bytes and edges, nothing is written. The shown block is the one
    // that holds the byte the shown block started with.
    void Reinterpret(TCodePageId codePage);
    // Blocks whose bytes are in memory now.
    int32_t HeldBlockCount() const;

    // ---- what the blocks hold ----
    // The blocks cover every byte of the document.
    bool WholeFile() const { return true; }
    // Bytes the blocks cover: the whole document.
    int64_t HeldSize() const { return DocumentSize(); }
    // Bytes of the whole document.
    int64_t DocumentSize() const;
    // Some block holds bytes that are not text. Of a file that is read
    // only when needed, the shown block and those looked at or scanned.
    bool HasBinaryBlock() const;

    bool Modified() const { return FModified; }
    void SetModified(bool modified) { FModified = modified; }

    // ---- loading ----
    // Cuts the stream into blocks by the rules, from its start; the bytes
    // are read whole into memory.
    void LoadBlocks(TStream& stream);
    // Loads a named regular file and remembers its state on disk; a name
    // that does not stat or is a folder leaves the document as it was.
    void LoadFile(const std::string& fileName);
    // Cuts a regular file into blocks and keeps it open as the source of
    // what the blocks do not hold; a FIFO, a device or a socket is refused
    // (EFOpenError) before anything changes. The name stays as it was.
    void LoadSource(const std::string& source);
    // The document's bytes cut again by the current rules; block index
    // (clamped) is shown next.
    void SplitAgain(int32_t index);

    // ---- an edited view text back to bytes ----
    // Stores the text of the shown block as edited in view. Where it does
    // not read as it should, storeBroken is asked with its place (a
    // position in the text) and kind; false stores nothing.
    TCommitResult CommitText(TViewMode view, const std::string& text,
                             const std::function<bool(int64_t place, TBrokenText kind)>& storeBroken);

    // ---- saving ----
    // Every byte of the document, block after block.
    void WriteDocument(TStream& stream);
    // The whole document into the file, atomically.
    void SaveFile(const std::string& fileName);
    // SaveFile, and the file saved becomes the source of the blocks and the
    // state on disk to compare with: nothing edited is held any more. The
    // name stays as it was: Save As names the document after it has saved.
    void Save(const std::string& fileName);

    // ---- views and positions ----
    std::string BlockText(int32_t index, TViewMode view) const;
    // The length of a block's text in a view, without rendering it where
    // the scan or an earlier look knows it.
    int64_t BlockTextLength(int32_t index, TViewMode view) const;
    // Positions count the characters of the view's texts of all blocks one
    // after another. pos is in the shown block, whose text in the window is
    // shownLength long.
    int64_t ToDocumentPos(TViewMode view, int64_t pos, int64_t shownLength) const;
    int64_t ToBlockPos(TViewMode view, int64_t pos) const;
    int32_t BlockOfPos(TViewMode view, int64_t pos) const;
    int64_t DocumentTextLength(TViewMode view) const;
    int64_t FirstBlockTextLength(TViewMode view) const;

    // ---- line counts ----
    // The lines of each block as the window shows them: the count the
    // window gave, else the one the scan found for the scanned view, else 1.
    std::vector<int32_t> LineCounts() const;
    void SetLineCount(int32_t index, int32_t count);
    // Every block counted as one line (or as the scan found), until the
    // window counts them.
    void ResetLineCounts();
    int64_t LinesBefore(int32_t index) const;
    int64_t LineTotal() const;

    // ---- the background count of the blocks not yet seen ----
    // (Re)starts the count of every block's lines and text length in the
    // view on a thread of its own. The counts are the lines of the view's
    // text without word wrap (CR LF, CR and LF end a line). Once asked, the
    // scan starts again by itself when the blocks or a rule of the views
    // change and when another file is loaded; a scan of the same view that
    // runs or ran to its end is left as it is.
    void StartScan(TViewMode view);
    struct TScanProgress {
        int64_t Done = 0;
        int64_t Total = 0;
        bool Finished = true;
    };
    TScanProgress ScanProgress() const;
    // Every block's line count and text length in the scanned view are
    // known (by the scan, or by the window for the blocks it counted).
    bool LineCountsKnown() const;
    // Cancels the scan and waits for its thread; what it counted stays.
    void StopScan();

private:
    struct TBlock {
        // Where the block's bytes stand in the source while it is not edited.
        int64_t Source = 0;
        int64_t Length = 0;
        bool Edited = false;
        std::string Bytes; // an edited block's bytes
        // What a look at the block found: its text length and lines in each
        // view (-1 unknown), whether it holds binary bytes (-1 unknown).
        mutable std::array<int64_t, 4> TextLength{-1, -1, -1, -1};
        mutable std::array<int32_t, 4> Lines{-1, -1, -1, -1};
        mutable int8_t Binary = -1;
        mutable int8_t Notation = -1;
        // Where the block stood when its dump was looked at.
        mutable int64_t DumpAddress = -1;
        // The count the window gave (-1: none).
        int32_t ShownLines = -1;
    };

    void CutSource(std::shared_ptr<const TDocumentSource> source);
    // The choice given, or what the file's first bytes suggest.
    void ChooseCodePage(std::string_view sample);
    void TakeDocument(std::string bytes);
    void ForgetViews();
    // What of a block a view needs, worked out from its bytes and kept.
    void LookAt(int32_t index, TViewMode view) const;
    // The same from what a look or the scan found before, without reading.
    bool FactsKnown(int32_t index, TViewMode view) const;
    // Whether the block is binary is known (from a look or the scan).
    bool KnownBinary(int32_t index) const;
    int64_t KnownTextLength(int32_t index, TViewMode view) const;
    int32_t KnownLines(int32_t index) const;
    const std::string& Bytes(int32_t index, std::string& buffer) const;
    void UpdateStarts() const;
    std::pair<int32_t, int64_t> PlaceOf(TViewMode view, int64_t pos) const;
    // A restarted scan with the current rules when one ran.
    void RestartScan();

    std::string FFileName;
    TCodePageId FCodePage = TCodePageId::ShiftJis;
    std::optional<TCodePageId> FCodePageChoice;
    int32_t FBCount = 0;
    int32_t FBSize = 16384;
    int64_t FBlockSize = 0;
    // The document came from a file over the large-file limit: its blocks
    // are read when needed and cut to the large-file size.
    bool FLarge = false;
    int32_t FBlockIndex = 0;
    bool FBinaryOperation = false;
    bool FDataOption = false;
    bool FModified = false;
    TDiskState FDiskState;
    std::vector<TBlock> FTable;
    mutable std::vector<int64_t> FStarts;
    mutable bool FStartsDirty = true;
    // The bytes of the unedited blocks: the open file or, for a document
    // read whole, its bytes in memory.
    std::shared_ptr<const TDocumentSource> FSource;
    // A few unedited blocks read from the file, the last read last.
    mutable std::vector<std::pair<int32_t, std::string>> FCache;
    // The scan: its thread and what it shares with it.
    std::shared_ptr<TScanState> FScan;
    std::optional<TViewMode> FScanView;
};
