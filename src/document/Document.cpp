#include "document/Document.h"

#include "document/BlockScan.h"
#include "lists/Representation.h"
#include "platform/FileUtils.h"
#include "platform/Stream.h"
#include "platform/SysUtils.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files that give no size (those of /proc and /sys) are read to their end,
// up to this much.
constexpr int64_t UnsizedLimit = 64 << 20;

// Over this size a file is read when its blocks are needed, in blocks of
// LargeBlockSize.
constexpr int64_t LargeFileLimit = 1048576;
constexpr int32_t LargeBlockSize = 262144;

// Unedited blocks of a large file kept in memory after they were read,
// when BCount sets no bound: as much as a file of the large-file limit.
constexpr int32_t DefaultCachedBlocks = static_cast<int32_t>(LargeFileLimit / LargeBlockSize);

// The start of a file that decides its code page.
constexpr int64_t CodePageSample = 65536;

// Pieces in which a save copies the unedited bytes.
constexpr int64_t CopyChunk = 4 << 20;

// Copies length bytes of in from offset from to out at its position, by the
// kernel within the file system and passing over the holes of a sparse file
// (which stay holes). Returns how much it copied; the caller copies the rest
// itself where the kernel cannot.
int64_t CopyRange(int in, int64_t from, int64_t length, int out)
{
    const int64_t end = from + length;
    int64_t pos = from;
    while (pos < end) {
        off_t data = ::lseek(in, pos, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO)
                break;
            data = end; // the rest is one hole
        }
        data = std::min<off_t>(data, end);
        if (data > pos) {
            if (::lseek(out, data - pos, SEEK_CUR) < 0)
                break;
            pos = data;
            continue;
        }
        off_t hole = ::lseek(in, pos, SEEK_HOLE);
        hole = hole < 0 ? end : std::min<off_t>(hole, end);
        loff_t at = pos;
        while (at < hole) {
            const ssize_t n = ::copy_file_range(in, &at, out, nullptr, static_cast<size_t>(std::min<int64_t>(hole - at, CopyChunk)), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
        }
        pos = at;
        if (at < hole)
            break;
    }
    return pos - from;
}

} // namespace

TDocument::TDocument()
{
    Clear();
}

TDocument::~TDocument()
{
    StopScan();
}

void TDocument::Clear()
{
    // The view scanned stays: the next file is scanned in it as it loads.
    StopScan();
    FFileName.clear();
    FModified = false;
    FDiskState = TDiskState();
    FLarge = false;
    TakeDocument({});
}

// ---- the file ---------------------------------------------------------------------------------

int64_t TDocument::FileSizeOf(const std::string& fileName)
{
    struct stat st {};
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return st.st_size;
}

void TDocument::RememberDiskState(const std::string& fileName)
{
    if (!ReadDiskState(fileName, FDiskState))
        FDiskState = TDiskState();
}

bool TDocument::ChangedOnDisk(const std::string& fileName) const
{
    if (fileName != FileName() || FDiskState.Size < 0)
        return false;
    TDiskState now;
    return ReadDiskState(fileName, now) && !(now == FDiskState);
}

bool TDocument::OriginalChanged() const
{
    return FSource && FSource->Changed();
}

void TDocument::SetBlockIndex(int32_t index)
{
    FBlockIndex = std::clamp(index, 0, BlockCount() - 1);
}

// ---- the blocks -------------------------------------------------------------------------------

const std::string& TDocument::Bytes(int32_t index, std::string& buffer) const
{
    if (index < 0 || index >= BlockCount())
        RaiseRangeError(index, 0, BlockCount() - 1);
    const TBlock& block = FTable[static_cast<size_t>(index)];
    if (block.Edited)
        return block.Bytes;
    if (FSource->InMemory()) {
        buffer.assign(FSource->Memory, static_cast<size_t>(block.Source), static_cast<size_t>(block.Length));
        return buffer;
    }
    for (size_t k = 0; k < FCache.size(); ++k) {
        if (FCache[k].first == index) {
            // The last read goes last, where eviction comes last.
            std::rotate(FCache.begin() + static_cast<std::ptrdiff_t>(k), FCache.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                        FCache.end());
            return FCache.back().second;
        }
    }
    std::string bytes = FSource->Read(block.Source, block.Length);
    // The bound counts the edited blocks too: they take the room first.
    int32_t edited = 0;
    for (const TBlock& b : FTable)
        edited += b.Edited ? 1 : 0;
    const int32_t room = std::max(0, (FBCount >= 1 ? FBCount : DefaultCachedBlocks) - edited);
    if (room == 0) {
        buffer = std::move(bytes);
        return buffer;
    }
    while (static_cast<int32_t>(FCache.size()) >= room)
        FCache.erase(FCache.begin());
    FCache.emplace_back(index, std::move(bytes));
    return FCache.back().second;
}

