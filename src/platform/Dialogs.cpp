/*
 * Translates the program's filter strings, print ranges and button sets into Qt's terms, runs a Qt
 * dialog and translates the outcome back. Both file dialogs set up their mode and then share
 * RunFileDialog, and MessageBox takes its preselected button from DefaultAnswer. File names,
 * fonts, typed text and the print state are written back only after acceptance, so a cancelled
 * dialog leaves them as they were. BeginProgress works differently: it returns at once with an
 * object whose Step the working loop must keep calling. The shared state is one pointer, written
 * by SetCurrent and read by Current.
 */
#include "platform/Dialogs.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>

namespace {

TDialogs RealDialogs;
// Not owned: nothing here deletes it, so whoever installs an object must keep it alive until
// another one or nullptr is installed.
TDialogs* Installed = nullptr;

// "desc|*.a;*.b|..." as Qt's "desc(*.a *.b)" entries.
QStringList QtFilters(const QString& filter)
{
    const QStringList parts = filter.split('|');
    QStringList result;
    // Takes the parts in pairs; a last description without a pattern is dropped.
    // "Text|*.txt;*.log|All" has three parts and gives the single entry "Text(*.txt *.log)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(';', ' ');
        const int open = description.lastIndexOf('(');
        // Cuts off patterns the description already shows, so that they do not appear twice: "Text
        // (*.txt)" becomes "Text " before the real patterns are appended.
        if (open >= 0)
            description = description.left(open);
        result << description + "(" + patterns + ")";
    }
    return result;
}

