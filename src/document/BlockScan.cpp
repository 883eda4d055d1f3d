#include "document/BlockScan.h"

#include "document/Document.h"
#include "platform/CodePage.h"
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

int64_t TimeOf(const struct stat& st)
{
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Reads n bytes at offset from fd, going on after short reads; the count
// read (less at the end of the file), or -1 with errno.
int64_t ReadAt(int fd, char* p, int64_t n, int64_t offset)
{
    int64_t got = 0;
    while (got < n) {
        const ssize_t k = ::pread(fd, p + got, static_cast<size_t>(n - got), static_cast<off_t>(offset + got));
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0)
            return -1;
        if (k == 0)
            break;
        got += k;
    }
    return got;
}

const char* ChangedMessage = "ファイル %s は開いた後でほかのプログラムに書き換えられたため、まだ読み込んでいない部分を読めません。"
                             "ファイルを開き直してください";

} // namespace

// ---- the source --------------------------------------------------------------------------------

TDocumentSource::TDocumentSource(std::string bytes)
    : Memory(std::move(bytes))
    , FSize(static_cast<int64_t>(Memory.size()))
{
}

TDocumentSource::TDocumentSource(std::shared_ptr<TFileStream> file)
    : File(std::move(file))
{
    struct stat st {};
    if (::fstat(File->Handle(), &st) != 0)
        throw EFOpenError(Format("ファイル %s は開けません (%s)", File->FileName().c_str(), SystemErrorText(errno).c_str()));
    FSize = st.st_size;
    FTime = TimeOf(st);
    // The blocks are cut by the bytes around their edges: reading those
    // must not read ahead through the whole file.
    (void)::posix_fadvise(File->Handle(), 0, 0, POSIX_FADV_RANDOM);
}

bool TDocumentSource::Changed() const
{
    if (!File)
        return false;
    struct stat st {};
    return ::fstat(File->Handle(), &st) != 0 || st.st_size != FSize || TimeOf(st) != FTime;
}

void TDocumentSource::CheckUnchanged() const
{
    if (Changed())
        throw EOriginalChanged(Format(ChangedMessage, File->FileName().c_str()));
}

void TDocumentSource::Read(int64_t offset, char* p, int64_t n) const
{
    if (n <= 0)
        return;
    if (offset < 0 || offset > FSize || n > FSize - offset)
        throw EReadError(Format("Illegal read of %lld bytes at %lld", static_cast<long long>(n),
                                static_cast<long long>(offset)));
    if (!File) {
        std::memcpy(p, Memory.data() + offset, static_cast<size_t>(n));
        return;
    }
    CheckUnchanged();
    const int64_t got = ReadAt(File->Handle(), p, n, offset);
    if (got < 0)
        throw EReadError(Format("ファイル %s を読めません (%s)", File->FileName().c_str(), SystemErrorText(errno).c_str()));
    if (got < n) {
        CheckUnchanged();
        throw EReadError(Format("ファイル %s を読めません (ファイルが短くなっています)", File->FileName().c_str()));
    }
}

void TDocumentSource::WillNeed(int64_t offset, int64_t n) const
{
    if (File && n > 0)
        (void)::posix_fadvise(File->Handle(), std::max<int64_t>(0, offset), n, POSIX_FADV_WILLNEED);
}

std::string TDocumentSource::Read(int64_t offset, int64_t n) const
{
    std::string bytes(static_cast<size_t>(std::max<int64_t>(n, 0)), '\0');
    Read(offset, bytes.data(), n);
    return bytes;
}

// ---- cutting -----------------------------------------------------------------------------------

