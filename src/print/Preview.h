// The print preview window, and the paper information report shown in the
// same window. What it needs of the window it belongs to (the printer, the
// print dialog's state, the text, the settings) it asks of its host.
//
// The window has two modes, chosen by its caption when it is prepared:
// "印刷ﾌﾟﾚﾋﾞｭｰ" previews the document, any other caption (the main window
// sets "紙情報") shows the report about the current printer and font.
// Preparing is deferred: FormShow asks the host to call Prepare when the
// event loop is idle, so the window is on screen while the layout runs.
#pragma once

#include "platform/Printer.h"
#include "print/PreviewHost.h"

#include <QDialog>
#include <QFont>

#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QRadioButton;
class TPreviewBox;
class TPrintText;

class TPreviewForm : public QDialog {
    Q_OBJECT

public:
    TPreviewForm(TPreviewHost& Host, QWidget* Parent);

    QWidget* ToolPanel = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* PreviousSheetButton = nullptr;
    QPushButton* NextSheetButton = nullptr;
    QLabel* ColumnsPanel = nullptr;
    QLabel* RowsPanel = nullptr;
    QRadioButton* AllPagesButton = nullptr;
    QRadioButton* ShownPagesButton = nullptr;
    TPreviewBox* PreviewBox = nullptr;

    void FormShow();
    // Always allows closing.
    bool FormCloseQuery();
    void PrintClick();
    void PreviousSheetClick();
    void NextSheetClick();
    void ColumnsPanelMouseDown(Qt::MouseButton Button);
    void RowsPanelMouseDown(Qt::MouseButton Button);
    void PreviewBoxMouseDown(Qt::MouseButton Button);
    // Fills the box, in the mode the caption chooses.
    void Prepare();
    void UpdateControls();

protected:
    void showEvent(QShowEvent* Event) override;
    void done(int Result) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateControls();
    void PreparePreview();
    void PreparePaperInfo();
    std::shared_ptr<const TPrintText> PreviewText();
    void ShowGrid();

    TPreviewHost& FHost;
};

// What the paper information report needs besides the printer: the margins
// in hundredths of an inch, the font, and the two sample texts measured in
// the font at the printer's resolution.
struct TPaperInfoSample {
    int32_t PILeftMargin = 0;
    int32_t PITopMargin = 0;
    int32_t PIRightMargin = 0;
    int32_t PIBottomMargin = 0;
    QFont Font;
    // The platform's font height: negative, the character height in pixels
    // at the screen's resolution.
    int32_t FontHeight = 0;
    int32_t LatinWidth = 0, LatinHeight = 0;   // "ABCDEFGHIJ"
    int32_t KanjiWidth = 0, KanjiHeight = 0;   // "漢字の練習"
};

// The report's 36 lines in Shift-JIS, CR LF between them.
std::string PaperInfoText(const TPaperInfo& Info, const TPaperInfoSample& Sample);
// Reads the printer's information again, measures the samples in the box's
// font and makes the report the box's text.
void MakePaperInfo(TPreviewBox& Box, const QPrinter& Printer);
