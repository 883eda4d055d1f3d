// What the preview window needs from the window it belongs to: the text to
// lay out and how, the printer, and the print dialog's state it shares with
// the print command.
#pragma once

#include "platform/Dialogs.h"

#include <QFont>

#include <cstdint>
#include <memory>
#include <string>

class QPrinter;
class TPrintText;

class TPreviewHost {
public:
    // The session's printer: the one the preview lays out for and prints on.
    virtual QPrinter& CurrentPrinter() = 0;
    // The print dialog's offered ranges and last choices.
    virtual TPrintDialogState& PrintDialogState() = 0;
    // The font to print in, sized in points.
    virtual QFont PrintFont() const = 0;
    // The name the page header prints.
    virtual std::string PrintFileName() const = 0;
    // The text to preview: the selection, or what the partial-print question
    // decides (the whole document, in parts, or the shown block); nullptr
    // when the user cancelled the question.
    virtual std::shared_ptr<const TPrintText> TextToPreview() = 0;
    // A settings key; a missing key or a value of the wrong type gives the
    // key's first-start value.
    virtual int32_t SettingInteger(const char* name) = 0;
    virtual bool SettingBool(const char* name) = 0;
    // Asks for Prepare to be called when the event loop is next idle, so
    // that the window is on screen while the layout runs.
    virtual void PrepareWhenIdle() = 0;

protected:
    ~TPreviewHost() = default;
};