int64_t CutBlockEnd(const TDocumentSource& source, int64_t start, int64_t size, TCodePageId codePage, int64_t limit)
{
    const int64_t total = limit < 0 ? source.Size() : std::min(limit, source.Size());
    const int64_t end = std::min(total, start + size);
    if (end <= start || end >= total)
        return end;
    char pair[2];
    source.Read(end - 1, pair, 2);
    const char last = pair[0], next = pair[1];
    // After a CR only an LF is taken: any other byte belongs to the next
    // block, where it may begin a character.
    if (last == '\r')
        return next == '\n' ? end + 1 : end;
    if (codePage != TCodePageId::ShiftJis) {
        // Back to a byte that cannot be inside a character (UTF-8 looks at
        // three bytes; EUC-JP pairs a run of its bytes from the run's start).
        int64_t back = 4;
        std::string window;
        for (;;) {
            const int64_t from = std::max(start, end - back);
            const int64_t to = std::min(total, end + CodePage::MaxCharLength(codePage) - 1);
            window = source.Read(from, to - from);
            const auto first = static_cast<unsigned char>(window[0]);
            if (from == start || codePage == TCodePageId::Utf8 || first < 0xA1 || first > 0xFE)
                return from + static_cast<int64_t>(CharacterEnd(window, static_cast<size_t>(end - from), codePage));
            back *= 8;
        }
    }
    const CodePage::TByteSet& lead = CodePage::LeadBytes();
    if (last == 0 || !lead[static_cast<unsigned char>(last)])
        return end;
    // The lead byte ends a character's first half unless an odd run of lead
    // bytes before it makes it a second half.
    int64_t run = 0;
    int64_t to = end - 1;
    char window[512];
    while (to > start) {
        const int64_t from = std::max(start, to - static_cast<int64_t>(sizeof window));
        source.Read(from, window, to - from);
        int64_t k = to - from;
        while (k > 0 && lead[static_cast<unsigned char>(window[k - 1])])
            --k, ++run;
        if (k > 0)
            break;
        to = from;
    }
    return run % 2 == 1 ? end : end + 1;
}

std::vector<int64_t> CutBlocks(const TDocumentSource& source, int64_t blockSize, TCodePageId codePage, int64_t from,
                               int64_t to)
{
    const int64_t total = to < 0 ? source.Size() : std::min(to, source.Size());
    const int64_t size = total - from;
    std::vector<int64_t> ends;
    if (size <= 0 || blockSize <= 0) {
        ends.push_back(total);
        return ends;
    }
    const int64_t count = size / blockSize + (size % blockSize != 0 ? 1 : 0);
    ends.reserve(static_cast<size_t>(count));
    int64_t start = from;
    // Each edge moves the next ones by a few bytes at most, so the pages
    // around the next edges are asked for ahead, all at once: a disk serves
    // them side by side rather than one after the other.
    constexpr int64_t Ahead = 256;
    const int64_t slack = CodePage::MaxCharLength(codePage) + 1;
    for (int64_t i = 0; i < count - 1; ++i) {
        if (i % Ahead == 0)
            for (int64_t k = 1; k <= Ahead && i + k < count; ++k)
                source.WillNeed(start + k * blockSize - 4096, 4096 + k * slack + 64);
        start = CutBlockEnd(source, start, blockSize, codePage, total);
        ends.push_back(start);
    }
    ends.push_back(total);
    return ends;
}

// ---- views -------------------------------------------------------------------------------------

int DumpAddressWidth(uint64_t lastLine)
{
    int width = 8;
    while (width < 16 && (lastLine >> (4 * width)) != 0)
        ++width;
    return width;
}

namespace {

uint64_t LastLineAddress(int64_t size, uint64_t address)
{
    const uint64_t first = address - address % 16;
    return size <= 0 ? address : first + (static_cast<uint64_t>(size) + address % 16 - 1) / 16 * 16;
}

} // namespace

