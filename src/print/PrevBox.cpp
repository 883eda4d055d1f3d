/*
 * Shows a text as reduced images of printed sheets in a scroll area and sends the same sheets to a
 * printer. Layout splits the text into pages and fills FPages with their start offsets and row
 * numbers; the images and the print job are both drawn from that table through PaintSheet. Setters
 * that can move page breaks run Layout, while those that change only the view run ShowPages, which
 * redraws from the existing table. Pages are numbered from 1, and a sheet takes FPartition of
 * them. FReader reads from FSource, so the two are replaced together.
 */
#include "print/PrevBox.h"

#include "config/TabSize.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPrinter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace {

const char* const DefaultFontName = "ＭＳ ゴシック";
constexpr int32_t DefaultFontSize = 12;
constexpr int32_t MaxGrid = 16;
constexpr int32_t MinRatio = 10;
constexpr int32_t MaxRatio = 100;
constexpr int32_t MaxPrintOption = poFileName | poDateTime | poPageNumber;
// A page image shows the paper 50 printer pixels in from its top left corner
// and its shadow 100 pixels down and right: 150 pixels more than the paper.
constexpr int32_t Border = 50;
constexpr int32_t ShadowOffset = 100;
constexpr int32_t ImageExtra = Border + ShadowOffset;

// Holds the wait cursor for a scope. Qt stacks override cursors, so each set needs its own
// restore; the destructor gives it on exceptions too, and a copy would restore twice.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

QFont DefaultFont()
{
    return QFont(QString::fromUtf8(DefaultFontName), DefaultFontSize);
}

// Clamps to the 32-bit range where a plain cast would wrap: 3000000000 becomes 2147483647.
int32_t Narrow(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Counts the groups that hold value items, for value >= 0 and divisor > 0: 7 pages at 3 a sheet
// give (7 + 2) / 3 = 3, and 0 pages give 0.
int32_t RoundUpDiv(int64_t value, int64_t divisor)
{
    return Narrow((value + divisor - 1) / divisor);
}

// Pages measured by one call of LayoutPages, with offsets and row numbers in
// the whole text.
struct TMeasured {
    // Start and Line hold one entry for each page; the end of the last page is kept apart in
    // EndOffset and EndLine, so that joining results does not double a boundary.
    std::vector<int64_t> Start;
    std::vector<int64_t> Line;
    int64_t EndOffset = 0;
    int64_t EndLine = 1;
    // True when no further call is needed: the text is used up or a page could take no row.
    bool Done = false;
};

// One request serves a whole layout: Layout moves Count, Offset and Line on between calls, while
// the text and the measuring settings stay.
struct TMeasureRequest {
    TTextReader& Text;
    TRect Rect;
    int32_t LineNumber = 0;
    int32_t TabSize = 8;
    int64_t Offset = 0;     // where the pages laid out so far end
    int64_t Line = 1;       // the row number there
    int32_t Count = 0;      // pages wanted, 0 for the rest of the text
};

// The next Count pages. LayoutPages reports nothing while it runs, so the
// layout asks it for a sheet at a time, going on from the offset and the row
// number reached: a page depends on nothing before them.
TMeasured MeasureNext(TPrintCanvas& Canvas, const TMeasureRequest& r)
{
    const TPageTable t = LayoutPages(Canvas, r.Text, r.Rect, r.LineNumber, r.TabSize, r.Count, r.Offset, r.Line);
    const int32_t n = t.PageCount();
    TMeasured m;
    // The table has one entry more than there are pages, the last being the end, so it is left out
    // here.
    m.Start.assign(t.PageStart.begin(), t.PageStart.end() - 1);
    m.Line.assign(t.PageLine.begin(), t.PageLine.end() - 1);
    m.EndLine = t.PageLine[static_cast<size_t>(n)];
    // A page that took no row took no byte either: the pass stopped at its start.
    if (n > 0 && t.PageLine[static_cast<size_t>(n - 1)] == t.PageLine[static_cast<size_t>(n)]) {
        // Going on from the same offset would give the same empty page again without end, so the
        // caller is told to stop.
        m.EndOffset = m.Start.back();
        m.Done = true;
        return m;
    }
    m.EndOffset = t.PageStart[static_cast<size_t>(n)];
    // Finished when the rest was asked for, when fewer pages came than wanted, or when no byte
    // follows. The last case needs a read, as a full sheet may end exactly where the text does.
    m.Done = r.Count == 0 || n < r.Count || r.Text.Read(m.EndOffset, 1).empty();
    return m;
}

// A cosmetic pen keeps its width under a scaled painter, so the outlines in SheetImage stay one
// pixel wide at any ratio.
QPen CosmeticPen(Qt::PenStyle style)
{
    QPen pen(Qt::black, 0, style);
    pen.setCosmetic(true);
    return pen;
}

QString Now()
{
    return DateTimeText(QDateTime::currentDateTime());
}

QString PrinterTitle(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : printer.printerName();
}

void NewPaperPage(QPrinter& printer)
{
    if (!printer.newPage())
        throw Exception(Format("The printer \"%s\" refused a new page", PrinterTitle(printer).toLocal8Bit().constData()));
}

} // namespace

