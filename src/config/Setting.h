// The settings dialog "設定": tab size, editing and block rules, the editor
// font and the print settings. It shows the values in effect when it opens
// and changes nothing until OK, which hands the chosen values to its host:
// the host applies what changed, writes the settings keys, re-divides the
// document when the block rules changed, and saves the settings file.
//
// Shown modally by the main window's settings command; tests drive it
// without exec: FormShow, set the controls, OkClick.
#pragma once

#include "config/SettingsHost.h"
#include "platform/Printer.h"

#include <QDialog>
#include <QFont>

#include <cstdint>

class QCheckBox;
class QLabel;
class QPrinter;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TSettingForm : public QDialog {
    Q_OBJECT

public:
    // The printer is the current printer whose minimum margins bound the
    // margins written on OK; it is measured each time the dialog is shown.
    TSettingForm(TSettingsHost& host, const QPrinter& printer, QWidget* parent);

    void FormShow();
    void TabSizeByExtensionClick();
    void OkClick();
    void FontClick();
    void DefaultsClick();

    // A numeric field is one spin box: the edit box and its up-down control
    // in one.
    QTabWidget* TabPages = nullptr;
    QWidget *TabSizePage = nullptr, *EditPage = nullptr, *PrintPage = nullptr;
    QCheckBox *TabSizeByExtensionBox = nullptr, *WordWrapBox = nullptr, *IndentBox = nullptr,
              *BinaryOperationBox = nullptr, *FindTextAtCaretBox = nullptr;
    QCheckBox *PageNumberBox = nullptr, *FileNameBox = nullptr, *TimeStampBox = nullptr;
    QSpinBox *TabSizeBox = nullptr, *BlockCountBox = nullptr, *BlockSizeBox = nullptr;
    QSpinBox *LineNumberBox = nullptr, *PartitionBox = nullptr, *PartitionGapBox = nullptr, *TopMarginBox = nullptr,
             *BottomMarginBox = nullptr, *LeftMarginBox = nullptr, *RightMarginBox = nullptr;
    QPushButton *OkButton = nullptr, *CancelButton = nullptr, *FontButton = nullptr, *DefaultsButton = nullptr;

    // The font the font button or the defaults chose, applied only by OK.
    const QFont& ChosenFont() const { return FFont; }
    bool FontChanged() const { return FFontChanged; }
    const TPaperInfo& PaperInfo() const { return FPaperInfo; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void CreateTabSizeTab();
    void CreateEditTab();
    void CreatePrintTab();
    void CreateButtons();
    QCheckBox* NewCheckBox(QWidget* parent, const char* name, const char* caption, int left, int top, int width);
    QSpinBox* NewNumber(QWidget* parent, const char* name, int left, int top, int width, int minimum, int maximum,
                        int design, bool separator = true);
    QLabel* NewLabel(QWidget* parent, const char* name, const char* caption, int left, int top);

    TSettingValues ChosenValues() const;

    TSettingsHost& FHost;
    const QPrinter& FPrinter;
    TPaperInfo FPaperInfo;
    QFont FFont;
    int32_t FFontColor = 0;
    bool FFontChanged = false;
    bool FResplit = false;
};
