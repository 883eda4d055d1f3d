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
        FSettings.Load();
    } catch (const Exception&) {
        // Settings that cannot be read again keep the ones in memory; the
        // start-up told the user already.
        return;
    }
    FFindStr = SettingString("FindStr");
    FSyncedFindStr = FFindStr;
}

void TFrameForm::AppDeactivate()
{
    MergeFindStr();
    FSettings.Save();
    FSyncedFindStr = FFindStr;
}

void TFrameForm::PublishFindStr()
{
    if (FFindStr == FSyncedFindStr)
        return;
    if (!FSettings.WriteString("FindStr", FFindStr))
        return;
    try {
        FSettings.Save();
    } catch (const Exception&) {
        // A search is no reason for an error box; the deactivation or the
        // close saves again and tells.
        return;
    }
    FSyncedFindStr = FFindStr;
}

void TFrameForm::MergeFindStr()
{
    if (FFindStr == FSyncedFindStr) {
        TParameter onFile;
        onFile.SetDir(FSettings.Dir());
        onFile.SetFileName(FSettings.FileName());
        try {
            if (!onFile.FullName().empty()) {
                onFile.Load();
                FFindStr = onFile.ReadString("FindStr");
                FSyncedFindStr = FFindStr;
            }
        } catch (const Exception&) {
            // No file, or none that can be read: this copy's text stands.
        }
    }
    FSettings.WriteString("FindStr", FFindStr);
}