// Without a printer the box makes and owns one. A printer passed in stays the caller's and must
// outlive the box, which keeps only its address.
TPreviewBox::TPreviewBox(QWidget* Parent, QPrinter* Printer)
    : QScrollArea(Parent), FOwnPrinter(Printer == nullptr ? NewCurrentPrinter() : nullptr),
      FPrinter(Printer == nullptr ? FOwnPrinter.get() : Printer), FFont(DefaultFont()), FOptionFont(DefaultFont()),
      FContents(new QWidget)
{
    FContents->resize(0, 0);
    // Qt reports moves without a pressed button only to widgets with tracking on, so the contents,
    // the viewport and each image need it.
    FContents->setMouseTracking(true);
    setWidget(FContents);
    setWidgetResizable(false);
    viewport()->setMouseTracking(true);
    ReadPaperInfo();
}

TPreviewBox::~TPreviewBox()
{
    FreeImagesFrom(0);
}

// --- properties -------------------------------------------------------------------

void TPreviewBox::SetInRange(int32_t& Field, int32_t Value, int32_t Low, int32_t High, void (TPreviewBox::*Then)())
{
    // Values out of range are dropped, not clamped, and an unchanged value causes no redraw.
    if (Value < Low || Value > High || Value == Field)
        return;
    Field = Value;
    (this->*Then)();
}

std::string TPreviewBox::Text() const
{
    std::string text;
    if (FSource)
        for (int64_t i = 0; i < FSource->PartCount(); ++i)
            text += FSource->Part(i);
    return text;
}

void TPreviewBox::SetText(std::string Value)
{
    SetSource(std::make_shared<TStringText>(std::move(Value)));
}

void TPreviewBox::SetSource(std::shared_ptr<const TPrintText> Value)
{
    // The reader was made on the old source, so it goes first. A null Value becomes an empty text,
    // which leaves both members set for Layout.
    FReader.reset();
    FSource = Value ? std::move(Value) : std::make_shared<TStringText>(std::string());
    FReader = std::make_unique<TTextReader>(*FSource);
    Layout();
}

std::unique_ptr<TProgress> TPreviewBox::BeginProgress(const char* Label)
{
    // A text of at most one part gets no progress, so callers must test the result for null.
    if (!FReader || FReader->PartCount() <= 1)
        return nullptr;
    return TDialogs::Current().BeginProgress(this, QString::fromUtf8("Kobaru"), QString::fromUtf8(Label));
}

void TPreviewBox::SetColumn(int32_t Value)
{
    SetInRange(FColumn, Value, 1, MaxGrid, &TPreviewBox::ShowPages);
}

void TPreviewBox::SetRow(int32_t Value)
{
    SetInRange(FRow, Value, 1, MaxGrid, &TPreviewBox::ShowPages);
}

void TPreviewBox::SetStartPage(int32_t Value)
{
    // With no pages the range is 1..0 and every value is dropped.
    SetInRange(FStartPage, Value, 1, FPageCount, &TPreviewBox::ShowPages);
}

