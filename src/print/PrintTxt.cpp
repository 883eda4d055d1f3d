#include "print/PrintTxt.h"

#include "lists/Representation.h"
#include "platform/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The widest character of the code pages; a row that cannot hold it takes nothing.
std::string_view Kanji(TCodePageId cp)
{
    switch (cp) {
    case TCodePageId::Utf8:
        return "\xE6\xBC\xA2"; // 漢
    case TCodePageId::EucJp:
        return "\xB4\xC1";
    case TCodePageId::ShiftJis:
        break;
    }
    return "\x8A\xBF";
}

// The first length bytes of text or fewer, so that no character of the code
// page is cut: a character that begins before length and ends after it is
// left out. A byte of no character counts alone.
size_t WholeCharacters(std::string_view text, size_t length, TCodePageId cp)
{
    if (length == 0)
        return 0;
    if (cp == TCodePageId::ShiftJis)
        return DataByteType(text, static_cast<int64_t>(length) - 1) == mbLeadByte ? length - 1 : length;
    // The walk starts where a character is known to start: in UTF-8 any
    // byte that is no continuation byte (no valid character holds one inside
    // it), so only the last few bytes are walked; in EUC-JP the text's start.
    size_t pos = 0;
    const size_t longest = static_cast<size_t>(CodePage::MaxCharLength(cp));
    if (cp == TCodePageId::Utf8 && length > longest) {
        pos = length - longest;
        while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
            --pos;
    }
    const auto* d = reinterpret_cast<const unsigned char*>(text.data());
    auto euc = [d](size_t at) { return d[at] >= 0xA1 && d[at] != 0xFF; };
    while (pos < length) {
        // A1..FE A1..FE is always one EUC-JP character, known without the full rule.
        const size_t step = cp == TCodePageId::EucJp && pos + 1 < text.size() && euc(pos) && euc(pos + 1)
                                ? 2
                                : static_cast<size_t>(std::max(1, CodePage::CharLength(cp, text, pos)));
        if (pos + step > length)
            return pos;
        pos += step;
    }
    return length;
}

bool RowArgumentsValid(int32_t TabSize, int32_t LineNumber)
{
    return TabSize >= 0 && TabSize <= MaxTabSize && LineNumber >= -MaxLineNumber && LineNumber <= MaxLineNumber;
}

// What a row measures: the tab-expanded first bytes of its text.
struct TRowFit {
    TPrintCanvas& Canvas;
    std::string_view Text;
    int32_t Avail;
    int32_t TabSize;
};

// A prefix that ends inside a character (on the lead byte of a double-byte
// character in Shift-JIS) is measured without it. The cut bytes would
// otherwise be measured as characters of their own, the missing-glyph box, which in a proportional font is wider than
// many a whole character: the widths would no longer grow with the prefix,
// and the bisection would break the row early.
bool Fits(const TRowFit& row, size_t length)
{
    length = WholeCharacters(row.Text, length, row.Canvas.CodePage());
    return row.Canvas.TextWidth(ExpandTabs(row.Text.substr(0, length), row.TabSize, row.Canvas.CodePage())) <=
           row.Avail;
}

// The bytes of the current line that fit, given that the first hi + 1 do
// not: lo stays a length that fits (its first byte is taken to fit, as the
// row was found wide enough for the widest character).
size_t Bisect(const TRowFit& row, size_t hi)
{
    size_t lo = 0;
    while (hi > lo + 1) {
        const size_t mid = (lo + hi) / 2;
        if (Fits(row, mid + 1))
            lo = mid;
        else
            hi = mid;
    }
    return lo + 1;
}

// Whole lines that fit take one measurement. A longer line is looked at
// through a window that doubles while it still fits, so no row measures or
// scans more than about twice the bytes it takes.
size_t FitLength(const TRowFit& row, size_t window)
{
    size_t limit = std::max<size_t>(window, 1);
    for (;;) {
        const size_t n = static_cast<size_t>(LineLength(row.Text.substr(0, limit)));
        if (n < limit || limit >= row.Text.size())
            return n == 0 || Fits(row, n) ? n : Bisect(row, n - 1);
        if (!Fits(row, limit))
            return Bisect(row, limit - 1);
        limit *= 2;
    }
}

