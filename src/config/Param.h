// The parameter store: the environment settings as an ordered list of
// Name=Value lines, loaded from and saved to one text file of Shift-JIS bytes,
// with typed reads and writes. It knows no keys of its own.
//
// File format: no sections, no comments. A line is an entry only when it holds
// "="; the name is the text before the first "=", the value all after it. Other
// lines (the banner) are kept in place and written back, but no name finds
// them. Names compare without regard to ASCII letter case; the first match
// wins. Lines are written with CR LF; CR LF, CR or LF end a line on reading.
// An empty string is stored as the single byte 0x1A, because "Name=" with
// nothing after it reads as a missing name.
#pragma once

#include "platform/SysUtils.h"

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TFontStyle : int { fsBold, fsItalic, fsUnderline, fsStrikeOut };
// What a typed read expects a value to be.
enum class TValueKind { String, Integer, Boolean, FontStyle };
// Indexed by TFontStyle: bit 0 bold to bit 3 strike-out.
using TFontStyles = std::bitset<4>;

class TParameter : public TObject {
public:
    // The special folder numbers CreateShortcut and DeleteShortcut know, with
    // the shell's numbering. Desktop and desktop folder both mean the user's
    // desktop; programs and start menu both mean the applications menu.
    static constexpr int32_t CSIDL_DESKTOP = 0x0000;
    static constexpr int32_t CSIDL_PROGRAMS = 0x0002;
    static constexpr int32_t CSIDL_STARTUP = 0x0007;
    static constexpr int32_t CSIDL_STARTMENU = 0x000B;
    static constexpr int32_t CSIDL_DESKTOPDIRECTORY = 0x0010;

    static constexpr char EmptyMarker = '\x1A';

    explicit TParameter(TObject* AOwner = nullptr) : FOwner(AOwner) {}
    TParameter(const TParameter&) = delete;
    TParameter& operator=(const TParameter&) = delete;
    // Does not save: the owner calls Save.
    ~TParameter() override = default;

    TObject* Owner() const { return FOwner; }

    const std::string& Dir() const { return FDir; }
    void SetDir(const std::string& value) { FDir = value; }
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& value) { FFileName = value; }
    // Dir, a "/" unless Dir ends with one, and FileName; empty when either is.
    std::string FullName() const;
    const std::string& ExeName() const { return FExeName; }
    void SetExeName(const std::string& value) { FExeName = value; }
    int32_t Count() const { return GetCount(); }
    // Kept for the settings' sake; nothing in the store reads it.
    int32_t Digit() const { return FDigit; }
    void SetDigit(int32_t value);
    const std::vector<std::string>& Lines() const { return FLines; }

    virtual int32_t GetCount() const;
    // Appends a raw line (no "=" needed); returns its index.
    virtual int32_t Add(const std::string& line);
    // A freedesktop launcher NAME.desktop for ExeName in the XDG folder that
    // stands for the special folder. False for an unknown folder, an empty
    // ExeName, or a name that is empty or holds "/", ".." or a control byte.
    virtual bool CreateShortcut(int32_t folder, const std::string& name);
    virtual bool DeleteShortcut(int32_t folder, const std::string& name);
    // Fills in the ExeName, Dir and FileName still empty (the running
    // executable, its folder, its base name with ".ini"), then loads.
    virtual void Open();
    virtual void Clear();
    virtual void Insert(int32_t index, const std::string& line);
    virtual void Delete(int32_t index);
    // Replaces all lines by the file's when FullName names an existing file;
    // otherwise changes nothing. EFOpenError when the file cannot be read.
    virtual void Load();
    // Replaces the file FullName atomically with all lines; nothing when
    // FullName is empty. EFCreateError on failure, the old file untouched.
    virtual void Save();

    // Every read raises EValueName "Name '%s' is not found in parameters." for
    // a missing name or an empty value.
    std::string ReadString(std::string_view name) const;
    // EConvertError "'%s' は整数ではありません" for a value that is no integer.
    int32_t ReadInteger(std::string_view name) const;
    // Exactly "True" or "False"; EValueName otherwise.
    bool ReadBool(std::string_view name) const;
    // Each style whose name ("fsBold", ...) occurs in the value; never fails on
    // the value itself.
    TFontStyles ReadFontStyle(std::string_view name) const;
    // Why name does not read as kind, in the words the program shows the
    // user (UTF-8, the key named, its value decoded from the code page):
    // "TabSize : 'abc' は整数ではありません". Empty when it reads.
    std::string ReadFailure(std::string_view name, TValueKind kind) const;

    // Rewrites the first line of that name in place (spelled as given here) or
    // appends a new one. Returns false and changes nothing when the pair cannot
    // be held by one line: a name with "=", or a name or value with CR or LF
    // (the text would read back as other lines, even as other keys).
    bool WriteString(std::string_view name, std::string_view value);
    bool WriteInteger(std::string_view name, int32_t value);
    bool WriteBool(std::string_view name, bool value);
    bool WriteFontStyle(std::string_view name, TFontStyles value);

private:
    // Index of the first line whose name matches, -1 for none.
    int32_t IndexOfName(std::string_view name) const;
    void CheckIndex(int32_t index, int32_t high) const;

    TObject* FOwner;
    std::vector<std::string> FLines;
    std::string FDir;
    std::string FFileName;
    std::string FExeName;
    int32_t FDigit = 15;
};
