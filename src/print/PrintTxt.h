// Direct printing of a Shift-JIS text: rows, pages and sheets for a printer,
// and the routines that measure and draw them. No state is kept between
// calls; the preview lays out and draws with the same routines, so a previewed
// sheet and a printed one cannot differ.
//
// Words: a row is one printed line (a long text line wraps into several rows,
// each with its own line number), a page is one column of rows, a sheet is one
// side of paper with Partition pages side by side, PartitionGap printer pixels
// apart. Lengths on the printer are printer pixels; margins are hundredths of
// an inch from the paper's edge; texts are byte strings, a double-byte
// character two bytes, and "characters" count bytes.
#pragma once

#include "platform/Printer.h"
#include "platform/SysUtils.h"

#include <QDateTime>
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QPrinter;

// The platform's rectangle: Right and Bottom are the last pixel's coordinate
// plus one, and the routines count them in (a rectangle (0, 0, W, H) offers
// W + 1 pixels of width to a row).
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

struct TTextUsed {
    int32_t Chars = 0;
    int32_t Rows = 0;
};

constexpr int32_t MaxTabSize = 32;
constexpr int32_t MaxLineNumber = 8;
constexpr int32_t MaxPartition = 256;
constexpr int32_t MaxPartitionGap = 1024;
constexpr int32_t MaxCopies = 1000;
constexpr int32_t MaxMargin = 300;

enum TPrintOptionBit : int32_t { poFileName = 1, poDateTime = 2, poPageNumber = 4 };

// The line-number prefix of a row: LineNo right-aligned in |LineNumber|
// columns (only its low digits when longer) and ": "; zero-padded when
// LineNumber is negative; empty for 0 or |LineNumber| > 8.
std::string LineNumberText(int64_t LineNo, int32_t LineNumber);
// Tabs to blanks on a grid of TabSize columns counted from the start of S: in
// Shift-JIS the bytes, in the other code pages the characters' cells (a wide
// character two); a tab that ends S is one blank; TabSize 0 (or below) drops
// tabs.
std::string ExpandTabs(std::string_view S, int32_t TabSize, TCodePageId cp = TCodePageId::ShiftJis);
// Bytes before the first NUL, CR or LF.
int32_t LineLength(std::string_view P);

// Draws (or, with MeasureOnly, only measures) row Row (1-based) of Rect with
// the start of Text: the line-number prefix and as many bytes of the current
// line as fit, never half a double-byte character; a line break right after
// them is consumed too. Returns the bytes consumed, 0 when nothing fits or an
// argument is out of range. The row break is found by bisection over the
// measured width of the tab-expanded prefix, a prefix that ends inside a
// double-byte character measured without that character, so that the row
// takes the longest run of whole characters that fits, in any font; a line
// longer than a row is measured only over a window twice as long as the row
// can hold, so a 1 MB line costs what its rows cost.
int32_t DrawTextRow(TPrintCanvas& Canvas, std::string_view Text, const TRect& Rect, bool MeasureOnly,
                    int64_t LineNo, int32_t LineNumber, int32_t TabSize, int32_t Row);
// Fills the rows of Rect from the start of Text, numbering them from FirstLine.
void DrawTextBlock(TPrintCanvas& Canvas, std::string_view Text, const TRect& Rect, TTextUsed& Used,
                   bool MeasureOnly, int64_t FirstLine, int32_t LineNumber, int32_t TabSize);

// A margin below the printer's unprintable strip is raised to the strip (in
// hundredths of an inch, rounded up: the paper information's minimum), one
// above 300 lowered to 300.
int32_t ClampMargin(int32_t Margin, int32_t LogPixels, int32_t Strip);

// The margins after clamping and where the pages of a sheet stand.
struct TSheetGeometry {
    int32_t L = 0, R = 0, T = 0, B = 0; // margins in printer pixels
    int32_t W = 0, H = 0;                // size of one page
    int32_t Partition = 1;
    int32_t PartitionGap = 0;
    // The rectangle a page is laid out in.
    TRect LayoutRect() const { return {0, 0, W, H}; }
    // The first column of a sheet in printer coordinates, whose origin is the
    // corner of the printable area.
    TRect FirstColumn(const TPaperInfo& Info) const;
};

TSheetGeometry SheetGeometry(const TPaperInfo& Info, int32_t LeftMargin, int32_t RightMargin, int32_t TopMargin,
                             int32_t BottomMargin, int32_t Partition, int32_t PartitionGap);