std::string BlockDump(std::string_view bytes, uint64_t address, TCodePageId codePage)
{
    const int width = DumpAddressWidth(LastLineAddress(static_cast<int64_t>(bytes.size()), address));
    if (bytes.empty())
        return Format("%0*llX       ", width, static_cast<unsigned long long>(address));
    std::string dump = DataToDump(bytes, static_cast<uint32_t>(address), codePage);
    // Every line ends in CR LF, the last one too; outside Shift-JIS the
    // lines are not all of one length.
    if (dump.size() >= 2 && dump.compare(dump.size() - 2, 2, "\r\n") == 0)
        dump.resize(dump.size() - 2);
    if (width == 8)
        return dump;
    // The dump writes the low 32 bits of each line's address: the wider
    // column puts the whole address in their place.
    std::string wide;
    wide.reserve(dump.size() + dump.size() / 32 * static_cast<size_t>(width - 8) + 16);
    uint64_t line = address - address % 16;
    for (size_t from = 0; from < dump.size(); line += 16) {
        size_t end = dump.find("\r\n", from);
        end = end == std::string::npos ? dump.size() : end + 2;
        wide += Format("%0*llX", width, static_cast<unsigned long long>(line));
        wide.append(dump, from + 8, end - from - 8);
        from = end;
    }
    return wide;
}

int64_t BlockDumpLength(int64_t size, uint64_t address)
{
    const int width = DumpAddressWidth(LastLineAddress(size, address));
    if (size <= 0)
        return width + 7;
    const int64_t lines = BlockDumpLines(size, address);
    return lines * (DumpLineLength + width - 8) - 2;
}

int32_t BlockDumpLines(int64_t size, uint64_t address)
{
    if (size <= 0)
        return 1;
    return static_cast<int32_t>((static_cast<int64_t>(address % 16) + size + 15) / 16);
}

int32_t TextLines(std::string_view text)
{
    int64_t lines = 1;
    const char* p = text.data();
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = p[i];
        // Branch-free over the common bytes: a line feed ends a line, and a
        // CR does unless a line feed follows it.
        lines += (c == '\n') + (c == '\r' && (i + 1 == n || p[i + 1] != '\n'));
    }
    return static_cast<int32_t>(std::min<int64_t>(lines, INT32_MAX));
}

TViewFacts LookAtBlock(std::string_view bytes, const TViewRules& rules, std::string& buffer, uint64_t address)
{
    const TCodePageId cp = rules.CodePage;
    TViewFacts facts;
    facts.Binary = IsBinaryData(bytes, cp);
    // ShownAsNotation's rule, without looking twice where the data option
    // makes the notation the same as binary bytes.
    facts.Notation = rules.BinaryOperation || (rules.DataOption ? IsNotationData(bytes, true, cp) : facts.Binary);
    switch (rules.View) {
    case vmText:
        if (facts.Notation) {
            DataToNotation(bytes, rules.DataOption, buffer, cp);
            facts.Length = static_cast<int64_t>(buffer.size());
            facts.Lines = TextLines(buffer);
        } else {
            facts.Length = static_cast<int64_t>(bytes.size());
            facts.Lines = TextLines(bytes);
        }
        break;
    case vmCrystal:
        DataToCrystal(bytes, buffer, cp);
        facts.Length = static_cast<int64_t>(buffer.size());
        facts.Lines = TextLines(buffer);
        break;
    case vmBinary:
        DataToBinary(bytes, buffer, cp);
        facts.Length = static_cast<int64_t>(buffer.size());
        facts.Lines = TextLines(buffer);
        break;
    case vmDump:
        if (cp != TCodePageId::ShiftJis) {
            buffer = BlockDump(bytes, address, cp);
            facts.Length = static_cast<int64_t>(buffer.size());
            facts.Lines = TextLines(buffer);
        }
        break;
    }
    return facts;
}

// ---- the scan ----------------------------------------------------------------------------------

namespace {

int64_t TotalOf(const std::vector<TScanState::TRange>& ranges)
{
    int64_t total = 0;
    for (const TScanState::TRange& r : ranges)
        total += r.Length;
    return total;
}

// Big sequential reads: consecutive blocks of the file are read together
// up to this much.
constexpr int64_t ScanChunk = 8 << 20;

} // namespace