// The bytes a row with avail pixels could hold if every character were as
// narrow as half the widest one, doubled: the first window of Fit.
size_t FirstWindow(int32_t avail, int32_t kanjiWidth)
{
    const int32_t half = std::max(1, kanjiWidth / 2);
    return 2 * (static_cast<size_t>(avail / half) + 1);
}

size_t TakeLineBreak(std::string_view text, size_t consumed)
{
    if (consumed < text.size() && text[consumed] == '\r') {
        ++consumed;
        if (consumed < text.size() && text[consumed] == '\n')
            ++consumed;
    } else if (consumed < text.size() && text[consumed] == '\n') {
        ++consumed;
    }
    return consumed;
}

TRect Moved(TRect r, int32_t dx, int32_t dy)
{
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
    return r;
}

int32_t Scaled(int32_t dpi, int32_t margin)
{
    return static_cast<int32_t>(static_cast<int64_t>(dpi) * margin / 100);
}

void DrawItems(TPrintCanvas& canvas, const TSheetSource& sheet, int32_t first, int32_t from, int32_t to)
{
    if ((sheet.PrintOption & (poFileName | poDateTime | poPageNumber)) == 0)
        return;
    const TPaperInfo& info = sheet.Info;
    const TSheetGeometry& g = sheet.Geometry;
    canvas.SetFont(sheet.OptionFont);
    const int32_t h = canvas.TextHeight();
    const int32_t y = (g.T - info.OffsetTop - h) / 2;
    if ((sheet.PrintOption & poFileName) != 0 && y >= 0)
        canvas.TextOut(g.L - info.OffsetLeft, y, sheet.FileName);
    if ((sheet.PrintOption & poDateTime) != 0 && y >= 0)
        canvas.TextOut(info.PaperWidth - info.OffsetLeft - g.R - canvas.TextWidth(sheet.TimeStamp), y,
                       sheet.TimeStamp);
    const int32_t y0 = (g.B - info.OffsetBottom - h) / 2;
    if ((sheet.PrintOption & poPageNumber) == 0 || y0 < 0)
        return;
    const int32_t step = g.W + g.PartitionGap;
    int32_t left = g.L - info.OffsetLeft + step * (from - first);
    for (int32_t i = from; i <= to; ++i, left += step) {
        const QString number = QStringLiteral("-%1-").arg(i);
        canvas.TextOut(left + (g.W - canvas.TextWidth(number)) / 2, y0 + info.PaperHeight - info.OffsetTop - g.B,
                       number);
    }
}

// A text not held by the source: the caller's bytes, as one part.
class TViewText final : public TPrintText {
public:
    explicit TViewText(std::string_view Text) : FText(Text) {}
    int64_t PartCount() const override { return FText.empty() ? 0 : 1; }
    std::string Part(int64_t) const override { return std::string(FText); }

private:
    std::string_view FText;
};

// What a page can look at beyond the bytes it takes: a row measures up to
// twice what it takes or its first window, and looks a character and a line
// break further; the widest row's first window bounds them all.
size_t LookAhead(TPrintCanvas& canvas, const TRect& rect)
{
    const int64_t width = std::clamp<int64_t>(static_cast<int64_t>(rect.Right) - rect.Left + 1, 0, INT32_MAX);
    return FirstWindow(static_cast<int32_t>(width), canvas.TextWidth(Kanji(canvas.CodePage()))) + 16;
}

// The pages from Offset; a page measured over bytes that stop short of what
// it could have looked at is measured again over more, so a part's end never
// ends a row.
TPageTable LayOutFrom(TPrintCanvas& canvas, TTextReader& text, const TRect& rect, int32_t lineNumber,
                      int32_t tabSize, int32_t toPage, int64_t offset, int64_t line, bool& stoppedAtToPage)
{
    TPageTable table;
    table.PageStart.clear();
    table.PageLine.clear();
    const size_t lookAhead = LookAhead(canvas, rect);
    size_t want = std::max<size_t>(size_t{1} << 16, 2 * lookAhead);
    stoppedAtToPage = false;
    for (;;) {
        if (toPage > 0 && static_cast<int32_t>(table.PageStart.size()) == toPage) {
            stoppedAtToPage = true;
            break;
        }
        std::string_view page = text.Read(offset, want);
        if (page.empty())
            break;
        table.PageStart.push_back(offset);
        table.PageLine.push_back(line);
        TTextUsed used;
        for (;;) {
            DrawTextBlock(canvas, page, rect, used, true, line, lineNumber, tabSize);
            if (page.size() < want || page.size() >= 2 * static_cast<size_t>(used.Chars) + lookAhead)
                break;
            want *= 2;
            page = text.Read(offset, want);
        }
        line += used.Rows;
        if (used.Chars == 0)
            break;
        offset += used.Chars;
    }
    table.PageStart.push_back(offset);
    table.PageLine.push_back(line);
    return table;
}

