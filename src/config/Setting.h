// The settings dialog "設定": tab size, editing and block rules, the editor
// font and the print settings. It shows the values in effect when it opens
// and changes nothing until OK, which applies what changed to the main
// window, writes the settings keys, re-divides the document when the block
// rules changed, and saves the settings file.
//
// Shown modally by the main window's settings command; tests drive it
// without exec: FormShow, set the controls, Button1Click.
#pragma once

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
class TFrameForm;

class TSettingForm : public QDialog {
    Q_OBJECT

public:
    // The printer is the current printer whose minimum margins bound the
    // margins written on OK; it is measured each time the dialog is shown.
    TSettingForm(TFrameForm& frame, const QPrinter& printer);

    void FormShow();
    void CheckBox1Click();
    void Button1Click();
    void Button3Click();
    void Button4Click();

    // A numeric field is one spin box: the edit box and its up-down control
    // in one, so UpDownN stands for both EditN and UpDownN.
    QTabWidget* PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr,
              *CheckBox5 = nullptr, *CheckBox6 = nullptr, *CheckBox7 = nullptr, *CheckBox8 = nullptr;
    QSpinBox *UpDown1 = nullptr, *UpDown2 = nullptr, *UpDown3 = nullptr, *UpDown4 = nullptr, *UpDown5 = nullptr,
             *UpDown6 = nullptr, *UpDown7 = nullptr, *UpDown8 = nullptr, *UpDown9 = nullptr, *UpDown10 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr;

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

    void ApplyFont(bool modified);
    void ApplyTabSize(bool modified);
    void ApplyOptions();
    void ApplyBlockRules();
    void WritePrintKeys();
    void ShowAfterResplit(int32_t docCaret, int32_t docTop, int32_t firstLength, int32_t oldKilobytes, bool modified);

    TFrameForm& FFrame;
    const QPrinter& FPrinter;
    TPaperInfo FPaperInfo;
    QFont FFont;
    int32_t FFontColor = 0;
    bool FFontChanged = false;
    bool FResplit = false;
};
