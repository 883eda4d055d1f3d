// The print layout and preview component: a text laid out into pages for a
// printer, its sheets shown as scaled page images in a grid inside a scrolling
// area, and printed. Rows, pages and sheets follow the direct printing
// routines of PrintTxt exactly; a sheet is drawn for the preview image and for
// the printer by the one routine DrawSheet, so the two cannot differ.
//
// Properties validate as a component does: an Integer outside its range is
// ignored and the old value kept, the margins are clamped instead. Assigning
// a layout input (Text, Font, TabSize, LineNumber, the margins, Partition,
// PartitionGap) lays the text out again; a display property only rebuilds the
// images.
#pragma once

#include "platform/Dialogs.h"
#include "platform/Printer.h"
#include "platform/SysUtils.h"
#include "print/PrintTxt.h"

#include <QFont>
#include <QScrollArea>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QLabel;
class QPainter;
class QPrinter;

// A mouse event of the component; X and Y are in the component's client
// coordinates (its viewport), whichever page image was under the mouse.
using TMouseEvent = std::function<void(TObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                       int32_t X, int32_t Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift,
                                           int32_t X, int32_t Y)>;

class TPreviewBox : public QScrollArea, public TObject {
    Q_OBJECT

public:
    // Printer is the printer the text is laid out for and printed on, as the
    // host's print dialog set it up; without one the component uses the
    // current printer (NewCurrentPrinter) of its own. The paper information is
    // read here; no layout runs until a property asks for one.
    explicit TPreviewBox(QWidget* Parent = nullptr, QPrinter* Printer = nullptr);
    ~TPreviewBox() override;

    // The text joined from its parts: for a text known to be small.
    std::string Text() const;
    // Always lays out, also for an equal text.
    void SetText(std::string Value);
    // A text given in parts (a whole document of any size): the layout
    // keeps where pages start and reads a page's parts when it is drawn. A
    // text of more than one part is laid out and printed with a progress
    // window; a cancel there raises EAbort and leaves no pages.
    void SetSource(std::shared_ptr<const TPrintText> Value);
    int32_t PageCount() const { return FPageCount; }
    int32_t Column() const { return FColumn; }
    void SetColumn(int32_t Value);
    int32_t Row() const { return FRow; }
    void SetRow(int32_t Value);
    int32_t StartPage() const { return FStartPage; }
    void SetStartPage(int32_t Value);
    int32_t ImageCount() const { return FImageCount; }
    int32_t Ratio() const { return FRatio; }
    void SetRatio(int32_t Value);
    const QFont& Font() const { return FFont; }
    // Copies the attributes of Value; nullptr and the component's own font
    // change nothing.
    void SetFont(const QFont* Value);
    int32_t PrintOption() const { return FPrintOption; }
    void SetPrintOption(int32_t Value);
    const QFont& OptionFont() const { return FOptionFont; }
    void SetOptionFont(const QFont* Value);
    const std::string& FileName() const { return FFileName; }
    // While DefaultExt is on, the name's extension sets the tab size.
    void SetFileName(std::string Value);
    int32_t TabSize() const { return FTabSize; }
    // Ignored while DefaultExt is on; otherwise always lays out.
    void SetTabSize(int32_t Value);
    bool DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(bool Value);
    int32_t LineNumber() const { return FLineNumber; }
    void SetLineNumber(int32_t Value);
    int64_t LineCount() const;
    // Hundredths of an inch from the paper's edge.
    int32_t PILeftMargin() const { return FPILeftMargin; }
    void SetPILeftMargin(int32_t Value);
    int32_t PITopMargin() const { return FPITopMargin; }
    void SetPITopMargin(int32_t Value);
    int32_t PIRightMargin() const { return FPIRightMargin; }
    void SetPIRightMargin(int32_t Value);
    int32_t PIBottomMargin() const { return FPIBottomMargin; }
    void SetPIBottomMargin(int32_t Value);
    int32_t Partition() const { return FPartition; }
    void SetPartition(int32_t Value);
    int32_t PartitionGap() const { return FPartitionGap; }
    void SetPartitionGap(int32_t Value);
    // Printer pixels.
    int32_t PartitionWidth() const { return Geometry().W; }
    int32_t PartitionHeight() const { return Geometry().H; }
    int32_t PaperCount() const;
    int32_t PageSize() const { return FPageSize; }
    // Why the last layout left text out, in Japanese: a page could not take
    // one character (LayoutShortfall of PrintTxt). Empty when the pages hold
    // the whole text.
    const std::string& Shortfall() const { return FShortfall; }
    // Screen pixels: one page image, and all the images together.
    int32_t ImageWidth() const;
    int32_t ImageHeight() const;
    int32_t PreviewWidth() const;
    int32_t PreviewHeight() const;