// What both print routines were given, checked.
struct TPrintJob {
    const TPrintText* Text = nullptr;
    QString FileName;
    QFont Font;
    QFont OptionFont;
    int32_t TabSize, LineNumber, LeftMargin, RightMargin, TopMargin, BottomMargin;
    int32_t Partition, PartitionGap, PrintOption;
    int32_t FromPage = 1;
    int32_t ToPage = 0; // 0: all pages
    int32_t Copies = 1;
    TPrintProgress Progress;

    bool Valid() const
    {
        return Copies >= 1 && Copies <= MaxCopies && RowArgumentsValid(TabSize, LineNumber) && Partition >= 1 &&
               Partition <= MaxPartition && PartitionGap >= 0 && PartitionGap <= MaxPartitionGap && FromPage >= 1 &&
               (ToPage == 0 || ToPage >= FromPage);
    }
};

void NewPage(QPrinter& printer)
{
    if (!printer.newPage())
        throw Exception("The printer refused a new page");
}

QString PrinterTitle(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : printer.printerName();
}

// Sheets are sent collated: sheets 1..n of a copy, then the next copy.
void SendSheets(QPrinter& printer, const TSheetSource& source, const TPrintJob& job, int64_t sheets)
{
    const int64_t parts = source.Text->PartCount();
    const int64_t total = static_cast<int64_t>(job.Copies) * sheets;
    const int32_t p = job.Partition;
    const int32_t s = job.FromPage - (job.FromPage - 1) % p;
    printer.setDocName(source.FileName);
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(Format("Cannot start the print job on \"%s\"", PrinterTitle(printer).toLocal8Bit().constData()));
    try {
        for (int32_t copy = 1; copy <= job.Copies; ++copy) {
            for (int64_t k = 1; k <= sheets; ++k) {
                const int64_t start = k == 1 ? job.FromPage : (k - 1) * p + s;
                DrawSheet(painter, source, static_cast<int32_t>(std::min<int64_t>(start, INT32_MAX)));
                const int64_t sent = (copy - 1) * sheets + k;
                if (job.Progress && !job.Progress(parts + parts * sent / total, 2 * parts))
                    throw EAbort();
                if (k < sheets)
                    NewPage(printer);
            }
            if (copy < job.Copies)
                NewPage(printer);
        }
    } catch (const EAbort&) {
        printer.abort();
        painter.end();
        // What was written of a cancelled job is no document.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
        throw;
    } catch (...) {
        printer.abort();
        painter.end();
        throw;
    }
    painter.end();
    if (printer.printerState() == QPrinter::Error)
        throw Exception(Format("The print job on \"%s\" failed", PrinterTitle(printer).toLocal8Bit().constData()));
}

// The sheets from the one that holds FromPage to the one that holds the last
// page laid out: a range never goes past the text.
int64_t SheetsOf(const TPrintJob& job, int32_t pageCount)
{
    const int64_t p = job.Partition;
    if (job.ToPage == 0)
        return (pageCount + p - 1) / p;
    const int64_t s = job.FromPage - (job.FromPage - 1) % p;
    return (std::min(job.ToPage, pageCount) - s + 1 + p - 1) / p;
}

// The layout of a job on the printer's paper; EPageTooSmall when a page
// cannot take the text.
TPageTable LayOut(const TPrintJob& job, TTextReader& text, const TPaperInfo& info, const TSheetGeometry& geometry)
{
    TPrintCanvas measure(info.LogPixelsY);
    measure.SetFont(job.Font);
    measure.SetCodePage(job.Text->CodePage());
    const TRect rect = geometry.LayoutRect();
    if (job.Progress)
        text.OnPart = [&job](int64_t seen, int64_t count) { return job.Progress(seen, 2 * count); };
    TPageTable pages = LayoutPages(measure, text, rect, job.LineNumber, job.TabSize, job.ToPage);
    text.OnPart = nullptr;
    const std::string shortfall = LayoutShortfall(measure, text, rect, job.LineNumber, pages);
    if (!shortfall.empty())
        throw EPageTooSmall(shortfall);
    return pages;
}

