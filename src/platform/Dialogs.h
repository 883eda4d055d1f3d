// Message boxes with Japanese buttons that answer with the platform's numbers,
// and the one-line input box. Every modal question of the program goes
// through TDialogs::Current(), which tests replace with scripted answers so
// that no test waits for a person.
#pragma once

#include <QFont>
#include <QString>

#include <cstdint>
#include <memory>

class QDialog;
class QPrinter;
class QWidget;

// Answers, as the platform numbers them.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8 };

// Button sets. The first button is the default one, except in
// mbYesNoDefaultNo: Yes and No with No as the default, for questions whose
// Yes gives up something that cannot be had back.
enum TMsgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel, mbOKCancelAll, mbYesNoDefaultNo };
enum TMsgKind { mtInformation, mtWarning, mtError, mtConfirmation };

// The print dialog component: the ranges it offers and what the user chose
// in it last. ToPage -1: no upper limit known. LastPage: the last page the
// range may name, the pages of the text to print; 0 when not known.
enum TPrintRange { prAllPages, prSelection, prPageNums };
struct TPrintDialogState {
    bool AllowPageNums = true;
    bool AllowSelection = true;
    int LastPage = 0;
    TPrintRange PrintRange = prAllPages;
    int FromPage = 1;
    int ToPage = -1;
    int Copies = 1;
};

// A long piece of work that the user watches and may cancel. The window
// shows only when the work lasts longer than a moment, so short work never
// flashes it.
class TProgress {
public:
    virtual ~TProgress() = default;
    // Reports done of total (any unit) and lets the window answer; false
    // once the user has cancelled, and from then on.
    virtual bool Step(int64_t done, int64_t total) = 0;
};

class TDialogs {
public:
    virtual ~TDialogs() = default;
    virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption, TMsgKind kind,
                           TMsgButtons buttons);
    // The answer of a button set's default button, the one Enter presses.
    static int DefaultAnswer(TMsgButtons buttons);
    // False when cancelled; value holds the typed text otherwise.
    virtual bool InputQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& value);

    // The open and save dialogs. The filter is the platform's form
    // ("description|pattern|description|pattern..."), the index 1-based.
    virtual bool OpenFileName(QWidget* parent, const QString& folder, const QString& filter, int& filterIndex,
                              QString& fileName);
    virtual bool SaveFileName(QWidget* parent, const QString& folder, const QString& proposal, const QString& filter,
                              int& filterIndex, QString& fileName);

    // The font dialog; false when cancelled.
    virtual bool ChooseFont(QWidget* parent, QFont& font);
    // The About box: the program's title and a second text.
    virtual void About(QWidget* parent, const QString& title, const QString& text);

    // The print dialog on printer; false when cancelled. On OK, state holds
    // the range, pages and copies chosen, and the printer is left at one
    // copy, because the program repeats the sheets itself (collated).
    virtual bool PrintDialog(QWidget* parent, QPrinter& printer, TPrintDialogState& state);
    // The printer and page setup dialog; false when cancelled.
    virtual bool PageSetupDialog(QWidget* parent, QPrinter& printer);
    // Shows a window modally and returns its result.
    virtual int ShowModal(QDialog& dialog);
    // A modal progress window with a キャンセル button for work run on the
    // window's thread; it closes when the object goes.
    virtual std::unique_ptr<TProgress> BeginProgress(QWidget* parent, const QString& caption, const QString& label);

    static TDialogs& Current();
    // Installs another implementation (nullptr: the real dialogs again).
    static void SetCurrent(TDialogs* dialogs);
};
