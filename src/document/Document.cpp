#include "document/Document.h"

#include "lists/Representation.h"
#include "platform/FileUtils.h"
#include "platform/Stream.h"
#include "platform/SysUtils.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files that give no size (those of /proc and /sys) are read to their end,
// up to this much.
constexpr int64_t UnsizedLimit = 64 << 20;

// Over this size a file is held in part, in blocks of LargeBlockSize.
constexpr int64_t LargeFileLimit = 1048576;
constexpr int32_t LargeBlockSize = 262144;

} // namespace

TDocument::TDocument()
{
    // Dump views of a block start at its address in the whole document.
    FBlocks.SetBlockOption(true);
    Clear();
}

TDocument::~TDocument() = default;

void TDocument::Clear()
{
    FBlocks.Clear();
    FBlockIndex = FBlocks.AddText("", "");
    FBlockCount = 1;
    FLineCounts.assign(1, 1);
    FBlocks.SetTagStr("");
    FModified = false;
    FWholeFile = true;
    FLoadedEnd = 0;
    FDroppedTail.clear();
    FDiskState = TDiskState();
    FOriginal.reset();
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

void TDocument::SetBlockIndex(int32_t index)
{
    FBlockIndex = std::clamp(index, 0, FBlockCount - 1);
}

std::string TDocument::BlockBytes(int32_t index) const
{
    TInfoBlock block;
    std::string bytes;
    FBlocks.GetCopy(index, block, bytes);
    return bytes;
}

int64_t TDocument::BlockStart(int32_t index) const
{
    return FBlocks.GetOffset(index);
}

int64_t TDocument::BlockLength(int32_t index) const
{
    TInfoBlock block;
    FBlocks.GetItem(index, block);
    return block.Size;
}

void TDocument::SetBlockBytes(int32_t index, std::string bytes)
{
    FBlocks.Replace(index, TInfoBlock{bytes.data(), static_cast<int32_t>(bytes.size()), {}});
}

void TDocument::SetBlockText(int32_t index, std::string_view text)
{
    FBlocks.SetItemText(index, text);
}

bool TDocument::ShownAsNotation(int32_t index) const
{
    return FBlocks.ShownAsNotation(index);
}

bool TDocument::IsBinaryBlock(int32_t index) const
{
    return FBlocks.IsBinary(index);
}

bool TDocument::BinaryOperation() const
{
    return FBlocks.BinaryOperation();
}

void TDocument::SetBinaryOperation(bool value)
{
    FBlocks.SetBinaryOperation(value);
}

bool TDocument::DataOption() const
{
    return FBlocks.DataOption();
}

void TDocument::SetDataOption(bool value)
{
    FBlocks.SetDataOption(value);
}

int32_t TDocument::HeldBlockCount() const
{
    return FBlockCount;
}

void TDocument::StartScan(TViewMode) {}

TDocument::TScanProgress TDocument::ScanProgress() const
{
    return {DocumentSize(), DocumentSize(), true};
}

bool TDocument::LineCountsKnown() const
{
    return true;
}

void TDocument::StopScan() {}

// ---- loading ----------------------------------------------------------------------------------

void TDocument::LoadBlocks(TStream& stream)
{
    stream.SetPosition(0);
    const int64_t size = stream.Size();
    FBlocks.Clear();
    FLoadedEnd = 0;
    if (size == 0) {
        FBlocks.AddText("", "");
        FBlockCount = 1;
        FBlockIndex = 0;
        ResetLineCounts();
        return;
    }
    FBlockCount = FBCount;
    FBlockSize = FBSize;
    FBlockIndex = 0;
    const int64_t quotient = size / FBSize + (size % FBSize != 0 ? 1 : 0);
    if (FBCount == 0) {
        FBlockCount = 1;
        if (size > INT32_MAX - 8)
            throw Exception(Format("Illegal data size %lld", static_cast<long long>(size)));
        FBlockSize = static_cast<int32_t>(size);
    } else if (FBCount < 0) {
        // Below -1 only a hand-edited settings file can ask; it is taken as -1.
        FBlockCount = static_cast<int32_t>(quotient);
    } else {
        FBlockCount = static_cast<int32_t>(std::min<int64_t>(quotient, FBCount));
    }
    std::string buffer;
    for (int32_t i = 0; i < FBlockCount; ++i) {
        buffer.assign(static_cast<size_t>(FBlockSize) + 4, '\0');
        int64_t k = stream.Read(buffer.data(), FBlockSize);
        if (i < FBlockCount - 1 && k > 0) {
            const std::string_view read(buffer.data(), static_cast<size_t>(k));
            // A block never ends between the two bytes of a CR LF pair or of
            // a double-byte character. After a CR only an LF is taken: any
            // other byte belongs to the next block, where it may be the lead
            // byte of a character.
            if (buffer[static_cast<size_t>(k) - 1] == '\r') {
                if (stream.Read(buffer.data() + k, 1) == 1) {
                    if (buffer[static_cast<size_t>(k)] == '\n')
                        ++k;
                    else
                        stream.SetPosition(stream.Position() - 1);
                    buffer[static_cast<size_t>(k)] = '\0';
                }
            } else if (StrByteType(read, k - 1) == mbLeadByte) {
                k += stream.Read(buffer.data() + k, 1);
            }
        }
        FBlocks.Add(TInfoBlock{buffer.data(), static_cast<int32_t>(k), std::to_string(i)});
    }
    FLoadedEnd = stream.Position();
    ResetLineCounts();
}

void TDocument::LoadFile(const std::string& fileName)
{
    FWholeFile = true;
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
    int64_t size = st.st_size;
    // Such a file may not even seek to its end.
    const bool sized = size > 0;
    std::string unsized;
    if (!sized) {
        // Some of them wait for data that may never come (/proc/kmsg): what
        // they hold now is their content.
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
            unsized.append(chunk, static_cast<size_t>(n));
            if (static_cast<int64_t>(unsized.size()) > UnsizedLimit)
                throw EFOpenError(Format("ファイル %s は開けません (大きさを示さないファイルで、%lld MB を超えています)",
                                         source.c_str(), static_cast<long long>(UnsizedLimit >> 20)));
        }
        (void)::fcntl(fd, F_SETFL, flags);
        size = static_cast<int64_t>(unsized.size());
    }
    if (size > LargeFileLimit) {
        FBSize = LargeBlockSize;
        FBCount = static_cast<int32_t>(LargeFileLimit / LargeBlockSize);
    }
    FWholeFile = true;
    if (!sized) {
        // Read once only: what the blocks do not take is kept in memory.
        TMemoryStream whole(std::move(unsized));
        LoadBlocks(whole);
        FDroppedTail = whole.Bytes().substr(static_cast<size_t>(FLoadedEnd));
        FLoadedEnd = 0;
        FWholeFile = FDroppedTail.empty();
    } else {
        LoadBlocks(*file);
        FDroppedTail.clear();
        // Some files say they are longer than what they hold.
        char more = 0;
        if (FBlocks.Size() < size && file->Read(&more, 1) > 0)
            FWholeFile = false;
    }
    FOriginal = std::move(file);
}

