/*
 * Gives the shared search dialog its find-only layout, a constant table that the constructor hands
 * to the base class's Build.
 */
#include "search/FindDialog.h"

namespace {

const TSearchDialogForm FindForm{
    .WindowName = "FindDialogBoxWindow",
    .Caption = "検索",
    .ClientBase = {392, 140},
    .FindLabel = {8, 12, 70, 12},
    .FindBox = {80, 8, 305, 20},
    .CaseBox = {8, 36, 145, 17},
    .EnterBox = {8, 58, 217, 17},
    .FindNextBox = {8, 80, 209, 17},
    .DirectionGroup = {228, 40, 65, 49},
    .FindNextButton = {309, 40, 75, 21},
    .CancelButton = {309, 72, 75, 21},
    .DeleteButton = {8, 108, 75, 21},
    .ClearButton = {96, 108, 75, 21},
};

} // namespace

TFindDialogBox::TFindDialogBox(QObject* AOwner) : TSearchDialogBox(AOwner)
{
    Build(FindForm);
}