void TPreviewBox::SetRatio(int32_t Value)
{
    SetInRange(FRatio, Value, MinRatio, MaxRatio, &TPreviewBox::ShowPages);
}

void TPreviewBox::SetFont(const QFont* Value)
{
    if (Value == nullptr || Value == &FFont)
        return;
    FFont = *Value;
    Layout();
}

void TPreviewBox::SetPrintOption(int32_t Value)
{
    SetInRange(FPrintOption, Value, 0, MaxPrintOption, &TPreviewBox::ShowPages);
}

void TPreviewBox::SetOptionFont(const QFont* Value)
{
    if (Value == nullptr || Value == &FOptionFont)
        return;
    FOptionFont = *Value;
    // The option font takes no part in the measuring, so the page breaks stand and redrawing is
    // enough.
    ShowPages();
}

void TPreviewBox::SetFileName(std::string Value)
{
    FFileName = std::move(Value);
    if (!FDefaultExt) {
        ShowPages();
        return;
    }
    // With FDefaultExt on, the tab size follows the file name, and only a changed size can move
    // page breaks and needs a new layout.
    const int32_t size = TabSizeFor(FFileName);
    if (size == FTabSize) {
        ShowPages();
        return;
    }
    FTabSize = size;
    Layout();
}

void TPreviewBox::SetTabSize(int32_t Value)
{
    // Dropped while the file name decides the tab size.
    if (FDefaultExt || Value < 0 || Value > MaxTabSize)
        return;
    FTabSize = Value;
    Layout();
}

void TPreviewBox::SetDefaultExt(bool Value)
{
    if (Value == FDefaultExt)
        return;
    FDefaultExt = Value;
    // Turning it on takes the tab size for the current name at once; turning it off keeps the last
    // size and redraws nothing.
    if (Value)
        SetFileName(FFileName);
}

void TPreviewBox::SetLineNumber(int32_t Value)
{
    SetInRange(FLineNumber, Value, -MaxLineNumber, MaxLineNumber, &TPreviewBox::Layout);
}

int64_t TPreviewBox::LineCount() const
{
    // The last entry is the number of the row after the text, so 41 there means 40 rows.
    return FPages.PageLine.back() - 1;
}

// The minimum wins over the limit when it is the larger: a margin inside the
// unprintable strip would cut the text.
void TPreviewBox::SetMargin(int32_t& Field, int32_t Value, int32_t Minimum)
{
    // Compared before clamping, so a value beyond a limit lays out again even when the field
    // already holds that limit.
    if (Value == Field)
        return;
    if (Value < Minimum)
        Field = Minimum;
    else if (Value > MaxMargin)
        Field = MaxMargin;
    else
        Field = Value;
    Layout();
}

void TPreviewBox::SetPILeftMargin(int32_t Value)
{
    SetMargin(FPILeftMargin, Value, FPaperInfo.MinLeftMargin);
}

void TPreviewBox::SetPITopMargin(int32_t Value)
{
    SetMargin(FPITopMargin, Value, FPaperInfo.MinTopMargin);
}

void TPreviewBox::SetPIRightMargin(int32_t Value)
{
    SetMargin(FPIRightMargin, Value, FPaperInfo.MinRightMargin);
}

void TPreviewBox::SetPIBottomMargin(int32_t Value)
{
    SetMargin(FPIBottomMargin, Value, FPaperInfo.MinBottomMargin);
}

void TPreviewBox::SetPartition(int32_t Value)
{
    SetInRange(FPartition, Value, 1, MaxPartition, &TPreviewBox::Layout);
}

void TPreviewBox::SetPartitionGap(int32_t Value)
{
    SetInRange(FPartitionGap, Value, 0, MaxPartitionGap, &TPreviewBox::Layout);
}

int32_t TPreviewBox::PaperCount() const
{
    return RoundUpDiv(FPageCount, FPartition);
}