void TDocument::SplitAgain(int32_t index)
{
    TMemoryStream stream;
    stream.WriteBuffer(FBlocks.Data(), FBlocks.Size());
    stream.WriteBuffer(FDroppedTail);
    const int64_t loadedEnd = FLoadedEnd;
    LoadBlocks(stream);
    FLoadedEnd = loadedEnd;
    FDroppedTail = stream.Bytes().substr(static_cast<size_t>(FBlocks.Size()));
    if (!FDroppedTail.empty())
        FWholeFile = false;
    SetBlockIndex(index);
}

// ---- committing -------------------------------------------------------------------------------

TCommitResult TDocument::CommitText(TViewMode view, const std::string& text,
                                    const std::function<bool(int64_t place, TBrokenText kind)>& storeBroken)
{
    bool broken = false;
    if (view == vmText) {
        if (FBlocks.ShownAsNotation(FBlockIndex)) {
            const TNotationReading reading = TextToDataKeeping(text);
            if (reading.Broken >= 0) {
                if (!storeBroken(reading.Broken, TBrokenText::Notation))
                    return TCommitResult::Declined;
                broken = true;
            }
            FBlocks.Replace(FBlockIndex,
                            TInfoBlock{reading.Bytes.data(), static_cast<int32_t>(reading.Bytes.size()), {}});
        } else {
            FBlocks.SetItemText(FBlockIndex, text);
        }
    } else if (view == vmDump) {
        const int64_t stop = DumpStopOffset(text);
        if (stop >= 0) {
            if (!storeBroken(stop, TBrokenText::Dump))
                return TCommitResult::Declined;
            broken = true;
        }
        FBlocks.SetItemDump(FBlockIndex, text);
    } else {
        return TCommitResult::Nothing;
    }
    FModified = true;
    return broken ? TCommitResult::StoredAsRead : TCommitResult::Stored;
}

// ---- saving -----------------------------------------------------------------------------------

