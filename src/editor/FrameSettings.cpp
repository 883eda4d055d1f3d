#include "config/Setting.h"
#include "editor/Frame.h"
#include "platform/Dialogs.h"

void TFrameForm::S1Click()
{
    // The session's printer, as page setup left it: its minimum margins
    // bound the margins the dialog writes.
    TSettingForm form(*this, CurrentPrinter());
    TDialogs::Current().ShowModal(form);
}