// The proposal is given after the filters: in a save dialog choosing a
// filter puts the filter's suffix in place of the name's, and "*.*" would
// turn "pic.png" into "pic.*", which Enter then takes as a filter.
bool RunFileDialog(QFileDialog& dialog, const QString& filter, int& filterIndex, const QString& proposal,
                   QString& fileName)
{
    const QStringList filters = QtFilters(filter);
    dialog.setNameFilters(filters);
    // An index outside 1..size, such as 0, selects nothing and leaves the dialog on its own
    // initial filter.
    if (filterIndex >= 1 && filterIndex <= filters.size())
        dialog.selectNameFilter(filters[filterIndex - 1]);
    if (!proposal.isEmpty())
        dialog.selectFile(proposal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().front();
    // Back to 1-based. A filter not found in the list gives -1 + 1 = 0, and of two identical
    // entries the first one's index is reported.
    filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

// The print dialog's page spin boxes need an upper end when the pages of
// the text are not known.
constexpr int LastPageOffered = 99999;

QPrinter::PrintRange QtRange(TPrintRange range)
{
    return range == prSelection ? QPrinter::Selection : range == prPageNums ? QPrinter::PageRange : QPrinter::AllPages;
}

// The way back from QtRange. Qt also knows a current-page range, which has no counterpart here and
// comes back as prAllPages.
TPrintRange RangeOf(QPrinter::PrintRange range)
{
    return range == QPrinter::Selection ? prSelection : range == QPrinter::PageRange ? prPageNums : prAllPages;
}

} // namespace

bool TDialogs::OpenFileName(QWidget* parent, const QString& folder, const QString& filter, int& filterIndex,
                            QString& fileName)
{
    QFileDialog dialog(parent, QString(), folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return RunFileDialog(dialog, filter, filterIndex, QString(), fileName);
}

bool TDialogs::SaveFileName(QWidget* parent, const QString& folder, const QString& proposal, const QString& filter,
                            int& filterIndex, QString& fileName)
{
    QFileDialog dialog(parent, QString(), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The program asks about overwriting itself, with its own words.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return RunFileDialog(dialog, filter, filterIndex, proposal, fileName);
}

bool TDialogs::ChooseFont(QWidget* parent, QFont& font)
{
    // The names the program stores ("ＭＳ ゴシック") stand for installed fonts
    // by substitution and are missing from the dialog's list, where it would
    // start on a family of its own choice. It starts on the family the text
    // is drawn with instead, and that family chosen keeps the stored name.
    const QString drawn = QFontInfo(font).family();
    QFont start = font;
    start.setFamily(drawn);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, start, parent);
    if (!ok)
        return false;
    // The stored name survives only if the user stayed on the drawn family and that family really
    // is a substitute. In the other cases the dialog's font is taken whole.
    if (chosen.family() == drawn && drawn != font.family()) {
        // Starts from the old font and copies over just the attributes listed here, so the family
        // and whatever else the caller had set remain.
        QFont kept = font;
        kept.setPointSizeF(chosen.pointSizeF());
        kept.setWeight(chosen.weight());
        kept.setItalic(chosen.italic());
        kept.setUnderline(chosen.underline());
        kept.setStrikeOut(chosen.strikeOut());
        font = kept;
    } else {
        font = chosen;
    }
    return true;
}

void TDialogs::About(QWidget* parent, const QString& title, const QString& text)
{
    // The two strings are joined without a separator, so text has to bring its own line break or
    // space.
    QMessageBox::about(parent, title, title + text);
}

bool TDialogs::PrintDialog(QWidget* parent, QPrinter& printer, TPrintDialogState& state)
{
    QPrintDialog dialog(&printer, parent);
    QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
        QAbstractPrintDialog::PrintCollateCopies;
    if (state.AllowPageNums)
        options |= QAbstractPrintDialog::PrintPageRange;
    if (state.AllowSelection)
        options |= QAbstractPrintDialog::PrintSelection;
    dialog.setOptions(options);
    const int last = state.LastPage > 0 ? state.LastPage : LastPageOffered;
    dialog.setMinMax(1, last);
    // A remembered range is used only if its option is enabled this time; a stored prSelection
    // falls back to all pages when there is no selection to print.
    const bool offered = (state.PrintRange == prPageNums && state.AllowPageNums) ||
                         (state.PrintRange == prSelection && state.AllowSelection);
    printer.setPrintRange(offered ? QtRange(state.PrintRange) : QPrinter::AllPages);
    // Clamped in this order so that 1 <= from <= to <= last. With last 10, FromPage 3 and ToPage
    // -1 give 3..3, while FromPage 3 and ToPage 20 give 3..10.
    const int from = std::clamp(state.FromPage, 1, last);
    printer.setFromTo(from, std::clamp(state.ToPage >= from ? state.ToPage : from, from, last));
    printer.setCopyCount(std::max(1, state.Copies));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    state.PrintRange = RangeOf(printer.printRange());
    state.FromPage = printer.fromPage();
    state.ToPage = printer.toPage();
    // The count must be read before the next line resets the printer to one copy, or the user's
    // choice would be lost.
    state.Copies = printer.copyCount();
    printer.setCopyCount(1);
    return true;
}

bool TDialogs::PageSetupDialog(QWidget* parent, QPrinter& printer)
{
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

int TDialogs::ShowModal(QDialog& dialog)
{
    return dialog.exec();
}

TDialogs& TDialogs::Current()
{
    return Installed ? *Installed : RealDialogs;
}

void TDialogs::SetCurrent(TDialogs* dialogs)
{
    Installed = dialogs;
}

// MessageBox matches this answer against its buttons, so each set's value here must belong to a
// button of that set. OK is the answer for the three sets without a Yes.
int TDialogs::DefaultAnswer(TMsgButtons buttons)
{
    switch (buttons) {
    case mbYesNo:
    case mbYesNoCancel:
        return mrYes;
    case mbYesNoDefaultNo:
        return mrNo;
    default:
        return mrOk;
    }
}

int TDialogs::MessageBox(QWidget* parent, const QString& text, const QString& caption, TMsgKind kind,
                         TMsgButtons buttons)
{
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(kind == mtWarning ? QMessageBox::Warning
                : kind == mtError ? QMessageBox::Critical
                : kind == mtConfirmation ? QMessageBox::Question
                                         : QMessageBox::Information);
    struct TButton {
        const char* label;
        int answer;
        QMessageBox::ButtonRole role;
    };
    std::vector<TButton> set;
    // Each set needs a case here: one without would leave the vector empty, and made.front() below
    // requires at least one button. The two Yes/No sets show the same buttons and differ only in
    // the default.
    switch (buttons) {
    case mbOK:
        set = {{"OK", mrOk, QMessageBox::AcceptRole}};
        break;
    case mbOKCancel:
        set = {{"OK", mrOk, QMessageBox::AcceptRole}, {"キャンセル", mrCancel, QMessageBox::RejectRole}};
        break;
    case mbYesNo:
    case mbYesNoDefaultNo:
        set = {{"はい", mrYes, QMessageBox::YesRole}, {"いいえ", mrNo, QMessageBox::NoRole}};
        break;
    case mbYesNoCancel:
        set = {{"はい", mrYes, QMessageBox::YesRole}, {"いいえ", mrNo, QMessageBox::NoRole},
               {"キャンセル", mrCancel, QMessageBox::RejectRole}};
        break;
    case mbOKCancelAll:
        set = {{"OK", mrOk, QMessageBox::AcceptRole}, {"キャンセル", mrCancel, QMessageBox::RejectRole},
               {"すべて", mrAll, QMessageBox::ActionRole}};
        break;
    }
    // Pairs each button with its answer, because exec() returns no usable standard code for custom
    // buttons; the click is recognised by comparing pointers. The box owns the buttons.
    std::vector<std::pair<QAbstractButton*, int>> made;
    for (const TButton& b : set)
        made.emplace_back(box.addButton(QString::fromUtf8(b.label), b.role), b.answer);
    // The first button stands in if no answer matches. For mbYesNoDefaultNo, DefaultAnswer gives
    // mrNo and the loop moves on to the second button. The cast below holds because addButton with
    // a text creates a QPushButton.
    QAbstractButton* preferred = made.front().first;
    for (const auto& [button, answer] : made)
        if (answer == DefaultAnswer(buttons))
            preferred = button;
    box.setDefaultButton(static_cast<QPushButton*>(preferred));
    box.exec();
    for (const auto& [button, answer] : made)
        if (box.clickedButton() == button)
            return answer;
    // Closed with Escape or the title bar: the cancelling answer of the set.
    return buttons == mbOK ? mrOk : buttons == mbYesNo || buttons == mbYesNoDefaultNo ? mrNo : mrCancel;
}

// Value is also the text the box starts with. An empty text confirmed with OK still returns true,
// so callers have to check for it themselves.
bool TDialogs::InputQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QString::fromUtf8("キャンセル"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

namespace {

// Holds the dialog as a member, so destroying this object closes the window. It must go before its
// parent widget, since a Qt parent deletes the children it still has.
class TProgressWindow : public TProgress {
public:
    TProgressWindow(QWidget* parent, const QString& caption, const QString& label)
        : FWindow(label, QString::fromUtf8("キャンセル"), 0, Scale, parent)
    {
        FWindow.setWindowTitle(caption);
        FWindow.setWindowModality(Qt::WindowModal);
        FWindow.setMinimumDuration(400);
        // Without these two settings the dialog would reset and hide itself on reaching its
        // maximum, although the work may still be going on.
        FWindow.setAutoClose(false);
        FWindow.setAutoReset(false);
        FWindow.setValue(0);
    }

    bool Step(int64_t done, int64_t total) override
    {
        // Returns before touching the window again, so a cancelled dialog gets no further values.
        if (FWindow.wasCanceled())
            return false;
        // Clamping first keeps the result within 0..Scale even if done is negative or beyond
        // total: 1 of 3 gives 333, 300 of 200 gives 1000, shown as 999. A total of 0 or less,
        // meaning no known size, stays at 0 and avoids the division.
        const int value = total > 0 ? static_cast<int>(std::clamp<int64_t>(done, 0, total) * Scale / total) : 0;
        // setValue lets a modal window answer the user; the work itself
        // stays on this thread.
        FWindow.setValue(std::min(value, Scale - 1));
        // Asked a second time because the user's click may have been handled during setValue; the
        // caller then stops now and not one step later.
        return !FWindow.wasCanceled();
    }

private:
    // A fixed range, because the dialog counts in int while done and total are 64-bit and may be
    // byte counts too large for it.
    static constexpr int Scale = 1000;
    QProgressDialog FWindow;
};

} // namespace

std::unique_ptr<TProgress> TDialogs::BeginProgress(QWidget* parent, const QString& caption, const QString& label)
{
    return std::make_unique<TProgressWindow>(parent, caption, label);
}