int32_t TPreviewBox::ImageWidth() const
{
    if (FPaperInfo.LogPixelsX <= 0)
        return 0;
    // Printer pixels become screen pixels and then a percentage, each division dropping the
    // fraction: paper 4960 wide at 600 dpi on a 96 dpi screen gives 5110 * 96 / 600 = 817, and a
    // ratio of 50 makes that 408. The 64-bit start widens the products.
    return Narrow((static_cast<int64_t>(FPaperInfo.PaperWidth) + ImageExtra) * FScreenLogPixelsX /
                  FPaperInfo.LogPixelsX * FRatio / 100);
}

int32_t TPreviewBox::ImageHeight() const
{
    if (FPaperInfo.LogPixelsY <= 0)
        return 0;
    return Narrow((static_cast<int64_t>(FPaperInfo.PaperHeight) + ImageExtra) * FScreenLogPixelsY /
                  FPaperInfo.LogPixelsY * FRatio / 100);
}

int32_t TPreviewBox::PreviewWidth() const
{
    return Narrow(static_cast<int64_t>(std::min(FColumn, FImageCount)) * ImageWidth());
}

int32_t TPreviewBox::PreviewHeight() const
{
    // The last row counts even when partly filled: 5 images in 2 columns take 3 rows.
    return Narrow(static_cast<int64_t>(RoundUpDiv(FImageCount, FColumn)) * ImageHeight());
}

TSheetGeometry TPreviewBox::Geometry() const
{
    return SheetGeometry(FPaperInfo, FPILeftMargin, FPIRightMargin, FPITopMargin, FPIBottomMargin, FPartition,
                         FPartitionGap);
}

void TPreviewBox::ReadPaperInfo()
{
    FPaperInfo = GetPaperInfo(*FPrinter);
    FScreenLogPixelsX = logicalDpiX();
    FScreenLogPixelsY = logicalDpiY();
}

// --- layout -------------------------------------------------------------------------

void TPreviewBox::Layout()
{
    // Rebuilds all that depends on page breaks and goes back to page 1. The first sheets are drawn
    // as soon as their pages are measured, before the rest of the text is counted.
    const TWaitCursor wait;
    DoPreview();
    FTimeStamp = Now();
    ReadPaperInfo();
    TPrintCanvas canvas(FPaperInfo.LogPixelsY);
    canvas.SetFont(FFont);
    if (FSource)
        canvas.SetCodePage(FSource->CodePage());

    FPages = TPageTable();
    FShortfall.clear();
    FPageCount = 0;
    FPageSize = 0;
    FStartPage = 1;
    // The old labels are kept: MakeImage fills them again, and the surplus is removed after the
    // count.
    FImageCount = 0;
    ResetScroll();

    if (!FReader)
        FReader = std::make_unique<TTextReader>(*(FSource = std::make_shared<TStringText>(std::string())));
    // A text of many parts takes a pass over all of them for the page count.
    const std::unique_ptr<TProgress> progress = BeginProgress("ページを数えています...");
    if (progress)
        FReader->OnPart = [&progress](int64_t seen, int64_t count) { return progress->Step(seen, count); };
    // The callback refers to the local progress and must be unhooked before that is gone. This
    // object is declared later, so it is destroyed first, on exceptions as well.
    struct TForget {
        TTextReader& Reader;
        ~TForget() { Reader.OnPart = nullptr; }
    } forget{*FReader};
    TMeasureRequest request{*FReader, Geometry().LayoutRect(), FLineNumber, FTabSize};
    try {
        const int64_t imageSlots = static_cast<int64_t>(FRow) * FColumn;
        while (!FReader->Read(request.Offset, 1).empty()) {
            // While image slots are left, one sheet is measured at a time so that it can be shown
            // at once; then Count 0 takes the rest in one call. With 2 rows, 3 columns and 2 pages
            // a sheet, six calls ask for 2 pages each and a seventh for the remainder.
            const bool visible = FImageCount < imageSlots;
            request.Count = visible ? FPartition : 0;
            const TMeasured m = MeasureNext(canvas, request);
            // The last entry is both the end so far and the start of the next page. It comes off
            // because m.Start brings it again, and the new end goes on: {0, 900} joined with start
            // 900 and end 1700 gives {0, 900, 1700}.
            FPages.PageStart.pop_back();
            FPages.PageLine.pop_back();
            FPages.PageStart.insert(FPages.PageStart.end(), m.Start.begin(), m.Start.end());
            FPages.PageLine.insert(FPages.PageLine.end(), m.Line.begin(), m.Line.end());
            FPages.PageStart.push_back(m.EndOffset);
            FPages.PageLine.push_back(m.EndLine);
            // Must be raised before MakeImage, which refuses a page beyond FPageCount, just as it
            // refuses an index beyond FImageCount.
            FPageCount = FPages.PageCount();
            request.Offset = m.EndOffset;
            request.Line = m.EndLine;
            if (visible && !m.Start.empty()) {
                ++FImageCount;
                // The first page of the sheet just measured: with 6 pages so far and 2 of them
                // new, page 5.
                MakeImage(FPageCount - static_cast<int32_t>(m.Start.size()) + 1, FImageCount);
                ShowNow();
            }
            if (m.Done)
                break;
        }
    } catch (const EAbort&) {
        // A cancelled count shows no pages: a part of them would pass for all.
        FPages = TPageTable();
        FPageCount = 0;
        FImageCount = 0;
        FreeImagesFrom(0);
        throw;
    }
    for (int32_t i = 0; i < FPageCount; ++i)
        FPageSize = Narrow(std::max<int64_t>(FPageSize, FPages.PageStart[static_cast<size_t>(i) + 1] - FPages.PageStart[static_cast<size_t>(i)]));
    // SendSheets refuses to print unless this is empty; the preview is shown either way.
    FShortfall = LayoutShortfall(canvas, *FReader, request.Rect, FLineNumber, FPages);
    FreeImagesFrom(FImageCount);
    DoPreviewed();
}