// A text given in parts, in order: the parts joined are the text. A text far
// larger than memory (a whole document of a big file) is laid out and printed
// from such a source holding only the parts a page spans.
class TPrintText {
public:
    virtual ~TPrintText() = default;
    virtual int64_t PartCount() const = 0;
    virtual std::string Part(int64_t Index) const = 0;
    // The code page the text's bytes are in.
    virtual TCodePageId CodePage() const { return TCodePageId::ShiftJis; }
};

// A text held whole, as one part.
class TStringText final : public TPrintText {
public:
    explicit TStringText(std::string Text, TCodePageId CodePage = TCodePageId::ShiftJis)
        : FText(std::move(Text)), FCodePage(CodePage)
    {
    }
    int64_t PartCount() const override { return FText.empty() ? 0 : 1; }
    std::string Part(int64_t) const override { return FText; }
    TCodePageId CodePage() const override { return FCodePage; }
    const std::string& Text() const { return FText; }

private:
    std::string FText;
    TCodePageId FCodePage;
};

// Reads a text in parts by offsets into the joined text. The parts before
// the last read's offset go, all but one, and those after it stay only as
// far as a read has reached: what is held stays within the longest read and
// two parts. Where each part starts is kept, so a later page is found again
// without reading the parts before it.
class TTextReader {
public:
    explicit TTextReader(const TPrintText& Text);
    // Length bytes of the text from Offset, fewer only where the text ends
    // (none at or past its end). The view lasts until the next call.
    std::string_view Read(int64_t Offset, size_t Length);
    int64_t PartCount() const { return FPartCount; }
    // How many parts have been read at least once.
    int64_t PartsSeen() const { return static_cast<int64_t>(FStarts.size()) - 1; }
    // The bytes held now.
    size_t HeldBytes() const { return FBuffer.size(); }
    // Called when a part is read for the first time, with PartsSeen and
    // PartCount; false stops the read, which raises EAbort.
    std::function<bool(int64_t, int64_t)> OnPart;

private:
    void Append();
    void Seek(int64_t Offset);

    const TPrintText& FText;
    int64_t FPartCount;
    // FStarts[i] is the offset of part i, for every part seen and the end of the last.
    std::vector<int64_t> FStarts{0};
    std::string FBuffer;
    // The buffer holds parts FFirstPart..FNextPart - 1 from FBufferStart on.
    int64_t FBufferStart = 0;
    int64_t FFirstPart = 0;
    int64_t FNextPart = 0;
};

// PageStart[i] is the offset of page i + 1's first byte, PageLine[i] the
// number of its first row; one closing entry more than there are pages.
struct TPageTable {
    std::vector<int64_t> PageStart{0};
    std::vector<int64_t> PageLine{1};
    int32_t PageCount() const { return static_cast<int32_t>(PageStart.size()) - 1; }
};

// The layout pass: pages of Rect measured one after the other until the text
// is used up, a page takes nothing (it is counted, empty, and the rest is left
// out), or ToPage pages are laid out (ToPage 0: no limit). Canvas holds the
// body font.
TPageTable LayoutPages(TPrintCanvas& Canvas, std::string_view Text, const TRect& Rect, int32_t LineNumber,
                       int32_t TabSize, int32_t ToPage = 0);
// The same pass over a text in parts, from Offset, whose first row is
// numbered FirstLine; the closing entry is where the pass stopped. A page is
// measured over the bytes it could look at, read again further when it came
// near the end of what was read, so the pages are those of the joined text.
TPageTable LayoutPages(TPrintCanvas& Canvas, TTextReader& Text, const TRect& Rect, int32_t LineNumber,
                       int32_t TabSize, int32_t ToPage = 0, int64_t Offset = 0, int64_t FirstLine = 1);

// Raised before anything is printed when a page cannot take one character
// of the text: the pages would hold only the part before it, and the rest of
// the text would be lost.
class EPageTooSmall : public Exception {
    using Exception::Exception;
};

// Why the layout Pages of Text left text out, in Japanese (UTF-8): the page
// that took nothing is lower than one row, or narrower than "漢" after its
// line label. Empty when the pages hold the text up to its end, or up to a
// NUL, where a text ends by rule.
std::string LayoutShortfall(TPrintCanvas& Canvas, std::string_view Text, const TRect& Rect, int32_t LineNumber,
                            const TPageTable& Pages);
std::string LayoutShortfall(TPrintCanvas& Canvas, TTextReader& Text, const TRect& Rect, int32_t LineNumber,
                            const TPageTable& Pages);

