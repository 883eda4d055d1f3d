// The keys of the environment settings file, in the order the first start
// writes them, with their stored types and first-start values. Texts are
// Shift-JIS bytes, as the file holds them.
#pragma once

#include <array>
#include <string_view>

enum class TSettingType { Integer, Boolean, String, FontStyle };

struct TSettingKey {
    std::string_view Name;
    TSettingType Type;
    std::string_view FirstValue;
};

// "Kobaru環境設定ファイル --- このファイルは、編集しないで下さい。"
inline constexpr std::string_view SettingsBanner =
    "Kobaru\x8A\xC2\x8B\xAB\x90\xDD\x92\xE8\x83t\x83@\x83\x43\x83\x8B --- \x82\xB1\x82\xCC\x83t\x83@\x83\x43"
    "\x83\x8B\x82\xCD\x81\x41\x95\xD2\x8FW\x82\xB5\x82\xC8\x82\xA2\x82\xC5\x89\xBA\x82\xB3\x82\xA2\x81\x42";

// "ＭＳ ゴシック", the edit control's design font.
inline constexpr std::string_view DefaultFontName = "\x82l\x82r \x83S\x83V\x83\x62\x83N";

inline constexpr std::array<TSettingKey, 36> SettingKeys{{
    {"WindowState", TSettingType::Integer, "0"},
    {"ClientWidth", TSettingType::Integer, "693"},
    {"ClientHeight", TSettingType::Integer, "446"},
    {"FontName", TSettingType::String, DefaultFontName},
    {"FontSize", TSettingType::Integer, "12"},
    {"FontStyle", TSettingType::FontStyle, "[]"},
    {"FontColor", TSettingType::Integer, "-2147483640"},
    {"WordWrap", TSettingType::Boolean, "True"},
    {"BinaryOperation", TSettingType::Boolean, "False"},
    {"BCount", TSettingType::Integer, "0"},
    {"BSize", TSettingType::Integer, "16"},
    {"TabSize", TSettingType::Integer, "4"},
    {"DefaultExt", TSettingType::Boolean, "True"},
    {"MatchCase", TSettingType::Boolean, "True"},
    {"Indent", TSettingType::Boolean, "True"},
    {"EOption", TSettingType::Boolean, "False"},
    {"FOption", TSettingType::Boolean, "False"},
    {"FindStr", TSettingType::String, ""},
    {"FindOption", TSettingType::Boolean, "True"},
    {"OpenDir", TSettingType::String, ""},
    {"OpenFilter", TSettingType::Integer, "5"},
    {"SaveDir", TSettingType::String, ""},
    {"SaveFilter", TSettingType::Integer, "2"},
    {"LastFileName", TSettingType::String, ""},
    {"LastBIndex", TSettingType::Integer, "0"},
    {"LastViewTop", TSettingType::Integer, "1"},
    {"LastSel", TSettingType::Integer, "0"},
    {"LineNumber", TSettingType::Integer, "0"},
    {"Partition", TSettingType::Integer, "1"},
    {"PartitionGap", TSettingType::Integer, "32"},
    {"PILeftMargin", TSettingType::Integer, "76"},
    {"PIRightMargin", TSettingType::Integer, "76"},
    {"PIBottomMargin", TSettingType::Integer, "92"},
    {"PITopMargin", TSettingType::Integer, "76"},
    {"PrintOption", TSettingType::Integer, "7"},
    // The code page files open in: "auto" for the one their bytes suggest,
    // or a code page's switch name ("sjis", "utf8", "eucjp").
    {"CodePage", TSettingType::String, "auto"},
}};

// The entry of a key (names compare without regard to ASCII case), or nullptr.
const TSettingKey* FindSettingKey(std::string_view name);
