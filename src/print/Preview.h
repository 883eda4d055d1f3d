// The print preview window, and the paper information report shown in the
// same window. It works on the main window directly: its printer, print
// dialog, editor, settings and the partial-print question.
//
// The window has two modes, chosen by its caption when it is prepared:
// "印刷ﾌﾟﾚﾋﾞｭｰ" previews the document, any other caption (the main window
// sets "紙情報") shows the report about the current printer and font.
// Preparing is deferred: FormShow marks the preview as waiting and the
// main window's idle handler calls Prepare, so the window is on screen while
// the layout runs.
#pragma once

#include "platform/Printer.h"

#include <QDialog>
#include <QFont>

#include <cstdint>
#include <string>

class QLabel;
class QPushButton;
class QRadioButton;
class TFrameForm;
class TPreviewBox;

class TPreviewForm : public QDialog {
    Q_OBJECT

public:
    explicit TPreviewForm(TFrameForm* FrameForm);

    QWidget* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QLabel* Panel2 = nullptr;
    QLabel* Panel3 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    TPreviewBox* PreviewBox1 = nullptr;

    void FormShow();
    // Always allows closing.
    bool FormCloseQuery();
    void Button1Click();
    void Button3Click();
    void Button4Click();
    void Panel2MouseDown(Qt::MouseButton Button);
    void Panel3MouseDown(Qt::MouseButton Button);
    void PreviewBox1MouseDown(Qt::MouseButton Button);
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
    std::string PreviewText();
    void ShowGrid();

    TFrameForm* FFrameForm;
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
