// What the document's blocks are read from, the rule that cuts them, what a
// view makes of a block's bytes, and the background scan that works that out
// for the blocks the window has not shown.
#pragma once

#include "lists/Representation.h"
#include "platform/CodePage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class TFileStream;

// The bytes of a document's unedited blocks: a regular file kept open
// read-only, or bytes held in memory. It never changes once made, so that the
// scan may read it beside the window.
struct TDocumentSource {
    // Bytes in memory.
    explicit TDocumentSource(std::string bytes);
    // An open file, read when asked; its size and time now are remembered.
    explicit TDocumentSource(std::shared_ptr<TFileStream> file);
    TDocumentSource(const TDocumentSource&) = delete;
    TDocumentSource& operator=(const TDocumentSource&) = delete;

    bool InMemory() const { return !File; }
    int64_t Size() const { return FSize; }
    // The file was written to since it was opened (its size or its time
    // of modification moved). Bytes in memory never change.
    bool Changed() const;
    // n bytes from offset on; EOriginalChanged when the file changed,
    // EReadError when it cannot be read or holds fewer bytes.
    void Read(int64_t offset, char* p, int64_t n) const;
    std::string Read(int64_t offset, int64_t n) const;
    // Raises EOriginalChanged when Changed.
    void CheckUnchanged() const;
    // Asks the system to read a range ahead, without waiting for it.
    void WillNeed(int64_t offset, int64_t n) const;

    const std::shared_ptr<TFileStream> File;
    const std::string Memory;

private:
    int64_t FSize = 0;
    int64_t FTime = 0;
};

// The end of the block that starts at start when it is cut to size bytes of
// the source: a CR LF pair or a character of the code page is not cut, the
// block takes the LF or the rest of the character then (CharacterEnd). In
// Shift-JIS the lead-byte rule is the run-time library's (StrByteType) from
// the block's start. Only the bytes around the end are read: back over the run
// of bytes that may pair, forward over what a character may still take.
// The source ends at limit for the rule when limit is 0 or more.
int64_t CutBlockEnd(const TDocumentSource& source, int64_t start, int64_t size, TCodePageId codePage,
                    int64_t limit = -1);

// The ends of the blocks of the source from `from` to `to` (-1: its end) cut
// by the rules: as many blocks of blockSize as the size needs, the last
// taking the rest.
std::vector<int64_t> CutBlocks(const TDocumentSource& source, int64_t blockSize, TCodePageId codePage,
                               int64_t from = 0, int64_t to = -1);

// The address column of a dump whose last line starts at lastLine: 8 digits,
// more beyond 4 GB.
int DumpAddressWidth(uint64_t lastLine);
// The dump of a block at its address in the document.
std::string BlockDump(std::string_view bytes, uint64_t address, TCodePageId codePage = TCodePageId::ShiftJis);
// Its length and lines, without writing it.
int64_t BlockDumpLength(int64_t size, uint64_t address);
int32_t BlockDumpLines(int64_t size, uint64_t address);

// The lines of a text as the edit control counts them without word wrap:
// CR LF, CR and LF end a line, and the text after the last end is a line.
int32_t TextLines(std::string_view text);

// What a view makes of a block.
struct TViewFacts {
    int64_t Length = 0;
    int32_t Lines = 1;
    bool Binary = false;
    bool Notation = false;
};
struct TViewRules {
    TViewMode View = vmText;
    bool BinaryOperation = false;
    bool DataOption = false;
    TCodePageId CodePage = TCodePageId::ShiftJis;
};
// buffer is working storage kept from call to call. The Dump view's length
// and lines are worked out only outside Shift-JIS, where its lines are not
// all of one length (BlockDumpLength), at the block's address.
TViewFacts LookAtBlock(std::string_view bytes, const TViewRules& rules, std::string& buffer, uint64_t address = 0);

// What the scan of one block found, published to the window's thread.
struct TScanSlot {
    std::atomic<int32_t> Lines{-1};
    std::atomic<int8_t> Binary{-1};
    std::atomic<int8_t> Notation{-1};
    // Stored last: a length of 0 or more says the others are there.
    std::atomic<int64_t> Length{-1};
};

// The background scan of the blocks of one cut of a document in one view.
// The thread reads only the source (which never changes) and the ranges it
// was given, and writes only its slots and its progress.
struct TScanState {
    struct TRange {
        int64_t Source = 0;
        int64_t Length = 0;
        int64_t Address = 0; // in the document, for the dump
        bool Skip = false; // an edited block: the window counts it
    };
    TScanState(std::shared_ptr<const TDocumentSource> source, std::vector<TRange> ranges, TViewRules rules);
    ~TScanState();
    TScanState(const TScanState&) = delete;
    TScanState& operator=(const TScanState&) = delete;

    void Start();
    // Cancels and joins.
    void Stop();

    const std::shared_ptr<const TDocumentSource> Source;
    const std::vector<TRange> Ranges;
    const TViewRules Rules;
    const std::unique_ptr<TScanSlot[]> Slots;
    const int64_t Total;
    std::atomic<int64_t> Done{0};
    // Every block counted.
    std::atomic<bool> Finished{false};
    // The thread ended before that: cancelled, or the file changed.
    std::atomic<bool> Cancelled{false};
    std::atomic<bool> Stopped{false};
    // The file changed under the scan, which stopped.
    std::atomic<bool> SourceChanged{false};

private:
    void Run();
    std::atomic<bool> FCancel{false};
    std::thread FThread;
};
