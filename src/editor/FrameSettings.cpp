// The settings dialog command, and the settings the running copies of the
// program share through one file: each copy reloads it when it becomes
// active and saves it when it loses activation.
#include "config/Setting.h"
#include "editor/Frame.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>

void TFrameForm::SettingsClick()
{
    // The session's printer, as page setup left it: its minimum margins
    // bound the margins the dialog writes.
    TSettingForm form(*this, CurrentPrinter());
    TDialogs::Current().ShowModal(form);
}

// The copy switched to may read the file before the copy left has saved at
// its deactivation (the window system tells both at about the same time),
// so the search text is not left for the deactivation to write: every
// change is saved as it is made. Only the copy the user works in changes
// it, so the file always holds the newest text, and a copy saving later
// takes the file's text over unless its own has changed since.

void TFrameForm::AppActivate()
{
    auto* app = qobject_cast<TApplication*>(QCoreApplication::instance());
    if (app && app->Tag == 0) {
        app->Tag = 1;
        return;
    }
    try {
        Parameter1.Load();
    } catch (const Exception&) {
        // Settings that cannot be read again keep the ones in memory; the
        // start-up told the user already.
        return;
    }
    FSearch.FindStr = SettingString("FindStr");
    FSearch.SyncedFindStr = FSearch.FindStr;
}

void TFrameForm::AppDeactivate()
{
    MergeFindStr();
    Parameter1.Save();
    FSearch.SyncedFindStr = FSearch.FindStr;
}

void TFrameForm::PublishFindStr()
{
    if (FSearch.FindStr == FSearch.SyncedFindStr)
        return;
    if (!Parameter1.WriteString("FindStr", FSearch.FindStr))
        return;
    try {
        Parameter1.Save();
    } catch (const Exception&) {
        // A search is no reason for an error box; the deactivation or the
        // close saves again and tells.
        return;
    }
    FSearch.SyncedFindStr = FSearch.FindStr;
}

void TFrameForm::MergeFindStr()
{
    if (FSearch.FindStr == FSearch.SyncedFindStr) {
        TParameter onFile;
        onFile.SetDir(Parameter1.Dir());
        onFile.SetFileName(Parameter1.FileName());
        try {
            if (!onFile.FullName().empty()) {
                onFile.Load();
                FSearch.FindStr = onFile.ReadString("FindStr");
                FSearch.SyncedFindStr = FSearch.FindStr;
            }
        } catch (const Exception&) {
            // No file, or none that can be read: this copy's text stands.
        }
    }
    Parameter1.WriteString("FindStr", FSearch.FindStr);
}