// Everything a sheet is drawn from.
struct TSheetSource {
    TTextReader* Text = nullptr;
    TCodePageId CodePage = TCodePageId::ShiftJis;
    const TPageTable* Pages = nullptr;
    // Pages past this one are not drawn (a page range ends here).
    int32_t PageCount = 0;
    TPaperInfo Info;
    TSheetGeometry Geometry;
    QFont Font;
    QFont OptionFont;
    int32_t TabSize = 8;
    int32_t LineNumber = 0;
    int32_t PrintOption = 0;
    QString FileName; // name part only
    QString TimeStamp;
};

// Draws the sheet that holds page StartPage, from StartPage on (the columns of
// earlier pages stay empty), with its header and footer items. Painter draws
// in printer pixels with its origin at the corner of the printable area.
// Nothing is drawn when StartPage is not a page of the source.
void DrawSheet(QPainter& Painter, const TSheetSource& Sheet, int32_t StartPage);

// The date and time a print job shows: the short date and the long time of
// the system's locale.
QString DateTimeText(const QDateTime& When);
// The file name without its folder.
QString NamePart(const QString& FileName);

// The pages PrintText would print on Printer's paper, for the page bounds of
// a print dialog: 0 for an empty text or an argument out of range. Raises
// EPageTooSmall as PrintText does.
int32_t CountPages(const QPrinter& Printer, std::string_view Text, const QFont& Font, int32_t TabSize,
                   int32_t LineNumber, int32_t LeftMargin, int32_t RightMargin, int32_t TopMargin,
                   int32_t BottomMargin, int32_t Partition, int32_t PartitionGap);

// Prints every page, Copies times collated; returns the pages laid out, or 0
// (nothing printed) for an empty text or an argument out of range. Raises
// EPageTooSmall, before the job starts, when a page cannot take the text;
// Exception when the job cannot be started or a page cannot be sent, and the
// job is then aborted.
int32_t PrintText(QPrinter& Printer, std::string_view Text, const QString& FileName, const QFont& Font,
                  int32_t TabSize, int32_t LineNumber, int32_t LeftMargin, int32_t RightMargin, int32_t TopMargin,
                  int32_t BottomMargin, int32_t Partition, int32_t PartitionGap, int32_t PrintOption,
                  const QFont& OptionFont, int32_t Copies);
// Prints the sheets that hold pages FromPage..ToPage, ToPage lowered to the
// last page the text takes: no empty paper comes out for pages past the text,
// and nothing at all when FromPage is past it. Returns the laid-out pages
// from FromPage on (0 when none, or for an argument out of range, ToPage <
// FromPage included). Raises as PrintText does.
int32_t PrintTextRange(QPrinter& Printer, std::string_view Text, const QString& FileName, const QFont& Font,
                       int32_t TabSize, int32_t LineNumber, int32_t LeftMargin, int32_t RightMargin,
                       int32_t TopMargin, int32_t BottomMargin, int32_t Partition, int32_t PartitionGap,
                       int32_t PrintOption, const QFont& OptionFont, int32_t FromPage, int32_t ToPage,
                       int32_t Copies);

// Reports a long job's progress, done of total in any unit; false once the
// user cancelled, and the job then stops with EAbort.
using TPrintProgress = std::function<bool(int64_t Done, int64_t Total)>;

// The same over a text in parts. Progress hears of each part laid out and
// each sheet sent (parts laid out, then as many units again for the sheets).
// A cancel before the job starts prints nothing; one while the sheets go
// aborts the job, and a PDF file it was writing is removed.
int32_t CountPages(const QPrinter& Printer, const TPrintText& Text, const QFont& Font, int32_t TabSize,
                   int32_t LineNumber, int32_t LeftMargin, int32_t RightMargin, int32_t TopMargin,
                   int32_t BottomMargin, int32_t Partition, int32_t PartitionGap,
                   const TPrintProgress& Progress = {});
int32_t PrintText(QPrinter& Printer, const TPrintText& Text, const QString& FileName, const QFont& Font,
                  int32_t TabSize, int32_t LineNumber, int32_t LeftMargin, int32_t RightMargin, int32_t TopMargin,
                  int32_t BottomMargin, int32_t Partition, int32_t PartitionGap, int32_t PrintOption,
                  const QFont& OptionFont, int32_t Copies, const TPrintProgress& Progress = {});
int32_t PrintTextRange(QPrinter& Printer, const TPrintText& Text, const QString& FileName, const QFont& Font,
                       int32_t TabSize, int32_t LineNumber, int32_t LeftMargin, int32_t RightMargin,
                       int32_t TopMargin, int32_t BottomMargin, int32_t Partition, int32_t PartitionGap,
                       int32_t PrintOption, const QFont& OptionFont, int32_t FromPage, int32_t ToPage,
                       int32_t Copies, const TPrintProgress& Progress = {});