// Lays the text out, prints it and returns the pages laid out.
int32_t Print(QPrinter& printer, const TPrintJob& job)
{
    TSheetSource source;
    source.TimeStamp = DateTimeText(QDateTime::currentDateTime());
    source.Info = GetPaperInfo(printer);
    source.Geometry = SheetGeometry(source.Info, job.LeftMargin, job.RightMargin, job.TopMargin, job.BottomMargin,
                                    job.Partition, job.PartitionGap);
    TTextReader text(*job.Text);
    const TPageTable pages = LayOut(job, text, source.Info, source.Geometry);
    if (pages.PageCount() == 0 || job.FromPage > pages.PageCount())
        return 0;
    source.Text = &text;
    source.CodePage = job.Text->CodePage();
    source.Pages = &pages;
    source.PageCount = pages.PageCount();
    source.Font = job.Font;
    source.OptionFont = job.OptionFont;
    source.TabSize = job.TabSize;
    source.LineNumber = job.LineNumber;
    source.PrintOption = job.PrintOption;
    source.FileName = NamePart(job.FileName);
    SendSheets(printer, source, job, SheetsOf(job, pages.PageCount()));
    return pages.PageCount();
}

} // namespace

TTextReader::TTextReader(const TPrintText& Text) : FText(Text), FPartCount(std::max<int64_t>(0, Text.PartCount())) {}

void TTextReader::Append()
{
    const std::string part = FText.Part(FNextPart);
    if (FNextPart == PartsSeen()) {
        FStarts.push_back(FStarts.back() + static_cast<int64_t>(part.size()));
        if (OnPart && !OnPart(PartsSeen(), FPartCount))
            throw EAbort();
    }
    FBuffer += part;
    ++FNextPart;
}

// Starts the buffer at the part that holds Offset, reading the parts not
// seen yet on the way there.
void TTextReader::Seek(int64_t Offset)
{
    const auto after = std::upper_bound(FStarts.begin(), FStarts.end(), Offset);
    FFirstPart = FNextPart = static_cast<int64_t>(after - FStarts.begin()) - 1;
    FBufferStart = FStarts[static_cast<size_t>(FNextPart)];
    FBuffer.clear();
    while (FNextPart < FPartCount) {
        Append();
        if (FBufferStart + static_cast<int64_t>(FBuffer.size()) > Offset)
            return;
        FFirstPart = FNextPart;
        FBufferStart += static_cast<int64_t>(FBuffer.size());
        FBuffer.clear();
    }
}

std::string_view TTextReader::Read(int64_t Offset, size_t Length)
{
    Offset = std::max<int64_t>(Offset, 0);
    if (Offset < FBufferStart || Offset > FBufferStart + static_cast<int64_t>(FBuffer.size()))
        Seek(Offset);
    // Whole parts before Offset go; the part that holds it stays whole, so a
    // text held as one part is never copied again.
    int64_t first = FFirstPart;
    while (first + 1 < FNextPart && FStarts[static_cast<size_t>(first + 1)] <= Offset)
        ++first;
    if (first != FFirstPart) {
        FBuffer.erase(0, static_cast<size_t>(FStarts[static_cast<size_t>(first)] - FBufferStart));
        FBufferStart = FStarts[static_cast<size_t>(first)];
        FFirstPart = first;
    }
    const size_t at = static_cast<size_t>(std::min<int64_t>(Offset - FBufferStart, static_cast<int64_t>(FBuffer.size())));
    while (FBuffer.size() - at < Length && FNextPart < FPartCount)
        Append();
    return std::string_view(FBuffer).substr(at, Length);
}

std::string LineNumberText(int64_t LineNo, int32_t LineNumber)
{
    const int64_t d = LineNumber < 0 ? -static_cast<int64_t>(LineNumber) : LineNumber;
    if (d == 0 || d > MaxLineNumber)
        return std::string();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%*lld: ", static_cast<int>(d), static_cast<long long>(LineNo));
    std::string s(buffer);
    const size_t keep = static_cast<size_t>(d) + 2;
    if (s.size() > keep)
        s.erase(0, s.size() - keep);
    if (LineNumber < 0)
        for (size_t i = 0; i < static_cast<size_t>(d) && s[i] == ' '; ++i)
            s[i] = '0';
    return s;
}