std::string TDocument::BlockBytes(int32_t index) const
{
    std::string buffer;
    return Bytes(index, buffer);
}

void TDocument::UpdateStarts() const
{
    if (!FStartsDirty)
        return;
    FStarts.resize(FTable.size() + 1);
    FStarts[0] = 0;
    for (size_t i = 0; i < FTable.size(); ++i)
        FStarts[i + 1] = FStarts[i] + FTable[i].Length;
    FStartsDirty = false;
}

int64_t TDocument::BlockStart(int32_t index) const
{
    if (index < 0 || index >= BlockCount())
        RaiseRangeError(index, 0, BlockCount() - 1);
    UpdateStarts();
    return FStarts[static_cast<size_t>(index)];
}

int64_t TDocument::BlockLength(int32_t index) const
{
    if (index < 0 || index >= BlockCount())
        RaiseRangeError(index, 0, BlockCount() - 1);
    return FTable[static_cast<size_t>(index)].Length;
}

void TDocument::SetBlockBytes(int32_t index, std::string bytes)
{
    if (index < 0 || index >= BlockCount())
        RaiseRangeError(index, 0, BlockCount() - 1);
    TBlock& block = FTable[static_cast<size_t>(index)];
    block.Length = static_cast<int64_t>(bytes.size());
    block.Bytes = std::move(bytes);
    block.Edited = true;
    block.TextLength.fill(-1);
    block.Lines.fill(-1);
    block.Binary = -1;
    block.Notation = -1;
    FStartsDirty = true;
    std::erase_if(FCache, [index](const auto& cached) { return cached.first == index; });
}

void TDocument::SetBlockText(int32_t index, std::string_view text)
{
    const bool notation = ShownAsNotation(index);
    SetBlockBytes(index, TextToData(text, notation, FCodePage));
}

bool TDocument::ShownAsNotation(int32_t index) const
{
    if (FBinaryOperation)
        return true;
    LookAt(index, vmText);
    return FTable[static_cast<size_t>(index)].Notation == 1;
}

bool TDocument::IsBinaryBlock(int32_t index) const
{
    if (index < 0 || index >= BlockCount())
        RaiseRangeError(index, 0, BlockCount() - 1);
    const TBlock& b = FTable[static_cast<size_t>(index)];
    if (b.Binary < 0 && !KnownBinary(index)) {
        std::string buffer;
        b.Binary = IsBinaryData(Bytes(index, buffer), FCodePage) ? 1 : 0;
    }
    return b.Binary == 1;
}

bool TDocument::KnownBinary(int32_t index) const
{
    const TBlock& b = FTable[static_cast<size_t>(index)];
    if (b.Binary < 0 && !b.Edited && FScan &&
        FScan->Slots[static_cast<size_t>(index)].Length.load(std::memory_order_acquire) >= 0)
        b.Binary = FScan->Slots[static_cast<size_t>(index)].Binary.load(std::memory_order_relaxed);
    return b.Binary >= 0;
}

void TDocument::SetBinaryOperation(bool value)
{
    if (value == FBinaryOperation)
        return;
    FBinaryOperation = value;
    ForgetViews();
    RestartScan();
}

void TDocument::SetDataOption(bool value)
{
    if (value == FDataOption)
        return;
    FDataOption = value;
    ForgetViews();
    RestartScan();
}

void TDocument::SetCodePage(TCodePageId codePage)
{
    if (codePage == FCodePage)
        return;
    FCodePage = codePage;
    ForgetViews();
    RestartScan();
}