// What the blocks do not hold comes after them: bytes a re-split dropped,
// and the part of a partly loaded file that was never read, taken from that
// file. So a partly loaded document is never shortened by saving.
void TDocument::WriteDocument(TStream& stream)
{
    stream.WriteBuffer(FBlocks.Data(), FBlocks.Size());
    if (FWholeFile)
        return;
    stream.WriteBuffer(FDroppedTail);
    const std::string& source = FileName();
    if (source.empty() || FLoadedEnd <= 0)
        return;
    const std::shared_ptr<TFileStream> original = FOriginal ? FOriginal : std::make_shared<TFileStream>(source);
    original->SetPosition(FLoadedEnd);
    char chunk[1 << 16];
    for (;;) {
        const int64_t n = original->Read(chunk, sizeof chunk);
        if (n <= 0)
            break;
        stream.WriteBuffer(chunk, n);
    }
}

void TDocument::SaveFile(const std::string& fileName)
{
    SaveFileSafely(fileName, [this](TStream& stream) { WriteDocument(stream); });
}

void TDocument::Save(const std::string& fileName)
{
    SaveFile(fileName);
    // The saved file (the document's file from now on, also after Save As)
    // holds what the blocks do not right after them: the next save takes it
    // from there, whatever size the blocks have by then.
    if (!FWholeFile) {
        FLoadedEnd = FBlocks.Size();
        FDroppedTail.clear();
    }
    RememberDiskState(fileName);
    try {
        FOriginal = OpenRegularFile(fileName);
    } catch (const Exception&) {
        // A file the user may write but not read: the next save of a partly
        // loaded document reports it.
        FOriginal.reset();
    }
}

int64_t TDocument::DocumentSize() const
{
    int64_t size = FBlocks.Size();
    if (FWholeFile)
        return size;
    size += static_cast<int64_t>(FDroppedTail.size());
    struct stat st {};
    // The part never read stays in the file, from where the loaded bytes end.
    if (!FileName().empty() && FLoadedEnd > 0 && FOriginal && ::fstat(FOriginal->Handle(), &st) == 0 &&
        st.st_size > FLoadedEnd)
        size += st.st_size - FLoadedEnd;
    return size;
}

bool TDocument::HasBinaryBlock() const
{
    for (int32_t i = 0; i < FBlockCount; ++i)
        if (FBlocks.IsBinary(i))
            return true;
    return false;
}

// ---- views and positions ----------------------------------------------------------------------

std::string TDocument::BlockText(int32_t index, TViewMode view) const
{
    switch (view) {
    case vmCrystal:
        return FBlocks.GetItemCrystal(index);
    case vmDump:
        return FBlocks.GetItemDump(index);
    case vmBinary:
        return FBlocks.GetItemBinary(index);
    case vmText:
        break;
    }
    return FBlocks.GetItemText(index);
}

int64_t TDocument::ToDocumentPos(TViewMode view, int64_t pos, int64_t shownLength) const
{
    int64_t result = std::clamp<int64_t>(pos, 0, std::max<int64_t>(0, shownLength - 1));
    for (int32_t i = 0; i < FBlockIndex; ++i)
        result += static_cast<int64_t>(BlockText(i, view).size());
    return result;
}

int64_t TDocument::DocumentTextLength(TViewMode view) const
{
    int64_t total = 0;
    for (int32_t i = 0; i < FBlockCount; ++i)
        total += static_cast<int64_t>(BlockText(i, view).size());
    return total;
}

int64_t TDocument::FirstBlockTextLength(TViewMode view) const
{
    return static_cast<int64_t>(BlockText(0, view).size());
}

// The block a document position falls in and the position within it; a
// position past the end is the last character.
std::pair<int32_t, int64_t> TDocument::PlaceOf(TViewMode view, int64_t pos) const
{
    int64_t q = std::clamp<int64_t>(pos, 0, std::max<int64_t>(0, DocumentTextLength(view) - 1));
    int32_t block = 0;
    int64_t position = 0;
    for (int32_t i = 0; i < FBlockCount && q >= 0; ++i) {
        block = i;
        position = q;
        q -= static_cast<int64_t>(BlockText(i, view).size());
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

void TDocument::SetLineCount(int32_t index, int32_t count)
{
    if (index < 0 || index >= static_cast<int32_t>(FLineCounts.size()))
        return;
    FLineCounts[static_cast<size_t>(index)] = count;
}

void TDocument::ResetLineCounts()
{
    FLineCounts.assign(static_cast<size_t>(FBlockCount), 1);
}

int64_t TDocument::LinesBefore(int32_t index) const
{
    int64_t lines = 0;
    for (int32_t i = 0; i < index && i < static_cast<int32_t>(FLineCounts.size()); ++i)
        lines += FLineCounts[static_cast<size_t>(i)];
    return lines;
}

int64_t TDocument::LineTotal() const
{
    return std::accumulate(FLineCounts.begin(), FLineCounts.end(), int64_t{0});
}