std::string TPreviewBox::GetPageText(int32_t Index) const
{
    // Checked first, because page n runs from entry n - 1 up to, but not including, entry n, and a
    // wrong index would read outside the table.
    CheckPageIndex(Index);
    const int64_t begin = FPages.PageStart[static_cast<size_t>(Index) - 1];
    const int64_t end = FPages.PageStart[static_cast<size_t>(Index)];
    return std::string(FReader->Read(begin, static_cast<size_t>(end - begin)));
}

int64_t TPreviewBox::GetPageLine(int32_t Index) const
{
    CheckPageIndex(Index);
    return FPages.PageLine[static_cast<size_t>(Index) - 1];
}

void TPreviewBox::CheckPageIndex(int32_t Index) const
{
    if (Index < 1 || Index > FPageCount)
        RaiseRangeError(Index, 1, FPageCount);
}

void TPreviewBox::Clear()
{
    SetText(std::string());
    SetFileName(std::string());
}

// --- sheets and images ------------------------------------------------------------

bool TPreviewBox::DrawSheet(QPainter& Painter, int32_t Page)
{
    return PaintSheet(Painter, Page, FPageCount);
}

bool TPreviewBox::PaintSheet(QPainter& Painter, int32_t Page, int32_t LastPage)
{
    if (Page < 1 || Page > LastPage || LastPage > FPageCount)
        return false;
    TSheetSource sheet;
    sheet.Text = FReader.get();
    sheet.CodePage = FSource ? FSource->CodePage() : TCodePageId::ShiftJis;
    sheet.Pages = &FPages;
    // LastPage is below FPageCount when a range ends early, and the sheet is then told of no pages
    // after it.
    sheet.PageCount = LastPage;
    sheet.Info = FPaperInfo;
    sheet.Geometry = Geometry();
    sheet.Font = FFont;
    sheet.OptionFont = FOptionFont;
    sheet.TabSize = FTabSize;
    sheet.LineNumber = FLineNumber;
    sheet.PrintOption = FPrintOption;
    sheet.FileName = NamePart(QString::fromStdString(FFileName));
    sheet.TimeStamp = FTimeStamp;
    ::DrawSheet(Painter, sheet, Page);
    return true;
}