std::string ExpandTabs(std::string_view S, int32_t TabSize, TCodePageId cp)
{
    std::string out;
    out.reserve(S.size());
    size_t from = 0;
    // The column reached: in Shift-JIS the bytes, a double-byte character's
    // two bytes its two columns; in the other code pages the characters'
    // cells, a wide character two and a byte of no character one.
    size_t column = 0;
    for (;;) {
        const size_t tab = S.find('\t', from);
        const std::string_view run = S.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from);
        out.append(run);
        if (tab == std::string_view::npos)
            return out;
        if (cp == TCodePageId::ShiftJis) {
            column = out.size();
        } else {
            for (size_t i = 0; i < run.size();) {
                const int length = CodePage::CharLength(cp, run, i);
                if (length <= 1) {
                    ++column;
                    ++i;
                    continue;
                }
                column += static_cast<size_t>(
                    CodePage::CellWidth(CodePage::Decode(cp, run.substr(i, static_cast<size_t>(length)))));
                i += static_cast<size_t>(length);
            }
        }
        if (TabSize > 0) {
            const size_t blanks = tab + 1 == S.size() ? 1 : TabSize - column % static_cast<size_t>(TabSize);
            out.append(blanks, ' ');
            column += blanks;
        }
        from = tab + 1;
    }
}

int32_t LineLength(std::string_view P)
{
    size_t n = 0;
    while (n < P.size() && P[n] != '\0' && P[n] != '\r' && P[n] != '\n')
        ++n;
    return static_cast<int32_t>(n);
}

int32_t DrawTextRow(TPrintCanvas& Canvas, std::string_view Text, const TRect& Rect, bool MeasureOnly,
                    int64_t LineNo, int32_t LineNumber, int32_t TabSize, int32_t Row)
{
    if (Text.empty() || !RowArgumentsValid(TabSize, LineNumber))
        return 0;
    const std::string prefix = LineNumberText(LineNo, LineNumber);
    const int64_t avail = static_cast<int64_t>(Rect.Right) - Rect.Left + 1 - Canvas.TextWidth(prefix);
    const TCodePageId cp = Canvas.CodePage();
    const int32_t kanjiWidth = Canvas.TextWidth(Kanji(cp));
    if (kanjiWidth > avail)
        return 0;
    const int64_t h = Canvas.TextHeight();
    const int64_t y = (static_cast<int64_t>(Row) - 1) * h;
    if (y < 0 || y + h - 1 > Rect.Bottom)
        return 0;
    const int32_t width = static_cast<int32_t>(std::min<int64_t>(avail, INT32_MAX));
    int64_t lo = static_cast<int64_t>(FitLength(TRowFit{Canvas, Text, width, TabSize}, FirstWindow(width, kanjiWidth))) - 1;
    const size_t taken = WholeCharacters(Text, static_cast<size_t>(lo + 1), cp);
    if (!MeasureOnly)
        Canvas.TextOut(Rect.Left, static_cast<int32_t>(Rect.Top + y),
                       prefix + ExpandTabs(Text.substr(0, taken), TabSize, cp));
    return static_cast<int32_t>(TakeLineBreak(Text, taken));
}

void DrawTextBlock(TPrintCanvas& Canvas, std::string_view Text, const TRect& Rect, TTextUsed& Used, bool MeasureOnly,
                   int64_t FirstLine, int32_t LineNumber, int32_t TabSize)
{
    Used = TTextUsed();
    if (Text.empty() || !RowArgumentsValid(TabSize, LineNumber))
        return;
    const int32_t h = Canvas.TextHeight();
    if (h <= 0)
        return;
    const int64_t rows = (static_cast<int64_t>(Rect.Bottom) - Rect.Top + 1) / h;
    int64_t line = FirstLine;
    for (int64_t r = 1; r <= rows; ++r) {
        const int32_t n = DrawTextRow(Canvas, Text, Rect, MeasureOnly, line, LineNumber, TabSize, static_cast<int32_t>(r));
        if (n == 0)
            return;
        Used.Chars += n;
        ++Used.Rows;
        ++line;
        Text.remove_prefix(static_cast<size_t>(n));
        if (Text.empty())
            return;
    }
}

