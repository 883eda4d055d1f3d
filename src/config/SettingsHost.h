// What the settings dialog needs from the window it belongs to: the values
// in effect when it opens, and a way to make the chosen values the window's.
#pragma once

#include <QFont>

#include <cstdint>

// The values the settings dialog shows and edits, one for each of its
// controls, with the font and its colour that the font button chooses.
struct TSettingValues {
    // Tab size tab.
    int32_t TabSize = 0;
    bool DefaultExt = false; // the tab size follows the file name's extension
    // Edit tab.
    bool WordWrap = false;
    bool Indent = false;
    bool BinaryOperation = false;
    bool FindOption = false; // the text at the caret becomes the search text
    int32_t BCount = 0;
    int32_t BlockKilobytes = 0;
    QFont Font;
    int32_t FontColor = 0;
    // Print tab: the "PrintOption" bits, the line number digits, the
    // columns and their gap, the margins in hundredths of an inch.
    int32_t PrintOption = 0;
    int32_t LineNumber = 0;
    int32_t Partition = 0;
    int32_t PartitionGap = 0;
    int32_t TopMargin = 0;
    int32_t BottomMargin = 0;
    int32_t LeftMargin = 0;
    int32_t RightMargin = 0;
};

class TSettingsHost {
public:
    // The values in effect: the window's own where it holds one, the
    // settings store's for the rest.
    virtual TSettingValues CurrentSettings() = 0;
    // The edit control's font as it is now: the font dialog starts from it.
    virtual QFont EditorFont() const = 0;
    // Makes the chosen values the window's and the store's, shows the
    // document again in the same place and saves the store. Only what
    // differs from the values in effect changes, but for the two forced
    // parts: fontChosen writes the font and its colour, resplit divides the
    // document anew.
    virtual void ApplySettings(const TSettingValues& chosen, bool fontChosen, bool resplit) = 0;

protected:
    ~TSettingsHost() = default;
};