void TDocument::Reinterpret(TCodePageId codePage)
{
    const int64_t shownStart = BlockStart(FBlockIndex);
    StopScan();
    FCodePage = codePage;
    ForgetViews();
    if (FSource->InMemory() && !FLarge && std::none_of(FTable.begin(), FTable.end(), [](const TBlock& b) { return b.Edited; })) {
        CutSource(FSource);
    } else {
        // Each run of unedited blocks is cut again within its range of the
        // source; an edited block stays as it is.
        FCache.clear();
        std::vector<TBlock> table;
        table.reserve(FTable.size());
        for (size_t i = 0; i < FTable.size();) {
            if (FTable[i].Edited) {
                table.push_back(std::move(FTable[i++]));
                continue;
            }
            const int64_t from = FTable[i].Source;
            int64_t to = from;
            while (i < FTable.size() && !FTable[i].Edited && FTable[i].Source == to)
                to += FTable[i++].Length;
            int64_t start = from;
            for (const int64_t end : CutBlocks(*FSource, FBlockSize, FCodePage, from, to)) {
                TBlock cut;
                cut.Source = start;
                cut.Length = end - start;
                table.push_back(std::move(cut));
                start = end;
            }
        }
        FTable = std::move(table);
        FStartsDirty = true;
    }
    int32_t shown = 0;
    while (shown + 1 < BlockCount() && BlockStart(shown + 1) <= shownStart)
        ++shown;
    FBlockIndex = shown;
    RestartScan();
}

int32_t TDocument::HeldBlockCount() const
{
    if (FSource->InMemory())
        return BlockCount();
    int32_t held = static_cast<int32_t>(FCache.size());
    for (const TBlock& b : FTable)
        held += b.Edited ? 1 : 0;
    return held;
}

void TDocument::ForgetViews()
{
    for (TBlock& b : FTable) {
        b.TextLength.fill(-1);
        b.Lines.fill(-1);
        b.Binary = -1;
        b.Notation = -1;
    }
}

// ---- cutting ----------------------------------------------------------------------------------

// The blocks of a new source, cut by the rules, none of them edited.
void TDocument::CutSource(std::shared_ptr<const TDocumentSource> source)
{
    StopScan();
    FCache.clear();
    FSource = std::move(source);
    std::vector<int64_t> ends;
    if (FLarge)
        FBlockSize = LargeBlockSize;
    else if (FBCount == 0)
        FBlockSize = FSource->Size();
    else
        FBlockSize = std::max(1, FBSize);
    // 0 asks for one block with everything; below -1 only a hand-edited
    // settings file can ask, and it is taken as -1.
    if (!FLarge && FBCount == 0) {
        if (FSource->Size() > INT32_MAX - 8)
            throw Exception(Format("Illegal data size %lld", static_cast<long long>(FSource->Size())));
        ends.push_back(FSource->Size());
    } else {
        ends = CutBlocks(*FSource, FBlockSize, FCodePage);
    }
    FTable.assign(ends.size(), TBlock());
    int64_t start = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        FTable[i].Source = start;
        FTable[i].Length = ends[i] - start;
        start = ends[i];
    }
    FStartsDirty = true;
    FBlockIndex = 0;
    RestartScan();
}

void TDocument::TakeDocument(std::string bytes)
{
    CutSource(std::make_shared<const TDocumentSource>(std::move(bytes)));
}

// ---- loading ----------------------------------------------------------------------------------

void TDocument::LoadBlocks(TStream& stream)
{
    stream.SetPosition(0);
    std::string bytes;
    char chunk[1 << 16];
    for (;;) {
        const int64_t n = stream.Read(chunk, sizeof chunk);
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    FLarge = false;
    TakeDocument(std::move(bytes));
}

void TDocument::LoadFile(const std::string& fileName)
{
    if (FileSizeOf(fileName) < 0)
        return;
    LoadSource(fileName);
    RememberDiskState(fileName);
}

void TDocument::LoadSource(const std::string& source)
{
    std::shared_ptr<TFileStream> file = OpenRegularFile(source);
    struct stat st {};
    if (::fstat(file->Handle(), &st) != 0)
        throw EFOpenError(Format("ファイル %s は開けません (%s)", source.c_str(), SystemErrorText(errno).c_str()));
    if (st.st_size > LargeFileLimit) {
        // Read when needed: the file stays open, and only the bytes around
        // the block edges are read now, in the code page that decides them.
        auto opened = std::make_shared<const TDocumentSource>(std::move(file));
        FLarge = true;
        ChooseCodePage(opened->Read(0, std::min<int64_t>(opened->Size(), CodePageSample)));
        CutSource(std::move(opened));
        return;
    }
    std::string bytes;
    if (st.st_size > 0) {
        // Such a file is read whole; some say they are longer than what they
        // hold (those of /sys), which is what they are.
        bytes = ReadFileBytes(*file);
    } else {
        // A file that gives no size may wait for data that may never come
        // (/proc/kmsg): what it holds now is its content.
        const int fd = file->Handle();
        const int flags = ::fcntl(fd, F_GETFL);
        (void)::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        char chunk[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (n < 0 && errno == EAGAIN))
                break;
            if (n < 0)
                throw EFOpenError(Format("ファイル %s は開けません (%s)", source.c_str(), SystemErrorText(errno).c_str()));
            bytes.append(chunk, static_cast<size_t>(n));
            if (static_cast<int64_t>(bytes.size()) > UnsizedLimit)
                throw EFOpenError(Format("ファイル %s は開けません (大きさを示さないファイルで、%lld MB を超えています)",
                                         source.c_str(), static_cast<long long>(UnsizedLimit >> 20)));
        }
        (void)::fcntl(fd, F_SETFL, flags);
    }
    FLarge = static_cast<int64_t>(bytes.size()) > LargeFileLimit;
    ChooseCodePage(std::string_view(bytes).substr(0, CodePageSample));
    TakeDocument(std::move(bytes));
}