    const TPaperInfo& PaperInfo() const { return FPaperInfo; }
    int32_t ScreenLogPixelsX() const { return FScreenLogPixelsX; }
    int32_t ScreenLogPixelsY() const { return FScreenLogPixelsY; }

    // The layout pass. The first Row x Column sheets appear one by one while
    // it runs, each as soon as the layout has passed it.
    void Layout();
    // Rebuilds every image from StartPage.
    virtual void ShowPages();
    // Text and FileName := empty.
    virtual void Clear();
    // Puts the sheet that holds Page, from Page on, into image Index (1-based).
    void MakeImage(int32_t Page, int32_t Index);
    // Draws the sheet that holds Page, from Page on, in printer pixels with
    // the origin at the corner of the printable area; false (nothing drawn)
    // when Page is not a page of the layout.
    bool DrawSheet(QPainter& Painter, int32_t Page);
    // Every sheet, Copies times collated. Raises EPageTooSmall, before the job
    // starts, when the layout left text out; Exception when the job cannot
    // start or a sheet cannot be sent, and the job is then aborted.
    void Print(int32_t Copies);
    // The sheets that hold pages FromPage..ToPage; no page after ToPage is
    // drawn. Raises as Print does.
    void PrintRange(int32_t FromPage, int32_t ToPage, int32_t Copies);
    // The bytes of page Index; ERangeError outside 1..PageCount.
    std::string GetPageText(int32_t Index) const;
    // The number of page Index's first row; ERangeError outside 1..PageCount.
    int64_t GetPageLine(int32_t Index) const;

    // The page image widgets, for a host that looks at them.
    const std::vector<QLabel*>& Images() const { return FImages; }

    TNotifyEvent OnPreview;
    TNotifyEvent OnPreviewed;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

protected:
    virtual void DoPreview();
    virtual void DoPreviewed();
    // The forwarders: the component's own mouse events and those of every
    // page image end here, in client coordinates.
    virtual void DoClick();
    virtual void DoDblClick();
    virtual void DoMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y);
    virtual void DoMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y);
    virtual void DoMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y);

    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    TSheetGeometry Geometry() const;
    void ReadPaperInfo();
    void SetMargin(int32_t& Field, int32_t Value, int32_t Minimum);
    void SetInRange(int32_t& Field, int32_t Value, int32_t Low, int32_t High, void (TPreviewBox::*Then)());
    bool PaintSheet(QPainter& Painter, int32_t Page, int32_t LastPage);
    void SendSheets(int32_t FirstPage, int32_t Sheets, int32_t LastPage, int32_t Copies);
    std::unique_ptr<TProgress> BeginProgress(const char* Label);
    QImage SheetImage(int32_t Page);
    QLabel* NewImage();
    void FreeImagesFrom(int32_t Count);
    void FitContents();
    void ResetScroll();
    void ShowNow();
    void CheckPageIndex(int32_t Index) const;
    void MouseEvent(QMouseEvent* Event, const QPoint& Client, bool Inside);

    std::unique_ptr<QPrinter> FOwnPrinter;
    QPrinter* FPrinter;
    TPaperInfo FPaperInfo;
    int32_t FScreenLogPixelsX = 96;
    int32_t FScreenLogPixelsY = 96;
    std::shared_ptr<const TPrintText> FSource;
    // Reads FSource for the layout and the sheets; pages are read again when drawn.
    std::unique_ptr<TTextReader> FReader;
    int32_t FPageCount = 0;
    int32_t FImageCount = 0;
    int32_t FColumn = 2;
    int32_t FRow = 1;
    int32_t FStartPage = 1;
    int32_t FRatio = 20;
    QFont FFont;
    int32_t FPrintOption = poPageNumber;
    QFont FOptionFont;
    std::string FFileName;
    int32_t FTabSize = 8;
    bool FDefaultExt = true;
    int32_t FLineNumber = 0;
    int32_t FPILeftMargin = 76;
    int32_t FPITopMargin = 76;
    int32_t FPIRightMargin = 76;
    int32_t FPIBottomMargin = 92;
    int32_t FPartition = 1;
    int32_t FPartitionGap = 32;
    int32_t FPageSize = 0;
    std::string FShortfall;
    // PageStart / PageLine, one closing entry more than there are pages.
    TPageTable FPages;
    QWidget* FContents;
    std::vector<QLabel*> FImages;
    QString FTimeStamp;
    // A left button press that a release over the same control makes a click.
    bool FClicked = false;
};