int32_t ClampMargin(int32_t Margin, int32_t LogPixels, int32_t Strip)
{
    if (LogPixels <= 0)
        return Margin;
    // Rounded up, as the paper information's minimum margins are, so that
    // the text never starts inside the strip and the preview, which clamps
    // to those minimums, places it where the printer does.
    if (Scaled(LogPixels, Margin) < Strip) {
        const int64_t scaled = static_cast<int64_t>(Strip) * 100;
        return static_cast<int32_t>(scaled / LogPixels + (scaled % LogPixels != 0 ? 1 : 0));
    }
    return Margin > MaxMargin ? MaxMargin : Margin;
}

TRect TSheetGeometry::FirstColumn(const TPaperInfo& Info) const
{
    return Moved(LayoutRect(), L - Info.OffsetLeft, T - Info.OffsetTop);
}

TSheetGeometry SheetGeometry(const TPaperInfo& Info, int32_t LeftMargin, int32_t RightMargin, int32_t TopMargin,
                             int32_t BottomMargin, int32_t Partition, int32_t PartitionGap)
{
    TSheetGeometry g;
    g.L = Scaled(Info.LogPixelsX, ClampMargin(LeftMargin, Info.LogPixelsX, Info.OffsetLeft));
    g.R = Scaled(Info.LogPixelsX, ClampMargin(RightMargin, Info.LogPixelsX, Info.OffsetRight));
    g.T = Scaled(Info.LogPixelsY, ClampMargin(TopMargin, Info.LogPixelsY, Info.OffsetTop));
    g.B = Scaled(Info.LogPixelsY, ClampMargin(BottomMargin, Info.LogPixelsY, Info.OffsetBottom));
    g.Partition = std::max(1, Partition);
    g.PartitionGap = PartitionGap;
    g.W = static_cast<int32_t>(
        (static_cast<int64_t>(Info.PaperWidth) - g.L - g.R - static_cast<int64_t>(g.Partition - 1) * PartitionGap) /
        g.Partition);
    g.H = Info.PaperHeight - g.T - g.B;
    return g;
}

TPageTable LayoutPages(TPrintCanvas& Canvas, std::string_view Text, const TRect& Rect, int32_t LineNumber,
                       int32_t TabSize, int32_t ToPage)
{
    const TViewText whole(Text);
    TTextReader reader(whole);
    bool stoppedAtToPage = false;
    TPageTable table = LayOutFrom(Canvas, reader, Rect, LineNumber, TabSize, ToPage, 0, 1, stoppedAtToPage);
    // A range's last page table entry holds the text's end unless the range
    // stopped the pass, as the print dialog's page range reads it.
    if (ToPage > 0 && !stoppedAtToPage)
        table.PageStart.back() = static_cast<int64_t>(Text.size());
    return table;
}

TPageTable LayoutPages(TPrintCanvas& Canvas, TTextReader& Text, const TRect& Rect, int32_t LineNumber,
                       int32_t TabSize, int32_t ToPage, int64_t Offset, int64_t FirstLine)
{
    bool stoppedAtToPage = false;
    return LayOutFrom(Canvas, Text, Rect, LineNumber, TabSize, ToPage, Offset, FirstLine, stoppedAtToPage);
}

std::string LayoutShortfall(TPrintCanvas& Canvas, std::string_view Text, const TRect& Rect, int32_t LineNumber,
                            const TPageTable& Pages)
{
    const TViewText whole(Text);
    TTextReader reader(whole);
    return LayoutShortfall(Canvas, reader, Rect, LineNumber, Pages);
}

