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
std::string LineNumberText(int32_t LineNo, int32_t LineNumber);
// Tabs to blanks on a grid of TabSize columns counted in bytes from the start
// of S; a tab that ends S is one blank; TabSize 0 (or below) drops tabs.
std::string ExpandTabs(std::string_view S, int32_t TabSize);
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
                    int32_t LineNo, int32_t LineNumber, int32_t TabSize, int32_t Row);
// Fills the rows of Rect from the start of Text, numbering them from FirstLine.
void DrawTextBlock(TPrintCanvas& Canvas, std::string_view Text, const TRect& Rect, TTextUsed& Used,
                   bool MeasureOnly, int32_t FirstLine, int32_t LineNumber, int32_t TabSize);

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

// PageStart[i] is the offset of page i + 1's first byte, PageLine[i] the
// number of its first row; one closing entry more than there are pages.
struct TPageTable {
    std::vector<int32_t> PageStart{0};
    std::vector<int32_t> PageLine{1};
    int32_t PageCount() const { return static_cast<int32_t>(PageStart.size()) - 1; }
};

// The layout pass: pages of Rect measured one after the other until the text
// is used up, a page takes nothing (it is counted, empty, and the rest is left
// out), or ToPage pages are laid out (ToPage 0: no limit). Canvas holds the
// body font.
TPageTable LayoutPages(TPrintCanvas& Canvas, std::string_view Text, const TRect& Rect, int32_t LineNumber,
                       int32_t TabSize, int32_t ToPage = 0);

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

// Everything a sheet is drawn from.
struct TSheetSource {
    std::string_view Text;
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