// Painted straight at screen size through a scaled painter: the sheet is
// drawn in printer pixels as on paper, and no picture of a whole sheet at
// printer resolution (35 million pixels for A4 at 600 dpi) is ever made.
QImage TPreviewBox::SheetImage(int32_t Page)
{
    // At least one pixel each way, since a QImage with a side of 0 is null and cannot be painted
    // on.
    const int32_t width = std::max(1, ImageWidth());
    const int32_t height = std::max(1, ImageHeight());
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    const TPaperInfo& info = FPaperInfo;
    QPainter painter(&picture);
    // Maps the paper and its 150 extra pixels onto the whole picture, so the drawing below can use
    // printer pixels.
    painter.scale(static_cast<double>(width) / (static_cast<int64_t>(info.PaperWidth) + ImageExtra),
                  static_cast<double>(height) / (static_cast<int64_t>(info.PaperHeight) + ImageExtra));
    // Painted from back to front: the shadow, the white paper covering most of it, then the dotted
    // outline of the printable area.
    painter.fillRect(QRect(ShadowOffset, ShadowOffset, info.PaperWidth, info.PaperHeight), QColor(128, 128, 128));
    painter.setBrush(Qt::white);
    painter.setPen(CosmeticPen(Qt::SolidLine));
    painter.drawRect(QRect(Border, Border, info.PaperWidth, info.PaperHeight));
    painter.setPen(CosmeticPen(Qt::DotLine));
    painter.drawRect(QRect(info.OffsetLeft + Border, info.OffsetTop + Border, info.HorzRes, info.VertRes));
    painter.setPen(CosmeticPen(Qt::SolidLine));
    // Moves the origin to the corner of the dotted area before the sheet is drawn.
    painter.translate(info.OffsetLeft + Border, info.OffsetTop + Border);
    DrawSheet(painter, Page);
    return picture;
}

void TPreviewBox::MakeImage(int32_t Page, int32_t Index)
{
    if (Page < 1 || Page > FPageCount || Index < 1 || Index > FImageCount)
        return;
    // The grid step is the size of the first image, so image 1 must be made before the others;
    // Layout and ShowPages both count up from 1. In 3 columns image 5 lands in column 4 % 3 = 1
    // and row 4 / 3 = 1, counted from 0.
    const QSize cell = Index == 1 ? QSize(0, 0)
                                  : (FImages.empty() ? QSize(ImageWidth(), ImageHeight()) : FImages.front()->size());
    while (FImages.size() < static_cast<size_t>(Index))
        FImages.push_back(NewImage());
    QLabel* image = FImages[static_cast<size_t>(Index) - 1];
    image->clear();
    image->move(cell.width() * ((Index - 1) % FColumn), ((Index - 1) / FColumn) * cell.height());
    image->setPixmap(QPixmap::fromImage(SheetImage(Page)));
    image->adjustSize();
    image->show();
    FitContents();
}

QLabel* TPreviewBox::NewImage()
{
    auto* image = new QLabel(FContents);
    image->setMouseTracking(true);
    // Sends the label's mouse events through eventFilter, which knows a page image by its place in
    // FImages.
    image->installEventFilter(this);
    return image;
}

void TPreviewBox::FreeImagesFrom(int32_t Count)
{
    while (FImages.size() > static_cast<size_t>(std::max(0, Count))) {
        QLabel* image = FImages.back();
        image->clear();
        // Deleting a child widget also takes it out of its Qt parent, so FContents does not delete
        // it again.
        delete image;
        FImages.pop_back();
    }
    FitContents();
}

void TPreviewBox::FitContents()
{
    QRect area;
    for (const QLabel* image : FImages)
        area |= image->geometry();
    // Without images the area is a null rectangle with right and bottom at -1, so the contents
    // shrink to 0 by 0.
    FContents->resize(std::max(0, area.right() + 1), std::max(0, area.bottom() + 1));
}