std::string LayoutShortfall(TPrintCanvas& Canvas, TTextReader& Text, const TRect& Rect, int32_t LineNumber,
                            const TPageTable& Pages)
{
    // A page that took no row took no byte: the pass stopped at its start.
    const int32_t n = Pages.PageCount();
    if (n == 0 || Pages.PageLine[static_cast<size_t>(n - 1)] != Pages.PageLine[static_cast<size_t>(n)])
        return std::string();
    const int64_t at = Pages.PageStart[static_cast<size_t>(n - 1)];
    // The character that did not fit: at most a character's bytes are looked at.
    const std::string_view rest = at < 0 ? std::string_view() : Text.Read(at, 4);
    if (rest.empty() || rest[0] == '\0')
        return std::string();
    const int64_t height = static_cast<int64_t>(Rect.Bottom) - Rect.Top + 1;
    const int32_t row = Canvas.TextHeight();
    if (row <= 0 || height / row <= 0)
        return Format("1段の高さ (%lld ピクセル) が 1行 (%d ピクセル) に足りないため、印刷できません。\n"
                      "上下の余白を小さくするか、フォントを小さくしてください。",
                      static_cast<long long>(std::max<int64_t>(height, 0)), row);
    const int64_t width = static_cast<int64_t>(Rect.Right) - Rect.Left + 1;
    const int32_t label = Canvas.TextWidth(LineNumberText(Pages.PageLine[static_cast<size_t>(n - 1)], LineNumber));
    // A character wider than "漢" (a few in fonts without Japanese glyphs)
    // can be what did not fit.
    const TCodePageId cp = Canvas.CodePage();
    const size_t first = cp == TCodePageId::ShiftJis ? (DataByteType(rest, 0) == mbLeadByte ? 2 : 1)
                                                     : static_cast<size_t>(std::max(1, CodePage::CharLength(cp, rest, 0)));
    const int32_t character = std::max(Canvas.TextWidth(Kanji(cp)), Canvas.TextWidth(rest.substr(0, first)));
    const std::string need = label > 0 ? Format("、行番号 (%d ピクセル) と 1文字 (%d ピクセル)", label, character)
                                       : Format(" 1文字 (%d ピクセル)", character);
    return Format("1段の幅 (%lld ピクセル) が%s に足りないため、印刷できません。\n"
                  "段組印刷の段数、各段の間隔、左右の余白、行番号の桁数を減らすか、フォントを小さくしてください。",
                  static_cast<long long>(std::max<int64_t>(width, 0)), need.c_str());
}

void DrawSheet(QPainter& Painter, const TSheetSource& Sheet, int32_t StartPage)
{
    if (Sheet.Pages == nullptr || Sheet.Text == nullptr)
        return;
    const int32_t count = std::min(Sheet.PageCount, Sheet.Pages->PageCount());
    if (StartPage < 1 || StartPage > count)
        return;
    const TSheetGeometry& g = Sheet.Geometry;
    const int32_t first = StartPage - (StartPage - 1) % g.Partition;
    const int32_t last = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(first) + g.Partition - 1, count));
    const int32_t step = g.W + g.PartitionGap;

    Painter.save();
    Painter.setPen(Qt::black);
    TPrintCanvas canvas(Sheet.Info.LogPixelsY, &Painter);
    canvas.SetFont(Sheet.Font);
    canvas.SetCodePage(Sheet.CodePage);
    TRect column = Moved(g.FirstColumn(Sheet.Info), step * (StartPage - first), 0);
    for (int32_t i = StartPage; i <= last; ++i, column = Moved(column, step, 0)) {
        const int64_t begin = Sheet.Pages->PageStart[static_cast<size_t>(i - 1)];
        const int64_t end = Sheet.Pages->PageStart[static_cast<size_t>(i)];
        TTextUsed used;
        DrawTextBlock(canvas, Sheet.Text->Read(begin, static_cast<size_t>(end - begin)), column,
                      used, false, Sheet.Pages->PageLine[static_cast<size_t>(i - 1)], Sheet.LineNumber, Sheet.TabSize);
    }
    DrawItems(canvas, Sheet, first, StartPage, last);
    Painter.restore();
}

QString DateTimeText(const QDateTime& When)
{
    return QString::fromStdString(DateTimeToStr(static_cast<std::time_t>(When.toSecsSinceEpoch())));
}

QString NamePart(const QString& FileName)
{
    return QFileInfo(FileName).fileName();
}

int32_t CountPages(const QPrinter& Printer, std::string_view Text, const QFont& Font, int32_t TabSize,
                   int32_t LineNumber, int32_t LeftMargin, int32_t RightMargin, int32_t TopMargin,
                   int32_t BottomMargin, int32_t Partition, int32_t PartitionGap)
{
    return CountPages(Printer, TViewText(Text), Font, TabSize, LineNumber, LeftMargin, RightMargin, TopMargin,
                      BottomMargin, Partition, PartitionGap);
}