void TDocument::ChooseCodePage(std::string_view sample)
{
    const TCodePageId chosen = FCodePageChoice ? *FCodePageChoice : CodePage::Detect(sample);
    if (chosen != FCodePage) {
        StopScan();
        FCodePage = chosen;
        ForgetViews();
    }
}

void TDocument::SplitAgain(int32_t index)
{
    if (FSource->InMemory() && !FLarge) {
        // A document read whole is cut again from its bytes.
        std::string all;
        all.reserve(static_cast<size_t>(DocumentSize()));
        for (int32_t i = 0; i < BlockCount(); ++i)
            all += BlockBytes(i);
        TakeDocument(std::move(all));
        SetBlockIndex(index);
        return;
    }
    // The unedited blocks of a large document keep their edges; an edited
    // block is cut again by itself.
    StopScan();
    FCache.clear();
    std::vector<TBlock> table;
    table.reserve(FTable.size());
    int32_t shown = index;
    for (int32_t i = 0; i < BlockCount(); ++i) {
        TBlock& block = FTable[static_cast<size_t>(i)];
        if (!block.Edited || block.Length <= FBlockSize) {
            table.push_back(std::move(block));
            continue;
        }
        const TDocumentSource piece(std::move(block.Bytes));
        const std::vector<int64_t> ends = CutBlocks(piece, FBlockSize, FCodePage);
        if (i < index)
            shown += static_cast<int32_t>(ends.size()) - 1;
        int64_t start = 0;
        for (const int64_t end : ends) {
            TBlock cut;
            cut.Edited = true;
            cut.Bytes = piece.Memory.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
            cut.Length = end - start;
            table.push_back(std::move(cut));
            start = end;
        }
    }
    FTable = std::move(table);
    FStartsDirty = true;
    SetBlockIndex(shown);
    RestartScan();
}

// ---- committing -------------------------------------------------------------------------------

TCommitResult TDocument::CommitText(TViewMode view, const std::string& text,
                                    const std::function<bool(int64_t place, TBrokenText kind)>& storeBroken)
{
    bool broken = false;
    if (view == vmText) {
        if (ShownAsNotation(FBlockIndex)) {
            TNotationReading reading = TextToDataKeeping(text, FCodePage);
            if (reading.Broken >= 0) {
                if (!storeBroken(reading.Broken, TBrokenText::Notation))
                    return TCommitResult::Declined;
                broken = true;
            }
            SetBlockBytes(FBlockIndex, std::move(reading.Bytes));
        } else {
            SetBlockText(FBlockIndex, text);
        }
    } else if (view == vmDump) {
        const int64_t stop = DumpStopOffset(text);
        if (stop >= 0) {
            if (!storeBroken(stop, TBrokenText::Dump))
                return TCommitResult::Declined;
            broken = true;
        }
        SetBlockBytes(FBlockIndex, DumpToData(text));
    } else {
        return TCommitResult::Nothing;
    }
    FModified = true;
    return broken ? TCommitResult::StoredAsRead : TCommitResult::Stored;
}

// ---- saving -----------------------------------------------------------------------------------