void TPreviewBox::ResetScroll()
{
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void TPreviewBox::ShowNow()
{
    // repaint draws at once, where update would leave it to the event loop, to which Layout has
    // not yet returned.
    viewport()->repaint();
}

void TPreviewBox::ShowPages()
{
    const TWaitCursor wait;
    DoPreview();
    FTimeStamp = Now();
    if (FStartPage < 1 || FStartPage > FPageCount)
        FStartPage = 1;
    // The first page of the sheet that holds FStartPage. With 10 pages, 3 a sheet and FStartPage
    // 5, first is 5 - 4 % 3 = 4 and 7 pages from there need 3 sheets. Their images start at pages
    // 5, 7 and 10, as only the first keeps FStartPage itself.
    const int32_t first = FStartPage - (FStartPage - 1) % FPartition;
    const int32_t sheets = RoundUpDiv(static_cast<int64_t>(FPageCount) - first + 1, FPartition);
    FImageCount = Narrow(std::min<int64_t>(sheets, static_cast<int64_t>(FRow) * FColumn));
    FreeImagesFrom(FImageCount);
    ResetScroll();
    for (int32_t j = 1; j <= FImageCount; ++j)
        MakeImage(j == 1 ? FStartPage : first + (j - 1) * FPartition, j);
    DoPreviewed();
}

// --- printing -----------------------------------------------------------------------

void TPreviewBox::Print(int32_t Copies)
{
    if (FPageCount == 0 || Copies < 1 || Copies > MaxCopies)
        return;
    FTimeStamp = Now();
    SendSheets(1, PaperCount(), FPageCount, Copies);
}

void TPreviewBox::PrintRange(int32_t FromPage, int32_t ToPage, int32_t Copies)
{
    if (FPageCount == 0 || Copies < 1 || Copies > MaxCopies || FromPage < 1 || ToPage > FPageCount ||
        ToPage < FromPage)
        return;
    FTimeStamp = Now();
    // Sheets are counted from the one that holds FromPage: pages 5 to 8 at 3 a sheet give first =
    // 4 and 5 pages to cover, so 2 sheets.
    const int32_t first = FromPage - (FromPage - 1) % FPartition;
    SendSheets(FromPage, RoundUpDiv(static_cast<int64_t>(ToPage) - first + 1, FPartition), ToPage, Copies);
}

// Sheets go out collated, sheets 1..n of a copy before the next copy. The
// first sheet starts at FirstPage itself, so its columns before it stay empty.
void TPreviewBox::SendSheets(int32_t FirstPage, int32_t Sheets, int32_t LastPage, int32_t Copies)
{
    // Tested before the painter opens, so a layout that falls short starts no print job.
    if (!FShortfall.empty())
        throw EPageTooSmall(FShortfall);
    QPrinter& printer = *FPrinter;
    const int32_t first = FirstPage - (FirstPage - 1) % FPartition;
    // Set before begin, which starts the job under this name.
    printer.setDocName(NamePart(QString::fromStdString(FFileName)));
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(
            Format("Cannot start the print job on \"%s\"", PrinterTitle(printer).toLocal8Bit().constData()));
    const std::unique_ptr<TProgress> progress = BeginProgress("印刷しています...");
    const int64_t total = static_cast<int64_t>(Copies) * Sheets;
    try {
        for (int32_t copy = 1; copy <= Copies; ++copy) {
            for (int32_t k = 1; k <= Sheets; ++k) {
                const int64_t page = k == 1 ? FirstPage : first + static_cast<int64_t>(k - 1) * FPartition;
                PaintSheet(painter, Narrow(page), LastPage);
                // Steps count sheets over all copies: sheet 1 of copy 2, at 3 sheets a copy, is
                // step 4 of 6. A false answer cancels the job through the EAbort handler.
                if (progress && !progress->Step(static_cast<int64_t>(copy - 1) * Sheets + k, total))
                    throw EAbort();
                // begin has already opened the first page, so new ones are asked for only between
                // sheets and between copies; one after the last would come out blank.
                if (k < Sheets)
                    NewPaperPage(printer);
            }
            if (copy < Copies)
                NewPaperPage(printer);
        }
    } catch (const EAbort&) {
        // Comes before end, which would otherwise finish the job as if it were complete.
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
    // Looked at after end, since a failure may show only once the job is closed.
    if (printer.printerState() == QPrinter::Error)
        throw Exception(Format("The print job on \"%s\" failed", PrinterTitle(printer).toLocal8Bit().constData()));
}

// --- events ---------------------------------------------------------------------------

void TPreviewBox::DoPreview()
{
    // Called as Layout and ShowPages start, while DoPreviewed is called as they finish; a
    // cancelled count leaves Layout without the second call.
    if (OnPreview)
        OnPreview(this);
}

void TPreviewBox::DoPreviewed()
{
    if (OnPreviewed)
        OnPreviewed(this);
}

void TPreviewBox::DoClick()
{
    if (OnClick)
        OnClick(this);
}

void TPreviewBox::DoDblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TPreviewBox::DoMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TPreviewBox::DoMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Buttons, Shift, X, Y);
}