int32_t CountPages(const QPrinter& Printer, const TPrintText& Text, const QFont& Font, int32_t TabSize,
                   int32_t LineNumber, int32_t LeftMargin, int32_t RightMargin, int32_t TopMargin,
                   int32_t BottomMargin, int32_t Partition, int32_t PartitionGap, const TPrintProgress& Progress)
{
    const TPrintJob job{&Text,      QString(),   Font,      Font,         TabSize,   LineNumber,
                  LeftMargin, RightMargin, TopMargin, BottomMargin, Partition, PartitionGap,
                  0,          1,           0,         1,         Progress};
    if (!job.Valid())
        return 0;
    const TPaperInfo info = GetPaperInfo(Printer);
    TTextReader text(Text);
    return LayOut(job, text, info,
                  SheetGeometry(info, LeftMargin, RightMargin, TopMargin, BottomMargin, Partition, PartitionGap))
        .PageCount();
}

int32_t PrintText(QPrinter& Printer, std::string_view Text, const QString& FileName, const QFont& Font,
                  int32_t TabSize, int32_t LineNumber, int32_t LeftMargin, int32_t RightMargin, int32_t TopMargin,
                  int32_t BottomMargin, int32_t Partition, int32_t PartitionGap, int32_t PrintOption,
                  const QFont& OptionFont, int32_t Copies)
{
    return PrintText(Printer, TViewText(Text), FileName, Font, TabSize, LineNumber, LeftMargin, RightMargin, TopMargin,
                     BottomMargin, Partition, PartitionGap, PrintOption, OptionFont, Copies);
}

int32_t PrintText(QPrinter& Printer, const TPrintText& Text, const QString& FileName, const QFont& Font,
                  int32_t TabSize, int32_t LineNumber, int32_t LeftMargin, int32_t RightMargin, int32_t TopMargin,
                  int32_t BottomMargin, int32_t Partition, int32_t PartitionGap, int32_t PrintOption,
                  const QFont& OptionFont, int32_t Copies, const TPrintProgress& Progress)
{
    const TPrintJob job{&Text,        FileName,    Font,        OptionFont,   TabSize,   LineNumber,
                  LeftMargin,   RightMargin, TopMargin,   BottomMargin, Partition, PartitionGap,
                  PrintOption,  1,           0,           Copies,       Progress};
    return job.Valid() ? Print(Printer, job) : 0;
}

int32_t PrintTextRange(QPrinter& Printer, std::string_view Text, const QString& FileName, const QFont& Font,
                       int32_t TabSize, int32_t LineNumber, int32_t LeftMargin, int32_t RightMargin,
                       int32_t TopMargin, int32_t BottomMargin, int32_t Partition, int32_t PartitionGap,
                       int32_t PrintOption, const QFont& OptionFont, int32_t FromPage, int32_t ToPage,
                       int32_t Copies)
{
    return PrintTextRange(Printer, TViewText(Text), FileName, Font, TabSize, LineNumber, LeftMargin, RightMargin,
                          TopMargin, BottomMargin, Partition, PartitionGap, PrintOption, OptionFont, FromPage, ToPage,
                          Copies);
}

int32_t PrintTextRange(QPrinter& Printer, const TPrintText& Text, const QString& FileName, const QFont& Font,
                       int32_t TabSize, int32_t LineNumber, int32_t LeftMargin, int32_t RightMargin,
                       int32_t TopMargin, int32_t BottomMargin, int32_t Partition, int32_t PartitionGap,
                       int32_t PrintOption, const QFont& OptionFont, int32_t FromPage, int32_t ToPage,
                       int32_t Copies, const TPrintProgress& Progress)
{
    const TPrintJob job{&Text,       FileName,    Font,      OptionFont,   TabSize,   LineNumber,
                  LeftMargin,  RightMargin, TopMargin, BottomMargin, Partition, PartitionGap,
                  PrintOption, FromPage,    ToPage,    Copies,       Progress};
    if (!job.Valid() || ToPage < 1)
        return 0;
    const int32_t pages = Print(Printer, job);
    return pages == 0 ? 0 : std::max(0, pages - FromPage + 1);
}