TScanState::TScanState(std::shared_ptr<const TDocumentSource> source, std::vector<TRange> ranges, TViewRules rules)
    : Source(std::move(source))
    , Ranges(std::move(ranges))
    , Rules(rules)
    , Slots(new TScanSlot[Ranges.size()])
    , Total(TotalOf(Ranges))
{
}

TScanState::~TScanState()
{
    Stop();
}

void TScanState::Start()
{
    FThread = std::thread([this] { Run(); });
}

void TScanState::Stop()
{
    FCancel.store(true, std::memory_order_relaxed);
    if (FThread.joinable())
        FThread.join();
}

void TScanState::Run()
{
    std::string buffer, chunk;
    int fd = -1;
    if (Source->File) {
        // A descriptor of its own for the same file, so that reading ahead
        // for the scan leaves the document's random reads alone.
        const std::string self = "/proc/self/fd/" + std::to_string(Source->File->Handle());
        fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat a {}, b {};
        if (fd >= 0 && (::fstat(fd, &a) != 0 || ::fstat(Source->File->Handle(), &b) != 0 || a.st_dev != b.st_dev ||
                        a.st_ino != b.st_ino)) {
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0)
            (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    const int readFd = fd >= 0 ? fd : (Source->File ? Source->File->Handle() : -1);
    const size_t n = Ranges.size();
    size_t i = 0;
    bool cut = false;
    while (i < n && !cut && !FCancel.load(std::memory_order_relaxed)) {
        if (Ranges[i].Skip) {
            Done.fetch_add(Ranges[i].Length, std::memory_order_relaxed);
            ++i;
            continue;
        }
        // The run of consecutive blocks read in one piece.
        size_t j = i + 1;
        int64_t length = Ranges[i].Length;
        while (j < n && !Ranges[j].Skip && Ranges[j].Source == Ranges[i].Source + length &&
               length + Ranges[j].Length <= ScanChunk)
            length += Ranges[j++].Length;
        std::string_view bytes;
        if (Source->InMemory()) {
            bytes = std::string_view(Source->Memory).substr(static_cast<size_t>(Ranges[i].Source),
                                                           static_cast<size_t>(length));
        } else {
            if (Source->Changed()) {
                SourceChanged.store(true, std::memory_order_relaxed);
                break;
            }
            chunk.resize(static_cast<size_t>(length));
            if (ReadAt(readFd, chunk.data(), length, Ranges[i].Source) != length) {
                SourceChanged.store(true, std::memory_order_relaxed);
                break;
            }
            bytes = chunk;
        }
        int64_t offset = 0;
        for (size_t k = i; k < j; ++k) {
            if (FCancel.load(std::memory_order_relaxed)) {
                cut = true;
                break;
            }
            const std::string_view block = bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(Ranges[k].Length));
            offset += Ranges[k].Length;
            const TViewFacts facts = LookAtBlock(block, Rules, buffer, static_cast<uint64_t>(Ranges[k].Address));
            TScanSlot& slot = Slots[k];
            slot.Lines.store(facts.Lines, std::memory_order_relaxed);
            slot.Binary.store(facts.Binary ? 1 : 0, std::memory_order_relaxed);
            slot.Notation.store(facts.Notation ? 1 : 0, std::memory_order_relaxed);
            slot.Length.store(facts.Length, std::memory_order_release);
            Done.fetch_add(Ranges[k].Length, std::memory_order_relaxed);
        }
        // A file changed while it was read may have given mixed bytes.
        if (!Source->InMemory() && Source->Changed()) {
            for (size_t k = i; k < j; ++k)
                Slots[k].Length.store(-1, std::memory_order_release);
            SourceChanged.store(true, std::memory_order_relaxed);
            break;
        }
        i = j;
    }
    if (fd >= 0)
        ::close(fd);
    const bool complete = i >= n && !cut && !SourceChanged.load(std::memory_order_relaxed);
    Cancelled.store(!complete, std::memory_order_relaxed);
    Finished.store(complete, std::memory_order_release);
    Stopped.store(true, std::memory_order_release);
}
