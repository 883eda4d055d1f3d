// The settings that the start-up reads from the store and applies, read and
// brought into the ranges the program can work with, without a window.
#pragma once

#include "config/Param.h"
#include "platform/CodePage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TStartupSettings {
    int32_t WindowState = 0; // 0 normal, 1 minimized, 2 maximized
    int32_t ClientWidth = 693;
    int32_t ClientHeight = 446;
    std::string FontName;
    int32_t FontSize = 12;
    TFontStyles FontStyle;
    int32_t FontColor = -2147483640;
    bool WordWrap = true;
    bool BinaryOperation = false;
    int32_t BCount = 0;
    int32_t BSize = 16 * 1024; // in bytes
    int32_t TabSize = 4;
    bool DefaultExt = true;
    bool MatchCase = true;
    bool Indent = true;
    bool EOption = false;
    bool FOption = false;
    std::string FindStr;
    bool FindOption = true;
    // The code page every file opens in; none: the one its bytes suggest.
    std::optional<TCodePageId> CodePage;
};

// The largest client size taken from the store before the window fits
// itself to the screen, and the largest font size in points.
inline constexpr int32_t MaxClientSize = 32767;
inline constexpr int32_t MaxFontSize = 512;

// Reads the keys the start-up applies, in the order of the key table. A key
// that is missing or holds a value of the wrong kind is set back in the
// store to its first-start value, which is then used, and the read's error
// message is appended to resets. Values of the right kind but out of range
// are brought into range as the command line does for /N and /S: a block
// count outside -1..1024 means one block, a block size outside 1..256 KB
// means 16 KB; a tab size is held to 0..32; a client size or a font size
// below 1 means the first-start size, one above MaxClientSize or
// MaxFontSize that largest size; an unknown window state means normal.
// CodePage, a key that settings files of earlier versions lack, is added
// with its first-start value when it is missing, without a word; a value
// that names no code page is set back as a wrong value is.
TStartupSettings ReadStartupSettings(TParameter& store, std::vector<std::string>& resets);

// The reads with the same rule for a missing or wrong value, for keys read
// on demand.
int32_t ReadSettingInteger(TParameter& store, const char* name, std::vector<std::string>& resets);
bool ReadSettingBool(TParameter& store, const char* name, std::vector<std::string>& resets);
std::string ReadSettingString(TParameter& store, const char* name, std::vector<std::string>& resets);
