// TFindDialogBox: a component that builds and owns a modeless, always-on-top
// find window. The window collects a search text with its history, the case
// option and the direction, and reports the user's actions through events
// with the component as sender; it searches nothing itself. All of it is
// shared with the replace dialog box in TSearchDialogBox; this unit places
// the controls.
#pragma once

#include "search/SearchDialogBox.h"

#include <QObject>

class TFindDialogBox : public TSearchDialogBox {
public:
    explicit TFindDialogBox(QObject* AOwner = nullptr);
};