void TDocument::WriteDocument(TStream& stream)
{
    auto* file = dynamic_cast<TFileStream*>(&stream);
    std::string chunk;
    for (int32_t i = 0; i < BlockCount();) {
        const TBlock& block = FTable[static_cast<size_t>(i)];
        if (block.Edited || FSource->InMemory()) {
            if (block.Edited)
                stream.WriteBuffer(block.Bytes);
            else
                stream.WriteBuffer(std::string_view(FSource->Memory).substr(static_cast<size_t>(block.Source),
                                                                            static_cast<size_t>(block.Length)));
            ++i;
            continue;
        }
        // A run of unedited blocks is one range of the file.
        int64_t from = block.Source;
        int64_t length = 0;
        while (i < BlockCount() && !FTable[static_cast<size_t>(i)].Edited &&
               FTable[static_cast<size_t>(i)].Source == from + length)
            length += FTable[static_cast<size_t>(i++)].Length;
        FSource->CheckUnchanged();
        if (file != nullptr) {
            const int64_t copied = CopyRange(FSource->File->Handle(), from, length, file->Handle());
            from += copied;
            length -= copied;
        }
        while (length > 0) {
            const int64_t n = std::min(length, CopyChunk);
            chunk.resize(static_cast<size_t>(n));
            FSource->Read(from, chunk.data(), n);
            stream.WriteBuffer(chunk.data(), n);
            from += n;
            length -= n;
        }
        // The bytes copied must be those the document was opened with.
        FSource->CheckUnchanged();
    }
    if (file != nullptr) {
        // A hole at the end was passed over: the file takes its length.
        const off_t end = ::lseek(file->Handle(), 0, SEEK_CUR);
        struct stat st {};
        if (end > 0 && ::fstat(file->Handle(), &st) == 0 && st.st_size < end && ::ftruncate(file->Handle(), end) != 0)
            throw EWriteError(Format("ファイル %s に書き込めません (%s)", file->FileName().c_str(),
                                     SystemErrorText(errno).c_str()));
    }
}

void TDocument::SaveFile(const std::string& fileName)
{
    SaveFileSafely(fileName, [this](TStream& stream) { WriteDocument(stream); });
}

void TDocument::Save(const std::string& fileName)
{
    SaveFile(fileName);
    RememberDiskState(fileName);
    if (FSource->InMemory()) {
        // The saved bytes, all in memory already, stay the document's.
        if (std::any_of(FTable.begin(), FTable.end(), [](const TBlock& b) { return b.Edited; })) {
            StopScan();
            std::string all;
            all.reserve(static_cast<size_t>(DocumentSize()));
            for (int32_t i = 0; i < BlockCount(); ++i)
                all += BlockBytes(i);
            auto source = std::make_shared<const TDocumentSource>(std::move(all));
            UpdateStarts();
            for (size_t i = 0; i < FTable.size(); ++i) {
                FTable[i].Source = FStarts[i];
                FTable[i].Edited = false;
                std::string().swap(FTable[i].Bytes);
            }
            FSource = std::move(source);
            RestartScan();
        }
        return;
    }
    // The saved file becomes the source: every block maps onto it where
    // the save put it, and nothing edited is held any more.
    std::shared_ptr<const TDocumentSource> saved;
    try {
        saved = std::make_shared<const TDocumentSource>(std::shared_ptr<TFileStream>(OpenRegularFile(fileName)));
    } catch (const Exception&) {
        // A file the user may write but not read: the edited blocks stay
        // held and the old file stays the source of the others.
        return;
    }
    if (saved->Size() != DocumentSize())
        return;
    StopScan();
    FCache.clear();
    UpdateStarts();
    for (size_t i = 0; i < FTable.size(); ++i) {
        FTable[i].Source = FStarts[i];
        FTable[i].Edited = false;
        std::string().swap(FTable[i].Bytes);
    }
    FSource = std::move(saved);
    RestartScan();
}

int64_t TDocument::DocumentSize() const
{
    UpdateStarts();
    return FStarts.back();
}

bool TDocument::HasBinaryBlock() const
{
    for (int32_t i = 0; i < BlockCount(); ++i) {
        const TBlock& b = FTable[static_cast<size_t>(i)];
        // Of a file read when needed only the shown block and those looked
        // at or scanned so far count: reading all of it here would stop the
        // window.
        const bool known = KnownBinary(i);
        if (known ? b.Binary == 1
                  : (b.Edited || FSource->InMemory() || i == FBlockIndex) && IsBinaryBlock(i))
            return true;
    }
    return false;
}