void TPreviewBox::DoMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y)
{
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TPreviewBox::MouseEvent(QMouseEvent* Event, const QPoint& Client, bool Inside)
{
    const Qt::KeyboardModifiers shift = Event->modifiers();
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
        FClicked = Event->button() == Qt::LeftButton;
        DoMouseDown(Event->button(), shift, Client.x(), Client.y());
        break;
    case QEvent::MouseButtonDblClick:
        // A double click arrives as press, release, double click, release. Clearing the flag keeps
        // the last release from counting as a second click.
        FClicked = false;
        DoMouseDown(Event->button(), shift, Client.x(), Client.y());
        DoDblClick();
        break;
    case QEvent::MouseButtonRelease:
        // A click needs a left press and a left release inside the same area, and is reported
        // before the mouse-up. A release of another button in between clears the flag and drops
        // it.
        if (FClicked && Event->button() == Qt::LeftButton && Inside)
            DoClick();
        FClicked = false;
        DoMouseUp(Event->button(), shift, Client.x(), Client.y());
        break;
    case QEvent::MouseMove:
        DoMouseMove(Event->buttons(), shift, Client.x(), Client.y());
        break;
    default:
        return;
    }
    Event->accept();
}

// A page image's mouse events become the component's, moved by the image's
// place in the client area.
bool TPreviewBox::eventFilter(QObject* Watched, QEvent* Event)
{
    auto* image = qobject_cast<QLabel*>(Watched);
    const bool mouse = Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonRelease ||
                       Event->type() == QEvent::MouseButtonDblClick || Event->type() == QEvent::MouseMove;
    // Only mouse events of the page images are taken over; the rest take the scroll area's usual
    // way.
    if (image == nullptr || !mouse || std::find(FImages.begin(), FImages.end(), image) == FImages.end())
        return QScrollArea::eventFilter(Watched, Event);
    auto* m = static_cast<QMouseEvent*>(Event);
    const QPoint at = m->position().toPoint();
    // Handlers get viewport coordinates, the same over an image as beside it, but Inside is tested
    // against the image itself, so a drag off the image gives no click.
    MouseEvent(m, image->mapTo(viewport(), at), image->rect().contains(at));
    // Ends the event here; passed on, it could travel up to the scroll area and be reported twice.
    return true;
}

void TPreviewBox::mousePressEvent(QMouseEvent* Event)
{
    // Inside matters only for a release, so presses, moves and double clicks pass true.
    MouseEvent(Event, Event->position().toPoint(), true);
}

void TPreviewBox::mouseMoveEvent(QMouseEvent* Event)
{
    MouseEvent(Event, Event->position().toPoint(), true);
}

void TPreviewBox::mouseReleaseEvent(QMouseEvent* Event)
{
    // The widget pressed on keeps the mouse until the release, which may therefore lie outside the
    // viewport.
    MouseEvent(Event, Event->position().toPoint(), viewport()->rect().contains(Event->position().toPoint()));
}

void TPreviewBox::mouseDoubleClickEvent(QMouseEvent* Event)
{
    MouseEvent(Event, Event->position().toPoint(), true);
}