// ---- views and positions ----------------------------------------------------------------------

bool TDocument::FactsKnown(int32_t index, TViewMode view) const
{
    const TBlock& b = FTable[static_cast<size_t>(index)];
    const size_t v = static_cast<size_t>(view);
    // The Shift-JIS dump has lines of 78 bytes: its length needs no look.
    const bool counted = view == vmDump && FCodePage == TCodePageId::ShiftJis;
    const int64_t address = view == vmDump ? BlockStart(index) : 0;
    if (b.Binary >= 0 && (counted || (b.TextLength[v] >= 0 && (view != vmDump || b.DumpAddress == address))))
        return true;
    // What the scan found serves as well, a dump if the block has not moved.
    if (b.Edited || !FScan || FScanView != view)
        return false;
    const TScanSlot& slot = FScan->Slots[static_cast<size_t>(index)];
    const int64_t length = slot.Length.load(std::memory_order_acquire);
    if (length < 0 || (view == vmDump && FScan->Ranges[static_cast<size_t>(index)].Address != address))
        return false;
    if (!counted) {
        b.TextLength[v] = length;
        b.Lines[v] = slot.Lines.load(std::memory_order_relaxed);
        b.DumpAddress = view == vmDump ? address : b.DumpAddress;
    }
    b.Binary = slot.Binary.load(std::memory_order_relaxed);
    b.Notation = slot.Notation.load(std::memory_order_relaxed);
    return true;
}

void TDocument::LookAt(int32_t index, TViewMode view) const
{
    if (index < 0 || index >= BlockCount())
        RaiseRangeError(index, 0, BlockCount() - 1);
    if (FactsKnown(index, view))
        return;
    const TBlock& b = FTable[static_cast<size_t>(index)];
    std::string buffer, work;
    const std::string& bytes = Bytes(index, buffer);
    const uint64_t address = static_cast<uint64_t>(BlockStart(index));
    const TViewFacts facts =
        LookAtBlock(bytes, TViewRules{view, FBinaryOperation, FDataOption, FCodePage}, work, address);
    b.Binary = facts.Binary ? 1 : 0;
    b.Notation = facts.Notation ? 1 : 0;
    if (view != vmDump || FCodePage != TCodePageId::ShiftJis) {
        const size_t v = static_cast<size_t>(view);
        b.TextLength[v] = facts.Length;
        b.Lines[v] = facts.Lines;
        if (view == vmDump)
            b.DumpAddress = static_cast<int64_t>(address);
    }
}

std::string TDocument::BlockText(int32_t index, TViewMode view) const
{
    // Asked before the bytes are: a look may read the block again, and the
    // bytes may stand in the cache of blocks read.
    const bool notation = view == vmText && ShownAsNotation(index);
    std::string buffer;
    const std::string& bytes = Bytes(index, buffer);
    switch (view) {
    case vmCrystal:
        return DataToCrystal(bytes, FCodePage);
    case vmDump:
        return BlockDump(bytes, static_cast<uint64_t>(BlockStart(index)), FCodePage);
    case vmBinary:
        return DataToBinary(bytes, FCodePage);
    case vmText:
        break;
    }
    if (notation) {
        std::string text;
        DataToNotation(bytes, FDataOption, text, FCodePage);
        return text;
    }
    return bytes;
}

int64_t TDocument::KnownTextLength(int32_t index, TViewMode view) const
{
    if (view == vmDump && FCodePage == TCodePageId::ShiftJis)
        return BlockDumpLength(BlockLength(index), static_cast<uint64_t>(BlockStart(index)));
    LookAt(index, view);
    return FTable[static_cast<size_t>(index)].TextLength[static_cast<size_t>(view)];
}

int64_t TDocument::BlockTextLength(int32_t index, TViewMode view) const
{
    return KnownTextLength(index, view);
}

int64_t TDocument::ToDocumentPos(TViewMode view, int64_t pos, int64_t shownLength) const
{
    int64_t result = std::clamp<int64_t>(pos, 0, std::max<int64_t>(0, shownLength - 1));
    for (int32_t i = 0; i < FBlockIndex; ++i)
        result += KnownTextLength(i, view);
    return result;
}

int64_t TDocument::DocumentTextLength(TViewMode view) const
{
    int64_t total = 0;
    for (int32_t i = 0; i < BlockCount(); ++i)
        total += KnownTextLength(i, view);
    return total;
}

int64_t TDocument::FirstBlockTextLength(TViewMode view) const
{
    return KnownTextLength(0, view);
}

// The block a document position falls in and the position within it; a
// position past the end is the last character.
std::pair<int32_t, int64_t> TDocument::PlaceOf(TViewMode view, int64_t pos) const
{
    int64_t q = std::clamp<int64_t>(pos, 0, std::max<int64_t>(0, DocumentTextLength(view) - 1));
    int32_t block = 0;
    int64_t position = 0;
    for (int32_t i = 0; i < BlockCount() && q >= 0; ++i) {
        block = i;
        position = q;
        q -= KnownTextLength(i, view);
    }
    return {block, position};
}

int64_t TDocument::ToBlockPos(TViewMode view, int64_t pos) const
{
    return PlaceOf(view, pos).second;
}

int32_t TDocument::BlockOfPos(TViewMode view, int64_t pos) const
{
    return PlaceOf(view, pos).first;
}

// ---- line counts ------------------------------------------------------------------------------

int32_t TDocument::KnownLines(int32_t index) const
{
    const TBlock& b = FTable[static_cast<size_t>(index)];
    if (b.ShownLines >= 0)
        return b.ShownLines;
    if (!FScanView)
        return 1;
    const TViewMode view = *FScanView;
    // A dump line is 16 bytes in every code page.
    if (view == vmDump)
        return BlockDumpLines(b.Length, static_cast<uint64_t>(BlockStart(index)));
    if (b.Edited) {
        // Held: counted here at once.
        LookAt(index, view);
    } else if (!FactsKnown(index, view)) {
        return 1;
    }
    return b.Lines[static_cast<size_t>(view)];
}

std::vector<int32_t> TDocument::LineCounts() const
{
    std::vector<int32_t> counts(FTable.size());
    for (int32_t i = 0; i < BlockCount(); ++i)
        counts[static_cast<size_t>(i)] = KnownLines(i);
    return counts;
}

void TDocument::SetLineCount(int32_t index, int32_t count)
{
    if (index < 0 || index >= BlockCount())
        return;
    FTable[static_cast<size_t>(index)].ShownLines = count;
}

void TDocument::ResetLineCounts()
{
    for (TBlock& b : FTable)
        b.ShownLines = -1;
}

int64_t TDocument::LinesBefore(int32_t index) const
{
    int64_t lines = 0;
    for (int32_t i = 0; i < index && i < BlockCount(); ++i)
        lines += KnownLines(i);
    return lines;
}

int64_t TDocument::LineTotal() const
{
    return LinesBefore(BlockCount());
}

// ---- the scan ---------------------------------------------------------------------------------

void TDocument::StartScan(TViewMode view)
{
    if (FScan && FScanView == view && !FScan->Cancelled.load(std::memory_order_relaxed))
        return;
    FScanView = view;
    RestartScan();
}

void TDocument::RestartScan()
{
    StopScan();
    FScan.reset();
    if (!FScanView || !FSource)
        return;
    std::vector<TScanState::TRange> ranges(FTable.size());
    UpdateStarts();
    for (size_t i = 0; i < FTable.size(); ++i)
        ranges[i] = {FTable[i].Source, FTable[i].Length, FStarts[i], FTable[i].Edited};
    FScan = std::make_shared<TScanState>(FSource, std::move(ranges),
                                         TViewRules{*FScanView, FBinaryOperation, FDataOption, FCodePage});
    FScan->Start();
}

TDocument::TScanProgress TDocument::ScanProgress() const
{
    if (!FScan)
        return {0, DocumentSize(), !FScanView};
    return {FScan->Done.load(std::memory_order_relaxed), FScan->Total,
            FScan->Finished.load(std::memory_order_acquire)};
}

bool TDocument::LineCountsKnown() const
{
    if (!FScanView)
        return false;
    for (int32_t i = 0; i < BlockCount(); ++i) {
        if (FTable[static_cast<size_t>(i)].Edited)
            LookAt(i, *FScanView); // held: counted here at once
        else if (!FactsKnown(i, *FScanView))
            return false;
    }
    return true;
}

void TDocument::StopScan()
{
    if (FScan)
        FScan->Stop();
}
